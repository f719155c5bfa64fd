/* The gain, noise gate and polarity filters: settings, forms and records around the
 * sample loops of simple-audio-dsp. */
#include "audio-filter-records.h"
#include "audio-filter-common.h"
#include "simple-audio-dsp.h"
#include "zub-properties.h"

// Wraps the gain, noise gate and polarity loops as three audio filter records. For gain and noise
// gate, create allocates a zeroed instance and calls the update function itself, which stores the
// settings and the output format; the audio callback then applies those stored values in place and
// returns the same packet. A changed output format therefore reaches an instance only at its next
// update. Polarity has no settings and allocates nothing.
struct gain_data {
	zub_source_t *source;
	uint64_t channels;
	float multiplier;
};

struct noise_gate_data {
	zub_source_t *source;
	struct noise_gate_state gate;
};

/* Shared by the gain and noise gate filters: they own nothing but their instance. */
static void simple_filter_destroy(void *data)
{
	// One block holds the whole instance, the gate state included, and source is a plain pointer
	// that is not released here. A member that owned memory would need its own destroy callback.
	bfree(data);
}

/* ---- gain ---- */

static const char *gain_name(void *)
{
	return module_text("Gain");
}

static void gain_update(void *data, zub_data_t *settings)
{
	auto *gf = static_cast<gain_data *>(data);
	uint32_t rate;
	size_t channels;
	audio_filter_output_format(&rate, &channels);
	gf->multiplier = decibels_to_gain((float)zub_data_get_double(settings, "db"));
	gf->channels = channels;
}

static void *gain_create(zub_data_t *settings, zub_source_t *source)
{
	auto *gf = static_cast<gain_data *>(bzalloc(sizeof(gain_data)));
	gf->source = source;
	// Must run before the instance is returned: with the zeroed channel count gain_apply would
	// loop over no planes and pass the audio unscaled.
	gain_update(gf, settings);
	return gf;
}

static struct zub_audio_data *gain_filter_audio(void *data, struct zub_audio_data *audio)
{
	auto *gf = static_cast<gain_data *>(data);
	// The packet's plane pointers are reinterpreted, not converted, so the samples must already be
	// 32-bit floats with one plane per channel.
	gain_apply(reinterpret_cast<float *const *>(audio->data), (size_t)gf->channels,
		   audio->frames, gf->multiplier);
	return audio;
}

static void gain_defaults(zub_data_t *s)
{
	// 0 dB is unity gain, so a newly added filter leaves the level as it is.
	zub_data_set_default_double(s, "db", 0.0);
}

static zub_properties_t *gain_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p = zub_properties_add_float_slider(props, "db", module_text("Gain.GainDB"),
							    -30.0, 30.0, 0.1);
	zub_property_float_set_suffix(p, " dB");
	return props;
}

/* ---- noise gate ---- */

static const char *noise_gate_name(void *)
{
	return module_text("NoiseGate");
}

static void noise_gate_update(void *data, zub_data_t *s)
{
	auto *ng = static_cast<noise_gate_data *>(data);
	uint32_t rate;
	size_t channels;
	audio_filter_output_format(&rate, &channels);
	// Configuring also resets the running state. Each settings update thus closes the gate at
	// attenuation 0, and the sound ramps up again over the attack time once a peak passes the open
	// threshold.
	noise_gate_configure(
	    &ng->gate, (float)rate, channels, (float)zub_data_get_double(s, "open_threshold"),
	    (float)zub_data_get_double(s, "close_threshold"),
	    (int)zub_data_get_int(s, "attack_time"), (int)zub_data_get_int(s, "hold_time"),
	    (int)zub_data_get_int(s, "release_time"));
}

static void *noise_gate_create(zub_data_t *settings, zub_source_t *source)
{
	auto *ng = static_cast<noise_gate_data *>(bzalloc(sizeof(noise_gate_data)));
	ng->source = source;
	noise_gate_update(ng, settings);
	return ng;
}

static struct zub_audio_data *noise_gate_filter_audio(void *data, struct zub_audio_data *audio)
{
	auto *ng = static_cast<noise_gate_data *>(data);
	// Unlike gain_apply, this loop does not test for null planes, so the packet must carry
	// gate.channels valid ones.
	noise_gate_process(&ng->gate, reinterpret_cast<float *const *>(audio->data), audio->frames);
	return audio;
}

