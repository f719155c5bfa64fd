/* Instances of the sharpness and mask filters, and the mask's fit of an image into a
 * source keeping its aspect (pure, usable without the core running). */
#pragma once

#include "video-filter-common.h"
#include "graphics/image-file.h"
#include "graphics/vec2.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sharpness_filter_data {
	struct effect_filter base;
	gs_eparam_t *sharpness_param;
	gs_eparam_t *texture_width_param;
	gs_eparam_t *texture_height_param;
	float sharpness;
	uint32_t texture_width, texture_height;
};

struct mask_filter_data {
	uint64_t last_time; /* frame time of the last animation step; 0: none yet */
	zub_source_t *source;
	gs_effect_t *effect; /* from the file named by "type"; may be null */
	char *file;
	int64_t file_time; /* modification time when loaded; -1 when unreadable */
	float check_timer; /* seconds since the file was last checked */
	gs_texture_t *target;
	gs_image_file_t image;
	struct vec4 color; /* rgb from "color", the opacity in w */
	bool lock_aspect;
};

/* The texture-coordinate scale (mul) and offset (add) that draw a tw x th image centred
 * in a sw x sh source at the largest size that keeps its aspect. */
void mask_fit(float sw, float sh, float tw, float th, struct vec2 *mul, struct vec2 *add);

/* The clock that steps animated images: the core's video frame time unless a test
 * replaced it (null puts the core's clock back).  Exported for tests only; call before
 * the filters tick. */
EXPORT void av_filters_set_clock(uint64_t (*clock)(void));

/* Whether type names one of the five mask and blend effects the filter offers. */
bool mask_type_known(const char *type);

#ifdef __cplusplus
}
#endif
