/* The running audio format as the audio filters read it from the core. */
#include "audio-filter-common.h"
#include "zub.h"
#include "zub-source-audio.h"
#include "zub-video.h"
#include "media-io/audio-io.h"

void audio_filter_output_format(uint32_t *rate, size_t *channels)
{
	audio_t *audio = zub_get_audio();
	*rate = audio_output_get_sample_rate(audio);
	*channels = audio_output_get_channels(audio);
}
