/* How many frames of the program output failed to render.  A frame whose picture could not
 * be read back from the GPU is not delivered from memory that was not written: the raw
 * video output gets the last good picture again (or black before the first one), and the
 * host is told through this count.  Any thread. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

/* Frames (frame intervals) of the raw output whose read-back failed since the core
 * started; 0 without a core.  Only grows. */
EXPORT uint32_t zub_get_failed_render_frames(void);

ZUB_EXTERN_C_END
