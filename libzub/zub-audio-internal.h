/* The audio part of the core context: the raw audio output whose thread is the audio
 * thread, the master volume, the monitoring device and the audio task queue. */
#pragma once

#include "zub-video-internal.h"

struct audio_output;

struct zub_core_audio {
	/* The raw audio output; its thread is the audio thread. */
	struct audio_output *audio;

	float master_volume;

	/* Audio monitoring state lock (recursive) and the device monitors play on. */
	pthread_mutex_t monitoring_mutex;
	bool monitoring_mutex_valid;
	char *monitoring_device_name;
	char *monitoring_device_id;

	/* Tasks for the audio thread (zub_queued_task entries), run after each mix.  The queue
	 * outlives resets, so tasks queued before a reset run on the next audio thread. */
	pthread_mutex_t task_mutex;
	struct circular_buffer tasks;
	bool task_mutex_valid;
};

/* Makes the task and monitoring locks; false when one cannot be made. */
bool zub_audio_init_locks(struct zub_core_audio *audio);
/* Closes the raw audio output when there is one; the audio thread ends with it. */
void zub_audio_stop(struct zub_core_audio *audio);
/* Frees what audio holds (the output, device names, the task queue and the locks). */
void zub_audio_free(struct zub_core_audio *audio);
/* Runs every queued audio task, oldest first; for the audio thread after each mix. */
void zub_audio_run_tasks(struct zub_core_audio *audio);

/* The input callback of the raw audio output: fills the mixes of one period and then runs
 * the audio tasks.  Audio thread. */
bool zub_audio_mix(void *param, uint64_t start_ts, uint64_t end_ts, uint64_t *out_ts,
		   uint32_t active_mixes, struct audio_mix_data *mixes);
