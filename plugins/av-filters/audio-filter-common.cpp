/* Decibel conversions and the audio format query shared by the audio filters. */
#include "audio-filter-common.h"
#include "core-api.h"

#include <cmath>

float decibels_to_gain(float db)
{
	if (!std::isfinite(db))
		return 0.0f;
	return powf(10.0f, db / 20.0f);
}

float gain_to_decibels(float x)
{
	if (x == 0.0f)
		return -INFINITY;
	return 20.0f * log10f(x);
}

void audio_filter_output_format(uint32_t *rate, size_t *channels)
{
	audio_t *audio = zub_get_audio();
	*rate = audio_output_get_sample_rate(audio);
	*channels = audio_output_get_channels(audio);
}
