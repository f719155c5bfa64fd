/* The records through which asynchronous sources hand pictures, audio and captions to the
 * core: a video frame in both layouts, a block of audio and a caption packet.
 *
 * A type fills a record on its own thread and passes it to the core, which copies what it
 * keeps before the call returns; the pointers inside belong to the type. */
#pragma once

#include "util/c99defs.h"
#include "media-io/video-format.h"
#include "media-io/audio-format.h"

ZUB_EXTERN_C_BEGIN

/* Transfer characteristic of a frame (its trc field). */
enum zub_frame_trc {
	ZUB_TRC_DEFAULT = 0,
	ZUB_TRC_SRGB = 1,
	ZUB_TRC_PQ = 2,
	ZUB_TRC_HLG = 3,
};

/* A picture, first layout; also the layout of the frames the core caches and queues.
 * trc: 0 default, 1 sRGB, 2 PQ, 3 HLG.  flags bit 0x1: the alpha is linear. */
struct zub_source_frame {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
	uint32_t width;
	uint32_t height;
	uint64_t timestamp; /* ns on the type's clock */
	enum video_format format;
	float color_matrix[16]; /* YUV to RGB, rows 0 to 2 used */
	bool full_range;
	float color_range_min[3];
	float color_range_max[3];
	bool flip; /* upside down */
	uint8_t flags;
	uint8_t trc;

	/* Kept by the core: a reference count changed only with atomic operations, and the
	 * mark of the first field of a deinterlace pair.  Types leave both zero. */
	volatile int32_t refs;
	bool prev_frame;
};

/* A picture, second layout: an explicit range instead of the full-range flag. */
struct zub_source_frame2 {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
	uint32_t width;
	uint32_t height;
	uint64_t timestamp;
	enum video_format format;
	enum video_range_type range;
	float color_matrix[16];
	float color_range_min[3];
	float color_range_max[3];
	bool flip;
	uint8_t flags;
	uint8_t trc;
};

/* A block of audio: one plane per channel for planar formats, plane 0 only for
 * interleaved ones. */
struct zub_source_audio {
	const uint8_t *data[MAX_AV_PLANES];
	uint32_t frames;
	enum speaker_layout speakers;
	enum audio_format format;
	uint32_t samples_per_sec;
	uint64_t timestamp; /* ns of the first frame */
};

/* A caption packet of the producing type; the core only passes its pointer on. */
struct zub_source_cea708 {
	const uint8_t *data;
	uint32_t packets;
	uint64_t timestamp;
};

ZUB_EXTERN_C_END
