/* The audio part of the core context: the raw audio output whose thread is the audio
 * thread, the master volume, the monitoring device and the audio task queue. */
#pragma once

#include "zub-video-internal.h"
#include "media-io/audio-io.h"

struct audio_output;
struct zub_source;
struct audio_monitor;

/* One period waiting to be mixed. */
struct zub_audio_period {
	uint64_t start;
	uint64_t end;
};

/* The mixer's state across periods: the lists of one period and the audio buffering. */
struct zub_audio_mixer {
	/* Sources rendered this period, each held by one reference. */
	DARRAY(struct zub_source *) render_order;
	/* Sources on output channels this period (not referenced; may repeat). */
	DARRAY(struct zub_source *) root_nodes;
	/* Periods waiting to be mixed, oldest first. */
	DARRAY(struct zub_audio_period) buffered_timestamps;
	uint64_t buffered_ts;
	uint64_t buffering_wait_ticks;
	int total_buffering_ticks;
};

struct zub_core_audio {
	/* The raw audio output; its thread is the audio thread. */
	struct audio_output *audio;

	float master_volume;
	/* The output's format, kept for the sources' conversion; 0 without an output. */
	uint32_t samples_per_sec;
	enum speaker_layout speakers;

	struct zub_audio_mixer mixer;

	/* Audio monitoring state lock (recursive) and the device monitors play on. */
	pthread_mutex_t monitoring_mutex;
	bool monitoring_mutex_valid;
	char *monitoring_device_name;
	char *monitoring_device_id;
	/* Every audio monitor (owned by its source), under the monitoring lock. */
	DARRAY(struct audio_monitor *) monitors;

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

/* The input callback of the raw audio output: runs zub_audio_mix_period on the core's
 * mixer with the output's rate and channels.  Audio thread. */
bool zub_audio_mix(void *param, uint64_t start_ts, uint64_t end_ts, uint64_t *out_ts,
		   uint32_t active_mixes, struct audio_mix_data *mixes);

/* Mixes one period (start_ts, end_ts) of the sources on the output channels into mixes,
 * buffering behind real time when a source lags, then runs the audio tasks.  Stores the
 * time the mixes stand for in out_ts; false while buffering is being built up (nothing
 * to deliver).  rate and channels are the output's.  Audio thread, one caller at a time
 * per mixer.  Exported for tests that drive a mixer of their own. */
EXPORT bool zub_audio_mix_period(struct zub_audio_mixer *mixer, uint32_t rate, size_t channels,
				 uint64_t start_ts, uint64_t end_ts, uint64_t *out_ts,
				 uint32_t active_mixes, struct audio_mix_data *mixes);
/* Frees the mixer's lists and returns it to no buffering. */
EXPORT void zub_audio_mixer_reset(struct zub_audio_mixer *mixer);
