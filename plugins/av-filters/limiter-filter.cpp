/* The limiter filter: the compressor's envelope follower and gain stage with a 1 us
 * attack, slope 1 and no output gain. */
#include "audio-filter-records.h"
#include "audio-filter-common.h"
#include "dynamics-dsp.h"
#include "zub-properties.h"
#include "util/bmem.h"

#include <cmath>

// Holds audio peaks down by measuring an envelope over each block and then applying a gain
// computed from it to the same samples. The update turns the settings into per-sample
// coefficients; the audio callback uses them together with a scratch buffer and an envelope value
// that carries over from block to block. The instance owns the scratch buffer, which grows when
// needed and is freed on destruction.
struct limiter_data {
	zub_source_t *source;
	float *envelope_buf;
	size_t envelope_buf_len;
	float threshold, attack_gain, release_gain, output_gain, slope;
	size_t num_channels;
	uint32_t sample_rate;
	float envelope;
};

static const char *limiter_name(void *)
{
	return module_text("Limiter");
}

static void limiter_update(void *data, zub_data_t *s)
{
	auto *ld = static_cast<limiter_data *>(data);
	uint32_t rate;
	size_t channels;
	audio_filter_output_format(&rate, &channels);

	ld->threshold = (float)zub_data_get_double(s, "threshold");
	// At 48000 Hz this is exp(-1 / 0.048), about 9e-10, so practically nothing of the old envelope
	// remains after one sample of attack.
	ld->attack_gain = (float)exp(-1.0 / ((float)rate * 0.000001f));
	ld->release_gain =
	    dynamics_time_gain((float)zub_data_get_int(s, "release_time"), (float)rate);
	// 0 dB is a factor of 1, so the output level is not raised.
	ld->output_gain = decibels_to_gain(0.0f);
	ld->slope = 1.0f;
	ld->num_channels = channels;
	ld->sample_rate = rate;

	// Only the first update allocates, with room for 10 ms: 480 floats at 48000 Hz. Later updates
	// keep the buffer, whatever size it has grown to.
	if (!ld->envelope_buf_len) {
		ld->envelope_buf_len = (size_t)rate * 10 / 1000;
		ld->envelope_buf =
		    static_cast<float *>(bzalloc(ld->envelope_buf_len * sizeof(float)));
	}
}

static void *limiter_create(zub_data_t *settings, zub_source_t *source)
{
	// The zeroed memory matters: a zero buffer length makes the first update allocate, and the
	// envelope starts from silence.
	auto *ld = static_cast<limiter_data *>(bzalloc(sizeof(limiter_data)));
	ld->source = source;
	limiter_update(ld, settings);
	return ld;
}

static void limiter_destroy(void *data)
{
	auto *ld = static_cast<limiter_data *>(data);
	bfree(ld->envelope_buf);
	bfree(ld);
}

static struct zub_audio_data *limiter_filter_audio(void *data, struct zub_audio_data *audio)
{
	auto *ld = static_cast<limiter_data *>(data);
	const uint32_t n = audio->frames;
	if (!n)
		return audio;

	// Blocks may be longer than the initial 10 ms; the buffer grows to the longest one seen and
	// does not shrink.
	if (ld->envelope_buf_len < n) {
		ld->envelope_buf_len = n;
		ld->envelope_buf =
		    static_cast<float *>(brealloc(ld->envelope_buf, n * sizeof(float)));
	}
	// The samples are floats, one plane per channel, although the block declares its planes with
	// another type.
	float **planes = reinterpret_cast<float **>(audio->data);
	// The envelope has to be measured before the gain changes the samples in place. Its last value
	// stays in the instance, so the next block continues without a jump.
	dynamics_envelope(ld->envelope_buf, planes, ld->num_channels, n, ld->attack_gain,
			  ld->release_gain, &ld->envelope);
	dynamics_apply_gain(ld->envelope_buf, planes, ld->num_channels, n, ld->threshold, ld->slope,
			    ld->output_gain);
	return audio;
}

static void limiter_defaults(zub_data_t *s)
{
	// The threshold is in decibels and the release time in milliseconds, both inside the slider
	// ranges below.
	zub_data_set_default_double(s, "threshold", -6.0);
	zub_data_set_default_int(s, "release_time", 60);
}

static zub_properties_t *limiter_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p;

	p = zub_properties_add_float_slider(props, "threshold", module_text("Limiter.Threshold"),
					    -60.0, 0.0, 0.1);
	zub_property_float_set_suffix(p, " dB");
	p = zub_properties_add_int_slider(props, "release_time", module_text("Limiter.ReleaseTime"),
					  1, 1000, 1);
	zub_property_int_set_suffix(p, " ms");
	return props;
}

static struct zub_source_info make_limiter_filter()
{
	struct zub_source_info info = {};
	info.id = "limiter_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_AUDIO;
	info.get_name = limiter_name;
	info.create = limiter_create;
	info.destroy = limiter_destroy;
	info.get_defaults = limiter_defaults;
	info.get_properties = limiter_properties;
	info.update = limiter_update;
	info.filter_audio = limiter_filter_audio;
	return info;
}

const struct zub_source_info limiter_filter = make_limiter_filter();
