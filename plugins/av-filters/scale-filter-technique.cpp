/* The scale filter's technique and multiplier for a pair of colour spaces. */
#include "geometry-filter-internal.h"

namespace
{

// Picks the effect technique and the brightness multiplier for drawing from one colour space into
// another. The enumerators are column numbers in the families table, so their order and the
// table's columns must change together. The multiplier is worked out separately and has to stay in
// step with the cases that choose a multiplying technique.
enum variant { plain, multiply, tonemap, multiply_tonemap };

variant variant_for(enum gs_color_space source, enum gs_color_space current)
{
	const bool current_hdr = current == GS_CS_709_SCRGB;
	switch (source) {
	case GS_CS_SRGB:
	case GS_CS_SRGB_16F:
		return current_hdr ? multiply : plain;
	case GS_CS_709_EXTENDED:
		if (current_hdr)
			return multiply;
		return current == GS_CS_709_EXTENDED ? plain : tonemap;
	case GS_CS_709_SCRGB:
		if (current_hdr)
			return plain;
		return current == GS_CS_709_EXTENDED ? multiply : multiply_tonemap;
	}
	return plain;
}

} // namespace

const char *scale_filter_technique(bool undistort, bool upscale, enum gs_color_space source,
				   enum gs_color_space current)
{
	static const char *const families[3][4] = {
	    {"Draw", "DrawMultiply", "DrawTonemap", "DrawMultiplyTonemap"},
	    {"DrawUpscale", "DrawUpscaleMultiply", "DrawUpscaleTonemap",
	     "DrawUpscaleMultiplyTonemap"},
	    {"DrawUndistort", "DrawUndistortMultiply", "DrawUndistortTonemap",
	     "DrawUndistortMultiplyTonemap"},
	};
	// Undistort takes precedence over upscale. With undistort set, GS_CS_709_SCRGB drawn into
	// GS_CS_SRGB gives row 2, column 3: "DrawUndistortMultiplyTonemap".
	const int family = undistort ? 2 : upscale ? 1 : 0;
	return families[family][variant_for(source, current)];
}

float scale_filter_multiplier(enum gs_color_space source, enum gs_color_space current,
			      float sdr_white_level)
{
	const bool source_sdr = source != GS_CS_709_SCRGB;
	// At a white level of 300 this gives 300 / 80 = 3.75, and the opposite direction below gives
	// 80 / 300, about 0.267.
	if (source_sdr && current == GS_CS_709_SCRGB)
		return sdr_white_level / 80.0f;
	if (!source_sdr && current != GS_CS_709_SCRGB)
		return 80.0f / sdr_white_level;
	return 1.0f;
}
