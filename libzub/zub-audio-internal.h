/* The audio part of the core context: what the core's life cycle and task routing need
 * of the audio thread.  Audio reset and mixing add their state here. */
#pragma once

#include "zub-video-internal.h"

struct audio_output;

struct zub_core_audio {
	/* The raw audio output; its thread is the audio thread. */
	struct audio_output *audio;

	/* Tasks for the audio thread (zub_queued_task entries), run after each mix. */
	pthread_mutex_t task_mutex;
	struct circular_buffer tasks;
	bool task_mutex_valid;

	/* Audio monitoring state lock. */
	pthread_mutex_t monitoring_mutex;
	bool monitoring_mutex_valid;
};

/* Makes the task and monitoring locks; false when one cannot be made. */
bool zub_audio_init_locks(struct zub_core_audio *audio);
/* Closes the raw audio output when there is one; the audio thread ends with it. */
void zub_audio_stop(struct zub_core_audio *audio);
/* Frees what audio holds (the task queue and the locks). */
void zub_audio_free(struct zub_core_audio *audio);
/* Runs every queued audio task, oldest first; for the audio thread after each mix. */
void zub_audio_run_tasks(struct zub_core_audio *audio);
