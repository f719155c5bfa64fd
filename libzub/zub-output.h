/* The output type record: what a plug-in registers for a streaming or recording back
 * end, and the output flags.
 *
 * Every slot is optional unless marked required.  "data" is the instance pointer that
 * create returned.  The core copies the record but keeps the caller's id pointer; the
 * texts and callbacks must stay valid until shutdown. */
#pragma once

#include "util/c99defs.h"
#include "zub-data.h"
#include "zub-encoder-packet.h"

ZUB_EXTERN_C_BEGIN

struct zub_output;
typedef struct zub_output zub_output_t;
struct zub_properties;
typedef struct zub_properties zub_properties_t;

/* Raw media blocks, owned by the raw audio and video outputs. */
struct video_data;
struct audio_data;

#define ZUB_OUTPUT_VIDEO (1 << 0) /* takes video */
#define ZUB_OUTPUT_AUDIO (1 << 1) /* takes audio */
#define ZUB_OUTPUT_AV (ZUB_OUTPUT_VIDEO | ZUB_OUTPUT_AUDIO)
#define ZUB_OUTPUT_ENCODED (1 << 2)     /* takes encoded packets instead of raw data */
#define ZUB_OUTPUT_SERVICE (1 << 3)     /* needs a service, initialised before start */
#define ZUB_OUTPUT_MULTI_TRACK (1 << 4) /* several audio tracks or mixes */
#define ZUB_OUTPUT_CAN_PAUSE (1 << 5)   /* can be paused */

struct zub_output_info {
	/* Type id ("rtmp_output").  Required. */
	const char *id;
	/* ZUB_OUTPUT_* flags. */
	uint32_t flags;

	/* Display name.  Required. */
	const char *(*get_name)(void *type_data);
	/* Makes the instance.  Required. */
	void *(*create)(zub_data_t *settings, zub_output_t *output);
	/* Frees the instance.  Required. */
	void (*destroy)(void *data);
	/* Starts the output; false when it cannot.  Required. */
	bool (*start)(void *data);
	/* Stops the output at the given time (ns).  Required. */
	void (*stop)(void *data, uint64_t ts);

	/* Raw video; required with video and without encoded. */
	void (*raw_video)(void *data, struct video_data *frame);
	/* Raw audio; required with audio, without encoded and without multi-track. */
	void (*raw_audio)(void *data, struct audio_data *frames);
	/* Encoded packets; required with encoded. */
	void (*encoded_packet)(void *data, struct encoder_packet *packet);

	void (*update)(void *data, zub_data_t *settings);
	void (*get_defaults)(zub_data_t *settings);
	zub_properties_t *(*get_properties)(void *data);

	/* Bytes sent or written. */
	uint64_t (*get_total_bytes)(void *data);
	/* Frames dropped by the output itself. */
	int (*get_dropped_frames)(void *data);

	void *type_data;
	void (*free_type_data)(void *type_data);

	/* Congestion of the connection, 0 to 1. */
	float (*get_congestion)(void *data);
	int (*get_connect_time_ms)(void *data);

	/* Codecs accepted, separated by ";" ("h264;av1", "aac"). */
	const char *encoded_video_codecs;
	const char *encoded_audio_codecs;

	/* Raw audio per mix; required with audio and multi-track, without encoded. */
	void (*raw_audio2)(void *data, size_t idx, struct audio_data *frames);
};

/* Registers an output type; size is sizeof the record as the caller was built.  Failures
 * are logged and leave nothing registered.  Call on the start-up thread only. */
EXPORT void zub_register_output_s(const struct zub_output_info *info, size_t size);

#define zub_register_output(info) zub_register_output_s(info, sizeof(struct zub_output_info))

ZUB_EXTERN_C_END
