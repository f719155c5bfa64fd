/* Private records of the raw video output, shared by its frame path (video-io.cpp) and
 * its receiver list (video-io-input.cpp). */
#pragma once

#include "video-io.h"
#include "video-scaler.h"
#include "../util/darray.h"
#include "../util/threading.h"

#include <atomic>
#include <pthread.h>

/* A connected frame receiver; (callback, param) identifies it. */
struct video_input {
	struct video_scale_info conversion;
	video_scaler_t *scaler;
	/* Scaling targets, allocated only with a scaler; used in turn. */
	struct video_frame frame[3];
	int cur_frame;

	video_output_callback_t callback;
	void *param;
};

/* One cache entry: the picture, its pending repetitions caused by a full cache, and how
 * many deliveries remain. */
struct cached_frame_info {
	struct video_data frame;
	int skipped;
	int count;
};

struct video_output {
	struct video_output_info info;

	pthread_t thread;
	/* Named on the opening thread: the thread never reads the core's state. */
	const char *profile_name;
	/* Guards the cache and its indices. */
	pthread_mutex_t data_mutex;
	std::atomic<bool> stop;

	/* Posted once per published frame. */
	os_sem_t *update_semaphore;
	uint64_t frame_time;
	std::atomic<int32_t> skipped_frames;
	std::atomic<int32_t> total_frames;

	bool initialized;

	/* Guards the receivers; held while one entry is delivered to all of them. */
	pthread_mutex_t input_mutex;
	DARRAY(struct video_input) inputs;

	size_t available_frames;
	size_t first_added;
	size_t last_added;
	struct cached_frame_info cache[VIDEO_OUTPUT_MAX_CACHE];

	std::atomic<bool> raw_active;
	std::atomic<int32_t> gpu_refs;
};

/* Frees a receiver's scaler and frames. */
void video_input_free(struct video_input *input);

/* Logs the skipped-frame share when any frame was skipped. */
void video_output_log_skipped_frames(video_t *video);
