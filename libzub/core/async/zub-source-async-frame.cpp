// Asynchronous frames as records: allocation of their planes, copies between frames of one
// layout, and the classification of a layout by its GPU conversion and texture format.
#include "zub-source-internal.h"
#include "zub-source-async.h"
#include "zub-source-async-internal.h"
#include "media-io/video-frame.h"

#include <string.h>

// Describes frame layouts and manages the memory of frame records. A layout is classified twice:
// by conversion kind, which the frame cache also uses to decide whether its frames can be reused,
// and by the texture format the picture is drawn from. Creating or initialising a frame allocates
// its planes as one block whose start is data[0], and destroying frees that block with the record.
// A copy works only between frames of equal format, width and height, and moves the description
// first and then each plane row by row or in one piece.
enum zub_convert_kind zub_async_convert_kind(enum video_format format, bool full_range, uint8_t trc)
{
	switch (format) {
	case VIDEO_FORMAT_NONE:
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
		// Packed RGB needs no shader only at full range. The normalise functions of the queue make
		// RGB full range unless a zub_source_frame2 names another range explicitly.
		return full_range ? ZUB_CONVERT_NONE : ZUB_CONVERT_RGB_LIMITED;
	case VIDEO_FORMAT_I420:
		return ZUB_CONVERT_420;
	case VIDEO_FORMAT_NV12:
		return ZUB_CONVERT_NV12;
	case VIDEO_FORMAT_YVYU:
	case VIDEO_FORMAT_YUY2:
	case VIDEO_FORMAT_UYVY:
		return ZUB_CONVERT_422_PACK;
	case VIDEO_FORMAT_Y800:
		return ZUB_CONVERT_800;
	case VIDEO_FORMAT_I444:
		return ZUB_CONVERT_444;
	case VIDEO_FORMAT_BGR3:
		return ZUB_CONVERT_BGR3;
	case VIDEO_FORMAT_I422:
		return ZUB_CONVERT_422;
	case VIDEO_FORMAT_I40A:
		return ZUB_CONVERT_420_A;
	case VIDEO_FORMAT_I42A:
		return ZUB_CONVERT_422_A;
	case VIDEO_FORMAT_YUVA:
		return ZUB_CONVERT_444_A;
	case VIDEO_FORMAT_AYUV:
		return ZUB_CONVERT_444_A_PACK;
	case VIDEO_FORMAT_I010:
		// PQ is the fallback: a trc that is neither sRGB nor HLG is treated as PQ.
		return trc == ZUB_TRC_SRGB  ? ZUB_CONVERT_I010_SRGB
		       : trc == ZUB_TRC_HLG ? ZUB_CONVERT_I010_HLG
					    : ZUB_CONVERT_I010_PQ;
	case VIDEO_FORMAT_P010:
		return trc == ZUB_TRC_SRGB  ? ZUB_CONVERT_P010_SRGB
		       : trc == ZUB_TRC_HLG ? ZUB_CONVERT_P010_HLG
					    : ZUB_CONVERT_P010_PQ;
	}
	return ZUB_CONVERT_NONE;
}

enum gs_color_format zub_async_texture_format(enum video_format format)
{
	switch (format) {
	case VIDEO_FORMAT_RGBA:
		return GS_RGBA;
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_I40A:
	case VIDEO_FORMAT_I42A:
	case VIDEO_FORMAT_YUVA:
	case VIDEO_FORMAT_AYUV:
		return GS_BGRA;
	// The 10-bit layouts need half-float texels, and zub_async_frame_space recognises them by this
	// very format.
	case VIDEO_FORMAT_I010:
	case VIDEO_FORMAT_P010:
		return GS_RGBA16F;
	// Opaque layouts such as NV12 and I420 end here, in a format without usable alpha. The layouts
	// with an alpha plane or channel are listed above and must stay so, or their transparency is
	// lost.
	default:
		return GS_BGRX;
	}
}

static void init_planes(struct zub_source_frame *frame, enum video_format format, uint32_t width,
			uint32_t height)
{
	struct video_frame planes;
	video_frame_init(&planes, format, width, height);
	// Ownership of the plane block passes to the frame with the pointers, which is why the local
	// video_frame is not freed.
	memcpy(frame->data, planes.data, sizeof(frame->data));
	memcpy(frame->linesize, planes.linesize, sizeof(frame->linesize));
	frame->format = format;
	frame->width = width;
	frame->height = height;
}

void zub_source_frame_init(struct zub_source_frame *frame, enum video_format format, uint32_t width,
			   uint32_t height)
{
	if (!zub_source_valid(frame, __func__, "frame"))
		return;
	// The old plane pointers are overwritten, not freed, so the frame must own no planes at this
	// point. Fields other than data, linesize, format and size keep their values.
	init_planes(frame, format, width, height);
}

