/* Displays (a swap chain for one native window, drawn by the graphics thread every frame),
 * views (64 output channels of one source each), the main view that feeds the program
 * output, and drawing of the finished main texture. */
#pragma once

#include "util/c99defs.h"
#include "graphics/graphics.h"
#include "zub-source.h"

ZUB_EXTERN_C_BEGIN

struct zub_display;
struct zub_view;
typedef struct zub_display zub_display_t;
typedef struct zub_view zub_view_t;

/* Number of output channels of a view. */
#define MAX_CHANNELS 64

/* Activation kinds of zub_source_activate: the main view (program output), other views. */
enum view_type {
	MAIN_VIEW = 0,
	AUX_VIEW = 1,
};

typedef void (*zub_display_draw_t)(void *param, uint32_t cx, uint32_t cy);

/* ---------------------------------------------------------------------------------------
 * Displays.  Any thread; draw callbacks run on the graphics thread inside the graphics
 * context and must not destroy their display nor change its callbacks. */

/* A display for the window in graphics_data (null: no swap chain, size 0x0), cleared with
 * background_color (red in the lowest byte, alpha ignored) before its callbacks draw.
 * Null when the swap chain or a lock cannot be made.  Release with zub_display_destroy. */
EXPORT zub_display_t *zub_display_create(const struct gs_init_data *graphics_data,
					 uint32_t background_color);
/* Null ignored. */
EXPORT void zub_display_destroy(zub_display_t *display);

/* Requests a new swap chain size, applied by the next draw. */
EXPORT void zub_display_resize(zub_display_t *display, uint32_t cx, uint32_t cy);
/* Lets the swap chain re-evaluate its colour space at the next draw. */
EXPORT void zub_display_update_color_space(zub_display_t *display);

EXPORT void zub_display_set_enabled(zub_display_t *display, bool enable);
EXPORT bool zub_display_enabled(zub_display_t *display);
EXPORT void zub_display_set_background_color(zub_display_t *display, uint32_t color);
/* The size last applied by a draw (not a requested one); 0x0 for null. */
EXPORT void zub_display_size(zub_display_t *display, uint32_t *width, uint32_t *height);

/* Appends a draw callback; removing takes out the first equal pair. */
EXPORT void zub_display_add_draw_callback(zub_display_t *display, zub_display_draw_t draw,
					  void *param);
EXPORT void zub_display_remove_draw_callback(zub_display_t *display, zub_display_draw_t draw,
					     void *param);

/* ---------------------------------------------------------------------------------------
 * Views.  Channels 0..63; out-of-range channels and null views are ignored. */

EXPORT zub_view_t *zub_view_create(void);
/* Deactivates and releases every source still in a channel. */
EXPORT void zub_view_destroy(zub_view_t *view);
/* Puts a new reference to source (null clears) into the channel; the new source is
 * activated as shown, the previous one deactivated and released. */
EXPORT void zub_view_set_source(zub_view_t *view, uint32_t channel, zub_source_t *source);
/* A new reference to the channel's source, or null. */
EXPORT zub_source_t *zub_view_get_source(zub_view_t *view, uint32_t channel);
/* Renders the channels in order, each over the earlier ones; sources found removed are
 * dropped from their channel.  Graphics thread, inside the graphics context. */
EXPORT void zub_view_render(zub_view_t *view);

/* The same on the main view; setting emits "channel_change", whose handlers may replace
 * the source. */
EXPORT void zub_set_output_source(uint32_t channel, zub_source_t *source);
EXPORT zub_source_t *zub_get_output_source(uint32_t channel);
EXPORT void zub_render_main_view(void);

/* ---------------------------------------------------------------------------------------
 * The main texture (inside the graphics context) */

/* The canvas of the last rendered frame, or null before the first. */
EXPORT gs_texture_t *zub_get_main_texture(void);
/* Draws the main texture into the current target: premultiplied over the target, or with
 * its colour replacing the target's.  Nothing before the first frame. */
EXPORT void zub_render_main_texture(void);
EXPORT void zub_render_main_texture_src_color_only(void);

ZUB_EXTERN_C_END
