/* A bounded wait on the interface thread: runs its events until a condition holds. */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

/* Runs the event loop until done() holds or timeout_ms passed; done()'s last value. */
inline bool process_events_until(const std::function<bool()> &done, int timeout_ms = 5000)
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
