/* The scaler over libswscale: format mapping, filter choice and the copy into the
 * caller's planes. */
#include "video-scaler.h"
#include "video-format-av.h"
#include "../util/base.h"
#include "../util/bmem.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// libswscale writes into a picture owned by the scaler, which is then copied row by row into the
// caller's planes, so the two may have different line sizes. A height of 0 marks a plane the
// target format lacks.
struct video_scaler {
	struct SwsContext *swscale;
	int src_height;
	int dst_heights[4];
	uint8_t *dst_pointers[4];
	int dst_linesizes[4];
};

namespace
{

int get_ffmpeg_scale_type(enum video_scale_type type)
{
	switch (type) {
	case VIDEO_SCALE_DEFAULT:
	case VIDEO_SCALE_FAST_BILINEAR:
		return SWS_FAST_BILINEAR;
	case VIDEO_SCALE_POINT:
		return SWS_POINT;
	case VIDEO_SCALE_BILINEAR:
		// video_scaler_create retries with SWS_BILINEAR alone if libswscale refuses this pair.
		return SWS_BILINEAR | SWS_AREA;
	case VIDEO_SCALE_BICUBIC:
		return SWS_BICUBIC;
	}
	return SWS_POINT;
}

const int *get_ffmpeg_coeffs(enum video_colorspace cs)
{
	switch (cs) {
	case VIDEO_CS_601:
		return sws_getCoefficients(SWS_CS_ITU601);
	case VIDEO_CS_2100_PQ:
	case VIDEO_CS_2100_HLG:
		return sws_getCoefficients(SWS_CS_BT2020);
	default:
		return sws_getCoefficients(SWS_CS_ITU709);
	}
}

int get_ffmpeg_range_type(enum video_range_type type)
{
	// Any code other than full counts as limited, the same rule the colour matrices follow.
	return type == VIDEO_RANGE_FULL ? 1 : 0;
}

struct SwsContext *create_context(const struct video_scale_info *src, enum AVPixelFormat src_fmt,
				  const struct video_scale_info *dst, enum AVPixelFormat dst_fmt,
				  int flags)
{
	// With no earlier context to reuse, this call makes a new one, which belongs to the scaler and
	// is released by sws_freeContext.
	return sws_getCachedContext(nullptr, (int)src->width, (int)src->height, src_fmt,
				    (int)dst->width, (int)dst->height, dst_fmt, flags, nullptr,
				    nullptr, nullptr);
}

} // namespace

