// Life-cycle steps of the core's audio state outside a reset: the locks that exist from
// start-up, closing the raw audio output and the final free.
#include "zub-internal.h"
#include "util/base.h"

bool zub_audio_init_locks(struct zub_core_audio *audio)
{
	if (pthread_mutex_init(&audio->task_mutex, nullptr) != 0)
		return false;
	audio->task_mutex_valid = true;

	if (init_recursive_mutex(&audio->monitoring_mutex) != 0)
		return false;
	audio->monitoring_mutex_valid = true;
	return true;
}

void zub_audio_stop(struct zub_core_audio *audio)
{
	audio_output_close(audio->audio);
	audio->audio = nullptr;
}

void zub_audio_free(struct zub_core_audio *audio)
{
	zub_audio_stop(audio);
	zub_audio_mixer_reset(&audio->mixer);
	bfree(audio->monitoring_device_name);
	bfree(audio->monitoring_device_id);
	audio->monitoring_device_name = nullptr;
	audio->monitoring_device_id = nullptr;
	da_free(audio->monitors);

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
