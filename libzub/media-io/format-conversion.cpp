/* CPU picture conversions.  The compressions work on groups of 4 pixels with SSE2; the
 * expansions are plain loops. */
#include "format-conversion.h"

#include <cstring>
#include <emmintrin.h>

namespace
{

// Being constexpr, the result can serve as a case label in video_format_from_fourcc. Each char
// goes through uint8_t first so that a negative one cannot spread its sign bits over the other
// bytes. 'Y', '8', '0', '0' gives 0x30303859.
constexpr uint32_t make_fourcc(char a, char b, char c, char d)
{
	return (uint32_t)(uint8_t)a | ((uint32_t)(uint8_t)b << 8) | ((uint32_t)(uint8_t)c << 16) |
	       ((uint32_t)(uint8_t)d << 24);
}

uint32_t min_u32(uint32_t a, uint32_t b)
{
	return a < b ? a : b;
}

/* Pixels per row of a packed U, Y, V, X input written to a one-byte-per-pixel luma plane. */
uint32_t uyvx_row_width(uint32_t in_linesize, const uint32_t out_linesize[])
{
	// Only plane 0's line size limits the width. The chroma line sizes are not looked at, so the
	// caller must make those planes wide enough for the luma width that results.
	return min_u32(in_linesize / 4, out_linesize[0]);
}

/* Four U, Y, V, X pixels from each of two rows. */
struct pixel_group {
	__m128i row0;
	__m128i row1;
};

pixel_group load_group(const uint8_t *row0, const uint8_t *row1)
{
	// Reads 16 bytes from each row. The loads are the unaligned kind, so the rows may start at any
	// address.
	return {_mm_loadu_si128((const __m128i *)row0), _mm_loadu_si128((const __m128i *)row1)};
}

/* Byte `byte` (0 U, 1 Y, 2 V) of each of the 4 pixels of a row, in pixel order. */
uint32_t pack_channel(__m128i row, int byte)
{
	__m128i c = _mm_srl_epi32(row, _mm_cvtsi32_si128(byte * 8));
	c = _mm_and_si128(c, _mm_set1_epi32(0xFF));
	// The mask has left 0 to 255 in each 32-bit lane, so neither saturating pack can change a
	// value. Together they bring the four bytes down to the low 32 bits.
	c = _mm_packs_epi32(c, c);
	c = _mm_packus_epi16(c, c);
	return (uint32_t)_mm_cvtsi128_si32(c);
}

void store_channel(__m128i row, int byte, uint8_t *dst)
{
	const uint32_t bytes = pack_channel(row, byte);
	// Writes exactly 4 bytes, and through memcpy because dst need not be aligned for a 32-bit
	// store.
	memcpy(dst, &bytes, 4);
}

void store_luma(const pixel_group &g, uint8_t *luma0, uint8_t *luma1)
{
	store_channel(g.row0, 1, luma0);
	store_channel(g.row1, 1, luma1);
}

/* The truncated averages of the two 2 x 2 blocks: bytes U0, V0, U1, V1 (low byte first). */
uint32_t average_chroma(const pixel_group &g)
{
	// Keeps bytes 0 and 2 of each pixel, which leaves U and V alone in 16-bit lanes with room for
	// the sums.
	const __m128i uv_mask = _mm_set1_epi32(0x00FF00FF);
	/* 16-bit lanes U, V per pixel; the sum of two rows fits easily. */
	__m128i sum = _mm_add_epi16(_mm_and_si128(g.row0, uv_mask), _mm_and_si128(g.row1, uv_mask));
	// Adds the right pixel of each block to the left one. The low 32 bits of each 64-bit half then
	// hold the U and V sums of all four pixels, at most 4 * 255 = 1020; the upper 32 bits are
	// leftovers.
	sum = _mm_add_epi16(sum, _mm_srli_epi64(sum, 32));
	// Divides by 4 and drops the remainder: U values 10, 11, 11, 11 sum to 43 and give 10.
	sum = _mm_srli_epi16(sum, 2);
	// Moves the two useful 32-bit lanes, 0 and 2, next to each other, so that after the pack the
	// low four bytes are both blocks' averages without the leftovers.
	sum = _mm_shuffle_epi32(sum, _MM_SHUFFLE(3, 1, 2, 0));
	sum = _mm_packus_epi16(sum, sum);
	return (uint32_t)_mm_cvtsi128_si32(sum);
}

void store_word(uint8_t *dst, uint32_t word)
{
	memcpy(dst, &word, 4);
}

/* Writes each 2 x 2 block of a 4:2:0 picture as four words: the block's chroma word
 * chroma(j, x) with each pixel's luma shifted by luma_shift.  The row width in pixels is
 * the smaller of the luma line size and the output row. */
template <typename Chroma>
void expand_420(const uint8_t *const input[], const uint32_t in_linesize[], uint32_t start_y,
		uint32_t end_y, uint8_t *output, uint32_t out_linesize, int luma_shift,
		Chroma chroma)
{
	const uint32_t width = min_u32(in_linesize[0], out_linesize / 4);

	// j counts row pairs and is also the chroma row. An odd end_y leaves its last row unwritten:
	// rows 0 to 5 give j = 0 and 1, which covers rows 0 to 3.
	for (uint32_t j = start_y / 2; j < end_y / 2; j++) {
		const uint8_t *y0 = input[0] + (size_t)j * 2 * in_linesize[0];
		const uint8_t *y1 = y0 + in_linesize[0];
		uint8_t *out0 = output + (size_t)j * 2 * out_linesize;
		uint8_t *out1 = out0 + out_linesize;

		// x counts pixel pairs and is also the chroma column; with an odd width the last pixel of
		// the row is not written.
		for (uint32_t x = 0; x < width / 2; x++) {
			const uint32_t c = chroma(j, x);
			store_word(out0 + x * 8, ((uint32_t)y0[x * 2] << luma_shift) | c);
			store_word(out0 + x * 8 + 4, ((uint32_t)y0[x * 2 + 1] << luma_shift) | c);
			store_word(out1 + x * 8, ((uint32_t)y1[x * 2] << luma_shift) | c);
			store_word(out1 + x * 8 + 4, ((uint32_t)y1[x * 2 + 1] << luma_shift) | c);
		}
	}
}

} // namespace

