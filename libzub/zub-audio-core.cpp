// Life-cycle steps of the core's audio state that exist before the first audio reset:
// the audio task queue and lock and the monitoring lock.
#include "zub-internal.h"

bool zub_audio_init_locks(struct zub_core_audio *audio)
{
	if (pthread_mutex_init(&audio->task_mutex, nullptr) != 0)
		return false;
	audio->task_mutex_valid = true;

	if (pthread_mutex_init(&audio->monitoring_mutex, nullptr) != 0)
		return false;
	audio->monitoring_mutex_valid = true;
	return true;
}

void zub_audio_stop(struct zub_core_audio *audio)
{
	/* The raw audio output is made by audio reset, which also closes it here. */
	audio->audio = nullptr;
}

void zub_audio_free(struct zub_core_audio *audio)
{
	if (audio->task_mutex_valid) {
		pthread_mutex_destroy(&audio->task_mutex);
		audio->task_mutex_valid = false;
	}
	circular_buffer_free(&audio->tasks);

	if (audio->monitoring_mutex_valid) {
		pthread_mutex_destroy(&audio->monitoring_mutex);
		audio->monitoring_mutex_valid = false;
	}
}