static void noise_gate_defaults(zub_data_t *s)
{
	// Opening 6 dB above closing leaves a band in which the gate keeps its state. It also makes
	// decay_rate positive: about 0.050 - 0.025 = 0.025, spread over 640 samples at 48000 Hz.
	zub_data_set_default_double(s, "open_threshold", -26.0);
	zub_data_set_default_double(s, "close_threshold", -32.0);
	zub_data_set_default_int(s, "attack_time", 25);
	zub_data_set_default_int(s, "hold_time", 200);
	zub_data_set_default_int(s, "release_time", 150);
}

static zub_properties_t *noise_gate_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p;

	p = zub_properties_add_float_slider(
	    props, "close_threshold", module_text("NoiseGate.CloseThreshold"), -96.0, 0.0, 1.0);
	zub_property_float_set_suffix(p, " dB");
	p = zub_properties_add_float_slider(
	    props, "open_threshold", module_text("NoiseGate.OpenThreshold"), -96.0, 0.0, 1.0);
	zub_property_float_set_suffix(p, " dB");
	// The lower limit of 0 ms is a usable value: the gate then reaches full gain in a single
	// sample.
	p = zub_properties_add_int(props, "attack_time", module_text("NoiseGate.AttackTime"), 0,
				   10000, 1);
	zub_property_int_set_suffix(p, " ms");
	p = zub_properties_add_int(props, "hold_time", module_text("NoiseGate.HoldTime"), 0, 10000,
				   1);
	zub_property_int_set_suffix(p, " ms");
	p = zub_properties_add_int(props, "release_time", module_text("NoiseGate.ReleaseTime"), 0,
				   10000, 1);
	zub_property_int_set_suffix(p, " ms");
	return props;
}

/* ---- polarity ---- */

static const char *invert_polarity_name(void *)
{
	return module_text("InvertPolarity");
}

/* No state: the source pointer serves as the instance so that create is non-null. */
static void *invert_polarity_create(zub_data_t *, zub_source_t *source)
{
	return source;
}

// The instance is the source pointer itself, which this filter does not own. simple_filter_destroy
// must not be used for this type, as it would bfree the source.
static void invert_polarity_destroy(void *) {}

static struct zub_audio_data *invert_polarity_filter_audio(void *, struct zub_audio_data *audio)
{
	polarity_invert(reinterpret_cast<float *const *>(audio->data), audio->frames);
	return audio;
}

static struct zub_source_info make_gain_filter()
{
	struct zub_source_info info = {};
	info.id = "gain_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_AUDIO;
	info.get_name = gain_name;
	info.create = gain_create;
	info.destroy = simple_filter_destroy;
	info.get_defaults = gain_defaults;
	info.get_properties = gain_properties;
	info.update = gain_update;
	info.filter_audio = gain_filter_audio;
	return info;
}

static struct zub_source_info make_noise_gate_filter()
{
	struct zub_source_info info = {};
	info.id = "noise_gate_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_AUDIO;
	info.get_name = noise_gate_name;
	info.create = noise_gate_create;
	info.destroy = simple_filter_destroy;
	info.get_defaults = noise_gate_defaults;
	info.get_properties = noise_gate_properties;
	info.update = noise_gate_update;
	info.filter_audio = noise_gate_filter_audio;
	return info;
}

static struct zub_source_info make_invert_polarity_filter()
{
	// Zeroed first, so the update, defaults and properties slots stay null for this type, which
	// has no settings.
	struct zub_source_info info = {};
	info.id = "invert_polarity_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_AUDIO;
	info.get_name = invert_polarity_name;
	info.create = invert_polarity_create;
	info.destroy = invert_polarity_destroy;
	info.filter_audio = invert_polarity_filter_audio;
	return info;
}

// The three records are filled by function calls during static initialisation, so a static
// initialiser in another file cannot count on finding them filled.
const struct zub_source_info gain_filter = make_gain_filter();
const struct zub_source_info noise_gate_filter = make_noise_gate_filter();
const struct zub_source_info invert_polarity_filter = make_invert_polarity_filter();
