/* Picture buffers: one allocation holding every plane of a raw picture, and plane-wise
 * copies between two such buffers. */
#pragma once

#include "video-format.h"

ZUB_EXTERN_C_BEGIN

/* Plane pointers and bytes per row of one picture; unused planes are null with 0. */
struct video_frame {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
};

/* Largest block video_frame_init allocates for one picture (1 GiB): a 16384 x 16384
 * RGBA picture still fits, while sizes that would wrap 32-bit arithmetic are refused. */
#define VIDEO_FRAME_MAX_BYTES ((size_t)1 << 30)

/* Zeroes frame, then allocates one block (bmalloc, 32-byte aligned) holding every plane
 * of a width x height picture in format and fills the plane pointers and line sizes.
 * Each plane starts at a multiple of 32 bytes; planes follow each other in their order;
 * chroma rows of 4:2:0 formats are (height + 1) / 2, chroma widths (width + 1) / 2.
 * Format 0 and unknown codes allocate nothing.  A picture larger than
 * VIDEO_FRAME_MAX_BYTES is refused with an error log line and leaves frame zeroed.
 * Ownership: the block belongs to the caller and is released with bfree(frame->data[0]).
 * Any thread. */
EXPORT void video_frame_init(struct video_frame *frame, enum video_format format, uint32_t width,
			     uint32_t height);

/* Copies the planes of src into dst, each plane as one block of the source line size
 * times its rows: cy rows for full-height planes, (cy + 1) / 2 for the chroma planes of
 * 4:2:0 formats.  Both frames must have the layout of format with at least cy rows
 * (video_frame_init gives that).  Format 0 and unknown codes copy nothing.  Any thread. */
EXPORT void video_frame_copy(struct video_frame *dst, const struct video_frame *src,
			     enum video_format format, uint32_t cy);

ZUB_EXTERN_C_END
