/* Logging and the fatal-error hook.
 *
 * Every deliverable logs through blog(); one process-wide handler receives each call.
 * The default handler prints "error: ", "warning: ", "info: " or "debug: " lines to the
 * console.  bcrash() is the single fatal-error entry: it calls the crash handler once;
 * a second bcrash (from inside the handler) prints "Crashed in the crash handler" and
 * exits with status 2.  No initialisation call is needed. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

enum {
	LOG_ERROR = 100,   /* printed to stderr by the default handler */
	LOG_WARNING = 200, /* stdout */
	LOG_INFO = 300,    /* stdout */
	LOG_DEBUG = 400,   /* stdout */
};

typedef void (*log_handler_t)(int lvl, const char *msg, va_list args, void *p);
typedef void (*crash_handler_t)(const char *msg, va_list args, void *p);

/* Installs a log handler; a null handler restores the default (param is kept as
 * given either way).  Meant for start-up and shutdown: not synchronised with blog(). */
EXPORT void base_set_log_handler(log_handler_t handler, void *param);

/* Reads the current handler and parameter; either output may be null. */
EXPORT void base_get_log_handler(log_handler_t *handler, void **param);

/* Installs the crash handler (must be non-null).  It is expected to end the process. */
EXPORT void base_set_crash_handler(crash_handler_t handler, void *param);

/* Passes level, format and arguments unfiltered to the current handler.  Any thread. */
EXPORT void blogva(int log_level, const char *format, va_list args);
EXPORT void blog(int log_level, const char *format, ...) PRINTFATTR(2, 3);

/* Fatal error: calls the crash handler and never returns.  The default handler prints
 * the message to stderr and ends the process with a non-zero status. */
EXPORT void bcrash(const char *format, ...) PRINTFATTR(1, 2) __attribute__((noreturn));

ZUB_EXTERN_C_END
