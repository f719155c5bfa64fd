/* The compressor filter: settings, form, side-chain name handling and the per-block
 * path through the envelope follower and gain stage. */
#include "audio-filter-records.h"
#include "audio-filter-common.h"
#include "compressor-internal.h"
#include "dynamics-dsp.h"
#include "zub-properties.h"
#include "util/base.h"
#include "util/bmem.h"

#include <cstring>

// Turns audio down when its own level, or that of a chosen side-chain source, rises above a
// threshold. compressor_update converts the settings into coefficients, records the side-chain
// name and allocates the work buffers on its first run; compressor_tick then finds and attaches
// the named source. For each block, compressor_filter_audio builds one envelope from the block
// itself or from the side-chain buffers, then scales the block in place. The envelope's last value
// stays in the instance and starts the next block.
static const char *compressor_name(void *)
{
	return module_text("Compressor");
}

// Resizes the envelope and side-chain buffers together, since envelope_buf_len stands for the
// length of them all. num_channels must be set before the call.
static void compressor_resize_buffers(struct compressor_data *cd, size_t frames)
{
	cd->envelope_buf_len = frames;
	cd->envelope_buf = static_cast<float *>(brealloc(cd->envelope_buf, frames * sizeof(float)));
	for (size_t c = 0; c < cd->num_channels; c++)
		cd->sidechain_buf[c] =
		    static_cast<float *>(brealloc(cd->sidechain_buf[c], frames * sizeof(float)));
}

static void compressor_update(void *data, zub_data_t *s)
{
	auto *cd = static_cast<compressor_data *>(data);
	uint32_t rate;
	size_t channels;
	audio_filter_output_format(&rate, &channels);

	const float attack_ms = (float)zub_data_get_int(s, "attack_time");
	const float release_ms = (float)zub_data_get_int(s, "release_time");
	const float ratio = (float)zub_data_get_double(s, "ratio");

	cd->ratio = ratio;
	cd->threshold = (float)zub_data_get_double(s, "threshold");
	// With the defaults at 48 kHz, 6 ms of attack gives exp(-1/288), about 0.9965, and 60 ms of
	// release gives exp(-1/2880), about 0.99965; the closer to 1, the slower the envelope moves.
	cd->attack_gain = dynamics_time_gain(attack_ms, (float)rate);
	cd->release_gain = dynamics_time_gain(release_ms, (float)rate);
	cd->output_gain = decibels_to_gain((float)zub_data_get_double(s, "output_gain"));
	// Share of the overshoot that is taken away: a ratio of 10 gives 0.9, so a level 10 dB over
	// the threshold is lowered by 9 dB and ends 1 dB over it. A ratio of 1 gives 0 and no
	// reduction.
	cd->slope = 1.0f - 1.0f / ratio;
	cd->sample_rate = rate;
	/* Side-chain buffers exist for the channels known when they were made. */
	if (!cd->envelope_buf_len)
		cd->num_channels = channels;

	const char *name = zub_data_get_string(s, "sidechain_source");
	const bool none = !name || !*name || strcmp(name, "none") == 0;
	zub_weak_source_t *old = nullptr;

	// The old weak reference is only taken out under the lock; the detach, which calls into the
	// core, waits until the lock is released. An unchanged name leaves old null, so the attachment
	// survives edits to other settings.
	pthread_mutex_lock(&cd->update_mutex);
	if (none) {
		old = cd->weak_sidechain;
		cd->weak_sidechain = nullptr;
		bfree(cd->sidechain_name);
		cd->sidechain_name = nullptr;
	} else if (!cd->sidechain_name || strcmp(cd->sidechain_name, name) != 0) {
		old = cd->weak_sidechain;
		cd->weak_sidechain = nullptr;
		bfree(cd->sidechain_name);
		// The check time set below may wrap if the clock reads less than three seconds, but the
		// tick's unsigned subtraction still gives the right age.
		cd->sidechain_name = bstrdup(name);
		/* Look the new source up at the next tick. */
		cd->sidechain_check_time = compressor_now() - COMPRESSOR_SIDECHAIN_RETRY_NS;
	}
	pthread_mutex_unlock(&cd->update_mutex);

	compressor_sidechain_detach(cd, old);

	// Runs after num_channels is set, because the resize loops over it. Ten milliseconds is 480
	// frames at 48 kHz; compressor_filter_audio enlarges the buffers if a longer block arrives.
	if (!cd->envelope_buf_len)
		compressor_resize_buffers(cd, (size_t)rate * 10 / 1000);
}

static void compressor_destroy(void *data)
{
	auto *cd = static_cast<compressor_data *>(data);

	// Detach first: the capture callback uses the queues and sidechain_mutex, which are torn down
	// below.
	compressor_sidechain_detach(cd, cd->weak_sidechain);
	for (size_t c = 0; c < MAX_AV_PLANES; c++) {
		circular_buffer_free(&cd->sidechain_data[c]);
		bfree(cd->sidechain_buf[c]);
	}
	pthread_mutex_destroy(&cd->sidechain_mutex);
	pthread_mutex_destroy(&cd->update_mutex);
	bfree(cd->sidechain_name);
	bfree(cd->envelope_buf);
	bfree(cd);
}

