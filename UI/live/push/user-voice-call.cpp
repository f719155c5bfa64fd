/* The lifetime of the live web API object. */
#include "user-voice-call.h"

namespace
{

CUserVoiceCall *g_instance = nullptr;

} // namespace

CUserVoiceCall *CUserVoiceCall::GetInstance()
{
	if (!g_instance)
		g_instance = new CUserVoiceCall;
	return g_instance;
}

CUserVoiceCall *CUserVoiceCall::PeekInstance()
{
	return g_instance;
}

void CUserVoiceCall::ReleaseInstance()
{
	delete g_instance;
	g_instance = nullptr;
}