enum video_format video_format_from_fourcc(uint32_t fourcc)
{
	// The whole 32-bit code must match, so letter case counts: "2vuy" and "2Vuy" need a label
	// each, and "yuy2" ends up as None.
	switch (fourcc) {
	case make_fourcc('U', 'Y', 'V', 'Y'):
	case make_fourcc('H', 'D', 'Y', 'C'):
	case make_fourcc('U', 'Y', 'N', 'V'):
	case make_fourcc('U', 'Y', 'N', 'Y'):
	case make_fourcc('u', 'y', 'v', '1'):
	case make_fourcc('2', 'v', 'u', 'y'):
	case make_fourcc('2', 'V', 'u', 'y'):
		return VIDEO_FORMAT_UYVY;
	case make_fourcc('Y', 'U', 'Y', '2'):
	case make_fourcc('Y', '4', '2', '2'):
	case make_fourcc('V', '4', '2', '2'):
	case make_fourcc('V', 'Y', 'U', 'Y'):
	case make_fourcc('Y', 'U', 'N', 'V'):
	case make_fourcc('y', 'u', 'v', '2'):
	case make_fourcc('y', 'u', 'v', 's'):
		return VIDEO_FORMAT_YUY2;
	case make_fourcc('Y', 'V', 'Y', 'U'):
		return VIDEO_FORMAT_YVYU;
	case make_fourcc('Y', '8', '0', '0'):
		return VIDEO_FORMAT_Y800;
	}
	return VIDEO_FORMAT_NONE;
}

void compress_uyvx_to_i420(const uint8_t *input, uint32_t in_linesize, uint32_t start_y,
			   uint32_t end_y, uint8_t *output[], const uint32_t out_linesize[])
{
	const uint32_t width = uyvx_row_width(in_linesize, out_linesize);

	// Each pass also reads and writes row y + 1, which is why end_y has to be even: with 5, the
	// last pass would touch row 5.
	for (uint32_t y = start_y; y < end_y; y += 2) {
		// The offset is computed in size_t, since a 32-bit product could wrap for a large picture.
		const uint8_t *row0 = input + (size_t)y * in_linesize;
		const uint8_t *row1 = row0 + in_linesize;
		uint8_t *luma0 = output[0] + (size_t)y * out_linesize[0];
		uint8_t *luma1 = luma0 + out_linesize[0];
		uint8_t *u = output[1] + (size_t)(y / 2) * out_linesize[1];
		uint8_t *v = output[2] + (size_t)(y / 2) * out_linesize[2];

		for (uint32_t x = 0; x < width; x += 4) {
			const pixel_group g = load_group(row0 + x * 4, row1 + x * 4);
			store_luma(g, luma0 + x, luma1 + x);

			const uint32_t uv = average_chroma(g);
			// Two chroma samples per plane come from four pixels: the group at x = 4 fills entries
			// 2 and 3 of its U and V rows.
			u[x / 2] = (uint8_t)uv;
			v[x / 2] = (uint8_t)(uv >> 8);
			u[x / 2 + 1] = (uint8_t)(uv >> 16);
			v[x / 2 + 1] = (uint8_t)(uv >> 24);
		}
	}
}

