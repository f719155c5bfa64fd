// The frame path's conversion on the CPU: on a software rasteriser the composed RGBA frame is
// read back as it is and turned into NV12 or I420 here, straight in the raw video output's
// frame, which costs less than the two shader passes the rasteriser would run.  The
// arithmetic is the shaders': each luma sample from its own pixel, each 4:2:0 chroma
// sample sited at the left luma sample of its pair, weighing the three luma columns around
// it 1/4, 1/2, 1/4 and its two rows 1/2 each (edges clamped), through the same RGB-to-YUV
// rows, rounded to the nearest.
//
// It runs in fixed point with SSE2, which every x86-64 processor has: the matrix is scaled
// by 2^14 into 16-bit factors, and each pixel's red and blue (and its green and alpha) sit in
// the two 16-bit halves of one 32-bit lane, so one multiply-add of pairs gives red and blue's
// part of a sample and a second one green's, with no unpacking of the bytes.  The chroma
// sums of six pixels (at most 8 x 255) stay in those 16-bit halves too.  The factors' own
// rounding moves a sample by at most 0.03 of a step, so a sample differs from the
// floating-point result only where that lies within 0.03 of a half step.  A pair of rows is
// converted in one sweep, eight pixels at a time with no per-pixel branch.
#include "zub-internal.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

namespace
{

bool cpu_colorspace(enum video_colorspace cs)
{
	switch (cs) {
	case VIDEO_CS_DEFAULT:
	case VIDEO_CS_601:
	case VIDEO_CS_709:
	case VIDEO_CS_SRGB:
		return true;
	default:
		return false;
	}
}

constexpr int kLumaShift = 14;
/* A chroma sum weighs its pixels 8 in all: three more bits. */
constexpr int kChromaShift = kLumaShift + 3;

/* One row of the matrix as the multiply-adds take it: red and blue's factors, green's (alpha
 * weighs 0), and the offset with the half step that rounds to the nearest, all scaled by
 * 2^shift. */
struct fixed_row {
	__m128i rb, g, offset;
};

fixed_row fix_row(const float *row, int shift)
{
	const int16_t r = (int16_t)lrintf(row[0] * (float)(1 << kLumaShift));
	const int16_t g = (int16_t)lrintf(row[1] * (float)(1 << kLumaShift));
	const int16_t b = (int16_t)lrintf(row[2] * (float)(1 << kLumaShift));
	const int32_t offset =
	    (int32_t)lrint((double)row[3] * 255.0 * (double)(1 << shift)) + (1 << (shift - 1));
	return {_mm_set1_epi32((int32_t)((uint32_t)(uint16_t)b << 16 | (uint16_t)r)),
		_mm_set1_epi32((uint16_t)g), _mm_set1_epi32(offset)};
}

/* Four samples as 32-bit values from four lanes of red|blue and green|alpha (16 bits each). */
template <int shift> inline __m128i apply(const fixed_row &m, __m128i rb, __m128i ga)
{
	const __m128i sum = _mm_add_epi32(_mm_madd_epi16(rb, m.rb), _mm_madd_epi16(ga, m.g));
	return _mm_srai_epi32(_mm_add_epi32(sum, m.offset), shift);
}

/* Eight bytes from two groups of four samples: first0 second0 first1 second1 ... when
 * interleaved, else first0..first3 second0..second3; saturated to 0..255 as a unorm target
 * clamps them. */
inline __m128i pack8(__m128i first, __m128i second, bool interleaved)
{
	__m128i words = interleaved ? _mm_packs_epi32(_mm_unpacklo_epi32(first, second),
						      _mm_unpackhi_epi32(first, second))
				    : _mm_packs_epi32(first, second);
	return _mm_packus_epi16(words, words);
}

/* The first n of eight packed bytes. */
inline void store8(uint8_t *out, __m128i bytes, uint32_t n)
{
	if (n == 8) {
		_mm_storel_epi64((__m128i *)out, bytes);
	} else {
		uint8_t all[16];
		_mm_storeu_si128((__m128i *)all, bytes);
		memcpy(out, all, n);
	}
}

/* Eight pixels of a row from x on, as red|blue and green|alpha lanes of pixels 0-3 and 4-7;
 * past the row's end its last pixel again. */
struct group {
	__m128i rb[2], ga[2];
};

inline group load_group(const uint8_t *row, uint32_t x, uint32_t width)
{
	__m128i px[2];
	if (x + 8 <= width) {
		px[0] = _mm_loadu_si128((const __m128i *)(row + 4 * (size_t)x));
		px[1] = _mm_loadu_si128((const __m128i *)(row + 4 * (size_t)x + 16));
	} else {
		uint32_t tail[8];
		for (uint32_t i = 0; i < 8; i++) {
			const uint32_t at = x + i < width ? x + i : width - 1;
			memcpy(&tail[i], row + 4 * (size_t)at, 4);
		}
		px[0] = _mm_loadu_si128((const __m128i *)tail);
		px[1] = _mm_loadu_si128((const __m128i *)(tail + 4));
	}
	const __m128i low = _mm_set1_epi32(0x00FF00FF);
	group g;
	for (int i = 0; i < 2; i++) {
		g.rb[i] = _mm_and_si128(px[i], low);
		g.ga[i] = _mm_and_si128(_mm_srli_epi32(px[i], 8), low);
	}
	return g;
}

/* The even (0, 2, 4, 6) and odd (1, 3, 5, 7) lanes of eight. */
inline void split(__m128i first, __m128i second, __m128i &even, __m128i &odd)
{
	const __m128i a = _mm_shuffle_epi32(first, _MM_SHUFFLE(3, 1, 2, 0));
	const __m128i b = _mm_shuffle_epi32(second, _MM_SHUFFLE(3, 1, 2, 0));
	even = _mm_unpacklo_epi64(a, b);
	odd = _mm_unpackhi_epi64(a, b);
}

/* The chroma sums of four samples in one channel pair: the odd column before each, twice
 * its even column and the odd column after.  odd_before holds the previous group's odd
 * columns and becomes this group's. */
inline __m128i chroma_sum(__m128i first, __m128i second, __m128i &odd_before)
{
	__m128i even, odd;
	split(first, second, even, odd);
	const __m128i left = _mm_or_si128(_mm_slli_si128(odd, 4), _mm_srli_si128(odd_before, 12));
	odd_before = odd;
	return _mm_add_epi16(_mm_add_epi16(left, odd), _mm_add_epi16(even, even));
}

} // namespace

