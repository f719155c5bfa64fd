/* Fuzz entry of the font cache reader: any bytes, read with the checksum they claim, must
 * be refused or read whole without touching memory past the input.
 * Run: fuzz/fuzz-font-cache -dict=test/glyph-text/font-cache.dict
 *      test/glyph-text/fuzz-seeds/font-cache */
#include "font-index.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	uint32_t checksum = 0;
	if (size >= 8)
		checksum = (uint32_t)data[4] | (uint32_t)data[5] << 8 | (uint32_t)data[6] << 16 |
			   (uint32_t)data[7] << 24;
	font_index_t index = {};
	if (font_cache_parse(data, size, checksum, &index)) {
		for (size_t i = 0; i < index.num; i++)
			if (index.array[i].face_and_style)
				(void)index.array[i].face_and_style[0];
		font_index_free(&index);
	}
	return 0;
}
