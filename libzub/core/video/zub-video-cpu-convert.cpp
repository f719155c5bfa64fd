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
// converted in one sweep, eight pixels at a time with no per-pixel branch; where the
// processor has AVX2, sixteen at a time for as long as a row has sixteen left, the same
// arithmetic in wider registers (the 128-bit halves reordered where the packing keeps them
// apart).
#include "zub-internal.h"

#include <immintrin.h>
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


/* One pair of rows and where its samples go. */
struct row_pair {
	const uint8_t *a, *b;
	uint8_t *luma_a, *luma_b, *u, *v;
};

#define AVX2 __attribute__((target("avx2")))

/* A matrix row in both halves of a 256-bit register. */
struct wide_row {
	__m256i rb, g, offset;
};

AVX2 inline wide_row widen_row(const fixed_row &m)
{
	return {_mm256_broadcastsi128_si256(m.rb), _mm256_broadcastsi128_si256(m.g),
		_mm256_broadcastsi128_si256(m.offset)};
}

template <int shift> AVX2 inline __m256i apply8(const wide_row &m, __m256i rb, __m256i ga)
{
	const __m256i sum =
	    _mm256_add_epi32(_mm256_madd_epi16(rb, m.rb), _mm256_madd_epi16(ga, m.g));
	return _mm256_srai_epi32(_mm256_add_epi32(sum, m.offset), shift);
}

