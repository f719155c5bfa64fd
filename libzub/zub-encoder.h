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
#include "media-io/video-format.h"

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

/* ---------------------------------------------------------------------------------------
 * Encoder objects
 *
 * Every instance operation below logs "%s: Null '%s' parameter" at debug level and gives
 * 0, false or null for a null encoder.  Warnings are logged when an operation of one kind
 * is used on an encoder of the other kind. */

struct video_output;
struct audio_output;

/* New encoders with one reference; null for a null id or name or when creation fails.
 * An unregistered id still gives an encoder (logged) whose initialisation always fails.
 * settings and hotkey_data are referenced, not taken. */
EXPORT zub_encoder_t *zub_video_encoder_create(const char *id, const char *name,
					       zub_data_t *settings, zub_data_t *hotkey_data);
EXPORT zub_encoder_t *zub_audio_encoder_create(const char *id, const char *name,
					       zub_data_t *settings, size_t mixer_idx,
					       zub_data_t *hotkey_data);

/* Type queries by id; 0 or null for an unregistered id.  The settings and property lists
 * returned are the caller's. */
EXPORT zub_data_t *zub_encoder_defaults(const char *id);
EXPORT zub_properties_t *zub_get_encoder_properties(const char *id);
EXPORT const char *zub_encoder_get_display_name(const char *id);
EXPORT uint32_t zub_get_encoder_caps(const char *id);
EXPORT const char *zub_get_encoder_codec(const char *id);
EXPORT enum zub_encoder_type zub_get_encoder_type(const char *id);

EXPORT void zub_encoder_release(zub_encoder_t *encoder);

EXPORT const char *zub_encoder_get_name(const zub_encoder_t *encoder);
/* Renames when name is non-empty and differs from the current one. */
EXPORT void zub_encoder_set_name(zub_encoder_t *encoder, const char *name);
EXPORT const char *zub_encoder_get_id(const zub_encoder_t *encoder);
EXPORT const char *zub_encoder_get_codec(const zub_encoder_t *encoder);
EXPORT enum zub_encoder_type zub_encoder_get_type(const zub_encoder_t *encoder);
EXPORT uint32_t zub_encoder_get_caps(const zub_encoder_t *encoder);
EXPORT void *zub_encoder_get_type_data(zub_encoder_t *encoder);

/* The settings with one added reference (the caller releases it). */
EXPORT zub_data_t *zub_encoder_get_settings(const zub_encoder_t *encoder);
/* Merges settings in; a type with an update callback gets it on the encoding thread
 * before the next encode.  Safe from any thread while the encoder runs, unlike writing
 * to the object zub_encoder_get_settings returns. */
EXPORT void zub_encoder_update(zub_encoder_t *encoder, zub_data_t *settings);
EXPORT zub_data_t *zub_encoder_get_defaults(const zub_encoder_t *encoder);
EXPORT zub_properties_t *zub_encoder_properties(const zub_encoder_t *encoder);
/* Codec header bytes, owned by the encoder; false without an instance or callback. */
EXPORT bool zub_encoder_get_extra_data(const zub_encoder_t *encoder, uint8_t **extra_data,
				       size_t *size);

/* Video encoders: the size to scale to (0 = the raw output's); refused while active. */
EXPORT void zub_encoder_set_scaled_size(zub_encoder_t *encoder, uint32_t width, uint32_t height);
EXPORT bool zub_encoder_scaling_enabled(const zub_encoder_t *encoder);
EXPORT uint32_t zub_encoder_get_width(const zub_encoder_t *encoder);
EXPORT uint32_t zub_encoder_get_height(const zub_encoder_t *encoder);
/* Audio encoders: the sample rate and the samples per encode call. */
EXPORT uint32_t zub_encoder_get_sample_rate(const zub_encoder_t *encoder);
EXPORT size_t zub_encoder_get_frame_size(const zub_encoder_t *encoder);

/* The raw output that feeds the encoder (not referenced; must outlive its use); a null
 * output is ignored.  Sets the packet time base. */
EXPORT void zub_encoder_set_video(zub_encoder_t *encoder, struct video_output *video);
EXPORT void zub_encoder_set_audio(zub_encoder_t *encoder, struct audio_output *audio);
EXPORT struct video_output *zub_encoder_video(const zub_encoder_t *encoder);
EXPORT struct audio_output *zub_encoder_audio(const zub_encoder_t *encoder);

EXPORT void zub_encoder_set_preferred_video_format(zub_encoder_t *encoder,
						   enum video_format format);
EXPORT enum video_format zub_encoder_get_preferred_video_format(const zub_encoder_t *encoder);

EXPORT bool zub_encoder_active(const zub_encoder_t *encoder);
EXPORT bool zub_encoder_paused(const zub_encoder_t *encoder);

/* The last error text, owned by the encoder; set stores a copy, null clears. */
EXPORT const char *zub_encoder_get_last_error(zub_encoder_t *encoder);
EXPORT void zub_encoder_set_last_error(zub_encoder_t *encoder, const char *message);

/* From inside a create callback that the core runs: switches the encoder to another
 * registered type of the same kind and codec and returns that type's instance; null
 * anywhere else or when no such type exists. */
EXPORT void *zub_encoder_create_rerouted(zub_encoder_t *encoder, const char *reroute_id);

/* Registers a packet receiver (one per (callback, param) pair) and connects the encoder
 * to its media when it is the first.  Needs an instance (encoder_prepare_instance).
 * Packets are lent for the call; receivers run with the encoder's callbacks lock held. */
EXPORT void zub_encoder_start(zub_encoder_t *encoder,
			      void (*new_packet)(void *param, struct encoder_packet *packet),
			      void *param);
/* Removes the receiver; the last one disconnects and shuts the instance down. */
EXPORT void zub_encoder_stop(zub_encoder_t *encoder,
			     void (*new_packet)(void *param, struct encoder_packet *packet),
			     void *param);

/* The process-wide SEI provider, asked for every keyframe after a receiver's first; it
 * returns 0 and fills *data and *size to have the bytes (complete start-code NAL units)
 * put in front of the keyframe.  The bytes stay the provider's.  Null removes it.  Set it
 * before outputs start. */
typedef int (*sei_provider_callback)(uint8_t **data, uint32_t *size);
EXPORT void zub_encoder_set_get_sei_callback(sei_provider_callback provider);

ZUB_EXTERN_C_END
