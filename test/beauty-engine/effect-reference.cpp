/* The CPU reference passes. */
#include "effect-reference.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

using Picture = std::vector<float>; /* RGBA, 0 to 1 */

uint8_t to_byte(float v)
{
	// Rounds to the nearest byte, halves upwards: 0.5 gives 127.5 + 0.5 = 128. The clamp keeps the
	// cast within 0 to 255.
	return (uint8_t)std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// One pass of a box blur along the direction (dx, dy). Callers run it with (1, 0) and then (0, 1),
// which together average a square of 2 * radius + 1 texels a side.
Picture blur(const Picture &src, int w, int h, int dx, int dy, int radius)
{
	Picture out(src.size());
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			float sum[4] = {0, 0, 0, 0};
			for (int i = -radius; i <= radius; i++) {
				// Positions outside repeat the edge texel, so the divisor stays the same
				// everywhere: at x = 0 with radius 1 the pass averages texels 0, 0 and 1.
				const int sx = std::clamp(x + dx * i, 0, w - 1);
				const int sy = std::clamp(y + dy * i, 0, h - 1);
				for (int c = 0; c < 4; c++)
					sum[c] += src[((size_t)sy * w + sx) * 4 + c];
			}
			for (int c = 0; c < 4; c++)
				out[((size_t)y * w + x) * 4 + c] = sum[c] / (float)(2 * radius + 1);
		}
	}
	return out;
}

/* Applies f to the colour channels of every texel; alpha passes unchanged. */
Picture per_texel(const Picture &src, const std::function<float(float, size_t, int)> &f)
{
	Picture out(src.size());
	for (size_t i = 0; i < src.size() / 4; i++) {
		for (int c = 0; c < 3; c++)
			out[i * 4 + c] = f(src[i * 4 + c], i, c);
		out[i * 4 + 3] = src[i * 4 + 3];
	}
	return out;
}

} // namespace

std::vector<uint8_t> effect_reference(const std::vector<uint8_t> &rgba, int w, int h,
				      const EffectReference &p)
{
	Picture pic(rgba.size());
	for (size_t i = 0; i < rgba.size(); i++)
		pic[i] = (float)rgba[i] / 255.0f;

	// A small strength can round to no blur at all: 0.04 gives 0, while 0.25 gives 2.5 and so 3.
	const int radius = p.smooth > 0.0f ? std::min(10, (int)std::lround(p.smooth * 10.0f)) : 0;
	if (radius > 0)
		pic = blur(blur(pic, w, h, 1, 0, radius), w, h, 0, 1, radius);
	// Works on the smoothed picture, not on the input. With v = 0.6, a blurred value of 0.5 and
	// sharp = 0.5 the result is 0.65; flat areas stay as they are.
	if (p.sharp > 0.0f) {
		const Picture blurred = blur(blur(pic, w, h, 1, 0, 1), w, h, 0, 1, 1);
		pic = per_texel(pic, [&](float v, size_t i, int c) {
			return std::clamp(v + (v - blurred[i * 4 + c]) * p.sharp, 0.0f, 1.0f);
		});
	}
	// Moves each colour towards 1 by the given share: 0.4 with whiten = 0.5 becomes 0.7.
	if (p.whiten > 0.0f)
		pic =
		    per_texel(pic, [&](float v, size_t, int) { return v + (1.0f - v) * p.whiten; });
	// Each tint works on the result of the one before, and the clamp makes their order matter.
	// With v = 0.8, gain 1.5 and amount 0.5, the tinted value 1.2 is cut to 1 and the result is
	// 0.9.
	for (const EffectReference::Tint &t : p.tints) {
		if (t.amount > 0.0f)
			pic = per_texel(pic, [&](float v, size_t, int c) {
				const float tinted = std::clamp(v * t.gain[c], 0.0f, 1.0f);
				return v + (tinted - v) * t.amount;
			});
	}

	std::vector<uint8_t> out(rgba.size());
	for (size_t i = 0; i < pic.size(); i++)
		out[i] = to_byte(pic[i]);
	return out;
}
