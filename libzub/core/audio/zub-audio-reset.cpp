// Audio reset and the audio state's accessors: the raw audio output, master volume and the
// audio monitoring device.
#include "zub-internal.h"
#include "zub-source-audio-internal.h"
#include "audio-monitor-internal.h"
#include "util/base.h"

#include <string.h>

static void mark_audio_thread(void *param)
{
	UNUSED_PARAMETER(param);
	is_audio_thread = true;
}

bool zub_reset_audio(const struct zub_audio_info *oai)
{
	if (!zub)
		return false;
	struct zub_core_audio *audio = &zub->audio;

	// An output in use refuses the reset, with nothing changed.
	if (audio->audio && audio_output_active(audio->audio))
		return false;

	// The output closes first, since its thread works with the mixer and the format cleared below.
	zub_audio_stop(audio);
	zub_audio_mixer_reset(&audio->mixer);
	zub_audio_set_core_format(0, SPEAKERS_UNKNOWN);
	bfree(audio->monitoring_device_name);
	bfree(audio->monitoring_device_id);
	audio->monitoring_device_name = nullptr;
	audio->monitoring_device_id = nullptr;
	da_free(audio->monitors);
	audio->master_volume = 0.0f;

	// A null argument asks only for the audio to be closed, which counts as success.
	if (!oai)
		return true;

	blog(LOG_INFO, "---------------------------------");
	blog(LOG_INFO,
	     "audio settings reset:\n"
	     "\tsamples per sec: %d\n"
	     "\tspeakers:        %d",
	     (int)oai->samples_per_sec, (int)oai->speakers);

	/* The new audio thread marks itself on its first period. */
	zub_queue_task(ZUB_TASK_AUDIO, mark_audio_thread, nullptr, false);

	audio->master_volume = 1.0f;
	audio->monitoring_device_name = bstrdup("Default");
	// open_stream compares the id with this very string to choose the system's default device.
	audio->monitoring_device_id = bstrdup("default");

	struct audio_output_info ai = {};
	ai.name = "Audio";
	ai.samples_per_sec = oai->samples_per_sec;
	ai.format = AUDIO_FORMAT_FLOAT_PLANAR;
	ai.speakers = oai->speakers;
	ai.input_callback = zub_audio_mix;
	ai.input_param = nullptr;

	/* The audio thread's first period may come before the output handle is stored. */
	zub_audio_set_core_format(oai->samples_per_sec, oai->speakers);
	int result = audio_output_open(&audio->audio, &ai);
	if (result == AUDIO_OUTPUT_SUCCESS)
		return true;

	// With the format cleared, zub_audio_core_rate gives 0 again. The volume and the monitoring
	// device set above stay.
	audio->audio = nullptr;
	zub_audio_set_core_format(0, SPEAKERS_UNKNOWN);
	if (result == AUDIO_OUTPUT_INVALIDPARAM)
		blog(LOG_ERROR, "Invalid audio parameters specified");
	else
		blog(LOG_ERROR, "Could not open audio output");
	return false;
}

audio_t *zub_get_audio(void)
{
	return zub ? zub->audio.audio : nullptr;
}

bool zub_get_audio_info(struct zub_audio_info *oai)
{
	if (!zub || !oai || !zub->audio.audio)
		return false;
	const struct audio_output_info *info = audio_output_get_info(zub->audio.audio);
	oai->samples_per_sec = info->samples_per_sec;
	oai->speakers = info->speakers;
	return true;
}

void zub_set_master_volume(float volume)
{
	if (!zub)
		return;

	calldata_t params = {0};
	calldata_set_float(&params, "volume", volume);
	// Handlers can change the volume in params, so the value stored is the one read back after the
	// signal.
	signal_handler_signal(zub->signals, "master_volume", &params);
	zub->audio.master_volume = (float)calldata_float(&params, "volume");
	calldata_free(&params);
}

float zub_get_master_volume(void)
{
	return zub ? zub->audio.master_volume : 0.0f;
}

// Hands out the stored strings themselves, which the next reset or change of device frees. Without
// a core the outputs stay untouched.
void zub_get_audio_monitoring_device(const char **name, const char **id)
{
	if (!zub)
		return;
	if (name)
		*name = zub->audio.monitoring_device_name;
	if (id)
		*id = zub->audio.monitoring_device_id;
}

bool zub_set_audio_monitoring_device(const char *name, const char *id)
{
	if (!zub || !name || !*name || !id || !*id || !zub_audio_monitoring_available())
		return false;
	struct zub_core_audio *audio = &zub->audio;

	// The lock stays held through the resets, so that no other thread changes the list during the
	// walk. Each reset takes it again in init_monitor, which is why it has to be recursive.
	pthread_mutex_lock(&audio->monitoring_mutex);
	// Only the id is compared: a new name for the same id is not stored, and the call still
	// returns true.
	if (!audio->monitoring_device_id || strcmp(id, audio->monitoring_device_id) != 0) {
		bfree(audio->monitoring_device_name);
		bfree(audio->monitoring_device_id);
		audio->monitoring_device_name = bstrdup(name);
		// The new id must be in place before the walk, because init_monitor copies it from here.
		audio->monitoring_device_id = bstrdup(id);
		for (size_t i = 0; i < audio->monitors.num; i++)
			audio_monitor_reset_device(audio->monitors.array[i]);
	}
	pthread_mutex_unlock(&audio->monitoring_mutex);
	return true;
}

bool zub_audio_monitoring_available(void)
{
	return true;
}
