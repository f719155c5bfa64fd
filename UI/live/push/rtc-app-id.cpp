/* The RTC application id setting. */
#include "rtc-app-id.h"

#include "web-api-common.h"

#include <cstdlib>

const std::string &RtcAppId()
{
	/* A setting so that a deployment can use its own project without a new build. */
	static const std::string id = [] {
		const char *env = getenv("TAVI_RTC_APP_ID");
		return std::string(IsLowerHex32(env) ? env : kDefaultRtcAppId);
	}();
	return id;
}
