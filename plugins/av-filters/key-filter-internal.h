/* Instances of the key filters: the parameter values the CPU computes from the settings
 * for the chroma, colour and luma keys, and the effect parameters they are set into. */
#pragma once

#include "video-filter-common.h"
#include "graphics/vec2.h"

/* Adjustments shared by the chroma and colour keys. */
struct key_adjust {
	struct vec4 color; /* first version: white with the opacity in alpha */
	float opacity;     /* second version */
	float contrast;
	float brightness;
	float gamma;
	float similarity;
	float smoothness;
};

struct key_adjust_params {
	gs_eparam_t *color; /* "color" (first version) or "opacity" (second) */
	gs_eparam_t *contrast;
	gs_eparam_t *brightness;
	gs_eparam_t *gamma;
	gs_eparam_t *similarity;
	gs_eparam_t *smoothness;
};

struct chroma_key_data {
	struct effect_filter base;
	uint32_t version;
	struct key_adjust_params params;
	gs_eparam_t *chroma_key_param;
	gs_eparam_t *pixel_size_param;
	gs_eparam_t *spill_param;
	struct key_adjust adjust;
	struct vec2 chroma;
	float spill;
};

struct color_key_data {
	struct effect_filter base;
	uint32_t version;
	struct key_adjust_params params;
	gs_eparam_t *key_color_param;
	struct key_adjust adjust;
	struct vec4 key_color;
};

struct luma_key_data {
	struct effect_filter base;
	gs_eparam_t *luma_max_param;
	gs_eparam_t *luma_min_param;
	gs_eparam_t *luma_max_smooth_param;
	gs_eparam_t *luma_min_smooth_param;
	float luma_max;
	float luma_min;
	float luma_max_smooth;
	float luma_min_smooth;
};
