// Async frames converted on the CPU: on a software rasteriser the conversion shader of an
// async source's YUV frame costs the rasteriser far more than the same arithmetic on the
// CPU, so NV12, I420, I422 and I444 frames are converted straight into the source's single
// RGB texture before the upload.  The conversion is the shader's: chroma sampled bilinearly
// at the centre of the luma samples it covers with the edges clamped, the samples clamped
// into the frame's range, then the frame's own matrix.
//
// The bilinear sampling is done in two separable steps so that the loop over the pixels of
// a row reads only contiguous rows: each chroma row a luma row needs is widened to the luma
// width once (kept while the next luma rows still read it), then every luma row blends its
// two widened chroma rows.  The pixel loop works on four pixels at a time in the compiler's
// vector types, with no branch and no table look-up.
//
// 4:2:0 frames of even width and height (what decoders give) take a faster path in fixed
// point with SSE2: there every chroma sample a luma sample reads weighs 1/4 or 3/4 in each
// direction, so the bilinear result is a whole number of 1/16 steps and exact in 16 bits;
// the clamps are exact too, and the matrix, scaled by 2^13 into 16-bit factors, is applied
// by multiply-adds of (luma, U) and (V, 0) pairs.  The factors' rounding moves a channel by
// at most 0.15 of a step.  Where the processor has AVX2, a row goes sixteen pixels at a time
// for as long as it has sixteen left.
#include "zub-source-internal.h"

#include <immintrin.h>
#include <math.h>
#include <string.h>

#include <vector>

namespace
{

/* Where the chroma of one luma column or row is read: two neighbouring chroma samples and
 * the weight of the second, as a bilinear sampler with clamped edges reads them. */
struct tap {
	uint32_t first, second;
	float weight;
};

std::vector<tap> taps(uint32_t luma, uint32_t chroma)
{
	std::vector<tap> out(luma);
	for (uint32_t i = 0; i < luma; i++) {
		float at = ((float)i + 0.5f) * (float)chroma / (float)luma - 0.5f;
		if (at < 0.0f)
			at = 0.0f;
		uint32_t first = (uint32_t)at;
		if (first >= chroma - 1) {
			out[i] = {chroma - 1, chroma - 1, 0.0f};
			continue;
		}
		out[i] = {first, first + 1, at - (float)first};
	}
	return out;
}

typedef float vec4f __attribute__((vector_size(16)));
typedef int32_t vec4i __attribute__((vector_size(16)));

inline vec4f clamp4(vec4f v, vec4f lo, vec4f hi)
{
	v = v < lo ? lo : v;
	return v > hi ? hi : v;
}

/* 0..1 to 0..255, rounded to the nearest. */
inline vec4i unorm8(vec4f v)
{
	const vec4f zero = {}, one = zero + 1.0f;
	return __builtin_convertvector(clamp4(v, zero, one) * 255.0f + 0.5f, vec4i);
}

/* One chroma row widened to the luma width: U and V scaled to 0..1, padded to whole groups
 * of four pixels. */
struct wide_row {
	uint32_t index = UINT32_MAX;
	std::vector<float> u, v;
};

/* The frame's chroma rows widened on demand; the two last ones are kept, which is all a
 * luma row reads and all the next luma rows read again. */
class chroma_rows
{
      public:
	chroma_rows(const struct zub_source_frame *frame, uint32_t w, uint32_t cw)
	    : frame_(frame), nv12_(frame->format == VIDEO_FORMAT_NV12), w_(w), columns_(taps(w, cw))
	{
		for (wide_row &row : rows_) {
			row.u.resize((w + 3) / 4 * 4);
			row.v.resize((w + 3) / 4 * 4);
		}
	}

	/* The widened rows first and second, made where they are not kept yet; a slot is only
	 * reused when it holds neither. */
	void get(uint32_t first, uint32_t second, const wide_row *&a, const wide_row *&b)
	{
		a = &find(first, second);
		b = &find(second, first);
	}

      private:
	wide_row &find(uint32_t index, uint32_t keep)
	{
		for (wide_row &row : rows_)
			if (row.index == index)
				return row;
		wide_row &row = rows_[0].index == keep ? rows_[1] : rows_[0];
		widen(index, row);
		return row;
	}

