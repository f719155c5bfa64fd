/* The video part of the core context: what the core's life cycle and task routing need
 * of the graphics thread.  Video reset, rendering and GPU encoding add their state here. */
#pragma once

#include "util/c99defs.h"
#include "util/circlebuf.h"
#include "util/darray.h"
#include "util/threading.h"
#include "graphics/graphics.h"

#include <pthread.h>

/* One queued (task, parameter) pair of the graphics or audio thread. */
struct zub_queued_task {
	void (*task)(void *param);
	void *param;
};

struct zub_core_video {
	/* Tasks for the graphics thread (zub_queued_task entries), run after each frame while
	 * the thread holds task_mutex. */
	pthread_mutex_t task_mutex;
	struct circular_buffer tasks;
	bool task_mutex_valid;

	/* GPU encoder state lock; ready from start-up so encoders can be set up early. */
	pthread_mutex_t gpu_encoder_mutex;
	bool gpu_encoder_mutex_valid;

	/* What a video reset sets up: the graphics object and the raw video output with its
	 * frame interval (ns), and the frame counters of the graphics thread. */
	graphics_t *graphics;
	struct video_output *video;
	uint64_t video_frame_interval_ns;
	uint32_t total_frames;
	uint32_t lagged_frames;

	/* Raw video receivers and GPU encoders (atomic counters). */
	volatile long raw_active;
	volatile long gpu_encoder_active;

	/* The shared-texture path: the output format renders into NV12 or P010 textures, and
	 * the pair the conversion renders into (the third slot stays empty). */
	bool using_nv12_tex;
	bool using_p010_tex;
	gs_texture_t *convert_textures_encode[3];

	/* GPU encoding (all under gpu_encoder_mutex but the stop flag): the encode and free
	 * queues of struct zub_tex_frame, the attached encoders (not referenced), the
	 * semaphore posted once per frame, the event set while the thread is idle. */
	struct circular_buffer gpu_encoder_queue;
	struct circular_buffer gpu_encoder_avail_queue;
	DARRAY(struct zub_encoder *) gpu_encoders;
	os_sem_t *gpu_encode_semaphore;
	os_event_t *gpu_encode_inactive;
	pthread_t gpu_encode_thread;
	bool gpu_encode_thread_initialized;
	volatile bool gpu_encode_stop;

	/* The graphics thread: started by a successful video reset, joined at shutdown. */
	pthread_t video_thread;
	bool thread_initialized;
};

/* Makes the task and GPU encoder locks; false when one cannot be made. */
bool zub_video_init_locks(struct zub_core_video *video);
/* Stops the graphics thread when it was started and waits for it to end. */
void zub_video_stop(struct zub_core_video *video);
/* Frees what video holds (the task queue and the locks). */
void zub_video_free(struct zub_core_video *video);
/* Runs every queued graphics task, oldest first, and empties the queue; for the graphics
 * thread after each frame. */
void zub_video_run_tasks(struct zub_core_video *video);