/* The 32-bit lanes of bytes packed within each half, put back in order. */
AVX2 inline __m128i in_order(__m256i bytes)
{
	return _mm256_castsi256_si128(
	    _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

/* Sixteen bytes from two groups of eight 32-bit values, in order. */
AVX2 inline __m128i pack16(__m256i first, __m256i second)
{
	const __m256i words = _mm256_packs_epi32(first, second);
	return in_order(_mm256_packus_epi16(words, words));
}

/* The chroma sums of eight samples in one channel pair (see chroma_sum); the odd columns
 * before them in lane 7 of odd_before. */
AVX2 inline __m256i chroma_sum8(__m256i first, __m256i second, __m256i &odd_before)
{
	const __m256i split_order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
	const __m256i rotate = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
	const __m256i a = _mm256_permutevar8x32_epi32(first, split_order);
	const __m256i b = _mm256_permutevar8x32_epi32(second, split_order);
	const __m256i even = _mm256_permute2x128_si256(a, b, 0x20);
	const __m256i odd = _mm256_permute2x128_si256(a, b, 0x31);
	const __m256i left = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(odd, rotate),
						_mm256_permutevar8x32_epi32(odd_before, rotate),
						0x01);
	odd_before = odd;
	return _mm256_add_epi16(_mm256_add_epi16(left, odd), _mm256_add_epi16(even, even));
}

/* The AVX2 sweep over the first whole groups of sixteen pixels of a pair of rows; the first
 * pixel it did not convert (a multiple of sixteen).  When it converted any, odd_rb and odd_ga
 * get the odd columns of its last group as the SSE2 sweep keeps them. */
AVX2 uint32_t sweep16(const row_pair &rows, uint32_t width, const fixed_row &y_fixed,
		      const fixed_row &u_fixed, const fixed_row &v_fixed, bool nv12,
		      __m128i &odd_rb, __m128i &odd_ga)
{
	const __m256i low = _mm256_set1_epi32(0x00FF00FF);
	const wide_row y_row = widen_row(y_fixed), u_row = widen_row(u_fixed),
		       v_row = widen_row(v_fixed);
	__m256i prev_rb = _mm256_setzero_si256(), prev_ga = _mm256_setzero_si256();

	uint32_t x = 0;
	for (; x + 16 <= width; x += 16) {
		__m256i a_rb[2], a_ga[2], b_rb[2], b_ga[2], rb[2], ga[2];
		for (int i = 0; i < 2; i++) {
			const __m256i pa =
			    _mm256_loadu_si256((const __m256i *)(rows.a + 4 * (size_t)x + 32 * i));
			const __m256i pb =
			    _mm256_loadu_si256((const __m256i *)(rows.b + 4 * (size_t)x + 32 * i));
			a_rb[i] = _mm256_and_si256(pa, low);
			a_ga[i] = _mm256_and_si256(_mm256_srli_epi32(pa, 8), low);
			b_rb[i] = _mm256_and_si256(pb, low);
			b_ga[i] = _mm256_and_si256(_mm256_srli_epi32(pb, 8), low);
			rb[i] = _mm256_add_epi16(a_rb[i], b_rb[i]);
			ga[i] = _mm256_add_epi16(a_ga[i], b_ga[i]);
		}
		_mm_storeu_si128((__m128i *)(rows.luma_a + x),
				 pack16(apply8<kLumaShift>(y_row, a_rb[0], a_ga[0]),
					apply8<kLumaShift>(y_row, a_rb[1], a_ga[1])));
		_mm_storeu_si128((__m128i *)(rows.luma_b + x),
				 pack16(apply8<kLumaShift>(y_row, b_rb[0], b_ga[0]),
					apply8<kLumaShift>(y_row, b_rb[1], b_ga[1])));

		if (x == 0) {
			prev_rb = _mm256_broadcastd_epi32(_mm256_castsi256_si128(rb[0]));
			prev_ga = _mm256_broadcastd_epi32(_mm256_castsi256_si128(ga[0]));
		}
		const __m256i sum_rb = chroma_sum8(rb[0], rb[1], prev_rb);
		const __m256i sum_ga = chroma_sum8(ga[0], ga[1], prev_ga);
		const __m256i u = apply8<kChromaShift>(u_row, sum_rb, sum_ga);
		const __m256i v = apply8<kChromaShift>(v_row, sum_rb, sum_ga);
		if (nv12) {
			/* (u0 v0 u1 v1, u2 v2 u3 v3) | (u4 v4 u5 v5, u6 v6 u7 v7) as words: each
			 * half's first eight bytes are in order already. */
			const __m256i words = _mm256_packs_epi32(_mm256_unpacklo_epi32(u, v),
								 _mm256_unpackhi_epi32(u, v));
			const __m256i bytes = _mm256_packus_epi16(words, words);
			_mm_storeu_si128((__m128i *)(rows.u + x),
					 _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
		} else {
			/* u0-3 v0-3 | u4-7 v4-7 as words, then U's eight bytes and V's. */
			const __m256i words = _mm256_packs_epi32(u, v);
			const __m128i bytes = in_order(_mm256_packus_epi16(words, words));
			_mm_storel_epi64((__m128i *)(rows.u + x / 2), bytes);
			_mm_storel_epi64((__m128i *)(rows.v + x / 2), _mm_srli_si128(bytes, 8));
		}
	}
	if (x) {
		odd_rb = _mm256_extracti128_si256(prev_rb, 1);
		odd_ga = _mm256_extracti128_si256(prev_ga, 1);
	}
	return x;
}

#undef AVX2

} // namespace

void zub_rgba_to_420(const uint8_t *rgba, uint32_t rgba_linesize, uint32_t width, uint32_t height,
		     const float matrix[12], bool nv12, uint8_t *const planes[3],
		     const uint32_t linesizes[3])
{
	const fixed_row y_row = fix_row(matrix, kLumaShift);
	const fixed_row u_row = fix_row(matrix + 4, kChromaShift);
	const fixed_row v_row = fix_row(matrix + 8, kChromaShift);
	const uint32_t chroma_width = width / 2;

	static const bool avx2 = __builtin_cpu_supports("avx2");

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
		uint32_t x = 0;
		if (avx2)
			x = sweep16({row_a, row_b, luma_a, luma_b, u_out, v_out}, width, y_row,
				    u_row, v_row, nv12, odd_rb, odd_ga);
		for (; x < width; x += 8) {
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
