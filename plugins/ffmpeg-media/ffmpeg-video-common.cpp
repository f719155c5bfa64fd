/* Colour description, keyframe interval, encoder picture and plane copy shared by the
 * FFmpeg video paths. */
#include "ffmpeg-video-common.h"
#include "media-io/video-io.h"
#include "util/bmem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

bool ffmpeg_colour_description(enum video_colorspace space, int *primaries, int *transfer,
			       int *matrix)
{
	// Collected in locals first, so that the default case can return without having touched the
	// outputs.
	int p, t, m;
	switch (space) {
	case VIDEO_CS_DEFAULT:
	case VIDEO_CS_709:
		p = AVCOL_PRI_BT709, t = AVCOL_TRC_BT709, m = AVCOL_SPC_BT709;
		break;
	case VIDEO_CS_601:
		p = AVCOL_PRI_SMPTE170M, t = AVCOL_TRC_SMPTE170M, m = AVCOL_SPC_SMPTE170M;
		break;
	// Differs from 709 only in the transfer curve.
	case VIDEO_CS_SRGB:
		p = AVCOL_PRI_BT709, t = AVCOL_TRC_IEC61966_2_1, m = AVCOL_SPC_BT709;
		break;
	case VIDEO_CS_2100_PQ:
		p = AVCOL_PRI_BT2020, t = AVCOL_TRC_SMPTE2084, m = AVCOL_SPC_BT2020_NCL;
		break;
	case VIDEO_CS_2100_HLG:
		p = AVCOL_PRI_BT2020, t = AVCOL_TRC_ARIB_STD_B67, m = AVCOL_SPC_BT2020_NCL;
		break;
	default:
		return false;
	}
	*primaries = p;
	*transfer = t;
	*matrix = m;
	return true;
}

int ffmpeg_keyint_frames(int keyint_sec, uint32_t fps_num, uint32_t fps_den)
{
	// Also keeps a zero fps_den out of the division below.
	if (!keyint_sec || !fps_den)
		return 0;
	// Widened before multiplying so the product does not wrap at 32 bits. The division truncates:
	// 2 s at 30000/1001 gives 60000 / 1001 = 59.
	return (int)((int64_t)keyint_sec * fps_num / fps_den);
}

void ffmpeg_set_context_picture(AVCodecContext *context, int width, int height,
				const struct video_output_info *voi)
{
	context->width = width;
	context->height = height;
	// The frame rate inverted: 30000/1001 fps gives a tick of 1001/30000 s.
	context->time_base = AVRational{(int)voi->fps_den, (int)voi->fps_num};
	// Any range other than full, the default one included, is marked as limited.
	context->color_range = voi->range == VIDEO_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
	int pri, trc, spc;
	// On false the three locals are unset and must not be read.
	if (ffmpeg_colour_description(voi->colorspace, &pri, &trc, &spc)) {
		context->color_primaries = (AVColorPrimaries)pri;
		context->color_trc = (AVColorTransferCharacteristic)trc;
		context->colorspace = (AVColorSpace)spc;
	}
}

int ffmpeg_alloc_context_picture(AVFrame *frame, const AVCodecContext *context)
{
	frame->format = context->pix_fmt;
	frame->width = context->width;
	frame->height = context->height;
	frame->colorspace = context->colorspace;
	frame->color_range = context->color_range;
	// One allocation holds all planes, and data[0] points at its start. The frame has no
	// reference-counted buffer, so av_frame_free alone does not release the picture.
	const int err = av_image_alloc(frame->data, frame->linesize, context->width,
				       context->height, context->pix_fmt, base_get_alignment());
	// av_image_alloc returns the buffer size on success, which becomes 0 here.
	return err < 0 ? err : 0;
}

std::string ffmpeg_alloc_encode_buffers(const AVCodecContext *context, AVFrame **frame,
					AVPacket **packet)
{
	*frame = av_frame_alloc();
	if (!*frame)
		return "Failed to allocate video frame";
	const int err = ffmpeg_alloc_context_picture(*frame, context);
	if (err < 0)
		return "Failed to allocate vframe: " + ffmpeg_error_text(err);
	*packet = av_packet_alloc();
	return "";
}

void ffmpeg_copy_planes(AVFrame *dst, uint8_t *const src[], const uint32_t linesize[], int height)
{
	const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get((AVPixelFormat)dst->format);
	// An unknown format counts as having no vertical subsampling.
	const int shift = desc ? desc->log2_chroma_h : 0;
	// With fewer than AV_NUM_DATA_POINTERS planes, src needs a null entry after the last one, or
	// the loop reads past it.
	for (int plane = 0; plane < AV_NUM_DATA_POINTERS && src[plane]; plane++) {
		if (!dst->data[plane])
			break;
		// With 4:2:0 the shift is 1, so 1080 luma rows go with 540 chroma rows; with 4:4:4 it is
		// 0.
		const int rows = plane ? height >> shift : height;
		// Padding may differ between the two sides: with line sizes of 2048 and 1920, 1920 bytes
		// are copied, which stays inside both rows.
		const size_t bytes =
		    std::min<size_t>((size_t)dst->linesize[plane], (size_t)linesize[plane]);
		for (int y = 0; y < rows; y++)
			memcpy(dst->data[plane] + (size_t)y * dst->linesize[plane],
			       src[plane] + (size_t)y * linesize[plane], bytes);
	}
}

std::string ffmpeg_error_text(int err)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(err, text, sizeof(text));
	return text;
}
