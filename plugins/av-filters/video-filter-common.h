/* What the video filters of the module share: loading their effect files from the
 * module's data folder, the destroy callback of the filters that own only an effect,
 * ending the filter pass with premultiplied-alpha blending, and colours from settings.
 *
 * Effect loading and destruction enter the graphics context themselves; the drawing
 * helper belongs to video_render on the graphics thread. */
#pragma once

#include "zub.h"
#include "graphics/graphics.h"
#include "graphics/effect.h"
#include "graphics/vec3.h"
#include "graphics/vec4.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The leading members of every filter instance that owns one effect and nothing else
 * that needs the graphics context. */
struct effect_filter {
	zub_source_t *source;
	gs_effect_t *effect;
};

/* Creates the effect `file` of the module's data folder inside the graphics context;
 * null (with the compiler's message logged) when it is missing or does not compile. */
gs_effect_t *video_filter_load_effect(const char *file);

/* Destroy callback of instances that begin with struct effect_filter: destroys the
 * effect inside the graphics context and frees the instance. */
void effect_filter_destroy(void *data);

/* Ends the filter pass with effect and technique tech (null: "Draw") at cx x cy (0: the
 * target's size) with premultiplied-alpha blending, restoring the caller's blend state. */
void video_filter_end_premultiplied(zub_source_t *filter, gs_effect_t *effect, uint32_t cx,
				    uint32_t cy, const char *tech);

/* A settings colour (red in the lowest byte) as four channels of byte / 255. */
void color_from_setting(struct vec4 *dst, uint32_t color);
/* The same with red, green and blue through the sRGB decoding curve. */
void color_from_setting_linear(struct vec4 *dst, uint32_t color);

#ifdef __cplusplus
}
#endif
