/* The encoded packet record that encoders hand to outputs. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

struct zub_encoder;
typedef struct zub_encoder zub_encoder_t;

/* Kind of an encoder and of the packets it makes. */
enum zub_encoder_type {
	ZUB_ENCODER_AUDIO,
	ZUB_ENCODER_VIDEO,
};

/* One encoded packet.  Copied by value; a kept packet shares its data buffer. */
struct encoder_packet {
	uint8_t *data; /* encoded bytes */
	size_t size;   /* number of bytes at data */

	int64_t pts; /* presentation time in units of tb_num / tb_den seconds */
	int64_t dts; /* decode time, same units */

	uint32_t tb_num; /* video: the frame rate's denominator; audio: 1 */
	uint32_t tb_den; /* video: the frame rate's numerator; audio: the sample rate */

	enum zub_encoder_type type;

	bool keyframe; /* the packet starts a keyframe (video) */

	int64_t clock_dts_us; /* decode time in microseconds on the system clock */
	int64_t wall_dts_us;  /* clock_dts_us plus the accumulated pause time */

	uint32_t priority;   /* for H.264 the nal_ref_idc of its slice */
	uint32_t drop_level; /* compared by outputs dropping packets under congestion */

	size_t track_no; /* audio track (0-5) within a multi-track output */

	zub_encoder_t *encoder; /* the encoder that made the packet */
};

ZUB_EXTERN_C_END
