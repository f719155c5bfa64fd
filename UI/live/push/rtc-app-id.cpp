/* The RTC application id setting. */
#include "rtc-app-id.h"

#include "web-api-common.h"

#include <cstdlib>

std::string RtcAppId()
{
	/* A setting so that a deployment can use its own project without a new build. */
	const char *env = getenv("TAVI_RTC_APP_ID");
	return IsLowerHex32(env) ? env : kDefaultRtcAppId;
}
