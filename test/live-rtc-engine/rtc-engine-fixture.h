/* What the engine-layer tests share: the master engine made and released around a test,
 * and a bounded wait. */
#pragma once

#include "agora-object.h"
#include "rtc-test-control.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <functional>
#include <string>

constexpr const char *kTestAppId = "0123456789abcdef0123456789abcdef";

/* Runs the interface thread's events until done() holds (at most timeout_ms). */
inline bool WaitFor(const std::function<bool()> &done, int timeout_ms = 5000)
{
	QElapsedTimer timer;
	timer.start();
	while (!done()) {
		if (timer.elapsed() > timeout_ms)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	}
	return true;
}

/* Releases the master object and waits until its engine is gone. */
inline void ReleaseMaster()
{
	CAgoraObject::EventHandler().SetEventTargets(nullptr, nullptr);
	CAgoraObject::ReleaseAgoraObject();
	EXPECT_TRUE(rtc_test::wait_no_engines());
	unsetenv("TAVI_RTC_FAIL");
}