	void widen(uint32_t index, wide_row &row)
	{
		const float scale = 1.0f / 255.0f;
		const tap *c = columns_.data();
		float *u = row.u.data(), *v = row.v.data();
		if (nv12_) {
			const uint8_t *uv = frame_->data[1] + (size_t)index * frame_->linesize[1];
			for (uint32_t x = 0; x < w_; x++) {
				const float u0 = uv[2 * c[x].first], u1 = uv[2 * c[x].second];
				const float v0 = uv[2 * c[x].first + 1],
					    v1 = uv[2 * c[x].second + 1];
				u[x] = (u0 + (u1 - u0) * c[x].weight) * scale;
				v[x] = (v0 + (v1 - v0) * c[x].weight) * scale;
			}
		} else {
			const uint8_t *cu = frame_->data[1] + (size_t)index * frame_->linesize[1];
			const uint8_t *cv = frame_->data[2] + (size_t)index * frame_->linesize[2];
			for (uint32_t x = 0; x < w_; x++) {
				const float u0 = cu[c[x].first], u1 = cu[c[x].second];
				const float v0 = cv[c[x].first], v1 = cv[c[x].second];
				u[x] = (u0 + (u1 - u0) * c[x].weight) * scale;
				v[x] = (v0 + (v1 - v0) * c[x].weight) * scale;
			}
		}
		row.index = index;
	}

	const struct zub_source_frame *frame_;
	const bool nv12_;
	const uint32_t w_;
	const std::vector<tap> columns_; /* where each luma column samples its chroma row */
	wide_row rows_[2];
};

struct row_constants {
	vec4f lo[3], hi[3];
	float m[12];
};

/* One luma row: its two widened chroma rows blended by weight, then range and matrix.
 * Red lands in byte R of each pixel and blue in byte B (0 and 2, or 2 and 0 for BGR). */
template <int R, int B>
void convert_row(const uint8_t *luma, const float *ua, const float *ub, const float *va,
		 const float *vb, float weight, const row_constants &k, uint32_t w, uint8_t *out)
{
	const float scale = 1.0f / 255.0f;
	const vec4i alpha = vec4i{} + (int32_t)(255u << 24);
	for (uint32_t x = 0; x < w; x += 4) {
		/* The last group of a row whose width is not a multiple of four reads zeros past
		 * its end and writes only the pixels that are there. */
		const uint32_t n = w - x < 4 ? w - x : 4;
		uint8_t l[4] = {};
		if (n == 4)
			memcpy(l, luma + x, 4);
		else
			memcpy(l, luma + x, n);
		vec4f u0, u1, v0, v1;
		memcpy(&u0, ua + x, sizeof(u0));
		memcpy(&u1, ub + x, sizeof(u1));
		memcpy(&v0, va + x, sizeof(v0));
		memcpy(&v1, vb + x, sizeof(v1));

		const vec4f yv =
		    clamp4(vec4f{(float)l[0], (float)l[1], (float)l[2], (float)l[3]} * scale,
			   k.lo[0], k.hi[0]);
		const vec4f uv = clamp4(u0 + (u1 - u0) * weight, k.lo[1], k.hi[1]);
		const vec4f vv = clamp4(v0 + (v1 - v0) * weight, k.lo[2], k.hi[2]);
		const vec4i red = unorm8(k.m[0] * yv + k.m[1] * uv + k.m[2] * vv + k.m[3]);
		const vec4i green = unorm8(k.m[4] * yv + k.m[5] * uv + k.m[6] * vv + k.m[7]);
		const vec4i blue = unorm8(k.m[8] * yv + k.m[9] * uv + k.m[10] * vv + k.m[11]);
		const vec4i pixels = (red << (8 * R)) | (green << 8) | (blue << (8 * B)) | alpha;
		if (n == 4)
			memcpy(out + 4 * x, &pixels, 16);
		else
			memcpy(out + 4 * x, &pixels, 4 * n);
	}
}


/* The fixed-point path for 4:2:0 frames of even width and height. */
constexpr int kFactorBits = 13;
/* Luma and chroma in 1/16 steps: four more bits. */
constexpr int kShift = kFactorBits + 4;

struct fixed_matrix {
	__m128i yu[3], v[3], offset[3]; /* per output channel: red, green, blue */
	__m128i lo[3], hi[3];		/* the frame's range of Y, U and V in 1/16 steps */
};

/* False when a factor does not fit the 16-bit fixed point (none of the usual matrices). */
bool fix_matrix(const struct zub_source_frame *frame, fixed_matrix &k)
{
	const float *m = frame->color_matrix;
	for (int c = 0; c < 3; c++)
		for (int i = 0; i < 3; i++)
			if (fabsf(m[4 * c + i]) >= 3.99f)
				return false;
	auto factor = [](float f) {
		return (uint32_t)(uint16_t)(int16_t)lrintf(f * (float)(1 << kFactorBits));
	};
	for (int c = 0; c < 3; c++) {
		const float *row = m + 4 * c;
		k.yu[c] = _mm_set1_epi32((int32_t)(factor(row[1]) << 16 | factor(row[0])));
		k.v[c] = _mm_set1_epi32((int32_t)factor(row[2]));
		k.offset[c] = _mm_set1_epi32((int32_t)lrint((double)row[3] * 255.0 *
							    (double)(1 << kShift)) +
					     (1 << (kShift - 1)));
		const float lo = frame->full_range ? 0.0f : frame->color_range_min[c];
		const float hi = frame->full_range ? 1.0f : frame->color_range_max[c];
		k.lo[c] = _mm_set1_epi16((int16_t)lrintf(lo * 255.0f * 16.0f));
		k.hi[c] = _mm_set1_epi16((int16_t)lrintf(hi * 255.0f * 16.0f));
	}
	return true;
}

inline __m128i clamp16(__m128i v, __m128i lo, __m128i hi)
{
	return _mm_min_epi16(_mm_max_epi16(v, lo), hi);
}

/* Eight output bytes of one channel from eight pixels' (luma, U) and (V, 0) pairs. */
inline __m128i channel(const fixed_matrix &k, int c, __m128i yu_lo, __m128i yu_hi, __m128i v_lo,
		       __m128i v_hi)
{
	const __m128i lo = _mm_srai_epi32(
	    _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(yu_lo, k.yu[c]), _mm_madd_epi16(v_lo, k.v[c])),
			  k.offset[c]),
	    kShift);
	const __m128i hi = _mm_srai_epi32(
	    _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(yu_hi, k.yu[c]), _mm_madd_epi16(v_hi, k.v[c])),
			  k.offset[c]),
	    kShift);
	return _mm_packs_epi32(lo, hi);
}

