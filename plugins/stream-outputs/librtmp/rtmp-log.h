/* The RTMP library's own logging: levels, a replaceable writer and hex dumps.
 *
 * State (threshold, writer, default writer's stream) is process-wide and unguarded: set it
 * once, before connections run, then log from any thread.  The stream output installs a
 * writer that forwards to blog; until then the default writer prints to standard error. */
#pragma once

#include <util/c99defs.h>

ZUB_EXTERN_C_BEGIN

enum rtmp_log_level {
	RTMP_LOG_CRIT = 0,
	RTMP_LOG_ERROR = 1,
	RTMP_LOG_WARNING = 2,
	RTMP_LOG_INFO = 3,
	RTMP_LOG_DEBUG = 4,
	RTMP_LOG_DEBUG2 = 5,
	RTMP_LOG_ALL = 6, /* threshold that lets everything through */
};

/* A log writer receives every message unfiltered: it applies its own threshold. */
typedef void (*rtmp_log_writer_t)(int level, const char *format, va_list args);

/* Sets the threshold: messages above it are dropped by the default writer and the hex
 * dumps.  Initially RTMP_LOG_ERROR. */
void RTMP_SetLogLevel(int level);
/* The current threshold. */
int RTMP_GetLogLevel(void);

/* Installs a writer; null restores the default writer. */
void RTMP_SetLogCallback(rtmp_log_writer_t writer);

/* Hands level, format and arguments to the current writer without filtering. */
void RTMP_LogMessage(int level, const char *format, ...) PRINTFATTR(2, 3);

/* The default writer: formats at most 2047 characters, drops texts holding "no-name"
 * unless the threshold is RTMP_LOG_ALL, drops levels above the threshold and prints
 * "<LEVEL>: <text>\n" to standard error. */
void RTMP_LogDefault(int level, const char *format, va_list args);

/* Logs bytes as lower-case hex pairs, 16 to a line.  Nothing above the threshold or for
 * a count of 0. */
void RTMP_LogHexBytes(int level, const uint8_t *data, size_t count);

/* Logs a classic hex dump, 16 bytes to a 78-character line: offset, hex pairs, printable
 * characters.  Nothing above the threshold or without bytes. */
void RTMP_LogHexDump(int level, const uint8_t *data, size_t count);

ZUB_EXTERN_C_END
