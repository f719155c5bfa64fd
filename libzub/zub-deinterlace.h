/* Deinterlacing modes and field orders of a source, with their getters and setters.
 * Only sources with asynchronous video use the mode: while one is set, the frame before
 * the current one is kept in a second set of textures and both are drawn through the
 * mode's effect ("deinterlace_*.effect" among the core's data files).  On other sources
 * the mode is stored and has no effect. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

struct zub_source;

enum zub_deinterlace_mode {
	ZUB_DEINTERLACE_MODE_DISABLE,
	ZUB_DEINTERLACE_MODE_DISCARD,
	ZUB_DEINTERLACE_MODE_RETRO,
	ZUB_DEINTERLACE_MODE_BLEND,
	ZUB_DEINTERLACE_MODE_BLEND_2X,
	ZUB_DEINTERLACE_MODE_LINEAR,
	ZUB_DEINTERLACE_MODE_LINEAR_2X,
	ZUB_DEINTERLACE_MODE_YADIF,
	ZUB_DEINTERLACE_MODE_YADIF_2X,
};

enum zub_deinterlace_field_order {
	ZUB_DEINTERLACE_FIELD_ORDER_TOP,
	ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM,
};

/* Switches the mode.  The same mode does nothing.  Enabling makes the previous-frame
 * textures (at once when the frame layout is known) and drops a held previous frame;
 * disabling destroys them; any change loads the mode's effect once into the core's
 * effect cache.  Enters the graphics context when video is set up.  A value outside
 * DISABLE..YADIF_2X is refused with a warning and the current mode stays, since the mode
 * picks the effect that draws the source.  A null source logs the null-parameter line.
 * Any thread. */
EXPORT void zub_source_set_deinterlace_mode(struct zub_source *source,
					    enum zub_deinterlace_mode mode);
/* The mode; 0 for a null source. */
EXPORT enum zub_deinterlace_mode zub_source_get_deinterlace_mode(const struct zub_source *source);
/* Stores the field order; a value other than TOP or BOTTOM is refused with a warning. */
EXPORT void zub_source_set_deinterlace_field_order(struct zub_source *source,
						   enum zub_deinterlace_field_order order);
/* TOP when the top field comes first, else BOTTOM; TOP for a null source. */
EXPORT enum zub_deinterlace_field_order
zub_source_get_deinterlace_field_order(const struct zub_source *source);

ZUB_EXTERN_C_END
