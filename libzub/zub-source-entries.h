/* The source operations that the graphics thread and the views call: ticking, rendering,
 * the removed flag and view activation.  The source objects implement them. */
#pragma once

#include "util/c99defs.h"
#include "zub-source.h"

ZUB_EXTERN_C_BEGIN

EXPORT void zub_source_video_tick(zub_source_t *source, float seconds);
EXPORT void zub_source_video_render(zub_source_t *source);
EXPORT bool zub_source_removed(const zub_source_t *source);
EXPORT void zub_source_activate(zub_source_t *source, int view);
EXPORT void zub_source_deactivate(zub_source_t *source, int view);

ZUB_EXTERN_C_END
