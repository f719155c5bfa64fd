/* Tables from FFmpeg's picture and sample descriptions to the core's. */
#include "mp-formats.h"

extern "C" {
#include <libswscale/swscale.h>
}

// Translates FFmpeg's codes for pictures and sound into the core's through plain switches that
// keep no state, so a result depends on the arguments alone. A picture passes two of them in turn:
// mp_conversion_target picks the layout, the frame path converts when that differs from the
// decoded one, and mp_video_format names the result for the core. AV_PIX_FMT_YUV420P12LE, for
// example, becomes AV_PIX_FMT_YUV420P10LE and then VIDEO_FORMAT_I010. The colour, transfer, sample
// and channel mappings stand on their own. Input without a case gets a fallback value, not an
// error.
enum AVPixelFormat mp_conversion_target(enum AVPixelFormat decoded)
{
	switch (decoded) {
	case AV_PIX_FMT_YUV420P:
	case AV_PIX_FMT_YUV410P:
	case AV_PIX_FMT_YUV411P:
	case AV_PIX_FMT_YUVJ420P:
	case AV_PIX_FMT_UYYVYY411:
		return AV_PIX_FMT_YUV420P;
	case AV_PIX_FMT_YUYV422:
		return AV_PIX_FMT_YUYV422;
	case AV_PIX_FMT_YUV422P:
		return AV_PIX_FMT_YUV422P;
	// Deeper 4:4:4 pictures are reduced to 8 bits here, while the deeper 4:2:0 ones below keep 10.
	case AV_PIX_FMT_YUV444P:
	case AV_PIX_FMT_YUV444P16LE:
	case AV_PIX_FMT_YUV444P16BE:
	case AV_PIX_FMT_YUV444P9BE:
	case AV_PIX_FMT_YUV444P9LE:
	case AV_PIX_FMT_YUV444P10BE:
	case AV_PIX_FMT_YUV444P10LE:
	case AV_PIX_FMT_YUV444P12BE:
	case AV_PIX_FMT_YUV444P12LE:
	case AV_PIX_FMT_YUV444P14BE:
	case AV_PIX_FMT_YUV444P14LE:
		return AV_PIX_FMT_YUV444P;
	// Full-range YUVJ422P and the deeper 4:2:2 layouts go to packed 8-bit UYVY, unlike plain
	// YUV422P, which stays planar.
	case AV_PIX_FMT_YUVJ422P:
	case AV_PIX_FMT_UYVY422:
	case AV_PIX_FMT_YUV422P16LE:
	case AV_PIX_FMT_YUV422P16BE:
	case AV_PIX_FMT_YUV422P10BE:
	case AV_PIX_FMT_YUV422P10LE:
	case AV_PIX_FMT_YUV422P9BE:
	case AV_PIX_FMT_YUV422P9LE:
	case AV_PIX_FMT_YVYU422:
	case AV_PIX_FMT_YUV422P12BE:
	case AV_PIX_FMT_YUV422P12LE:
	case AV_PIX_FMT_YUV422P14BE:
	case AV_PIX_FMT_YUV422P14LE:
		return AV_PIX_FMT_UYVY422;
	case AV_PIX_FMT_NV12:
	case AV_PIX_FMT_NV21:
		return AV_PIX_FMT_NV12;
	case AV_PIX_FMT_RGBA:
	case AV_PIX_FMT_BGRA:
	case AV_PIX_FMT_BGR0:
		return decoded;
	case AV_PIX_FMT_YUVA420P:
		return AV_PIX_FMT_YUVA420P;
	case AV_PIX_FMT_YUV420P16LE:
	case AV_PIX_FMT_YUV420P16BE:
	case AV_PIX_FMT_YUV420P9BE:
	case AV_PIX_FMT_YUV420P9LE:
	case AV_PIX_FMT_YUV420P10BE:
	case AV_PIX_FMT_YUV420P10LE:
	case AV_PIX_FMT_YUV420P12BE:
	case AV_PIX_FMT_YUV420P12LE:
	case AV_PIX_FMT_YUV420P14BE:
	case AV_PIX_FMT_YUV420P14LE:
		return AV_PIX_FMT_YUV420P10LE;
	case AV_PIX_FMT_YUVA422P:
		return AV_PIX_FMT_YUVA422P;
	case AV_PIX_FMT_YUVA444P:
	case AV_PIX_FMT_YUVA444P9BE:
	case AV_PIX_FMT_YUVA444P9LE:
	case AV_PIX_FMT_YUVA444P10BE:
	case AV_PIX_FMT_YUVA444P10LE:
	case AV_PIX_FMT_YUVA444P16BE:
	case AV_PIX_FMT_YUVA444P16LE:
	case AV_PIX_FMT_YUVA444P12BE:
	case AV_PIX_FMT_YUVA444P12LE:
		return AV_PIX_FMT_YUVA444P;
	case AV_PIX_FMT_P010LE:
		return AV_PIX_FMT_P010LE;
	default:
		return AV_PIX_FMT_BGRA;
	}
}

