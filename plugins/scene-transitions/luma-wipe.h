/* The luma wipe's instance record and its wipe list: the pictures it may load are only
 * those that "luma_wipes/wipes.json" names. */
#pragma once

#include "transition-common.h"
#include "graphics/image-file.h"

struct luma_wipe_info {
	zub_source_t *source;
	gs_effect_t *effect;
	gs_eparam_t *a_param;
	gs_eparam_t *b_param;
	gs_eparam_t *l_param;
	gs_eparam_t *progress_param;
	gs_eparam_t *invert_param;
	gs_eparam_t *softness_param;
	gs_image_file_t luma_image;
	bool invert;
	float softness;
	/* Locale key -> file name, in the file's order; null when the list is missing. */
	zub_data_t *wipes;
};

/* Whether name may be loaded as a wipe picture: a plain file name (no path separator,
 * no "..") that is one of the values of wipes.  Any thread. */
bool luma_wipe_listed(zub_data_t *wipes, const char *name);
