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
#include "zub-source-internal.h"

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

void zub_async_cpu_convert(const struct zub_source_frame *frame, gs_texture_t *texture)
{
	const uint32_t w = frame->width, h = frame->height;
	if (!texture || gs_texture_get_width(texture) != w || gs_texture_get_height(texture) != h)
		return;
	const bool nv12 = frame->format == VIDEO_FORMAT_NV12;
	const uint32_t cw = frame->format == VIDEO_FORMAT_I444 ? w : (w + 1) / 2;
	const uint32_t ch = frame->format == VIDEO_FORMAT_I420 || nv12 ? (h + 1) / 2 : h;
	const bool bgr = gs_texture_get_color_format(texture) != GS_RGBA;

	row_constants k;
	for (int c = 0; c < 3; c++) {
		k.lo[c] = vec4f{} + (frame->full_range ? 0.0f : frame->color_range_min[c]);
		k.hi[c] = vec4f{} + (frame->full_range ? 1.0f : frame->color_range_max[c]);
	}
	for (int i = 0; i < 12; i++)
		k.m[i] = frame->color_matrix[i];

	const std::vector<tap> rows = taps(h, ch);
	chroma_rows chroma(frame, w, cw);

	uint8_t *mapped = nullptr;
	uint32_t linesize = 0;
	if (!gs_texture_map(texture, &mapped, &linesize))
		return;
	for (uint32_t y = 0; y < h; y++) {
		const tap &r = rows[y];
		const wide_row *a, *b;
		chroma.get(r.first, r.second, a, b);
		const uint8_t *luma = frame->data[0] + (size_t)y * frame->linesize[0];
		uint8_t *out = mapped + (size_t)y * linesize;
		if (bgr)
			convert_row<2, 0>(luma, a->u.data(), b->u.data(), a->v.data(), b->v.data(),
					  r.weight, k, w, out);
		else
			convert_row<0, 2>(luma, a->u.data(), b->u.data(), a->v.data(), b->v.data(),
					  r.weight, k, w, out);
	}
	gs_texture_unmap(texture);
}
