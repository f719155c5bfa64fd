/* Recording stand-ins of the core's encoder queries and settings forms. */
#include "fake-core.h"
#include "ffmpeg-media.h"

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