struct zub_source_frame *zub_async_frame_create(enum video_format format, uint32_t width,
						uint32_t height)
{
	// Zeroed memory means refs starts at 0. cache_frame sets the count itself, while the preloaded
	// frame is never counted and is destroyed directly.
	struct zub_source_frame *frame =
	    static_cast<struct zub_source_frame *>(bzalloc(sizeof(struct zub_source_frame)));
	init_planes(frame, format, width, height);
	return frame;
}

void zub_async_frame_destroy(struct zub_source_frame *frame)
{
	// Null is accepted, since zub_source_async_free passes the preload whether or not there is
	// one.
	if (!frame)
		return;
	// The other plane pointers lie inside the block that starts at data[0], so this one call
	// releases them all. The refs count is not looked at; callers decide that beforehand.
	bfree(frame->data[0]);
	bfree(frame);
}

/* Rows of each plane of format; the count of planes. */
static int plane_rows(enum video_format format, uint32_t height, uint32_t rows[MAX_AV_PLANES])
{
	// Rounded up so that an odd height keeps its last chroma row: 1081 rows give 541, 1080 give
	// 540.
	const uint32_t half = (height + 1) / 2;
	switch (format) {
	case VIDEO_FORMAT_I420:
	case VIDEO_FORMAT_I010:
		rows[0] = height, rows[1] = half, rows[2] = half;
		return 3;
	case VIDEO_FORMAT_NV12:
	case VIDEO_FORMAT_P010:
		rows[0] = height, rows[1] = half;
		return 2;
	case VIDEO_FORMAT_I444:
	case VIDEO_FORMAT_I422:
		// 4:2:2 halves the chroma horizontally only, so I422 has as many rows as I444; the
		// narrower planes show in linesize.
		rows[0] = rows[1] = rows[2] = height;
		return 3;
	case VIDEO_FORMAT_I40A:
		rows[0] = height, rows[1] = half, rows[2] = half, rows[3] = height;
		return 4;
	case VIDEO_FORMAT_I42A:
	case VIDEO_FORMAT_YUVA:
		rows[0] = rows[1] = rows[2] = rows[3] = height;
		return 4;
	case VIDEO_FORMAT_NONE:
	case VIDEO_FORMAT_YVYU:
	case VIDEO_FORMAT_YUY2:
	case VIDEO_FORMAT_UYVY:
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
	case VIDEO_FORMAT_Y800:
	case VIDEO_FORMAT_BGR3:
	case VIDEO_FORMAT_AYUV:
		rows[0] = height;
		return 1;
	}
	// An unlisted format has no planes, so zub_source_frame_copy then copies the description but
	// no pixels.
	return 0;
}

static void copy_plane(uint8_t *dst, uint32_t dst_linesize, const uint8_t *src,
		       uint32_t src_linesize, uint32_t rows)
{
	if (dst_linesize == src_linesize) {
		memcpy(dst, src, (size_t)src_linesize * rows);
		return;
	}
	// With different strides only the bytes both rows have are copied. A source stride of 2048
	// into one of 1920 copies 1920 bytes per row and skips 128 bytes of the source.
	const uint32_t bytes = dst_linesize < src_linesize ? dst_linesize : src_linesize;
	for (uint32_t y = 0; y < rows; y++)
		memcpy(dst + (size_t)dst_linesize * y, src + (size_t)src_linesize * y, bytes);
}

void zub_source_frame_copy(struct zub_source_frame *dst, const struct zub_source_frame *src)
{
	if (!zub_source_valid(dst, __func__, "dst") || !zub_source_valid(src, __func__, "src"))
		return;
	/* The planes of dst were sized for its own layout; another one would overrun them. */
	if (dst->format != src->format || dst->width != src->width || dst->height != src->height) {
		blog(LOG_WARNING,
		     "zub_source_frame_copy: refused a %ux%u %s picture into a %ux%u %s frame",
		     src->width, src->height, get_video_format_name(src->format), dst->width,
		     dst->height, get_video_format_name(dst->format));
		return;
	}

	// refs and prev_frame are left alone: they belong to the life of dst in the cache, not to the
	// picture.
	dst->flip = src->flip;
	dst->flags = src->flags;
	dst->trc = src->trc;
	dst->full_range = src->full_range;
	dst->timestamp = src->timestamp;
	memcpy(dst->color_matrix, src->color_matrix, sizeof(dst->color_matrix));
	// For a full-range frame the limits in dst stay as an earlier use left them, so read them only
	// when full_range is false.
	if (!dst->full_range) {
		memcpy(dst->color_range_min, src->color_range_min, sizeof(dst->color_range_min));
		memcpy(dst->color_range_max, src->color_range_max, sizeof(dst->color_range_max));
	}

	uint32_t rows[MAX_AV_PLANES] = {};
	const int planes = plane_rows(src->format, src->height, rows);
	for (int i = 0; i < planes; i++)
		if (dst->data[i] && src->data[i])
			copy_plane(dst->data[i], dst->linesize[i], src->data[i], src->linesize[i],
				   rows[i]);
}
