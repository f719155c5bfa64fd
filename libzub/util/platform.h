/* The core's portable platform layer: files, paths, modules, processes, time and system
 * information, over POSIX.  Results are 0 for success and -1 for failure unless stated. */
#pragma once

#include "c99defs.h"
#include "text-convert.h"

ZUB_EXTERN_C_BEGIN

/* Always true: the studio only runs as a 64-bit program. */
EXPORT bool is_64_bit_windows(void);

ZUB_EXTERN_C_END
