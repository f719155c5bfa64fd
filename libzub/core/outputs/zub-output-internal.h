/* The output record and the internal functions that encoders, services and the output's
 * own parts share.  Not for plug-ins. */
#pragma once

#include "zub-internal.h"
#include "zub-encoder-internal.h"
#include "media-io/audio-format.h"
#include "media-io/video-format.h"

/* Where a packet goes once it is due; owned packets hold a reference the sink takes over. */
typedef void (*output_packet_sink)(zub_output_t *output, struct encoder_packet *packet, bool owned);

/* A caption text waiting for a video packet. */
struct caption_text {
	char text[129]; /* at most 128 bytes and a terminating zero */
	double display_duration;
	struct caption_text *next;
};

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

	int reconnect_retry_sec;
	int reconnect_retry_max;
	int reconnect_retries;
	int reconnect_retry_cur_sec;
	pthread_t reconnect_thread;
	os_event_t *reconnect_stop_event;
	volatile bool reconnecting;
	/* The reconnect thread was started and not joined yet. */
	volatile bool reconnect_thread_active;
	/* An attempt was scheduled from the reconnect thread itself (the type's start failed
	 * there); that thread waits again instead of starting a second one. */
	volatile bool reconnect_pending;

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
	struct caption_text *caption_head;
	struct caption_text *caption_tail;
	struct circular_buffer caption_data;
	/* Video time of the last packet that took buffered caption data.  Kept per output:
	 * outputs running together each carry the captions. */
	double last_caption_data_ts;

	bool valid;

	uint64_t active_delay_ns;
	output_packet_sink delay_callback;
	struct circular_buffer delay_data; /* struct delay_data records */
	pthread_mutex_t delay_mutex;
	uint32_t delay_sec;
	uint32_t delay_flags;
	volatile uint32_t active_delay_flags;
	volatile int delay_restart_refs;
	volatile bool delay_active;
	volatile bool delay_capturing;
	/* The receiver the encoders were started with, so that the end stops that one. */
	void (*started_receiver)(void *param, struct encoder_packet *packet);

	char *last_error;

	float *audio_data[MAX_AV_PLANES];
};

/* A copy of what zub_output_get_last_error gives (the caller frees it), taken safely
 * while encoders shut down on other threads. */
char *output_dup_last_error(zub_output_t *output);
/* Joins an end-of-capture thread that was started and not joined yet. */
void output_join_end_thread(zub_output_t *output);
/* Force-stops the output when it is active, then waits for its end of capture and joins
 * the thread that ran it. */
void output_stop_and_wait(zub_output_t *output);

/* An encoder of the output failed: force-stop the output, then hand its type a null packet
 * under the interleave lock.  Called with the encoder's outputs lock held. */
void output_encoder_failed(zub_output_t *output);

/* Interleaving (zub-output-interleave.cpp).  The reset runs under the interleave lock.
 * The exported internals are for the tests. */
EXPORT void output_reset_interleaver(zub_output_t *output);
EXPORT void output_on_interleaved_packet(void *param, struct encoder_packet *packet);
void output_on_packet(void *param, struct encoder_packet *packet);
/* The two sinks behind the receivers above; the delay queue hands its packets to them. */
void output_interleave_packet(zub_output_t *output, struct encoder_packet *packet, bool owned);
void output_pass_packet(zub_output_t *output, struct encoder_packet *packet, bool owned);
/* The audio track (0-5) of the output that an encoder feeds, 0 when none. */
size_t output_audio_track_of(const zub_output_t *output, const zub_encoder_t *encoder);

/* Captions (zub-output-caption.cpp).  Under the caption lock, on a video packet about to
 * be sent: inserts what is due. */
void output_caption_on_video(zub_output_t *output, struct encoder_packet *packet);
/* Puts the buffered captions into the packet as an SEI NAL unit; false (packet unchanged)
 * for priorities above 1 or nothing to insert.  Caption lock held. */
EXPORT bool output_embed_captions(zub_output_t *output, struct encoder_packet *packet);
void output_free_caption_texts(zub_output_t *output);

/* The run (zub-output-run.cpp), for the delay and reconnect paths. */
void output_emit_signal(zub_output_t *output, const char *name);
bool output_run_type_start(zub_output_t *output);
void output_run_type_stop(zub_output_t *output, bool force, uint64_t ts);
void output_finish_capture(zub_output_t *output, bool emit_stop_signal);

/* Delay and reconnect (zub-output-delay.cpp, zub-output-reconnect.cpp). */
bool output_start_delayed(zub_output_t *output);
void output_stop_delayed(zub_output_t *output);
EXPORT void output_on_delayed_packet(void *param, struct encoder_packet *packet);
void output_clear_delay_queue(zub_output_t *output);
void output_schedule_retry(zub_output_t *output);
/* Joins a finished or cancelled reconnect thread (not from that thread itself). */
void output_join_reconnect_thread(zub_output_t *output);

/* The clock of delays and reconnect waits; tests put their own in.  wait_ms returns 0
 * when the event was signalled and OS_EVENT_TIMEDOUT when the time ran out. */
struct output_clock {
	uint64_t (*now_ns)(void);
	int (*wait_ms)(os_event_t *event, uint32_t milliseconds);
};
/* Copies the clock; null restores the system clock.  Not while outputs run. */
EXPORT void output_set_clock(const struct output_clock *clock);
uint64_t output_now_ns(void);
int output_wait_ms(os_event_t *event, uint32_t milliseconds);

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
