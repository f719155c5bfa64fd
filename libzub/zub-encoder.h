/* The encoder type record: what a plug-in registers for an audio or video encoder, the
 * encoder capabilities and the raw frame handed to encode.
 *
 * Every slot is optional unless marked required.  "data" is the instance pointer that
 * create returned.  The core copies the record but keeps the caller's id pointer; the
 * texts and callbacks must stay valid until shutdown.  encode runs on the thread of the
 * raw output that feeds the encoder. */
#pragma once

#include "util/c99defs.h"
#include "zub-data.h"
#include "zub-encoder-packet.h"
#include "media-io/media-io-defs.h"

ZUB_EXTERN_C_BEGIN

struct zub_properties;
typedef struct zub_properties zub_properties_t;

/* Conversions the encoder asks of the raw outputs. */
struct audio_convert_info;
struct video_scale_info;

#define ZUB_ENCODER_CAP_DEPRECATED (1 << 0)   /* left out of the host's encoder lists */
#define ZUB_ENCODER_CAP_PASS_TEXTURE (1 << 1) /* encodes shared textures (encode_texture) */
#define ZUB_ENCODER_CAP_DYN_BITRATE (1 << 2)  /* accepts bitrate changes while running */
#define ZUB_ENCODER_CAP_INTERNAL (1 << 3)     /* left out of the host's encoder lists */

/* One raw picture or one frame of audio handed to encode. */
struct encoder_frame {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
	/* 1 for video, the audio frame size for audio. */
	uint32_t frames;
	int64_t pts;
};

struct zub_encoder_info {
	/* Type id ("ffmpeg_aac").  Required. */
	const char *id;
	/* Audio or video. */
	enum zub_encoder_type type;
	/* Codec name ("AAC", "h264", "av1", "opus"). */
	const char *codec;

	/* Display name.  Required. */
	const char *(*get_name)(void *type_data);
	/* Makes the instance.  Required. */
	void *(*create)(zub_data_t *settings, zub_encoder_t *encoder);
	/* Frees the instance.  Required. */
	void (*destroy)(void *data);
	/* Encodes one frame; *received_packet tells whether packet was filled.  Required
	 * unless ZUB_ENCODER_CAP_PASS_TEXTURE. */
	bool (*encode)(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		       bool *received_packet);
	/* Samples per audio frame.  Required for audio encoders. */
	size_t (*get_frame_size)(void *data);

	void (*get_defaults)(zub_data_t *settings);
	zub_properties_t *(*get_properties)(void *data);
	/* Applies changed settings while running. */
	bool (*update)(void *data, zub_data_t *settings);
	/* Codec header data, owned by the encoder. */
	bool (*get_extra_data)(void *data, uint8_t **extra_data, size_t *size);
	/* SEI data, owned by the encoder. */
	bool (*get_sei_data)(void *data, uint8_t **sei_data, size_t *size);
	/* Adjust the raw format the encoder wants. */
	void (*get_audio_info)(void *data, struct audio_convert_info *info);
	void (*get_video_info)(void *data, struct video_scale_info *info);

	void *type_data;
	void (*free_type_data)(void *type_data);

	/* ZUB_ENCODER_CAP_* bits. */
	uint32_t caps;

	/* Called after get_defaults (both run when present). */
	void (*get_defaults2)(zub_data_t *settings, void *type_data);
	/* Replaces get_properties when present. */
	zub_properties_t *(*get_properties2)(void *data, void *type_data);

	/* Encodes from a shared texture.  Required with ZUB_ENCODER_CAP_PASS_TEXTURE. */
	bool (*encode_texture)(void *data, uint32_t handle, int64_t pts, uint64_t lock_key,
			       uint64_t *next_key, struct encoder_packet *packet,
			       bool *received_packet);
};

/* Registers an encoder type; size is sizeof the record as the caller was built.  Failures
 * are logged and leave nothing registered.  Call on the start-up thread only. */
EXPORT void zub_register_encoder_s(const struct zub_encoder_info *info, size_t size);

#define zub_register_encoder(info) zub_register_encoder_s(info, sizeof(struct zub_encoder_info))

ZUB_EXTERN_C_END
