// The frame path's conversion on the CPU: on a software rasteriser the composed RGBA frame is
// read back as it is and turned into NV12 or I420 here, straight in the raw video output's
// frame, which costs less than the two shader passes the rasteriser would run.  The
// arithmetic is the shaders': each luma sample from its own pixel, each 4:2:0 chroma
// sample sited at the left luma sample of its pair, weighing the three luma columns around
// it 1/4, 1/2, 1/4 and its two rows 1/2 each (edges clamped), through the same RGB-to-YUV
// rows.  A pair of rows is converted in one sweep, eight pixels at a time in the compiler's
// vector types with no per-pixel branch; the bytes are packed with SSE2, which every x86-64
// processor has.
#include "zub-internal.h"

#include <emmintrin.h>
#include <string.h>

namespace
{

typedef float vec4f __attribute__((vector_size(16)));
typedef int32_t vec4i __attribute__((vector_size(16)));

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

/* 0..1 values scaled to 0..255 and rounded to the nearest; what lies outside the range is
 * saturated by the packing below, as a unorm target clamps it. */
inline __m128i unorm8(vec4f v)
{
	return (__m128i) __builtin_convertvector(v * 255.0f + 0.5f, vec4i);
}

/* Eight bytes from two groups of four values of 0..255: first0 second0 first1 second1 ...
 * when interleaved, else first0..first3 second0..second3. */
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

/* The red, green and blue of four RGBA pixels as 0..255. */
struct rgb4 {
	vec4f r, g, b;
};

inline rgb4 channels(vec4i pixels)
{
	const vec4i byte = vec4i{} + 0xff;
	return {__builtin_convertvector(pixels & byte, vec4f),
		__builtin_convertvector((pixels >> 8) & byte, vec4f),
		__builtin_convertvector((pixels >> 16) & byte, vec4f)};
}

/* One row of the matrix, with the channels' scale from 0..255 folded in. */
struct matrix_row {
	float r, g, b, offset;
};

inline vec4f apply(const matrix_row &m, const rgb4 &c)
{
	return m.r * c.r + m.g * c.g + m.b * c.b + m.offset;
}

/* Eight pixels of a row from x on; past the row's end its last pixel again. */
inline void load_group(const uint8_t *row, uint32_t x, uint32_t width, vec4i &even, vec4i &odd)
{
	uint32_t px[8];
	if (x + 8 <= width) {
		memcpy(px, row + 4 * (size_t)x, sizeof(px));
	} else {
		for (uint32_t i = 0; i < 8; i++) {
			const uint32_t at = x + i < width ? x + i : width - 1;
			memcpy(&px[i], row + 4 * (size_t)at, 4);
		}
	}
	vec4i a, b;
	memcpy(&a, px, 16);
	memcpy(&b, px + 4, 16);
	even = __builtin_shufflevector(a, b, 0, 2, 4, 6);
	odd = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

} // namespace

void zub_rgba_to_420(const uint8_t *rgba, uint32_t rgba_linesize, uint32_t width, uint32_t height,
		     const float matrix[12], bool nv12, uint8_t *const planes[3],
		     const uint32_t linesizes[3])
{
	const float scale = 1.0f / 255.0f;
	/* Chroma sums six pixels weighing 8 in all. */
	const float chroma_scale = scale / 8.0f;
	const matrix_row y_row = {matrix[0] * scale, matrix[1] * scale, matrix[2] * scale,
				  matrix[3]};
	const matrix_row u_row = {matrix[4] * chroma_scale, matrix[5] * chroma_scale,
				  matrix[6] * chroma_scale, matrix[7]};
	const matrix_row v_row = {matrix[8] * chroma_scale, matrix[9] * chroma_scale,
				  matrix[10] * chroma_scale, matrix[11]};
	const uint32_t chroma_width = width / 2;

	for (uint32_t cy = 0; cy < height / 2; cy++) {
		const uint32_t top = 2 * cy, bottom = top + 1;
		const uint8_t *row_a = rgba + (size_t)top * rgba_linesize;
		const uint8_t *row_b = rgba + (size_t)bottom * rgba_linesize;
		uint8_t *luma_a = planes[0] + (size_t)top * linesizes[0];
		uint8_t *luma_b = planes[0] + (size_t)bottom * linesizes[0];
		uint8_t *u_out = planes[1] + (size_t)cy * linesizes[1];
		uint8_t *v_out = nv12 ? nullptr : planes[2] + (size_t)cy * linesizes[2];

		/* The column sums of the previous group's odd pixels; before the first column
		 * the first column itself (the clamped edge). */
		rgb4 odd_before = {};
		for (uint32_t x = 0; x < width; x += 8) {
			vec4i even_a, odd_a, even_b, odd_b;
			load_group(row_a, x, width, even_a, odd_a);
			load_group(row_b, x, width, even_b, odd_b);
			const rgb4 ea = channels(even_a), oa = channels(odd_a);
			const rgb4 eb = channels(even_b), ob = channels(odd_b);

			const uint32_t n = width - x < 8 ? width - x : 8;
			store8(luma_a + x,
			       pack8(unorm8(apply(y_row, ea)), unorm8(apply(y_row, oa)), true), n);
			store8(luma_b + x,
			       pack8(unorm8(apply(y_row, eb)), unorm8(apply(y_row, ob)), true), n);

			const rgb4 even = {ea.r + eb.r, ea.g + eb.g, ea.b + eb.b};
			const rgb4 odd = {oa.r + ob.r, oa.g + ob.g, oa.b + ob.b};
			if (x == 0)
				odd_before = {vec4f{} + even.r[0], vec4f{} + even.g[0],
					      vec4f{} + even.b[0]};
			/* Odd columns 2i - 1 of this group: the last of the previous one first. */
			const rgb4 left = {__builtin_shufflevector(odd_before.r, odd.r, 3, 4, 5, 6),
					   __builtin_shufflevector(odd_before.g, odd.g, 3, 4, 5, 6),
					   __builtin_shufflevector(odd_before.b, odd.b, 3, 4, 5, 6)};
			const rgb4 sum = {left.r + 2.0f * even.r + odd.r,
					  left.g + 2.0f * even.g + odd.g,
					  left.b + 2.0f * even.b + odd.b};
			odd_before = odd;

			const __m128i u = unorm8(apply(u_row, sum)), v = unorm8(apply(v_row, sum));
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