/* One chroma row blended vertically: 3 x near + far (in 1/4 steps) for U and V, written from
 * u[1] and v[1] on, with the first and last sample repeated before and after (the clamped
 * edges of the horizontal blend). */
void blend_rows(const struct zub_source_frame *frame, uint32_t near, uint32_t far, uint32_t cw,
		int16_t *u, int16_t *v)
{
	const bool nv12 = frame->format == VIDEO_FORMAT_NV12;
	const uint8_t *n0 = frame->data[1] + (size_t)near * frame->linesize[1];
	const uint8_t *f0 = frame->data[1] + (size_t)far * frame->linesize[1];
	const uint8_t *n1 = nv12 ? nullptr : frame->data[2] + (size_t)near * frame->linesize[2];
	const uint8_t *f1 = nv12 ? nullptr : frame->data[2] + (size_t)far * frame->linesize[2];
	const __m128i zero = _mm_setzero_si128();
	uint32_t j = 0;
	for (; j + 8 <= cw; j += 8) {
		__m128i nu, fu, nv, fv;
		if (nv12) {
			const __m128i low = _mm_set1_epi16(0xFF);
			const __m128i n = _mm_loadu_si128((const __m128i *)(n0 + 2 * j));
			const __m128i f = _mm_loadu_si128((const __m128i *)(f0 + 2 * j));
			nu = _mm_and_si128(n, low);
			fu = _mm_and_si128(f, low);
			nv = _mm_srli_epi16(n, 8);
			fv = _mm_srli_epi16(f, 8);
		} else {
			nu = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(n0 + j)), zero);
			fu = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(f0 + j)), zero);
			nv = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(n1 + j)), zero);
			fv = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(f1 + j)), zero);
		}
		const __m128i bu = _mm_add_epi16(_mm_add_epi16(nu, nu), _mm_add_epi16(nu, fu));
		const __m128i bv = _mm_add_epi16(_mm_add_epi16(nv, nv), _mm_add_epi16(nv, fv));
		_mm_storeu_si128((__m128i *)(u + 1 + j), bu);
		_mm_storeu_si128((__m128i *)(v + 1 + j), bv);
	}
	for (; j < cw; j++) {
		if (nv12) {
			u[1 + j] = (int16_t)(3 * n0[2 * j] + f0[2 * j]);
			v[1 + j] = (int16_t)(3 * n0[2 * j + 1] + f0[2 * j + 1]);
		} else {
			u[1 + j] = (int16_t)(3 * n0[j] + f0[j]);
			v[1 + j] = (int16_t)(3 * n1[j] + f1[j]);
		}
	}
	u[0] = u[1];
	v[0] = v[1];
	u[cw + 1] = u[cw];
	v[cw + 1] = v[cw];
}

