// Fuzz entry point for the .cube parser: any bytes must parse without a fault, and a table
// it accepts must hold size (1D) or size cubed (3D) entries within the caps.
//
// Build:  CC=clang CXX=clang++ BUILD_DIR=build-fuzz tools/build.sh -DTAVI_ASAN=ON -DTAVI_FUZZ=ON
// Run:    build-fuzz/fuzz/fuzz-cube-lut -max_total_time=60 -max_len=8192 -timeout=5
//         -dict=test/av-filters-video/cube.dict CORPUS test/av-filters-video/fuzz-seeds/cube
#include "cube-lut.h"

#include "util/base.h"

#include <cstdio>
#include <cstdlib>

namespace
{

void quiet(int, const char *, va_list, void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	base_set_log_handler(quiet, nullptr);
	FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
	if (!file)
		return 0;
	struct cube_lut lut;
	if (cube_lut_read(file, &lut)) {
		const uint32_t cap = lut.dimension == 1 ? CUBE_LUT_MAX_1D : CUBE_LUT_MAX_3D;
		if (!lut.table || !lut.size || lut.size > cap)
			abort();
		size_t entries = lut.size;
		if (lut.dimension == 3)
			entries *= (size_t)lut.size * lut.size;
		/* Every entry's alpha is 1.0. */
		if (lut.table[entries * 4 - 1] != 0x3C00)
			abort();
	}
	cube_lut_free(&lut);
	fclose(file);
	return 0;
}