// Has a case for each value mp_conversion_target can return. A target added there needs one here
// too, or mp_media_next_video ends up with VIDEO_FORMAT_NONE and delivers no picture.
enum video_format mp_video_format(enum AVPixelFormat target)
{
	switch (target) {
	case AV_PIX_FMT_YUV420P:
		return VIDEO_FORMAT_I420;
	case AV_PIX_FMT_YUYV422:
		return VIDEO_FORMAT_YUY2;
	case AV_PIX_FMT_YUV422P:
		return VIDEO_FORMAT_I422;
	case AV_PIX_FMT_YUV444P:
		return VIDEO_FORMAT_I444;
	case AV_PIX_FMT_UYVY422:
		return VIDEO_FORMAT_UYVY;
	case AV_PIX_FMT_NV12:
		return VIDEO_FORMAT_NV12;
	case AV_PIX_FMT_RGBA:
		return VIDEO_FORMAT_RGBA;
	case AV_PIX_FMT_BGRA:
		return VIDEO_FORMAT_BGRA;
	case AV_PIX_FMT_YUVA420P:
		return VIDEO_FORMAT_I40A;
	case AV_PIX_FMT_YUV420P10LE:
		return VIDEO_FORMAT_I010;
	case AV_PIX_FMT_YUVA422P:
		return VIDEO_FORMAT_I42A;
	case AV_PIX_FMT_YUVA444P:
		return VIDEO_FORMAT_YUVA;
	case AV_PIX_FMT_BGR0:
		return VIDEO_FORMAT_BGRX;
	case AV_PIX_FMT_P010LE:
		return VIDEO_FORMAT_P010;
	default:
		return VIDEO_FORMAT_NONE;
	}
}

// The matrix picks the family and the transfer refines it: BT.709 with the sRGB curve gives
// VIDEO_CS_SRGB, BT.2020 with the HLG curve VIDEO_CS_2100_HLG. BT.2020 with another curve, an
// unspecified one included, counts as PQ.
enum video_colorspace mp_color_space(enum AVColorSpace space,
				     enum AVColorTransferCharacteristic trc)
{
	switch (space) {
	case AVCOL_SPC_BT709:
		return trc == AVCOL_TRC_IEC61966_2_1 ? VIDEO_CS_SRGB : VIDEO_CS_709;
	case AVCOL_SPC_FCC:
	case AVCOL_SPC_BT470BG:
	case AVCOL_SPC_SMPTE170M:
	case AVCOL_SPC_SMPTE240M:
		return VIDEO_CS_601;
	case AVCOL_SPC_BT2020_NCL:
		return trc == AVCOL_TRC_ARIB_STD_B67 ? VIDEO_CS_2100_HLG : VIDEO_CS_2100_PQ;
	default:
		return VIDEO_CS_DEFAULT;
	}
}

// The SDR curves listed share MP_TRC_SRGB; an unspecified or unlisted curve gives MP_TRC_DEFAULT,
// which is 0.
uint8_t mp_transfer_of(enum AVColorTransferCharacteristic trc)
{
	switch (trc) {
	case AVCOL_TRC_BT709:
	case AVCOL_TRC_GAMMA22:
	case AVCOL_TRC_GAMMA28:
	case AVCOL_TRC_SMPTE170M:
	case AVCOL_TRC_SMPTE240M:
	case AVCOL_TRC_IEC61966_2_1:
		return MP_TRC_SRGB;
	case AVCOL_TRC_SMPTE2084:
		return MP_TRC_PQ;
	case AVCOL_TRC_ARIB_STD_B67:
		return MP_TRC_HLG;
	default:
		return MP_TRC_DEFAULT;
	}
}

// Finer than mp_color_space, which puts FCC and SMPTE 240M under 601: here both have their own
// table. An unspecified matrix falls to BT.709.
int mp_scaler_coefficients(enum AVColorSpace space)
{
	switch (space) {
	case AVCOL_SPC_FCC:
		return SWS_CS_FCC;
	case AVCOL_SPC_BT470BG:
	case AVCOL_SPC_SMPTE170M:
		return SWS_CS_ITU601;
	case AVCOL_SPC_SMPTE240M:
		return SWS_CS_SMPTE240M;
	case AVCOL_SPC_BT2020_NCL:
		return SWS_CS_BT2020;
	default:
		return SWS_CS_ITU709;
	}
}

// Packed stays packed and planar stays planar, because mp_media_next_audio hands the planes over
// without converting them and drops frames of an unknown format.
enum audio_format mp_audio_format(enum AVSampleFormat format)
{
	switch (format) {
	case AV_SAMPLE_FMT_U8:
		return AUDIO_FORMAT_U8BIT;
	case AV_SAMPLE_FMT_S16:
		return AUDIO_FORMAT_16BIT;
	case AV_SAMPLE_FMT_S32:
		return AUDIO_FORMAT_32BIT;
	case AV_SAMPLE_FMT_FLT:
		return AUDIO_FORMAT_FLOAT;
	case AV_SAMPLE_FMT_U8P:
		return AUDIO_FORMAT_U8BIT_PLANAR;
	case AV_SAMPLE_FMT_S16P:
		return AUDIO_FORMAT_16BIT_PLANAR;
	case AV_SAMPLE_FMT_S32P:
		return AUDIO_FORMAT_32BIT_PLANAR;
	case AV_SAMPLE_FMT_FLTP:
		return AUDIO_FORMAT_FLOAT_PLANAR;
	default:
		return AUDIO_FORMAT_UNKNOWN;
	}
}

// Goes by the count alone, so 3 channels are taken as 2.1 and 5 as 4.1 whatever layout the stream
// names. A count of 7 has no case.
enum speaker_layout mp_speaker_layout(int channels)
{
	switch (channels) {
	case 1:
		return SPEAKERS_MONO;
	case 2:
		return SPEAKERS_STEREO;
	case 3:
		return SPEAKERS_2POINT1;
	case 4:
		return SPEAKERS_4POINT0;
	case 5:
		return SPEAKERS_4POINT1;
	case 6:
		return SPEAKERS_5POINT1;
	case 8:
		return SPEAKERS_7POINT1;
	default:
		return SPEAKERS_UNKNOWN;
	}
}
