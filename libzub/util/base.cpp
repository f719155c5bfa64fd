// Process-wide log handler and crash hook.
#include "base.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

void default_log_handler(int log_level, const char *format, va_list args, void *param)
{
	char out[4096];
	vsnprintf(out, sizeof(out), format, args);

	const char *pattern;
	FILE *stream = stdout;
	switch (log_level) {
	case LOG_ERROR:
		pattern = "error: %s\n";
		stream = stderr;
		break;
	case LOG_WARNING:
		pattern = "warning: %s\n";
		break;
	case LOG_INFO:
		pattern = "info: %s\n";
		break;
	case LOG_DEBUG:
		pattern = "debug: %s\n";
		break;
	default:
		return;
	}
	fprintf(stream, pattern, out);
	fflush(stream);
	UNUSED_PARAMETER(param);
}

// A fatal error must never end with status 0: that would report a crash as success.
[[noreturn]] void default_crash_handler(const char *format, va_list args, void *param)
{
	vfprintf(stderr, format, args);
	fflush(stderr);
	UNUSED_PARAMETER(param);
	exit(1);
}

/* Set by one thread while others log: the pair is read and written as one, so a line is
 * never handed to one handler with another handler's parameter. */
std::mutex log_mutex;
log_handler_t log_handler = default_log_handler;
void *log_param = nullptr;
crash_handler_t crash_handler = default_crash_handler;
void *crash_param = nullptr;
std::atomic<int> crashing{0};

} // namespace

void base_set_log_handler(log_handler_t handler, void *param)
{
	std::lock_guard<std::mutex> lock(log_mutex);
	log_handler = handler ? handler : default_log_handler;
	log_param = param;
}

void base_get_log_handler(log_handler_t *handler, void **param)
{
	std::lock_guard<std::mutex> lock(log_mutex);
	if (handler)
		*handler = log_handler;
	if (param)
		*param = log_param;
}

void base_set_crash_handler(crash_handler_t handler, void *param)
{
	crash_handler = handler;
	crash_param = param;
}

void blogva(int log_level, const char *format, va_list args)
{
	log_handler_t handler;
	void *param;
	base_get_log_handler(&handler, &param);
	handler(log_level, format, args, param);
}

void blog(int log_level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	blogva(log_level, format, args);
	va_end(args);
}

void bcrash(const char *format, ...)
{
	// The exchange lets exactly one thread into the crash handler.
	if (crashing.exchange(1) != 0) {
		fputs("Crashed in the crash handler", stderr);
		fflush(stderr);
		exit(2);
	}

	va_list args;
	va_start(args, format);
	crash_handler(format, args, crash_param);
	va_end(args);
	// A handler that returns has not ended the process; do it here.
	exit(1);
}
