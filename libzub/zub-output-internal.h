/* The output record and the internal functions that encoders, services and the output's
 * own parts share.  Not for plug-ins. */
#pragma once

#include "zub-internal.h"
#include "zub-encoder-internal.h"
#include "media-io/audio-format.h"
#include "media-io/video-format.h"

struct zub_output {
	struct zub_context_data context;
	struct zub_output_info info;
	bool owns_info_id;

	bool received_video;
	bool received_audio;
	volatile bool data_active;
	volatile bool end_data_capture_thread_active;
	int64_t video_offset;
	int64_t audio_offsets[MAX_AUDIO_MIXES];
	int64_t highest_audio_ts;
	int64_t highest_video_ts;
	pthread_t end_data_capture_thread;
	/* The end thread was started and not joined yet (it clears the active flag itself, so
	 * that flag cannot tell whether a join is owed). */
	bool end_thread_joinable;
	os_event_t *stopping_event;
	pthread_mutex_t interleaved_mutex;
	DARRAY(struct encoder_packet) interleaved_packets;
	int stop_code;

	/* Reconnecting (off until it is built on these). */
	int reconnect_retry_sec;
	int reconnect_retry_max;
	int reconnect_retries;
	uint32_t reconnect_retry_cur_msec;
	pthread_t reconnect_thread;
	os_event_t *reconnect_stop_event;
	volatile bool reconnecting;
	volatile bool reconnect_thread_active;

	uint32_t starting_drawn_count;
	uint32_t starting_lagged_count;

	int total_frames;

	volatile bool active;
	volatile bool paused;
	video_t *video;
	audio_t *audio;
	zub_encoder_t *video_encoder;
	zub_encoder_t *audio_encoders[MAX_AUDIO_MIXES];
	zub_service_t *service;
	size_t mixer_mask;

	struct pause_window pause;

	struct circular_buffer audio_buffer[MAX_AUDIO_MIXES][MAX_AV_PLANES];
	uint64_t audio_start_ts;
	uint64_t video_start_ts;
	size_t audio_size;
	size_t planes;
	size_t sample_rate;
	/* Frames handed out per mix, so that each mix keeps its own clock. */
	size_t total_audio_frames[MAX_AUDIO_MIXES];

	uint32_t scaled_width;
	uint32_t scaled_height;

	bool video_conversion_set;
	bool audio_conversion_set;
	struct video_scale_info video_conversion;
	struct audio_convert_info audio_conversion;

	pthread_mutex_t caption_mutex;
	double caption_timestamp;

	bool valid;

	/* Delay (off until it is built on these). */
	volatile bool delay_active;
	volatile bool delay_capturing;
	int delay_restart_refs;
	pthread_mutex_t delay_mutex;

	char *last_error;

	float *audio_data[MAX_AV_PLANES];
};

/* A copy of what zub_output_get_last_error gives (the caller frees it), taken safely
 * while encoders shut down on other threads. */
char *output_dup_last_error(zub_output_t *output);
/* Joins an end-of-capture thread that was started and not joined yet. */
void output_join_end_thread(zub_output_t *output);

/* An encoder of the output failed: force-stop the output, then hand its type a null packet
 * under the interleave lock.  Called with the encoder's outputs lock held. */
void output_encoder_failed(zub_output_t *output);

/* Which packets reach the type: the one place where interleaving plugs in.  For now the
 * packets pass in the order they arrive. */
void output_reset_interleaver(zub_output_t *output);
void output_on_interleaved_packet(void *param, struct encoder_packet *packet);
void output_on_packet(void *param, struct encoder_packet *packet);

/* The receivers of raw media. */
void output_on_raw_frame(void *param, struct video_data *frame);
void output_on_raw_audio(void *param, size_t mix_idx, struct audio_data *data);
/* Resets the raw audio state from the raw output and the audio conversion. */
void output_reset_raw_audio(zub_output_t *output);
void output_free_raw_audio(zub_output_t *output);

/* Flags masked by the type's (0 = the type's own). */
uint32_t output_masked_flags(const zub_output_t *output, uint32_t flags);
/* Audio encoder tracks in use: from 0 up to the first empty slot. */
size_t output_num_audio_encoders(const zub_output_t *output);

/* Services, for outputs: the link back from a service. */
void service_clear_output_link(zub_service_t *service, zub_output_t *output);
