/* The mask filter's letter- and pillar-boxing, and its list of effect files. */
#include "mask-filter-internal.h"

#include <cstring>

// Fits by the limiting side and expresses the result as texture coordinates: a 500x500 image in a
// 1920x1080 source gets f = 2.16, mul (1.78, 1) and add (-0.39, 0), so the side bars fall outside
// 0 to 1.
void mask_fit(float sw, float sh, float tw, float th, struct vec2 *mul, struct vec2 *add)
{
	const float f = tw / th > sw / sh ? sw / tw : sh / th;
	const float fitted_w = tw * f, fitted_h = th * f;
	vec2_set(mul, sw / fitted_w, sh / fitted_h);
	vec2_set(add, -(sw / 2.0f - fitted_w / 2.0f) / fitted_w,
		 -(sh / 2.0f - fitted_h / 2.0f) / fitted_h);
}

// The match is exact and case-sensitive; null matches nothing.
bool mask_type_known(const char *type)
{
	static const char *const types[] = {"mask_color_filter.effect", "mask_alpha_filter.effect",
					    "blend_mul_filter.effect", "blend_add_filter.effect",
					    "blend_sub_filter.effect"};
	for (const char *known : types) {
		if (type && strcmp(type, known) == 0)
			return true;
	}
	return false;
}
