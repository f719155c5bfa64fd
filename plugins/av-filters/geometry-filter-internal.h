/* Instances of the crop/pad, scale and scroll filters, and the scale filter's choice of
 * technique and colour multiplier (pure functions, usable without the core running). */
#pragma once

#include "video-filter-common.h"
#include "zub-video.h"
#include "graphics/vec2.h"

#include <atomic>

#ifdef __cplusplus
extern "C" {
#endif

struct crop_filter_data {
	struct effect_filter base;
	gs_eparam_t *mul_val_param;
	gs_eparam_t *add_val_param;
	int left, right, top, bottom;
	int abs_cx, abs_cy;
	bool absolute;
	int width, height; /* output size, at least 1 */
	struct vec2 mul_val;
	struct vec2 add_val;
};

struct scale_filter_data {
	zub_source_t *source;
	gs_effect_t *effect; /* a base effect of the core, not owned */
	gs_eparam_t *image_param;
	gs_eparam_t *dimension_param;
	gs_eparam_t *dimension_i_param;
	gs_eparam_t *undistort_factor_param;
	gs_eparam_t *multiplier_param;
	struct vec2 dimension;
	struct vec2 dimension_i;
	double undistort_factor;
	int cx_in, cy_in;
	int cx_out, cy_out;
	enum zub_scale_type sampling;
	gs_samplerstate_t *point_sampler;
	bool aspect_ratio_only;
	bool target_valid;
	bool valid;
	bool undistort;
	bool undistort_active;
	bool upscale;
	bool base_canvas;
};

struct scroll_filter_data {
	struct effect_filter base;
	gs_eparam_t *add_val_param;
	gs_eparam_t *mul_val_param;
	gs_eparam_t *image_param;
	gs_samplerstate_t *sampler;
	struct vec2 speed;
	/* Set by the update on the graphics thread; the size is asked for from any thread. */
	std::atomic<bool> limit_cx, limit_cy;
	std::atomic<uint32_t> cx, cy;
	struct vec2 size_i;
	struct vec2 offset;
	bool loop;
};

/* The technique that draws a picture of space `source` into `current`: from the
 * undistort family when undistort is set, else the upscale family when upscale is set,
 * else the plain one.  A static name. */
const char *scale_filter_technique(bool undistort, bool upscale, enum gs_color_space source,
				   enum gs_color_space current);

/* The factor that keeps SDR white at its level between the two spaces. */
float scale_filter_multiplier(enum gs_color_space source, enum gs_color_space current,
			      float sdr_white_level);

#ifdef __cplusplus
}
#endif
