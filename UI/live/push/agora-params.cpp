// The RTC engine's private parameters through its parameter interface.
#include "agora-params.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// AgoraPusher's volume setters return the same number as a literal, so the two have to change
// together.
constexpr int kNoParameters = -7;
}

AgoraParameters::AgoraParameters(agora::rtc::IRtcEngine *engine)
{
	void *inter = nullptr;
	// The pointer is used only when the query answers 0; otherwise parameters_ keeps its null and
	// the destructor has nothing to release.
	if (engine && engine->queryInterface(agora::rtc::RTC_IID_PARAMETERS, &inter) == 0)
		parameters_ = static_cast<agora::rtc::IRtcEngineParameter *>(inter);
}

AgoraParameters::~AgoraParameters()
{
	if (parameters_)
		parameters_->release();
}

agora::media::IMediaEngine *AgoraMediaEngine(agora::rtc::IRtcEngine *engine)
{
	void *inter = nullptr;
	if (!engine || engine->queryInterface(agora::rtc::RTC_IID_MEDIA_ENGINE, &inter) != 0)
		return nullptr;
	return static_cast<agora::media::IMediaEngine *>(inter);
}

namespace
{

/* Formats into the 512-byte buffer and sets it as key's object, or as the whole
 * parameters text without a key. */
__attribute__((format(printf, 3, 0))) int SetFormatted(agora::rtc::IRtcEngine *engine,
							const char *key, const char *format,
							va_list args)
{
	AgoraParameters parameters(engine);
	if (!parameters.get())
		return kNoParameters;
	char text[512] = {0};
	// Longer text is cut at 511 characters and still handed on, which would cost a JSON text its
	// closing brace, so callers have to keep their patterns short.
	vsnprintf(text, sizeof(text), format, args);
	return key ? parameters.get()->setObject(key, text) : parameters.get()->setParameters(text);
}

} // namespace

int AgoraSetObject(agora::rtc::IRtcEngine *engine, const char *key, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	// Variadic arguments cannot be passed on directly, so both setters hand over a va_list, which
	// SetFormatted reads just once.
	const int result = SetFormatted(engine, key, format, args);
	va_end(args);
	return result;
}

int AgoraSetParameters(agora::rtc::IRtcEngine *engine, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = SetFormatted(engine, nullptr, format, args);
	va_end(args);
	return result;
}