void compress_uyvx_to_nv12(const uint8_t *input, uint32_t in_linesize, uint32_t start_y,
			   uint32_t end_y, uint8_t *output[], const uint32_t out_linesize[])
{
	const uint32_t width = uyvx_row_width(in_linesize, out_linesize);

	for (uint32_t y = start_y; y < end_y; y += 2) {
		const uint8_t *row0 = input + (size_t)y * in_linesize;
		const uint8_t *row1 = row0 + in_linesize;
		uint8_t *luma0 = output[0] + (size_t)y * out_linesize[0];
		uint8_t *luma1 = luma0 + out_linesize[0];
		uint8_t *chroma = output[1] + (size_t)(y / 2) * out_linesize[1];

		for (uint32_t x = 0; x < width; x += 4) {
			const pixel_group g = load_group(row0 + x * 4, row1 + x * 4);
			store_luma(g, luma0 + x, luma1 + x);

			const uint32_t uv = average_chroma(g);
			// The averages already lie in U, V, U, V order, so the word is copied whole. Two bytes
			// for every two pixels make the chroma byte offset equal to the luma offset x.
			memcpy(chroma + x, &uv, 4);
		}
	}
}

void convert_uyvx_to_i444(const uint8_t *input, uint32_t in_linesize, uint32_t start_y,
			  uint32_t end_y, uint8_t *output[], const uint32_t out_linesize[])
{
	const uint32_t width = uyvx_row_width(in_linesize, out_linesize);

	// No chroma is shared between rows here, so start_y and end_y may be odd.
	for (uint32_t y = start_y; y < end_y; y++) {
		const uint8_t *row = input + (size_t)y * in_linesize;
		uint8_t *luma = output[0] + (size_t)y * out_linesize[0];
		uint8_t *u = output[1] + (size_t)y * out_linesize[1];
		uint8_t *v = output[2] + (size_t)y * out_linesize[2];

		for (uint32_t x = 0; x < width; x += 4) {
			const __m128i pixels = _mm_loadu_si128((const __m128i *)(row + x * 4));
			store_channel(pixels, 1, luma + x);
			store_channel(pixels, 0, u + x);
			store_channel(pixels, 2, v + x);
		}
	}
}

void decompress_420(const uint8_t *const input[], const uint32_t in_linesize[], uint32_t start_y,
		    uint32_t end_y, uint8_t *output, uint32_t out_linesize)
{
	// Luma goes above the chroma word: Y 0x50, U 0x80 and V 0x90 give 0x00508090.
	expand_420(input, in_linesize, start_y, end_y, output, out_linesize, 16,
		   [&](uint32_t j, uint32_t x) {
			   const uint32_t u = input[1][(size_t)j * in_linesize[1] + x];
			   const uint32_t v = input[2][(size_t)j * in_linesize[2] + x];
			   return (u << 8) | v;
		   });
}

void decompress_nv12(const uint8_t *const input[], const uint32_t in_linesize[], uint32_t start_y,
		     uint32_t end_y, uint8_t *output, uint32_t out_linesize)
{
	// Luma stays in the lowest byte and the U, V pair moves up by one byte: Y 0x50, U 0x80 and V
	// 0x90 give 0x00908050.
	expand_420(input, in_linesize, start_y, end_y, output, out_linesize, 0,
		   [&](uint32_t j, uint32_t x) {
			   const uint8_t *uv = input[1] + (size_t)j * in_linesize[1] + x * 2;
			   return ((uint32_t)uv[0] | ((uint32_t)uv[1] << 8)) << 8;
		   });
}

void decompress_422(const uint8_t *input, uint32_t in_linesize, uint32_t start_y, uint32_t end_y,
		    uint8_t *output, uint32_t out_linesize, bool leading_y)
{
	/* An input word is two pixels; each becomes two output words. */
	const uint32_t words = min_u32(in_linesize / 4, out_linesize / 8);

	for (uint32_t y = start_y; y < end_y; y++) {
		const uint8_t *in = input + (size_t)y * in_linesize;
		uint8_t *out = output + (size_t)y * out_linesize;

		for (uint32_t x = 0; x < words; x++) {
			uint32_t pair;
			memcpy(&pair, in + x * 4, 4);
			// Only the first luma byte is replaced; chroma and the second luma stay. With
			// leading_y, bytes 10 80 20 90 (hex) become 20 80 20 90; without it, 80 10 90 20
			// become 80 20 90 20.
			const uint32_t second = leading_y
						    ? (pair & 0xFFFFFF00) | ((pair >> 16) & 0xFF)
						    : (pair & 0xFFFF00FF) | ((pair >> 16) & 0xFF00);
			store_word(out + x * 8, pair);
			store_word(out + x * 8 + 4, second);
		}
	}
}
