/* The LUT filter's instance, and the copy of a 64 x 64 x 64 table laid out as a grid of
 * 64 x 64 tiles in an image into volume order (pure, usable without the core running). */
#pragma once

#include "video-filter-common.h"
#include "graphics/image-file.h"

#ifdef __cplusplus
extern "C" {
#endif

struct clut_filter_data {
	zub_source_t *source;
	gs_effect_t *effect;
	gs_texture_t *target; /* volume texture, size x 1 texture, or null */
	gs_image_file_t image;
	uint32_t size;
	uint16_t *cube_table; /* half floats, 4 per entry */
	char *file;
	float clut_amount;
	struct vec3 clut_scale;
	struct vec3 clut_offset;
	struct vec3 domain_min;
	struct vec3 domain_max;
	const char *clut_texture_name; /* "clut_3d" or "clut_1d" */
	const char *tech_name;
};

/* Copies the 64 tiles of a cx x cy picture with bytes_per_pixel bytes per pixel into a
 * new 64^3 volume (slice z is the tile in column z mod (cx / 64), row z div (cx / 64)).
 * Null when cx or cy is not a multiple of 64, the picture does not hold exactly 64^3
 * pixels, or bytes_per_pixel is 0.  Free the result with bfree. */
uint8_t *clut_volume_from_tiles(const uint8_t *pixels, uint32_t cx, uint32_t cy,
				uint32_t bytes_per_pixel);

#ifdef __cplusplus
}
#endif
