/* The live-service client's log hook.  This library does not link the core, so each
 * program installs the handler its lines go to (Tavicast64 forwards them to blog); until
 * then lines are dropped.  Levels are the core's: 100 error, 200 warning, 250 notice,
 * 300 info, 400 debug. */
#pragma once

#include <cstdarg>

enum {
	LIVE_LOG_ERROR = 100,
	LIVE_LOG_WARNING = 200,
	LIVE_LOG_NOTICE = 250,
	LIVE_LOG_INFO = 300,
	LIVE_LOG_DEBUG = 400,
};

typedef void (*LiveLogHandler)(int level, const char *format, va_list args);

/* Installs the handler (null: drop lines).  Meant for start-up; any thread may log
 * while it changes. */
void SetLiveLogHandler(LiveLogHandler handler);

/* Hands a printf-style line to the installed handler.  Any thread. */
void LiveLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