int video_scaler_create(video_scaler_t **scaler_out, const struct video_scale_info *dst,
			const struct video_scale_info *src, enum video_scale_type type)
{
	if (!scaler_out || !dst || !src)
		return VIDEO_SCALER_FAILED;

	const enum AVPixelFormat src_fmt = video_format_to_av(src->format);
	const enum AVPixelFormat dst_fmt = video_format_to_av(dst->format);
	// Checked before anything is allocated, and reported with its own code so that
	// video_input_init can log a bad conversion apart from other failures.
	if (src_fmt == AV_PIX_FMT_NONE || dst_fmt == AV_PIX_FMT_NONE)
		return VIDEO_SCALER_BAD_CONVERSION;

	const int flags = get_ffmpeg_scale_type(type);
	const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(dst_fmt);
	const int planes = av_pix_fmt_count_planes(dst_fmt);

	video_scaler_t *scaler = (video_scaler_t *)bzalloc(sizeof(video_scaler_t));
	// Every call to video_scaler_scale reads this many input rows, so its source pictures must
	// have the height given here.
	scaler->src_height = (int)src->height;
	scaler->dst_heights[0] = (int)dst->height;
	/* Chroma rows round up: an odd height keeps its last chroma row. */
	for (int i = 1; i < 3 && i < planes; i++)
		scaler->dst_heights[i] = AV_CEIL_RSHIFT((int)dst->height, desc->log2_chroma_h);
	if (planes > 3)
		scaler->dst_heights[3] = (int)dst->height;

	// One block holds all planes, so freeing dst_pointers[0] releases the whole picture.
	int ret = av_image_alloc(scaler->dst_pointers, scaler->dst_linesizes, (int)dst->width,
				 (int)dst->height, dst_fmt, 32);
	if (ret < 0) {
		blog(LOG_WARNING, "video_scaler_create: av_image_alloc failed: %d", ret);
		bfree(scaler);
		return VIDEO_SCALER_FAILED;
	}

	scaler->swscale = create_context(src, src_fmt, dst, dst_fmt, flags);
	if (!scaler->swscale && type == VIDEO_SCALE_BILINEAR) {
		/* libswscale takes exactly one filter; area averaging combined with bilinear
		 * is refused, so bilinear alone serves. */
		blog(LOG_WARNING, "video_scaler_create: bilinear with area averaging refused, "
				  "using bilinear");
		scaler->swscale = create_context(src, src_fmt, dst, dst_fmt, SWS_BILINEAR);
	}
	if (!scaler->swscale) {
		blog(LOG_ERROR, "video_scaler_create: Could not create swscale");
		av_freep(&scaler->dst_pointers[0]);
		bfree(scaler);
		return VIDEO_SCALER_FAILED;
	}

	// Brightness 0 with contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point,
	// leaves the picture's levels alone. A negative result is tolerated: the context still scales,
	// without these colour settings.
	ret = sws_setColorspaceDetails(scaler->swscale, get_ffmpeg_coeffs(src->colorspace),
				       get_ffmpeg_range_type(src->range),
				       get_ffmpeg_coeffs(dst->colorspace),
				       get_ffmpeg_range_type(dst->range), 0, 1 << 16, 1 << 16);
	if (ret < 0)
		blog(LOG_DEBUG, "video_scaler_create: sws_setColorspaceDetails failed, ignoring");

	*scaler_out = scaler;
	return VIDEO_SCALER_SUCCESS;
}

void video_scaler_destroy(video_scaler_t *scaler)
{
	if (!scaler)
		return;
	sws_freeContext(scaler->swscale);
	av_freep(&scaler->dst_pointers[0]);
	bfree(scaler);
}

bool video_scaler_scale(video_scaler_t *scaler, uint8_t *output[], const uint32_t out_linesize[],
			const uint8_t *const input[], const uint32_t in_linesize[])
{
	if (!scaler)
		return false;

	int in_lines[4];
	// libswscale takes signed line sizes. Four entries are read whatever the format, so
	// in_linesize must have at least four, with 0 for unused planes.
	for (int i = 0; i < 4; i++)
		in_lines[i] = (int)in_linesize[i];

	// Passes the whole picture as one slice starting at row 0. The result is the number of rows
	// produced, so 0 is a failure too.
	int ret = sws_scale(scaler->swscale, input, in_lines, 0, scaler->src_height,
			    scaler->dst_pointers, scaler->dst_linesizes);
	if (ret <= 0) {
		blog(LOG_ERROR, "video_scaler_scale: sws_scale failed: %d", ret);
		return false;
	}

	for (int plane = 0; plane < 4; plane++) {
		if (!scaler->dst_pointers[plane] || scaler->dst_heights[plane] <= 0)
			continue;

		const size_t src_line = (size_t)scaler->dst_linesizes[plane];
		const size_t dst_line = out_linesize[plane];
		const size_t rows = (size_t)scaler->dst_heights[plane];
		const uint8_t *src = scaler->dst_pointers[plane];
		uint8_t *dst = output[plane];

		// Equal line sizes allow one copy of the whole plane, row padding included.
		if (src_line == dst_line) {
			memcpy(dst, src, src_line * rows);
			continue;
		}
		// The shorter line size bounds the copy, so neither row is overrun. With 1024-byte source
		// rows and 1000-byte target rows, 1000 bytes are copied per row while each side advances
		// by its own line size.
		const size_t bytes = src_line < dst_line ? src_line : dst_line;
		for (size_t y = 0; y < rows; y++)
			memcpy(dst + y * dst_line, src + y * src_line, bytes);
	}
	return true;
}
