/* What the engine-layer tests share: the master engine made and released around a test,
 * and the harness's bounded wait on the interface thread's events. */
#pragma once

#include "agora-object.h"
#include "rtc-test-control.h"

#include <gtest/gtest.h>

#include "process-events-until.h"

#include <cstdlib>
#include <string>

constexpr const char *kTestAppId = "0123456789abcdef0123456789abcdef";

/* Releases the master object and waits until its engine is gone. */
inline void ReleaseMaster()
{
	CAgoraObject::EventHandler().SetEventTargets(nullptr, nullptr);
	CAgoraObject::ReleaseAgoraObject();
	EXPECT_TRUE(rtc_test::wait_no_engines());
	unsetenv("TAVI_RTC_FAIL");
}