static void *compressor_create(zub_data_t *settings, zub_source_t *source)
{
	auto *cd = static_cast<compressor_data *>(bzalloc(sizeof(compressor_data)));
	cd->source = source;

	if (pthread_mutex_init(&cd->sidechain_mutex, nullptr) != 0) {
		blog(LOG_ERROR, "Failed to create mutex");
		bfree(cd);
		return nullptr;
	}
	if (pthread_mutex_init(&cd->update_mutex, nullptr) != 0) {
		pthread_mutex_destroy(&cd->sidechain_mutex);
		blog(LOG_ERROR, "Failed to create mutex");
		bfree(cd);
		return nullptr;
	}

	// Needs both mutexes ready, as it locks update_mutex. The zeroed envelope_buf_len marks this
	// as the run that fixes the channel count and allocates.
	compressor_update(cd, settings);
	return cd;
}

static void compressor_tick(void *data, float)
{
	compressor_sidechain_tick(static_cast<compressor_data *>(data));
}

static struct zub_audio_data *compressor_filter_audio(void *data, struct zub_audio_data *audio)
{
	auto *cd = static_cast<compressor_data *>(data);
	const uint32_t n = audio->frames;
	// dynamics_envelope ends by reading env[n - 1], so an empty block must not reach it.
	if (!n)
		return audio;

	pthread_mutex_lock(&cd->update_mutex);
	const bool sidechain = cd->weak_sidechain != nullptr;
	pthread_mutex_unlock(&cd->update_mutex);

	// Must come before the fetch, which writes envelope_buf_len frames to each side-chain buffer.
	if (cd->envelope_buf_len < n)
		compressor_resize_buffers(cd, n);

	float **planes = reinterpret_cast<float **>(audio->data);
	// The side chain only shapes the envelope; the gain below goes to the filtered planes in both
	// cases. Both branches continue from the same cd->envelope.
	if (sidechain) {
		compressor_sidechain_fetch(cd, n);
		dynamics_envelope(cd->envelope_buf, cd->sidechain_buf, cd->num_channels, n,
				  cd->attack_gain, cd->release_gain, &cd->envelope);
	} else {
		dynamics_envelope(cd->envelope_buf, planes, cd->num_channels, n, cd->attack_gain,
				  cd->release_gain, &cd->envelope);
	}
	dynamics_apply_gain(cd->envelope_buf, planes, cd->num_channels, n, cd->threshold, cd->slope,
			    cd->output_gain);
	return audio;
}

static void compressor_defaults(zub_data_t *s)
{
	zub_data_set_default_double(s, "ratio", 10.0);
	zub_data_set_default_double(s, "threshold", -18.0);
	zub_data_set_default_int(s, "attack_time", 6);
	zub_data_set_default_int(s, "release_time", 60);
	zub_data_set_default_double(s, "output_gain", 0.0);
	zub_data_set_default_string(s, "sidechain_source", "none");
}

struct sidechain_list {
	zub_property_t *list;
	zub_source_t *parent;
};

// Leaves out the filter's own parent and sources without audio output. The name serves as both
// label and stored value, since compressor_sidechain_tick looks the source up by name.
static bool add_sidechain_source(void *param, zub_source_t *source)
{
	auto *sl = static_cast<sidechain_list *>(param);
	if (source == sl->parent || !(zub_source_get_output_flags(source) & ZUB_SOURCE_AUDIO))
		return true;
	const char *name = zub_source_get_name(source);
	zub_property_list_add_string(sl->list, name, name);
	return true;
}

static zub_properties_t *compressor_properties(void *data)
{
	auto *cd = static_cast<compressor_data *>(data);
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p;

	p = zub_properties_add_float_slider(props, "ratio", module_text("Compressor.Ratio"), 1.0,
					    32.0, 0.5);
	zub_property_float_set_suffix(p, ":1");
	p = zub_properties_add_float_slider(props, "threshold", module_text("Compressor.Threshold"),
					    -60.0, 0.0, 0.1);
	zub_property_float_set_suffix(p, " dB");
	p = zub_properties_add_int_slider(props, "attack_time",
					  module_text("Compressor.AttackTime"), 1, 500, 1);
	zub_property_int_set_suffix(p, " ms");
	p = zub_properties_add_int_slider(props, "release_time",
					  module_text("Compressor.ReleaseTime"), 1, 1000, 1);
	zub_property_int_set_suffix(p, " ms");
	p = zub_properties_add_float_slider(props, "output_gain",
					    module_text("Compressor.OutputGain"), -32.0, 32.0, 0.1);
	zub_property_float_set_suffix(p, " dB");

	p = zub_properties_add_list(props, "sidechain_source",
				    module_text("Compressor.SidechainSource"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, module_text("None"), "none");
	sidechain_list sl = {p, cd ? zub_filter_get_parent(cd->source) : nullptr};
	zub_enum_sources(add_sidechain_source, &sl);
	return props;
}

static struct zub_source_info make_compressor_filter()
{
	struct zub_source_info info = {};
	info.id = "compressor_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_AUDIO;
	info.get_name = compressor_name;
	info.create = compressor_create;
	info.destroy = compressor_destroy;
	info.get_defaults = compressor_defaults;
	info.get_properties = compressor_properties;
	info.update = compressor_update;
	info.video_tick = compressor_tick;
	info.filter_audio = compressor_filter_audio;
	return info;
}

const struct zub_source_info compressor_filter = make_compressor_filter();
