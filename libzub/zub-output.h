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
#include "callback/signal.h"
#include "callback/proc.h"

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

/* ---------------------------------------------------------------------------------------
 * Output objects
 *
 * Every operation below logs "%s: Null '%s' parameter" at debug level and gives 0, false
 * or null for a null output.  Start, stop and configuration come from the host's thread;
 * the type calls the data-capture functions from its own start callback and threads. */

struct zub_encoder;
struct zub_service;
struct video_output;
struct audio_output;
struct video_scale_info;
struct audio_convert_info;

/* Stop codes, passed to zub_output_signal_stop and carried by the "stop" signal. */
#define ZUB_OUTPUT_SUCCESS 0
#define ZUB_OUTPUT_BAD_PATH -1
#define ZUB_OUTPUT_CONNECT_FAILED -2
#define ZUB_OUTPUT_INVALID_STREAM -3
#define ZUB_OUTPUT_ERROR -4
#define ZUB_OUTPUT_DISCONNECTED -5
#define ZUB_OUTPUT_UNSUPPORTED -6
#define ZUB_OUTPUT_NO_SPACE -7
#define ZUB_OUTPUT_ENCODE_ERROR -8

/* Type queries by id. */
EXPORT uint32_t zub_get_output_flags(const char *id);
EXPORT zub_data_t *zub_output_defaults(const char *id);
EXPORT zub_properties_t *zub_get_output_properties(const char *id);
EXPORT const char *zub_output_get_display_name(const char *id);

/* A new output with one reference; never null for an unregistered id or a failed create
 * (logged), but such an output cannot start.  settings and hotkey_data are referenced. */
EXPORT zub_output_t *zub_output_create(const char *id, const char *name, zub_data_t *settings,
				       zub_data_t *hotkey_data);
EXPORT void zub_output_release(zub_output_t *output);

/* Starts the output: the service (when needed) must initialise, then the type's start.
 * "starting" is signalled on success. */
EXPORT bool zub_output_start(zub_output_t *output);
/* Asks the type to stop now; the "stop" signal reports the end. */
EXPORT void zub_output_stop(zub_output_t *output);
/* Stops at once with code 0, also while reconnecting. */
EXPORT void zub_output_force_stop(zub_output_t *output);
/* Active or reconnecting. */
EXPORT bool zub_output_active(const zub_output_t *output);
EXPORT bool zub_output_reconnecting(const zub_output_t *output);

/* For the type: flags 0 mean the type's flags, others are masked by them. */
EXPORT bool zub_output_can_begin_data_capture(const zub_output_t *output, uint32_t flags);
EXPORT bool zub_output_initialize_encoders(zub_output_t *output, uint32_t flags);
EXPORT bool zub_output_begin_data_capture(zub_output_t *output, uint32_t flags);
EXPORT void zub_output_end_data_capture(zub_output_t *output);
/* The type's run ended by itself with code (an error, or ZUB_OUTPUT_DISCONNECTED). */
EXPORT void zub_output_signal_stop(zub_output_t *output, int code);

/* Pauses (true) or resumes (false) at the next frame more than one interval ahead; false
 * when the type cannot pause, the output is not active, the state does not allow it, or no
 * video reset has set a frame interval yet. */
EXPORT bool zub_output_pause(zub_output_t *output, bool pause);
EXPORT bool zub_output_paused(const zub_output_t *output);
EXPORT bool zub_output_can_pause(const zub_output_t *output);
EXPORT uint64_t zub_output_get_pause_offset(zub_output_t *output);

EXPORT void zub_output_update(zub_output_t *output, zub_data_t *settings);
/* The settings with one added reference. */
EXPORT zub_data_t *zub_output_get_settings(const zub_output_t *output);
EXPORT zub_properties_t *zub_output_properties(const zub_output_t *output);

/* Encoders, service and media; refused while active where noted in the log. */
EXPORT void zub_output_set_video_encoder(zub_output_t *output, struct zub_encoder *encoder);
EXPORT void zub_output_set_audio_encoder(zub_output_t *output, struct zub_encoder *encoder,
					 size_t idx);
