// The frame path's conversion on the CPU: on a software rasteriser the composed RGBA frame is
// read back as it is and libswscale turns it into NV12 or I420 straight in the raw video
// output's frame, which costs less than the two shader passes the rasteriser would run.
#include "zub-internal.h"
#include "util/base.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

static bool cpu_colorspace(enum video_colorspace cs)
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

bool zub_cpu_conversion_wanted(const struct zub_core_video *video,
			       const struct zub_video_info *ovi)
{
	if (!ovi->gpu_conversion || !video->software_rasterizer)
		return false;
	if (ovi->output_format != VIDEO_FORMAT_NV12 && ovi->output_format != VIDEO_FORMAT_I420)
		return false;
	/* Measured and compared with the shaders where no scale pass runs. */
	if (ovi->base_width != ovi->output_width || ovi->base_height != ovi->output_height)
		return false;
	return cpu_colorspace(ovi->colorspace);
}

bool zub_create_cpu_converter(struct zub_core_video *video, const struct zub_video_info *ovi)
{
	int w = (int)ovi->output_width, h = (int)ovi->output_height;
	enum AVPixelFormat dst =
	    ovi->output_format == VIDEO_FORMAT_NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;

	/* Chroma sited at the left luma sample and between the two rows, each chroma sample
	 * weighing the luma samples around it as the shaders do: full-width chroma in, area
	 * filtered down (measured 59-72 dB from the shaders' planes). */
	struct SwsContext *ctx = sws_alloc_context();
	bool made = ctx && av_opt_set_int(ctx, "srcw", w, 0) >= 0 &&
		    av_opt_set_int(ctx, "srch", h, 0) >= 0 &&
		    av_opt_set_int(ctx, "src_format", AV_PIX_FMT_RGBA, 0) >= 0 &&
		    av_opt_set_int(ctx, "dstw", w, 0) >= 0 && av_opt_set_int(ctx, "dsth", h, 0) >= 0 &&
		    av_opt_set_int(ctx, "dst_format", dst, 0) >= 0 &&
		    av_opt_set_int(ctx, "sws_flags", SWS_AREA | SWS_FULL_CHR_H_INP, 0) >= 0 &&
		    av_opt_set_int(ctx, "dst_h_chr_pos", 0, 0) >= 0 &&
		    av_opt_set_int(ctx, "dst_v_chr_pos", 128, 0) >= 0 &&
		    sws_init_context(ctx, nullptr, nullptr) >= 0;
	if (!made) {
		sws_freeContext(ctx);
		blog(LOG_ERROR, "Could not make the CPU conversion to %s",
		     get_video_format_name(ovi->output_format));
		return false;
	}
	video->cpu_converter = ctx;

	/* The same matrix the shaders use: Rec. 601 for 601, Rec. 709 for the others. */
	const int *coeffs = sws_getCoefficients(ovi->colorspace == VIDEO_CS_601 ? SWS_CS_ITU601
										 : SWS_CS_ITU709);
	int full = ovi->range == VIDEO_RANGE_FULL ? 1 : 0;
	sws_setColorspaceDetails(ctx, coeffs, 1, coeffs, full, 0, 1 << 16, 1 << 16);
	blog(LOG_INFO, "Software rasteriser: %s converted on the CPU",
	     get_video_format_name(ovi->output_format));
	return true;
}

void zub_free_cpu_converter(struct zub_core_video *video)
{
	sws_freeContext(video->cpu_converter);
	video->cpu_converter = nullptr;
}

void zub_cpu_convert(struct zub_core_video *video, const struct video_data *input,
		     struct video_frame *output)
{
	const uint8_t *src[4] = {input->data[0], nullptr, nullptr, nullptr};
	int src_stride[4] = {(int)input->linesize[0], 0, 0, 0};
	uint8_t *dst[4] = {};
	int dst_stride[4] = {};
	for (int c = 0; c < 3; c++) {
		dst[c] = output->data[c];
		dst_stride[c] = (int)output->linesize[c];
	}
	sws_scale(video->cpu_converter, src, src_stride, 0, (int)video->output_height, dst,
		  dst_stride);
}
