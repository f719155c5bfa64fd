// The RTC engine's private parameters through its parameter interface.
#include "agora-params.h"

#include <cstdarg>
#include <cstdio>

namespace
{
constexpr int kNoParameters = -7;
}

AgoraParameters::AgoraParameters(agora::rtc::IRtcEngine *engine)
{
	void *inter = nullptr;
	if (engine && engine->queryInterface(agora::rtc::RTC_IID_PARAMETERS, &inter) == 0)
		parameters_ = static_cast<agora::rtc::IRtcEngineParameter *>(inter);
}

AgoraParameters::~AgoraParameters()
{
	if (parameters_)
		parameters_->release();
}

int AgoraSetObject(agora::rtc::IRtcEngine *engine, const char *key, const char *format, ...)
{
	AgoraParameters parameters(engine);
	if (!parameters.get())
		return kNoParameters;
	char value[512] = {0};
	va_list args;
	va_start(args, format);
	vsnprintf(value, sizeof(value), format, args);
	va_end(args);
	return parameters.get()->setObject(key, value);
}

int AgoraSetParameters(agora::rtc::IRtcEngine *engine, const char *format, ...)
{
	AgoraParameters parameters(engine);
	if (!parameters.get())
		return kNoParameters;
	char text[512] = {0};
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	return parameters.get()->setParameters(text);
}
