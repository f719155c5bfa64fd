/* Format tables of the FFmpeg output. */
#include "ffmpeg-output-formats.h"
#include "ffmpeg-video-common.h"
#include "mp-formats.h"

enum AVPixelFormat ffmpeg_output_pix_fmt(enum video_format format)
{
	switch (format) {
	case VIDEO_FORMAT_I420:
		return AV_PIX_FMT_YUV420P;
	case VIDEO_FORMAT_NV12:
		return AV_PIX_FMT_NV12;
	case VIDEO_FORMAT_YUY2:
		return AV_PIX_FMT_YUYV422;
	case VIDEO_FORMAT_UYVY:
		return AV_PIX_FMT_UYVY422;
	case VIDEO_FORMAT_RGBA:
		return AV_PIX_FMT_RGBA;
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
		return AV_PIX_FMT_BGRA;
	case VIDEO_FORMAT_Y800:
		return AV_PIX_FMT_GRAY8;
	case VIDEO_FORMAT_I444:
		return AV_PIX_FMT_YUV444P;
	case VIDEO_FORMAT_BGR3:
		return AV_PIX_FMT_BGR24;
	case VIDEO_FORMAT_I422:
		return AV_PIX_FMT_YUV422P;
	case VIDEO_FORMAT_I40A:
		return AV_PIX_FMT_YUVA420P;
	case VIDEO_FORMAT_I42A:
		return AV_PIX_FMT_YUVA422P;
	case VIDEO_FORMAT_YUVA:
		return AV_PIX_FMT_YUVA444P;
	case VIDEO_FORMAT_I010:
		return AV_PIX_FMT_YUV420P10LE;
	case VIDEO_FORMAT_P010:
		return AV_PIX_FMT_P010LE;
	default:
		return AV_PIX_FMT_NONE;
	}
}

static bool is_yuv(enum video_format format)
{
	switch (format) {
	case VIDEO_FORMAT_I420:
	case VIDEO_FORMAT_NV12:
	case VIDEO_FORMAT_YVYU:
	case VIDEO_FORMAT_YUY2:
	case VIDEO_FORMAT_UYVY:
	case VIDEO_FORMAT_I444:
	case VIDEO_FORMAT_I422:
	case VIDEO_FORMAT_I40A:
	case VIDEO_FORMAT_I42A:
	case VIDEO_FORMAT_YUVA:
	case VIDEO_FORMAT_AYUV:
	case VIDEO_FORMAT_I010:
	case VIDEO_FORMAT_P010:
		return true;
	default:
		return false;
	}
}

struct ffmpeg_output_colour ffmpeg_output_colour_of(enum video_colorspace space,
						    enum video_format format)
{
	struct ffmpeg_output_colour colour = {};
	if (!ffmpeg_colour_description(space, &colour.primaries, &colour.transfer, &colour.matrix))
		colour.matrix = is_yuv(format) ? AVCOL_SPC_BT709 : AVCOL_SPC_RGB;
	return colour;
}

enum AVColorRange ffmpeg_output_range(enum video_range_type range)
{
	return range == VIDEO_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

enum audio_format ffmpeg_output_audio_format(enum AVSampleFormat format)
{
	const enum audio_format known = mp_audio_format(format);
	return known == AUDIO_FORMAT_UNKNOWN ? AUDIO_FORMAT_16BIT : known;
}