/* Eight chroma samples of luma columns 2j .. 2j + 7 in 1/16 steps: each even column
 * 3 x its sample + the one before, each odd one 3 x its sample + the one after. */
inline __m128i widen(const int16_t *blended, uint32_t j)
{
	const __m128i c = _mm_loadl_epi64((const __m128i *)(blended + 1 + j));
	const __m128i before = _mm_loadl_epi64((const __m128i *)(blended + j));
	const __m128i after = _mm_loadl_epi64((const __m128i *)(blended + 2 + j));
	const __m128i c3 = _mm_add_epi16(_mm_add_epi16(c, c), c);
	return _mm_unpacklo_epi16(_mm_add_epi16(c3, before), _mm_add_epi16(c3, after));
}

#define AVX2 __attribute__((target("avx2")))

/* Sixteen pixels' channel c from their (luma, U) and (V, 0) pairs, as words in order. */
AVX2 inline __m256i channel16(const fixed_matrix &k, int c, __m256i yu_lo, __m256i yu_hi,
			      __m256i v_lo, __m256i v_hi)
{
	const __m256i yu = _mm256_broadcastsi128_si256(k.yu[c]);
	const __m256i vk = _mm256_broadcastsi128_si256(k.v[c]);
	const __m256i offset = _mm256_broadcastsi128_si256(k.offset[c]);
	const __m256i lo = _mm256_srai_epi32(
	    _mm256_add_epi32(
		_mm256_add_epi32(_mm256_madd_epi16(yu_lo, yu), _mm256_madd_epi16(v_lo, vk)),
		offset),
	    kShift);
	const __m256i hi = _mm256_srai_epi32(
	    _mm256_add_epi32(
		_mm256_add_epi32(_mm256_madd_epi16(yu_hi, yu), _mm256_madd_epi16(v_hi, vk)),
		offset),
	    kShift);
	return _mm256_packs_epi32(lo, hi);
}

/* The first whole groups of sixteen pixels of a row with AVX2 (see convert_420_row); the
 * first pixel it did not convert. */
