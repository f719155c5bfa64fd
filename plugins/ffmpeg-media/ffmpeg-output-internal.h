/* The FFmpeg output's instance, shared by its life-cycle file and its media paths. */
#pragma once

#include "ffmpeg-output-data.h"
#include "zub.h"

#include "util/darray.h"
#include "util/threading.h"

#include <atomic>
#include <pthread.h>

struct ffmpeg_output_instance {
	zub_output_t *output;
	std::atomic<bool> active;
	struct ffmpeg_output_data ff_data;

	std::atomic<bool> connecting;
	pthread_t start_thread;

	std::atomic<uint64_t> total_bytes;

	/* Set by the video and audio threads, read by both and the write thread. */
	std::atomic<uint64_t> audio_start_ts;
	std::atomic<uint64_t> video_start_ts;
	uint64_t stop_ts;
	std::atomic<bool> stopping;

	std::atomic<bool> write_thread_active;
	/* The write thread ended on a failed write and waits to be joined. */
	bool write_thread_joinable;
	pthread_t write_thread;

	pthread_mutex_t write_mutex;
	/* Read-held by the media paths while they use ff_data, write-held while it is freed:
	 * a raw callback may still be running when data capture has ended. */
	pthread_rwlock_t data_lock;
	/* Serialises deactivation between a stop and a failing write thread. */
	pthread_mutex_t deactivate_mutex;
	bool start_thread_joinable;
	os_sem_t *write_sem;
	os_event_t *stop_event;

	/* Encoded packets waiting for the write thread; the queue owns them. */
	DARRAY(AVPacket *) packets;
};

/* Raw video from the core's video thread: encodes one frame and queues its packet. */
void receive_video(void *data, struct video_data *frame);

/* Raw audio of mix mix_idx from the core's audio thread: re-blocks it into encoder
 * frames, encodes them and queues the packets. */
void ffmpeg_output_raw_audio2(void *data, size_t mix_idx, struct audio_data *frames);

/* Ends the encoders' streams and queues the pictures and sound they still held, so the
 * end of a recording is not lost to their delay.  Only once the media paths are
 * done. */
void ffmpeg_output_flush_encoders(struct ffmpeg_output_instance *output);

/* Queues a packet (taken over) and wakes the write thread. */
void ffmpeg_output_queue_packet(struct ffmpeg_output_instance *output, AVPacket *packet);
