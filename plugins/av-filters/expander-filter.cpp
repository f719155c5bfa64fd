/* The expander filter: presets, settings and form around the expander's detector and
 * gain stage. */
#include "audio-filter-records.h"
#include "audio-filter-common.h"
#include "dynamics-dsp.h"
#include "zub-properties.h"
#include "util/bmem.h"

#include <cstring>

// Turns quiet audio down further, gently as an expander or strongly as a gate. expander_update
// handles a preset switch first, then converts the settings into the coefficients held in state;
// expander_filter_audio makes the buffers large enough and lets expander_process scale each block
// in place. is_gate remembers the preset applied last, which is how an update recognises a switch.
// The running averages and last gains in state start at zero and carry over between blocks.
struct expander_data {
	zub_source_t *source;
	struct expander_state state;
	bool is_gate;
};

static const char *expander_name(void *)
{
	return module_text("Expander");
}

// Sets defaults and not values, so settings already stored take precedence; that is why
// expander_switch_preset clears them first.
static void expander_apply_defaults(zub_data_t *s, bool gate)
{
	zub_data_set_default_string(s, "presets", gate ? "gate" : "expander");
	zub_data_set_default_double(s, "ratio", gate ? 10.0 : 2.0);
	zub_data_set_default_double(s, "threshold", -40.0);
	zub_data_set_default_int(s, "attack_time", 10);
	zub_data_set_default_int(s, "release_time", gate ? 125 : 50);
	zub_data_set_default_double(s, "output_gain", 0.0);
	zub_data_set_default_string(s, "detector", "RMS");
}

static void expander_defaults(zub_data_t *s)
{
	// The stored preset picks the defaults; a missing one counts as the expander.
	const char *presets = zub_data_get_string(s, "presets");
	expander_apply_defaults(s, presets && strcmp(presets, "gate") == 0);
}

/* Switching the preset resets every other setting to the preset's values. */
static void expander_switch_preset(zub_data_t *s, bool gate)
{
	// Clearing removes the preset as well, so it has to be written back afterwards.
	zub_data_clear(s);
	zub_data_set_string(s, "presets", gate ? "gate" : "expander");
	expander_apply_defaults(s, gate);
}

static void expander_update(void *data, zub_data_t *s)
{
	auto *ed = static_cast<expander_data *>(data);
	struct expander_state *ex = &ed->state;

	const char *presets = zub_data_get_string(s, "presets");
	// Must run before the other settings are read, so that this same update uses the new preset's
	// values. A preset name other than these two changes nothing.
	if (strcmp(presets, "expander") == 0 && ed->is_gate) {
		expander_switch_preset(s, false);
		ed->is_gate = false;
	} else if (strcmp(presets, "gate") == 0 && !ed->is_gate) {
		expander_switch_preset(s, true);
		ed->is_gate = true;
	}

	uint32_t rate;
	size_t channels;
	audio_filter_output_format(&rate, &channels);
	const float frate = (float)rate;

	ex->sample_rate = frate;
	ex->channels = channels;
	// With 10 ms at 48 kHz this is exp(-1/480), about 0.9979. The exponential is taken in single
	// precision, unlike in dynamics_time_gain, so the two can differ in the last digits.
	ex->attack_gain =
	    expf(-1.0f / ((float)zub_data_get_int(s, "attack_time") / 1000.0f * frate));
	ex->release_gain =
	    expf(-1.0f / ((float)zub_data_get_int(s, "release_time") / 1000.0f * frate));
	ex->output_gain = decibels_to_gain((float)zub_data_get_double(s, "output_gain"));
	ex->ratio = (float)zub_data_get_double(s, "ratio");
	ex->threshold = (float)zub_data_get_double(s, "threshold");
	// Zero or negative for ratios from 1 up: 2 gives -1, so a level 10 dB under the threshold is
	// lowered by 10 dB more. The gate's default of 10 gives -9.
	ex->slope = 1.0f - ex->ratio;

	const char *detector = zub_data_get_string(s, "detector");
	// An unknown name keeps the current detector, which is RMS in a zeroed instance.
	if (strcmp(detector, "RMS") == 0)
		ex->detector = EXPANDER_RMS;
	else if (strcmp(detector, "peak") == 0)
		ex->detector = EXPANDER_PEAK;

	if (!ex->capacity)
		expander_reserve(ex, rate * 10 / 1000);
}

static void *expander_create(zub_data_t *settings, zub_source_t *source)
{
	auto *ed = static_cast<expander_data *>(bzalloc(sizeof(expander_data)));
	ed->source = source;
	// Set before the first update, so that loading a saved gate is not taken for a switch, which
	// would clear its saved settings.
	ed->is_gate = strcmp(zub_data_get_string(settings, "presets"), "gate") == 0;
	expander_update(ed, settings);
	return ed;
}

static void expander_destroy(void *data)
{
	auto *ed = static_cast<expander_data *>(data);
	expander_free(&ed->state);
	bfree(ed);
}

static struct zub_audio_data *expander_filter_audio(void *data, struct zub_audio_data *audio)
{
	auto *ed = static_cast<expander_data *>(data);
	// expander_process reads element n - 1, so an empty block is returned as it is.
	if (!audio->frames)
		return audio;
	expander_reserve(&ed->state, audio->frames);
	expander_process(&ed->state, reinterpret_cast<float *const *>(audio->data), audio->frames);
	return audio;
}

static bool expander_preset_changed(zub_properties_t *, zub_property_t *, zub_data_t *)
{
	// The settings are reset in expander_update, not here.
	return true;
}

static zub_properties_t *expander_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p;

	p = zub_properties_add_list(props, "presets", module_text("expander.Presets"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, module_text("expander.Presets.Expander"), "expander");
	zub_property_list_add_string(p, module_text("expander.Presets.Gate"), "gate");
	zub_property_set_modified_callback(p, expander_preset_changed);

	// A ratio below 1 would make the slope positive, and expander_gain would cap the resulting
	// boost at 0 dB, so 1 is the lowest useful value.
	p = zub_properties_add_float_slider(props, "ratio", module_text("expander.Ratio"), 1.0,
					    20.0, 0.1);
	zub_property_float_set_suffix(p, ":1");
	p = zub_properties_add_float_slider(props, "threshold", module_text("expander.Threshold"),
					    -60.0, 0.0, 0.1);
	zub_property_float_set_suffix(p, " dB");
	p = zub_properties_add_int_slider(props, "attack_time", module_text("expander.AttackTime"),
					  1, 100, 1);
	zub_property_int_set_suffix(p, " ms");
	p = zub_properties_add_int_slider(props, "release_time",
					  module_text("expander.ReleaseTime"), 1, 1000, 1);
	zub_property_int_set_suffix(p, " ms");
	p = zub_properties_add_float_slider(props, "output_gain",
					    module_text("expander.OutputGain"), -32.0, 32.0, 0.1);
	zub_property_float_set_suffix(p, " dB");

	p = zub_properties_add_list(props, "detector", module_text("expander.Detector"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, module_text("expander.RMS"), "RMS");
	zub_property_list_add_string(p, module_text("expander.Peak"), "peak");
	return props;
}

static struct zub_source_info make_expander_filter()
{
	struct zub_source_info info = {};
	info.id = "expander_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_AUDIO;
	info.get_name = expander_name;
	info.create = expander_create;
	info.destroy = expander_destroy;
	info.get_defaults = expander_defaults;
	info.get_properties = expander_properties;
	info.update = expander_update;
	info.filter_audio = expander_filter_audio;
	return info;
}

const struct zub_source_info expander_filter = make_expander_filter();
