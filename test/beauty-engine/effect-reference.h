/* CPU reference of the effect SDK stand-in's shader passes: the same per-texel formulas in
 * single precision, rounded to 8 bits once at the end, so a processed frame can be
 * predicted within 1 per channel. */
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct EffectReference {
	float smooth = 0.0f; /* box blur of radius round(smooth x 10), at most 10 */
	float sharp = 0.0f;  /* unsharp mask over a radius-1 box blur */
	float whiten = 0.0f;
	struct Tint {
		std::array<float, 3> gain;
		float amount;
	};
	std::vector<Tint> tints; /* styles' "Filter_ALL" in node order, then the colour filter */
};

/* The picture the stand-in draws from an RGBA picture of width x height. */
std::vector<uint8_t> effect_reference(const std::vector<uint8_t> &rgba, int width, int height,
				      const EffectReference &params);
