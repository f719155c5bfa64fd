/* The colour correction filter's instance: the gamma and the colour matrices folded on
 * the CPU from its settings (rows x, y, z, t; a colour is a row vector multiplied from
 * the left, the t row holds offsets). */
#pragma once

#include "video-filter-common.h"
#include "graphics/matrix4.h"

struct color_filter_data {
	struct effect_filter base;
	gs_eparam_t *gamma_param;
	gs_eparam_t *matrix_param;

	float gamma;
	struct matrix4 contrast;
	struct matrix4 brightness;
	struct matrix4 saturation;
	struct matrix4 hue; /* its t.w carries the opacity */
	struct matrix4 color;
	struct matrix4 final_matrix;
};
