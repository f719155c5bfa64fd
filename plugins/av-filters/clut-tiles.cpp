/* The LUT filter's tiled image to volume copy. */
#include "clut-filter-internal.h"

#include "util/bmem.h"

#include <cstring>

// Checks the picture's shape, then gathers each tile row by row, so that the output holds slice
// after slice without gaps.
uint8_t *clut_volume_from_tiles(const uint8_t *pixels, uint32_t cx, uint32_t cy,
				uint32_t bytes_per_pixel)
{
	constexpr uint32_t edge = 64;
	if (!pixels || !bytes_per_pixel || cx % edge || cy % edge ||
	    (uint64_t)cx * cy != (uint64_t)edge * edge * edge)
		return nullptr;

	const uint32_t columns = cx / edge;
	const size_t row_bytes = (size_t)edge * bytes_per_pixel;
	const size_t line = (size_t)cx * bytes_per_pixel;
	auto *volume =
	    static_cast<uint8_t *>(bmalloc((size_t)edge * edge * edge * bytes_per_pixel));
	uint8_t *out = volume;
	for (uint32_t z = 0; z < edge; z++) {
		// A 512 x 512 picture has 8 columns, so slice 10 starts at x = 128, y = 64. The size check
		// above rules out cx = 0, which keeps columns from being 0.
		const uint32_t tile_x = (z % columns) * edge;
		const uint32_t tile_y = (z / columns) * edge;
		for (uint32_t y = 0; y < edge; y++) {
			memcpy(out,
			       pixels + (size_t)(tile_y + y) * line +
				   (size_t)tile_x * bytes_per_pixel,
			       row_bytes);
			out += row_bytes;
		}
	}
	return volume;
}