EXPORT struct zub_encoder *zub_output_get_video_encoder(const zub_output_t *output);
EXPORT struct zub_encoder *zub_output_get_audio_encoder(const zub_output_t *output, size_t idx);
EXPORT void zub_output_remove_encoder(zub_output_t *output, struct zub_encoder *encoder);
EXPORT void zub_output_set_service(zub_output_t *output, struct zub_service *service);
EXPORT struct zub_service *zub_output_get_service(const zub_output_t *output);
EXPORT void zub_output_set_media(zub_output_t *output, struct video_output *video,
				 struct audio_output *audio);
EXPORT struct video_output *zub_output_video(const zub_output_t *output);
EXPORT struct audio_output *zub_output_audio(const zub_output_t *output);
EXPORT void zub_output_set_mixer(zub_output_t *output, size_t mixer_idx);
EXPORT size_t zub_output_get_mixer(const zub_output_t *output);
EXPORT void zub_output_set_mixers(zub_output_t *output, size_t mixers);
EXPORT size_t zub_output_get_mixers(const zub_output_t *output);
EXPORT void zub_output_set_preferred_size(zub_output_t *output, uint32_t width, uint32_t height);
EXPORT uint32_t zub_output_get_width(const zub_output_t *output);
EXPORT uint32_t zub_output_get_height(const zub_output_t *output);
EXPORT void zub_output_set_video_conversion(zub_output_t *output,
					    const struct video_scale_info *conversion);
EXPORT void zub_output_set_audio_conversion(zub_output_t *output,
					    const struct audio_convert_info *conversion);

/* The output's own error, else its encoders' (video first); owned by whoever holds it. */
EXPORT void zub_output_set_last_error(zub_output_t *output, const char *message);
EXPORT const char *zub_output_get_last_error(zub_output_t *output);

EXPORT uint32_t zub_output_get_flags(const zub_output_t *output);
EXPORT const char *zub_output_get_id(const zub_output_t *output);
EXPORT const char *zub_output_get_name(const zub_output_t *output);
EXPORT void *zub_output_get_type_data(zub_output_t *output);
EXPORT const char *zub_output_get_supported_video_codecs(const zub_output_t *output);
EXPORT const char *zub_output_get_supported_audio_codecs(const zub_output_t *output);
EXPORT signal_handler_t *zub_output_get_signal_handler(const zub_output_t *output);
EXPORT proc_handler_t *zub_output_get_proc_handler(const zub_output_t *output);

/* Stream delay: packets, starts and stops reach the type sec seconds late from the next
 * start on.  flags: ZUB_OUTPUT_DELAY_PRESERVE keeps what is produced during a reconnect
 * (the delay grows by the outage).  Encoded outputs only (others log a warning). */
#define ZUB_OUTPUT_DELAY_PRESERVE 1
EXPORT void zub_output_set_delay(zub_output_t *output, uint32_t delay_sec, uint32_t flags);
EXPORT uint32_t zub_output_get_delay(const zub_output_t *output);
/* The delay in force, in whole seconds (0 when none runs). */
EXPORT uint32_t zub_output_get_active_delay(const zub_output_t *output);

/* Reconnecting after a disconnect: at most retry_count attempts (0 disables it), the first
 * after retry_sec seconds, each further one after twice the wait, at most 900 s. */
EXPORT void zub_output_set_reconnect_settings(zub_output_t *output, int retry_count, int retry_sec);

/* Captions for the next video packets.  CEA-608 bytes from a source (packets triplets);
 * any thread. */
struct zub_source_cea708;
EXPORT void zub_output_caption(zub_output_t *output, const struct zub_source_cea708 *captions);
/* Caption text (cut to 128 bytes) shown for display_duration seconds; ignored while the
 * output is not active.  text1 shows it for 2 s. */
EXPORT void zub_output_output_caption_text1(zub_output_t *output, const char *text);
EXPORT void zub_output_output_caption_text2(zub_output_t *output, const char *text,
					    double display_duration);

EXPORT int zub_output_get_total_frames(const zub_output_t *output);
EXPORT uint64_t zub_output_get_total_bytes(const zub_output_t *output);
EXPORT int zub_output_get_frames_dropped(const zub_output_t *output);
EXPORT float zub_output_get_congestion(zub_output_t *output);
EXPORT int zub_output_get_connect_time_ms(zub_output_t *output);

ZUB_EXTERN_C_END
