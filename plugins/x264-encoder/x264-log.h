/* Log lines of one x264 encoder instance: every line carries the encoder's name. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

/* Logs "[x264 encoder: '<name>'] " followed by the formatted text at `level`.  Any
 * thread. */
void x264_enc_log(const char *name, int level, const char *format, ...) PRINTFATTR(3, 4);

/* The log function handed to x264.  `name_ref` points at the instance's name pointer.
 * x264's message is formatted into 1024 bytes (longer text is cut) and logged at info
 * level whatever level x264 gave.  Runs on x264's threads. */
void x264_enc_log_from_x264(void *name_ref, int level, const char *format, va_list args);

ZUB_EXTERN_C_END
