/* The encoder record, the pause window that encoders and raw outputs share, and the
 * internal functions through which outputs and the GPU encode path drive encoders.  Not
 * for plug-ins. */
#pragma once

#include "zub-internal.h"
#include "zub-encoder.h"
#include "media-io/audio-io.h"
#include "media-io/video-io.h"

/* A span of media time in which frames are dropped, and the pause time accumulated so far.
 * All times are ns; start and end 0 mean none.  Every field is read and written under
 * mutex. */
struct pause_window {
	pthread_mutex_t mutex;
	uint64_t last_video_ts;
	uint64_t ts_start;
	uint64_t ts_end;
	uint64_t ts_offset;
};

/* One receiver of an encoder's packets. */
struct packet_receiver {
	bool sent_first_packet;
	void (*new_packet)(void *param, struct encoder_packet *packet);
	void *param;
};

struct zub_encoder {
	struct zub_context_data context;
	struct zub_encoder_info info;
	struct zub_encoder_info orig_info;

	pthread_mutex_t init_mutex; /* recursive: initialisation, start, stop, shutdown */

	uint32_t samplerate;
	size_t planes;
	size_t blocksize;
	size_t framesize;
	size_t framesize_bytes;
	size_t mixer_idx;

	uint32_t scaled_width;
	uint32_t scaled_height;
	enum video_format preferred_format;

	volatile bool active;
	volatile bool paused;
	bool initialized;
	bool owns_info_id;

	uint32_t timebase_num;
	uint32_t timebase_den;
	int64_t cur_pts;

	struct circular_buffer audio_input_buffer[MAX_AV_PLANES];
	uint8_t *audio_output_buffer[MAX_AV_PLANES];

	bool first_received;
	struct zub_encoder *paired_encoder;
	int64_t offset_usec; /* first_dts_us */
	uint64_t first_raw_ts;
	uint64_t start_ts;

	pthread_mutex_t outputs_mutex;
	DARRAY(zub_output_t *) outputs;

	bool destroy_on_stop;

	void *media; /* video_t or audio_t */

	pthread_mutex_t callbacks_mutex; /* recursive: receivers, held during delivery */
	DARRAY(struct packet_receiver) callbacks;

	struct pause_window pause;

	const char *profile_encoder_encode_name;
	/* Guards last_error: outputs copy it from their threads while the encoder's own
	 * shutdown frees it. */
	pthread_mutex_t error_mutex;
	char *last_error;

	/* Guards the settings and reconfigure_requested: an output may update the encoder
	 * (a bitrate change) on its own thread while the encoder reads them to reconfigure. */
	pthread_mutex_t settings_mutex;
	bool reconfigure_requested;

	/* Which way a started video encoder gets its frames, so that stop undoes the same. */
	bool gpu_attached;
	bool raw_connected;
};

/* ---------------------------------------------------------------------------------------
 * Pause windows (any thread; each takes the window's mutex) */

/* Makes the window's mutex and clears it; false when the mutex cannot be made. */
EXPORT bool pause_window_init(struct pause_window *pause);
EXPORT void pause_window_free(struct pause_window *pause);
/* Clears the four timestamps. */
EXPORT void pause_window_clear(struct pause_window *pause);
/* Notes ts as the last video time; true when the frame lies inside a pending pause (drop
 * it).  The frame whose time equals the pause end closes the window and is kept. */
EXPORT bool pause_window_check(struct pause_window *pause, uint64_t ts);
/* Cuts the block to what lies outside the pause and shifts its time by the accumulated
 * pause offset; true when nothing remains (drop it).  The block's plane pointers advance
 * by 4 bytes per frame cut from its front. */
EXPORT bool audio_block_pause_trim(struct pause_window *pause, struct audio_data *data,
				   size_t sample_rate);
/* Pause offset in ns, read under the window's mutex. */
uint64_t pause_window_offset(struct pause_window *pause);

/* Frames of audio at rate in a span of ns and back, through a 128-bit product. */
uint64_t ns_to_audio_frames(size_t rate, uint64_t ns);
uint64_t audio_frames_to_ns(size_t rate, uint64_t frames);

/* ---------------------------------------------------------------------------------------
 * Used by outputs */

/* Creates and configures the type instance unless one exists or the encoder is active.
 * False for a null encoder, an unregistered type or a failed create.  Any thread. */
EXPORT bool encoder_prepare_instance(zub_encoder_t *encoder);
/* The outputs list (outputs are not referenced); null encoders are ignored. */
void encoder_attach_output(zub_encoder_t *encoder, zub_output_t *output);
void encoder_detach_output(zub_encoder_t *encoder, zub_output_t *output);
/* A copy of the encoder's last error (the caller frees it), or null. */
char *encoder_dup_last_error(zub_encoder_t *encoder);
/* Shuts the type instance down under the init mutex. */
void encoder_drop_instance(zub_encoder_t *encoder);
/* Pairs an audio and a video encoder of one output, or parts an encoder from its partner
 * on both sides.  The encode threads read the partner only under the same lock, so once
 * encoder_unpair returns neither side reaches the other: a partner stopped or freed
 * first is never read again.  Any thread; the lock is taken last and held briefly. */
void encoder_pair(zub_encoder_t *audio, zub_encoder_t *video);
void encoder_unpair(zub_encoder_t *encoder);

/* ---------------------------------------------------------------------------------------
 * Used by the encode threads */

/* The common tail of every encode call: error handling, timestamps and delivery. */
EXPORT void encoder_deliver_packet(zub_encoder_t *encoder, bool success, bool received,
				   struct encoder_packet *packet);
/* Applies settings that changed since the last encode, on the encoding thread. */
void encoder_apply_pending_update(zub_encoder_t *encoder);
/* True while a paired video encoder must still wait for its audio partner at ts. */
bool encoder_waits_for_pair(zub_encoder_t *encoder, uint64_t ts);
/* The wanted audio format: the raw output's with the type's adjustment. */
void encoder_audio_info(zub_encoder_t *encoder, struct audio_convert_info *info);
/* The wanted video conversion: the raw output's with the type's adjustment. */
void encoder_video_info(zub_encoder_t *encoder, struct video_scale_info *info);
/* Connects to or disconnects from the encoder's media; defined beside start and stop. */
void encoder_connect_media(zub_encoder_t *encoder);
void encoder_disconnect_media(zub_encoder_t *encoder);
/* Frees the whole record; for the destroy path. */
void encoder_destroy_now(zub_encoder_t *encoder);
