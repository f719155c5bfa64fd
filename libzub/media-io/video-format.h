/* Raw video formats, colour spaces, ranges and the blocks that carry a picture between the
 * graphics thread, the raw video output and its receivers. */
#pragma once

#include "../util/c99defs.h"
#include "media-io-defs.h"

ZUB_EXTERN_C_BEGIN

/* Pixel layouts of raw pictures.  YUV formats are 8-bit unless the name says otherwise. */
enum video_format {
	VIDEO_FORMAT_NONE = 0,
	VIDEO_FORMAT_I420 = 1, /* 4:2:0, planes Y, U, V */
	VIDEO_FORMAT_NV12 = 2, /* 4:2:0, plane Y and one plane of interleaved U, V */
	VIDEO_FORMAT_YVYU = 3, /* 4:2:2 packed, Y0 V Y1 U */
	VIDEO_FORMAT_YUY2 = 4, /* 4:2:2 packed, Y0 U Y1 V */
	VIDEO_FORMAT_UYVY = 5, /* 4:2:2 packed, U Y0 V Y1 */
	VIDEO_FORMAT_RGBA = 6,
	VIDEO_FORMAT_BGRA = 7,
	VIDEO_FORMAT_BGRX = 8, /* fourth byte ignored */
	VIDEO_FORMAT_Y800 = 9, /* 8-bit grey */
	VIDEO_FORMAT_I444 = 10,
	VIDEO_FORMAT_BGR3 = 11, /* 3 bytes per pixel */
	VIDEO_FORMAT_I422 = 12,
	VIDEO_FORMAT_I40A = 13, /* I420 plus a full-size alpha plane */
	VIDEO_FORMAT_I42A = 14, /* I422 plus a full-size alpha plane */
	VIDEO_FORMAT_YUVA = 15, /* I444 plus a full-size alpha plane */
	VIDEO_FORMAT_AYUV = 16, /* packed 4:4:4 with alpha */
	VIDEO_FORMAT_I010 = 17, /* 10-bit 4:2:0 in 16-bit little-endian words, three planes */
	VIDEO_FORMAT_P010 = 18, /* 10-bit 4:2:0 in 16-bit words, Y and interleaved U, V */
};

/* True for the YUV layouts, false for RGB and grey. */
static inline bool video_format_is_yuv(enum video_format format)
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

enum video_colorspace {
	VIDEO_CS_DEFAULT = 0,
	VIDEO_CS_601 = 1,
	VIDEO_CS_709 = 2,
	VIDEO_CS_SRGB = 3,
	VIDEO_CS_2100_PQ = 4,
	VIDEO_CS_2100_HLG = 5,
};

enum video_range_type {
	VIDEO_RANGE_DEFAULT = 0,
	VIDEO_RANGE_PARTIAL = 1,
	VIDEO_RANGE_FULL = 2,
};

enum video_scale_type {
	VIDEO_SCALE_DEFAULT = 0,
	VIDEO_SCALE_POINT = 1,
	VIDEO_SCALE_FAST_BILINEAR = 2,
	VIDEO_SCALE_BILINEAR = 3,
	VIDEO_SCALE_BICUBIC = 4,
};

/* A picture handed to a frame receiver: plane pointers, bytes per row, and the time of
 * the frame in ns of the monotonic clock. */
struct video_data {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
	uint64_t timestamp;
};

/* A conversion a receiver asks for: the format and size it wants, and how its samples
 * are to be read (range and colour space). */
struct video_scale_info {
	enum video_format format;
	uint32_t width;
	uint32_t height;
	enum video_range_type range;
	enum video_colorspace colorspace;
};

/* The text shown for a format code; "None" for 0 and for unknown codes.  The result is a
 * constant string. */
static inline const char *get_video_format_name(enum video_format format)
{
	switch (format) {
	case VIDEO_FORMAT_I420:
		return "I420";
	case VIDEO_FORMAT_NV12:
		return "NV12";
	case VIDEO_FORMAT_YVYU:
		return "YVYU";
	case VIDEO_FORMAT_YUY2:
		return "YUY2";
	case VIDEO_FORMAT_UYVY:
		return "UYVY";
	case VIDEO_FORMAT_RGBA:
		return "RGBA";
	case VIDEO_FORMAT_BGRA:
		return "BGRA";
	case VIDEO_FORMAT_BGRX:
		return "BGRX";
	case VIDEO_FORMAT_Y800:
		return "Y800";
	case VIDEO_FORMAT_I444:
		return "I444";
	case VIDEO_FORMAT_BGR3:
		return "BGR3";
	case VIDEO_FORMAT_I422:
		return "I422";
	case VIDEO_FORMAT_I40A:
		return "I40A";
	case VIDEO_FORMAT_I42A:
		return "I42A";
	case VIDEO_FORMAT_YUVA:
		return "YUVA";
	case VIDEO_FORMAT_AYUV:
		return "AYUV";
	case VIDEO_FORMAT_I010:
		return "I010";
	case VIDEO_FORMAT_P010:
		return "P010";
	case VIDEO_FORMAT_NONE:
		break;
	}
	return "None";
}

ZUB_EXTERN_C_END