void zub_rgba_to_420(const uint8_t *rgba, uint32_t rgba_linesize, uint32_t width, uint32_t height,
		     const float matrix[12], bool nv12, uint8_t *const planes[3],
		     const uint32_t linesizes[3])
{
	const fixed_row y_row = fix_row(matrix, kLumaShift);
	const fixed_row u_row = fix_row(matrix + 4, kChromaShift);
	const fixed_row v_row = fix_row(matrix + 8, kChromaShift);
	const uint32_t chroma_width = width / 2;

	for (uint32_t cy = 0; cy < height / 2; cy++) {
		const uint32_t top = 2 * cy, bottom = top + 1;
		const uint8_t *row_a = rgba + (size_t)top * rgba_linesize;
		const uint8_t *row_b = rgba + (size_t)bottom * rgba_linesize;
		uint8_t *luma_a = planes[0] + (size_t)top * linesizes[0];
		uint8_t *luma_b = planes[0] + (size_t)bottom * linesizes[0];
		uint8_t *u_out = planes[1] + (size_t)cy * linesizes[1];
		uint8_t *v_out = nv12 ? nullptr : planes[2] + (size_t)cy * linesizes[2];

		/* The previous group's odd columns, summed over both rows; before the first
		 * column the first column itself (the clamped edge). */
		__m128i odd_rb = _mm_setzero_si128(), odd_ga = _mm_setzero_si128();
		for (uint32_t x = 0; x < width; x += 8) {
			const group a = load_group(row_a, x, width);
			const group b = load_group(row_b, x, width);

			const uint32_t n = width - x < 8 ? width - x : 8;
			store8(luma_a + x,
			       pack8(apply<kLumaShift>(y_row, a.rb[0], a.ga[0]),
				     apply<kLumaShift>(y_row, a.rb[1], a.ga[1]), false),
			       n);
			store8(luma_b + x,
			       pack8(apply<kLumaShift>(y_row, b.rb[0], b.ga[0]),
				     apply<kLumaShift>(y_row, b.rb[1], b.ga[1]), false),
			       n);

			__m128i rb[2], ga[2];
			for (int i = 0; i < 2; i++) {
				rb[i] = _mm_add_epi16(a.rb[i], b.rb[i]);
				ga[i] = _mm_add_epi16(a.ga[i], b.ga[i]);
			}
			if (x == 0) {
				odd_rb = _mm_shuffle_epi32(rb[0], _MM_SHUFFLE(0, 0, 0, 0));
				odd_ga = _mm_shuffle_epi32(ga[0], _MM_SHUFFLE(0, 0, 0, 0));
			}
			const __m128i sum_rb = chroma_sum(rb[0], rb[1], odd_rb);
			const __m128i sum_ga = chroma_sum(ga[0], ga[1], odd_ga);

			const __m128i u = apply<kChromaShift>(u_row, sum_rb, sum_ga);
			const __m128i v = apply<kChromaShift>(v_row, sum_rb, sum_ga);
			const uint32_t cx = x / 2;
			const uint32_t cn = chroma_width - cx < 4 ? chroma_width - cx : 4;
			if (nv12) {
				store8(u_out + 2 * cx, pack8(u, v, true), 2 * cn);
			} else {
				uint8_t bytes[16];
				_mm_storeu_si128((__m128i *)bytes, pack8(u, v, false));
				memcpy(u_out + cx, bytes, cn);
				memcpy(v_out + cx, bytes + 4, cn);
			}
		}
	}
}

bool zub_cpu_conversion_wanted(const struct zub_core_video *video, const struct zub_video_info *ovi)
{
	if (!ovi->gpu_conversion || !video->software_rasterizer)
		return false;
	if (ovi->output_format != VIDEO_FORMAT_NV12 && ovi->output_format != VIDEO_FORMAT_I420)
		return false;
	/* Measured and compared with the shaders where no scale pass runs. */
	if (ovi->base_width != ovi->output_width || ovi->base_height != ovi->output_height)
		return false;
	/* At an odd width or height the shaders spread the chroma samples over a plane that is
	 * not half as large; such frames stay with them. */
	if ((ovi->output_width | ovi->output_height) & 1)
		return false;
	return cpu_colorspace(ovi->colorspace);
}

void zub_cpu_convert(struct zub_core_video *video, const struct video_data *input,
		     struct video_frame *output)
{
	const uint32_t linesizes[3] = {output->linesize[0], output->linesize[1],
				       output->linesize[2]};
	uint8_t *const planes[3] = {output->data[0], output->data[1], output->data[2]};
	zub_rgba_to_420(input->data[0], input->linesize[0], video->output_width,
			video->output_height, video->color_matrix,
			video_output_get_format(video->video) == VIDEO_FORMAT_NV12, planes,
			linesizes);
}
