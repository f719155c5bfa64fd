/* The encoded packet record that encoders hand to outputs, and its shared data buffer.
 *
 * A packet record is copied by value; its bytes may live in a shared buffer: one block
 * from the core's allocator that starts with a signed 32-bit reference count (1 when
 * new), followed directly by the bytes, with the packet's data pointing just past the
 * count.  Packets straight from an encode call point into the encoder's own memory
 * instead and are valid only during that delivery; an output that keeps one makes a
 * shared copy with zub_duplicate_encoder_packet.  The count is changed atomically, so
 * copies of one buffer may be referenced and released on different threads. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

struct zub_encoder;
typedef struct zub_encoder zub_encoder_t;

enum zub_encoder_type {
	ZUB_ENCODER_AUDIO,
	ZUB_ENCODER_VIDEO,
};

struct encoder_packet {
	uint8_t *data; /* encoded bytes */
	size_t size;   /* number of bytes at data */

	int64_t pts; /* presentation time in units of tb_num/tb_den seconds */
	int64_t dts; /* decode time, same units */

	uint32_t tb_num; /* video: frame rate denominator; audio: 1 */
	uint32_t tb_den; /* video: frame rate numerator; audio: sample rate */

	enum zub_encoder_type type;

	bool keyframe; /* the packet starts a keyframe (video) */

	/* Decode time on the system clock, microseconds.  An output that takes video and
	 * audio gets it rebased by the interleaver: from 0 at the stream's start. */
	int64_t clock_dts_us;
	/* clock_dts_us plus the accumulated pause time, left on the system clock by the
	 * interleaver: the time an output compares a stop time (os_gettime_ns / 1000) with. */
	int64_t wall_dts_us;

	uint32_t priority;   /* H.264: nal_ref_idc of the packet's slice */
	uint32_t drop_level; /* priority compared when an output drops packets under congestion */

	size_t track_no; /* audio track (0-5) within a multi-track output */

	zub_encoder_t *encoder; /* the encoder that produced the packet (not referenced) */
};

/* Copies the record *src into *dst and takes one more reference to its shared buffer.
 * A null src leaves dst untouched; a src without data is copied without counting.
 * src must hold a shared buffer (or no data).  Any thread. */
EXPORT void zub_encoder_packet_ref(struct encoder_packet *dst, struct encoder_packet *src);

/* Drops the record's reference to its shared buffer, freeing the buffer (count
 * included) when it was the last, then zeroes the whole record.  Null is ignored.
 * Any thread. */
EXPORT void zub_encoder_packet_release(struct encoder_packet *packet);

/* The older name of zub_encoder_packet_release. */
EXPORT void zub_free_encoder_packet(struct encoder_packet *packet);

/* Copies the record *src into *dst and gives dst a new shared buffer (count 1) holding a
 * copy of src's bytes; src may point into an encoder's own memory.  The caller owns the
 * new reference and gives it back with zub_encoder_packet_release.  Any thread. */
EXPORT void zub_duplicate_encoder_packet(struct encoder_packet *dst,
					 const struct encoder_packet *src);

ZUB_EXTERN_C_END
