/* The providers' common part: the callback and the resampler to the recogniser's format. */
#include "captions-handler.h"

#include "util/base.h"
#include "zub-module.h"
#include "zub-video.h"

// Turns the core's planar float audio into the mono format a recogniser asks for. The constructor
// builds the resampler through reset_resampler and throws if that fails; from then on push_audio
// converts block by block and passes the result to the derived class's pcm_data. Both methods use
// the resampler under resampler_mutex, so a replacement waits until a block in progress has been
// converted and consumed.
captions_handler::captions_handler(captions_cb callback, enum audio_format format,
				   uint32_t sample_rate)
    : cb(std::move(callback))
{
	if (!reset_resampler(format, sample_rate))
		throw std::string(module_text("Captions.Error.GenericFail"));
}

captions_handler::~captions_handler()
{
	audio_resampler_destroy(resampler);
}

bool captions_handler::reset_resampler(enum audio_format format, uint32_t sample_rate)
{
	static const char *func = "captions_handler::reset_resampler";
	struct zub_audio_info ai;
	if (!zub_get_audio_info(&ai)) {
		blog(LOG_WARNING, "%s: %s", func, "Failed to get ZUB audio info");
		return false;
	}
	struct audio_convert_info src = {};
	src.samples_per_sec = ai.samples_per_sec;
	src.format = AUDIO_FORMAT_FLOAT_PLANAR;
	src.speakers = ai.speakers;
	struct audio_convert_info dst = {};
	dst.samples_per_sec = sample_rate;
	dst.format = format;
	dst.speakers = SPEAKERS_MONO;

	// Taken only here, since the query and the two descriptions above touch nothing shared.
	std::lock_guard<std::mutex> lock(resampler_mutex);
	audio_resampler_destroy(resampler);
	resampler = audio_resampler_create(&dst, &src);
	if (!resampler) {
		blog(LOG_WARNING, "%s: %s", func, "Failed to create audio resampler");
		return false;
	}
	return true;
}

void captions_handler::push_audio(const struct audio_data *audio)
{
	uint8_t *out[MAX_AV_PLANES];
	uint32_t frames;
	uint64_t ts_offset;
	std::lock_guard<std::mutex> lock(resampler_mutex);
	// Mono output fills a single plane, so out[0] holds all of it; a failed conversion drops the
	// block.
	if (audio_resampler_resample(resampler, out, &frames, &ts_offset,
				     (const uint8_t *const *)audio->data, audio->frames))
		pcm_data(out[0], frames);
}
