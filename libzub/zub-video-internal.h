/* The video part of the core context: what the core's life cycle and task routing need
 * of the graphics thread.  Video reset, rendering and GPU encoding add their state here. */
#pragma once

#include "util/c99defs.h"
#include "util/circlebuf.h"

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
