/* Filter chains and source rendering: adding, removing, ordering, copying, backing up and
 * restoring the filters of a source; the per-frame tick; the render decision that walks
 * the chain; the calls with which a filter type draws its input with its own effect; the
 * colour space of a source and the drawing helpers for types.
 *
 * Chain operations may be called from any thread (they take the source's recursive filter
 * lock; signals are emitted after it is released).  Tick, render, the filter processing
 * calls and the drawing helpers belong to the graphics thread inside the graphics
 * context.  Null arguments log "<function>: Null '<name>' parameter" at debug level and
 * do nothing. */
#pragma once

#include "util/c99defs.h"
#include "zub-data.h"
#include "zub-source.h"
#include "graphics/graphics.h"

ZUB_EXTERN_C_BEGIN

enum zub_order_movement {
	ZUB_MOVE_UP,        /* towards the source (applied earlier) */
	ZUB_MOVE_DOWN,      /* away from the source */
	ZUB_MOVE_TO_TOP,    /* to the last position */
	ZUB_MOVE_TO_BOTTOM, /* to position 0 */
};

enum zub_allow_direct_render {
	ZUB_DIRECT_RENDER_NEVER,
	ZUB_DIRECT_RENDER_ALLOWED,
};

typedef void (*zub_source_filter_enum_t)(zub_source_t *parent, zub_source_t *child, void *param);

/* ---------------------------------------------------------------------------------------
 * The chain.  Position 0 is the outermost filter: rendering starts there and it is applied
 * last.  The list holds one strong reference per filter. */

/* Inserts filter at position 0 (its target is the former first filter or the source) and
 * emits "filter_add".  A filter already present (warning), one whose video, audio or
 * async kind does not fit the source, or one being destroyed is not added. */
EXPORT void zub_source_filter_add(zub_source_t *source, zub_source_t *filter);
/* Takes filter out, emits "filter_remove", calls the type's filter_remove and releases
 * the chain's reference.  A filter not in the chain: nothing. */
EXPORT void zub_source_filter_remove(zub_source_t *source, zub_source_t *filter);
/* Moves a filter among the filters of its own kind (async video or not) and emits
 * "reorder_filters" when it moved. */
EXPORT void zub_source_filter_set_order(zub_source_t *source, zub_source_t *filter,
					enum zub_order_movement movement);
EXPORT size_t zub_source_filter_count(const zub_source_t *source);
/* The first filter named name, with a reference for the caller, or null. */
EXPORT zub_source_t *zub_source_get_filter_by_name(zub_source_t *source, const char *name);
/* Calls callback for each filter from the last position to position 0 (the order in
 * which they are applied), under the filter lock. */
EXPORT void zub_source_enum_filters(zub_source_t *source, zub_source_filter_enum_t callback,
				    void *param);
/* The filter's parent source and what it processes (the next filter or the parent);
 * borrowed, null when detached. */
EXPORT zub_source_t *zub_filter_get_parent(const zub_source_t *filter);
EXPORT zub_source_t *zub_filter_get_target(const zub_source_t *filter);

/* Duplicates every filter of src onto dst in the same order (private when dst is); a
 * name taken on dst gets " 2", " 3" and so on. */
EXPORT void zub_source_copy_filters(zub_source_t *dst, zub_source_t *src);
/* Duplicates one filter (private) onto dst when it fits, with a unique name. */
EXPORT void zub_source_copy_single_filter(zub_source_t *dst, zub_source_t *filter);

/* The saved objects of every filter in list order (release the array). */
EXPORT zub_data_array_t *zub_source_backup_filters(zub_source_t *source);
/* Rebuilds the chain from such an array: filters whose names are still present are kept
 * (their state survives), others are created from the saved objects, and the ones left
 * over are released.  No filter signals are emitted. */
EXPORT void zub_source_restore_filters(zub_source_t *source, zub_data_array_t *array);

/* ---------------------------------------------------------------------------------------
 * Tick and render (graphics thread) */

/* Once per frame: deferred settings update, show/hide and activate/deactivate steps from
 * the counts (source first, then its filters from last to first), the type's video_tick. */
EXPORT void zub_source_video_tick(zub_source_t *source, float seconds);
/* Renders the source with its filters into the current render target. */
EXPORT void zub_source_video_render(zub_source_t *source);
/* Draws the source's own render through the core's default effect ("Draw"). */
EXPORT void zub_source_default_render(zub_source_t *source);

/* For filter types, from their video_render.  Begin renders the filter's input into the
 * filter's texture (once per frame); false means the type draws nothing more this frame.
 * When the input is the parent drawn plainly and allow_direct is ALLOWED, no texture pass
 * is made and the end call draws the parent itself with the filter's effect. */
EXPORT bool zub_source_process_filter_begin(zub_source_t *filter, enum gs_color_format format,
					    enum zub_allow_direct_render allow_direct);
EXPORT bool
zub_source_process_filter_begin_with_color_space(zub_source_t *filter, enum gs_color_format format,
						 enum gs_color_space space,
						 enum zub_allow_direct_render allow_direct);
/* Draws the prepared input with effect ("Draw", or tech_name) at width x height (0: the
 * texture's size).  The type sets its own parameters between begin and end. */
EXPORT void zub_source_process_filter_end(zub_source_t *filter, gs_effect_t *effect, uint32_t width,
					  uint32_t height);
EXPORT void zub_source_process_filter_tech_end(zub_source_t *filter, gs_effect_t *effect,
					       uint32_t width, uint32_t height,
					       const char *tech_name);
/* Renders the filter's input unchanged. */
EXPORT void zub_source_skip_video_filter(zub_source_t *filter);

/* ---------------------------------------------------------------------------------------
 * Colour space and drawing helpers */

/* The space the source renders in, chosen from the caller's preferences. */
EXPORT enum gs_color_space zub_source_get_color_space(zub_source_t *source, size_t count,
						      const enum gs_color_space *preferred_spaces);
/* Draws texture with the current effect at (x, y), width x height, flipped vertically
 * when flip is set.  Without a current effect: a warning, nothing drawn. */
EXPORT void zub_source_draw(gs_texture_t *image, int x, int y, uint32_t cx, uint32_t cy, bool flip);
/* Sets "color_matrix", "color_range_min" (0 when null) and "color_range_max" (1 when
 * null) of the current effect. */
EXPORT void zub_source_draw_set_color_matrix(const struct matrix4 *color_matrix,
					     const struct vec3 *color_range_min,
					     const struct vec3 *color_range_max);

ZUB_EXTERN_C_END