template <int R, int B>
AVX2 uint32_t convert_420_row16(const uint8_t *luma, const int16_t *bu, const int16_t *bv,
				const fixed_matrix &k, uint32_t w, uint8_t *out)
{
	const __m256i zero = _mm256_setzero_si256();
	const __m256i alpha = _mm256_set1_epi16(255);
	const __m256i y_lo = _mm256_broadcastsi128_si256(k.lo[0]);
	const __m256i y_hi = _mm256_broadcastsi128_si256(k.hi[0]);
	const __m256i u_lo = _mm256_broadcastsi128_si256(k.lo[1]);
	const __m256i u_hi = _mm256_broadcastsi128_si256(k.hi[1]);
	const __m256i v_lo = _mm256_broadcastsi128_si256(k.lo[2]);
	const __m256i v_hi = _mm256_broadcastsi128_si256(k.hi[2]);
	uint32_t x = 0;
	for (; x + 16 <= w; x += 16) {
		const __m256i y = _mm256_min_epi16(
		    _mm256_max_epi16(
			_mm256_slli_epi16(
			    _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(luma + x))), 4),
			y_lo),
		    y_hi);
		const __m256i u = _mm256_min_epi16(
		    _mm256_max_epi16(_mm256_set_m128i(widen(bu, x / 2 + 4), widen(bu, x / 2)),
				     u_lo),
		    u_hi);
		const __m256i v = _mm256_min_epi16(
		    _mm256_max_epi16(_mm256_set_m128i(widen(bv, x / 2 + 4), widen(bv, x / 2)),
				     v_lo),
		    v_hi);
		/* Within each half: pixels 0-3 (8-11) in the low pairs, 4-7 (12-15) in the
		 * high ones, which the packing puts back in order. */
		const __m256i yu_l = _mm256_unpacklo_epi16(y, u), yu_h = _mm256_unpackhi_epi16(y, u);
		const __m256i v_l = _mm256_unpacklo_epi16(v, zero),
			      v_h = _mm256_unpackhi_epi16(v, zero);
		const __m256i ch[3] = {channel16(k, 0, yu_l, yu_h, v_l, v_h),
				       channel16(k, 1, yu_l, yu_h, v_l, v_h),
				       channel16(k, 2, yu_l, yu_h, v_l, v_h)};
		const __m256i first = _mm256_packus_epi16(ch[R == 0 ? 0 : 2], ch[1]);
		const __m256i second = _mm256_packus_epi16(ch[R == 0 ? 2 : 0], alpha);
		const __m256i fg = _mm256_unpacklo_epi8(first, _mm256_srli_si256(first, 8));
		const __m256i ba = _mm256_unpacklo_epi8(second, _mm256_srli_si256(second, 8));
		const __m256i lo = _mm256_unpacklo_epi16(fg, ba), hi = _mm256_unpackhi_epi16(fg, ba);
		_mm256_storeu_si256((__m256i *)(out + 4 * x), _mm256_permute2x128_si256(lo, hi, 0x20));
		_mm256_storeu_si256((__m256i *)(out + 4 * x + 32),
				    _mm256_permute2x128_si256(lo, hi, 0x31));
	}
	return x;
}

#undef AVX2

/* Red lands in byte R of each pixel and blue in byte B (0 and 2, or 2 and 0 for BGR). */
template <int R, int B>
void convert_420_row(const uint8_t *luma, const int16_t *bu, const int16_t *bv,
		     const fixed_matrix &k, uint32_t w, uint8_t *out)
{
	static const bool avx2 = __builtin_cpu_supports("avx2");
	const __m128i zero = _mm_setzero_si128();
	const __m128i alpha = _mm_set1_epi16(255);
	for (uint32_t x = avx2 ? convert_420_row16<R, B>(luma, bu, bv, k, w, out) : 0; x < w;
	     x += 8) {
		const uint32_t n = w - x < 8 ? w - x : 8;
		__m128i y8;
		if (n == 8) {
			y8 = _mm_loadl_epi64((const __m128i *)(luma + x));
		} else {
			uint8_t tail[8] = {};
			memcpy(tail, luma + x, n);
			y8 = _mm_loadl_epi64((const __m128i *)tail);
		}
		const __m128i y = clamp16(_mm_slli_epi16(_mm_unpacklo_epi8(y8, zero), 4), k.lo[0],
					  k.hi[0]);
		const __m128i u = clamp16(widen(bu, x / 2), k.lo[1], k.hi[1]);
		const __m128i v = clamp16(widen(bv, x / 2), k.lo[2], k.hi[2]);
		const __m128i yu_lo = _mm_unpacklo_epi16(y, u), yu_hi = _mm_unpackhi_epi16(y, u);
		const __m128i v_lo = _mm_unpacklo_epi16(v, zero), v_hi = _mm_unpackhi_epi16(v, zero);

		const __m128i ch[3] = {channel(k, 0, yu_lo, yu_hi, v_lo, v_hi),
				       channel(k, 1, yu_lo, yu_hi, v_lo, v_hi),
				       channel(k, 2, yu_lo, yu_hi, v_lo, v_hi)};
		/* Bytes 0..7 of the first channel of a pair, then 0..7 of the second. */
		const __m128i first = _mm_packus_epi16(ch[R == 0 ? 0 : 2], ch[1]);
		const __m128i second = _mm_packus_epi16(ch[R == 0 ? 2 : 0], alpha);
		const __m128i fg = _mm_unpacklo_epi8(first, _mm_srli_si128(first, 8));
		const __m128i ba = _mm_unpacklo_epi8(second, _mm_srli_si128(second, 8));
		const __m128i px[2] = {_mm_unpacklo_epi16(fg, ba), _mm_unpackhi_epi16(fg, ba)};
		if (n == 8)
			memcpy(out + 4 * x, px, 32);
		else
			memcpy(out + 4 * x, px, 4 * n);
	}
}

