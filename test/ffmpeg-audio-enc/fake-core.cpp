/* Recording stand-ins of the core's encoder queries and settings forms, and a silent raw audio
 * output for the encoder types to be bound to. */
#include "fake-core.h"
#include "ffmpeg-media.h"

static bool silent_mix(void *, uint64_t, uint64_t, uint64_t *, uint32_t,
		       struct audio_mix_data *)
{
	return false;
}

audio_t *open_silent_audio(uint32_t rate)
{
	struct audio_output_info info = {};
	info.name = "test audio";
	info.samples_per_sec = rate;
	info.format = AUDIO_FORMAT_FLOAT_PLANAR;
	info.speakers = SPEAKERS_STEREO;
	info.input_callback = silent_mix;
	audio_t *audio = nullptr;
	return audio_output_open(&audio, &info) == 0 ? audio : nullptr;
}

extern "C" {

const char *zub_encoder_get_name(const zub_encoder_t *encoder)
{
	return encoder->name.c_str();
}

audio_t *zub_encoder_audio(const zub_encoder_t *encoder)
{
	return encoder->audio;
}

void zub_encoder_set_last_error(zub_encoder_t *encoder, const char *message)
{
	encoder->last_error = message ? message : "";
}

/* The module's texts are not loaded: every key stands for itself. */
const char *ffmpeg_text(const char *key)
{
	return key;
}

zub_properties_t *zub_properties_create(void)
{
	return new zub_properties;
}

zub_property_t *zub_properties_add_int(zub_properties_t *props, const char *name,
				       const char *description, int min, int max, int step)
{
	auto p = std::make_unique<zub_property>();
	p->name = name;
	p->description = description;
	p->min = min;
	p->max = max;
	p->step = step;
	props->list.push_back(std::move(p));
	return props->list.back().get();
}

} // extern "C"
