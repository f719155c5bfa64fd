/* A bounded wait on the interface thread: runs its events until a condition holds. */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

#include "time-scale.h"

/* Runs the event loop until done() holds or timeout_ms (scaled by TAVI_TEST_TIME_SCALE)
 * passed; done()'s last value. */
inline bool process_events_until(const std::function<bool()> &done, int timeout_ms = 5000)
{
	timeout_ms = scaled_ms(timeout_ms);
	QElapsedTimer timer;
	timer.start();
	while (!done()) {
		if (timer.elapsed() > timeout_ms)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	}
	return true;
}
