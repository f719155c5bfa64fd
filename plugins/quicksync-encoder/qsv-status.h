/* Diagnostics of failed runtime and allocator steps: the status texts, to the log at debug
 * level with the failing file and line. */
#pragma once

#include <mfxdefs.h>

void qsv_print_status(mfxStatus status, const char *file, int line);

/* Logs a failed step at the caller's place. */
#define QSV_CHECK_STATUS(status) qsv_print_status((status), __FILE__, __LINE__)
