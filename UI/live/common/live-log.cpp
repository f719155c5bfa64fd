/* The live-service client's log hook. */
#include "live-log.h"

#include <atomic>

// Passes each line's format and arguments, unformatted, to one process-wide handler.
static std::atomic<LiveLogHandler> live_log_handler{nullptr};

void SetLiveLogHandler(LiveLogHandler handler)
{
	live_log_handler.store(handler);
}

void LiveLog(int level, const char *format, ...)
{
	// Loaded once, so the null test and the call use the same pointer even during a change.
	LiveLogHandler handler = live_log_handler.load();
	if (!handler)
		return;
	va_list args;
	va_start(args, format);
	handler(level, format, args);
	va_end(args);
}