/* The fixed-point conversion of a 4:2:0 frame of even width and height; false when its
 * matrix does not fit it. */
bool convert_420(const struct zub_source_frame *frame, uint8_t *out, uint32_t linesize, bool bgr)
{
	fixed_matrix k;
	if (!fix_matrix(frame, k))
		return false;
	const uint32_t w = frame->width, h = frame->height, cw = w / 2, ch = h / 2;
	/* Room for the repeated edges and for the last group's loads past them. */
	std::vector<int16_t> blended(2 * ((size_t)cw + 16), 0);
	int16_t *bu = blended.data(), *bv = blended.data() + cw + 16;
	for (uint32_t y = 0; y < h; y++) {
		const uint32_t near = y / 2;
		const uint32_t far = y & 1 ? (near + 1 < ch ? near + 1 : near) : (near ? near - 1 : 0);
		blend_rows(frame, near, far, cw, bu, bv);
		const uint8_t *luma = frame->data[0] + (size_t)y * frame->linesize[0];
		uint8_t *row = out + (size_t)y * linesize;
		if (bgr)
			convert_420_row<2, 0>(luma, bu, bv, k, w, row);
		else
			convert_420_row<0, 2>(luma, bu, bv, k, w, row);
	}
	return true;
}

} // namespace

bool zub_async_cpu_conversion_wanted(const struct zub_source_frame *frame,
				     enum gs_color_format texture_format)
{
	if (!zub || !zub->video.software_rasterizer)
		return false;
	if (texture_format != GS_BGRX && texture_format != GS_BGRA && texture_format != GS_RGBA)
		return false;
	switch (frame->format) {
	case VIDEO_FORMAT_NV12:
	case VIDEO_FORMAT_I420:
	case VIDEO_FORMAT_I422:
	case VIDEO_FORMAT_I444:
		return frame->width > 0 && frame->height > 0;
	default:
		return false;
	}
}

void zub_yuv_frame_to_rgb(const struct zub_source_frame *frame, uint8_t *out, uint32_t linesize,
			  bool bgr)
{
	const uint32_t w = frame->width, h = frame->height;
	const bool nv12 = frame->format == VIDEO_FORMAT_NV12;
	const bool is_420 = nv12 || frame->format == VIDEO_FORMAT_I420;
	if (is_420 && !((w | h) & 1) && convert_420(frame, out, linesize, bgr))
		return;

	const uint32_t cw = frame->format == VIDEO_FORMAT_I444 ? w : (w + 1) / 2;
	const uint32_t ch = is_420 ? (h + 1) / 2 : h;

	row_constants k;
	for (int c = 0; c < 3; c++) {
		k.lo[c] = vec4f{} + (frame->full_range ? 0.0f : frame->color_range_min[c]);
		k.hi[c] = vec4f{} + (frame->full_range ? 1.0f : frame->color_range_max[c]);
	}
	for (int i = 0; i < 12; i++)
		k.m[i] = frame->color_matrix[i];

	const std::vector<tap> rows = taps(h, ch);
	chroma_rows chroma(frame, w, cw);
	for (uint32_t y = 0; y < h; y++) {
		const tap &r = rows[y];
		const wide_row *a, *b;
		chroma.get(r.first, r.second, a, b);
		const uint8_t *luma = frame->data[0] + (size_t)y * frame->linesize[0];
		uint8_t *row = out + (size_t)y * linesize;
		if (bgr)
			convert_row<2, 0>(luma, a->u.data(), b->u.data(), a->v.data(), b->v.data(),
					  r.weight, k, w, row);
		else
			convert_row<0, 2>(luma, a->u.data(), b->u.data(), a->v.data(), b->v.data(),
					  r.weight, k, w, row);
	}
}

void zub_async_cpu_convert(const struct zub_source_frame *frame, gs_texture_t *texture)
{
	const uint32_t w = frame->width, h = frame->height;
	if (!texture || gs_texture_get_width(texture) != w || gs_texture_get_height(texture) != h)
		return;
	uint8_t *mapped = nullptr;
	uint32_t linesize = 0;
	if (!gs_texture_map(texture, &mapped, &linesize))
		return;
	zub_yuv_frame_to_rgb(frame, mapped, linesize,
			     gs_texture_get_color_format(texture) != GS_RGBA);
	gs_texture_unmap(texture);
}
