/* The RTC application id the engines are initialised with when none is given: the
 * setting TAVI_RTC_APP_ID when it holds 32 lower-case hexadecimal characters, else the
 * built-in id.  Read at each call, so a deployment's setting is seen.  Any thread. */
#pragma once

#include <string>

constexpr const char *kDefaultRtcAppId = "5f1e2d0c7b6a59483726150f4e3d2c1b";

std::string RtcAppId();
