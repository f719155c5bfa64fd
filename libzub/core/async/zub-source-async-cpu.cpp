// Async frames converted on the CPU: on a software rasteriser the conversion shader of an
// async source's YUV frame costs the rasteriser far more than the same arithmetic on the
// CPU, so NV12, I420, I422 and I444 frames are converted straight into the source's single
// RGB texture before the upload.  The conversion is the shader's: chroma sampled bilinearly
// at the centre of the luma samples it covers with the edges clamped, the samples clamped
// into the frame's range, then the frame's own matrix.
#include "zub-source-internal.h"

#include <math.h>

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

float clampf(float v, float lo, float hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

uint8_t unorm8(float v)
{
	return (uint8_t)(clampf(v, 0.0f, 1.0f) * 255.0f + 0.5f);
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
	const uint32_t ch =
	    frame->format == VIDEO_FORMAT_I420 || nv12 ? (h + 1) / 2 : h;
	const bool bgr = gs_texture_get_color_format(texture) != GS_RGBA;

	float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {1.0f, 1.0f, 1.0f};
	if (!frame->full_range)
		for (int c = 0; c < 3; c++)
			lo[c] = frame->color_range_min[c], hi[c] = frame->color_range_max[c];
	const float *m = frame->color_matrix;

	const std::vector<tap> columns = taps(w, cw), rows = taps(h, ch);
	std::vector<float> u_row(cw), v_row(cw);

	uint8_t *mapped = nullptr;
	uint32_t linesize = 0;
	if (!gs_texture_map(texture, &mapped, &linesize))
		return;
	const float scale = 1.0f / 255.0f;
	for (uint32_t y = 0; y < h; y++) {
		/* The chroma row at this luma row, interpolated vertically. */
		const tap &r = rows[y];
		if (nv12) {
			const uint8_t *a = frame->data[1] + (size_t)r.first * frame->linesize[1];
			const uint8_t *b = frame->data[1] + (size_t)r.second * frame->linesize[1];
			for (uint32_t x = 0; x < cw; x++) {
				u_row[x] = (a[2 * x] + (b[2 * x] - a[2 * x]) * r.weight) * scale;
				v_row[x] = (a[2 * x + 1] + (b[2 * x + 1] - a[2 * x + 1]) * r.weight) *
					   scale;
			}
		} else {
			const uint8_t *ua = frame->data[1] + (size_t)r.first * frame->linesize[1];
			const uint8_t *ub = frame->data[1] + (size_t)r.second * frame->linesize[1];
			const uint8_t *va = frame->data[2] + (size_t)r.first * frame->linesize[2];
			const uint8_t *vb = frame->data[2] + (size_t)r.second * frame->linesize[2];
			for (uint32_t x = 0; x < cw; x++) {
				u_row[x] = (ua[x] + (ub[x] - ua[x]) * r.weight) * scale;
				v_row[x] = (va[x] + (vb[x] - va[x]) * r.weight) * scale;
			}
		}

		const uint8_t *luma = frame->data[0] + (size_t)y * frame->linesize[0];
		uint8_t *out = mapped + (size_t)y * linesize;
		for (uint32_t x = 0; x < w; x++) {
			const tap &c = columns[x];
			const float yv = clampf(luma[x] * scale, lo[0], hi[0]);
			const float uv = clampf(
			    u_row[c.first] + (u_row[c.second] - u_row[c.first]) * c.weight, lo[1],
			    hi[1]);
			const float vv = clampf(
			    v_row[c.first] + (v_row[c.second] - v_row[c.first]) * c.weight, lo[2],
			    hi[2]);
			const uint8_t red = unorm8(m[0] * yv + m[1] * uv + m[2] * vv + m[3]);
			const uint8_t green = unorm8(m[4] * yv + m[5] * uv + m[6] * vv + m[7]);
			const uint8_t blue = unorm8(m[8] * yv + m[9] * uv + m[10] * vv + m[11]);
			out[4 * x] = bgr ? blue : red;
			out[4 * x + 1] = green;
			out[4 * x + 2] = bgr ? red : blue;
			out[4 * x + 3] = 255;
		}
	}
	gs_texture_unmap(texture);
}
