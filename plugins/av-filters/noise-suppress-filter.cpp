/* The noise suppression filter: instance life cycle, settings, form, the runtime's
 * effect initialisation thread and the two records (speex default and RNNoise
 * default). */
#include "audio-filter-records.h"
#include "audio-filter-common.h"
#include "noise-suppress-internal.h"
#include "zub-properties.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"

#include <cstring>
#include <new>

// Manages an instance whose method can be switched between speex, RNNoise and the NVAFX runtime
// while audio is flowing. ns_create looks for the runtime and then calls ns_update, which on its
// first usable call fixes the segment size and channel count and makes the buffers and states.
// When NVAFX is chosen, ns_update also starts nvafx_initialize on its own thread, which reports
// success through nvafx_initialized; the audio path tests that flag before using a handle.
// ns_destroy joins the thread before it releases anything.
#define S_METHOD "method"
#define S_SUPPRESS_LEVEL "suppress_level"
#define S_NVAFX_INTENSITY "intensity"
#define S_METHOD_SPEEX "speex"
#define S_METHOD_RNN "rnnoise"
#define S_METHOD_NVAFX "nvafx"

static const char *ns_name(void *)
{
	return module_text("NoiseSuppress");
}

static const char *ns_source_name(struct noise_suppress_data *ng)
{
	return zub_source_get_name(ng->source);
}

/* ---- runtime effect initialisation (own thread) ---- */

static bool nvafx_init_channel(struct noise_suppress_data *ng, size_t c)
{
	const char *name = ns_source_name(ng);
	// The handle is stored in the instance at once, so when a later step fails, ns_destroy still
	// finds and releases it. The parameters and model path are set before Load, which builds the
	// effect from them.
	NvAFX_Status err = nvafx.CreateEffect(NVAFX_EFFECT_DENOISER, &ng->handle[c]);
	if (err != NVAFX_STATUS_SUCCESS) {
		blog(LOG_ERROR, "[noise suppress: '%s'] NvAFX_CreateEffect() failed, error %i",
		     name, err);
		return false;
	}
	err = nvafx.SetU32(ng->handle[c], NVAFX_PARAM_SAMPLE_RATE, ng->sample_rate);
	if (err != NVAFX_STATUS_SUCCESS) {
		blog(LOG_ERROR,
		     "[noise suppress: '%s'] NvAFX_SetU32(Sample Rate: %u) failed, error %i", name,
		     ng->sample_rate, err);
		return false;
	}
	err = nvafx.SetFloat(ng->handle[c], NVAFX_PARAM_INTENSITY_RATIO, ng->intensity_ratio);
	if (err != NVAFX_STATUS_SUCCESS) {
		blog(LOG_ERROR,
		     "[noise suppress: '%s'] NvAFX_SetFloat(Intensity Ratio: %f) failed, error %i",
		     name, ng->intensity_ratio, err);
		return false;
	}
	err = nvafx.SetString(ng->handle[c], NVAFX_PARAM_MODEL_PATH, ng->model);
	if (err != NVAFX_STATUS_SUCCESS) {
		blog(LOG_ERROR, "[noise suppress: '%s'] NvAFX_SetString() failed, error %i", name,
		     err);
		return false;
	}
	err = nvafx.Load(ng->handle[c]);
	if (err != NVAFX_STATUS_SUCCESS) {
		blog(LOG_ERROR, "[noise suppress: '%s'] NvAFX_Load() failed with error %i", name,
		     err);
		return false;
	}
	return true;
}

/* True when the runtime works on one channel of 480 samples, the layout of the frame
 * buffers; anything else clears use_nvafx. */
static bool nvafx_check_geometry(struct noise_suppress_data *ng)
{
	const char *name = ns_source_name(ng);
	// Only the first handle is asked, as every channel's effect is set up with the same model and
	// sample rate.
	NvAFX_Status err = nvafx.GetU32(ng->handle[0], NVAFX_PARAM_NUM_CHANNELS, &ng->num_channels);
	if (err != NVAFX_STATUS_SUCCESS) {
		blog(LOG_ERROR,
		     "[noise suppress: '%s'] NvAFX_GetU32() failed to get the number of channels, "
		     "error %i",
		     name, err);
		ng->use_nvafx = false;
	} else if (ng->num_channels != 1) {
		blog(LOG_ERROR,
		     "[noise suppress: '%s'] The number of channels is not 1 in the sdk any more "
		     "==> update code",
		     name);
		ng->use_nvafx = false;
	}

	err = nvafx.GetU32(ng->handle[0], NVAFX_PARAM_NUM_SAMPLES_PER_FRAME,
			   &ng->num_samples_per_frame);
	if (err != NVAFX_STATUS_SUCCESS) {
		blog(LOG_ERROR,
		     "[noise suppress: '%s'] NvAFX_GetU32() failed to get the number of samples "
		     "per frame, error %i",
		     name, err);
		ng->use_nvafx = false;
	} else if (ng->num_samples_per_frame != NS_NVAFX_FRAME_SIZE) {
		blog(LOG_ERROR,
		     "[noise suppress: '%s'] The number of samples per frame has changed from 480 "
		     "(= 10 ms) ==> update code",
		     name);
		ng->use_nvafx = false;
	}
	// Decided by the values read and not by use_nvafx, which ns_update may set again from its own
	// thread in the meantime.
	return ng->num_channels == 1 && ng->num_samples_per_frame == NS_NVAFX_FRAME_SIZE;
}

static void *nvafx_initialize(void *data)
{
	auto *ng = static_cast<noise_suppress_data *>(data);
	if (!ng->use_nvafx || !nvafx.available)
		return nullptr;

	// The instance's lock is taken first and the global one second; other code that needs both
	// must keep this order, or two threads could block each other. The global lock covers the
	// runtime table that the instances share.
	pthread_mutex_lock(&ng->nvafx_mutex);
	pthread_mutex_lock(&nvafx.global_mutex);

	// Existing handles are kept, since creating them again would leak the first set.
	if (ng->handle[0]) {
		ng->nvafx_initialized = true;
	} else {
		// Fixed at 48 kHz whatever the output rate is; the resamplers from ns_allocate bridge the
		// difference.
		ng->sample_rate = 48000;
		bool ok = true;
		// Stops at the first channel that fails, because the method is usable only when each
		// channel has a loaded effect.
		for (size_t c = 0; ok && c < ng->channels; c++)
			ok = nvafx_init_channel(ng, c);
		if (!ok)
			ng->use_nvafx = false;
		/* Also when the method changed meanwhile: the effects stay ready for a
		 * later switch back, but only in the frame layout the buffers have. */
		else if (nvafx_check_geometry(ng))
			ng->nvafx_initialized = true;
	}

	pthread_mutex_unlock(&nvafx.global_mutex);
	pthread_mutex_unlock(&ng->nvafx_mutex);
	return nullptr;
}

/* ---- settings ---- */

static enum speaker_layout layout_for_channels(size_t channels)
{
	// The count is cast straight to the enum, so each accepted layout must have its channel count
	// as its value. Seven channels and counts above eight have no such layout.
	switch (channels) {
	case 1:
	case 2:
	case 3:
	case 4:
	case 5:
	case 6:
	case 8:
		return (enum speaker_layout)channels;
	default:
		return SPEAKERS_UNKNOWN;
	}
}

/* Work buffers, both states per channel and the resamplers, made once: switching
 * methods later must neither leak them nor swap them under the audio thread. */
static void ns_allocate(struct noise_suppress_data *ng, uint32_t rate)
{
	const size_t frames = ng->frames;
	const size_t channels = ng->channels;
	const size_t floats = channels * frames;
	const size_t shorts = channels * frames;
	// This one size serves both the RNNoise and the NVAFX slices, so the two frame size constants
	// have to stay equal.
	const size_t frames48 = channels * NS_RNNOISE_FRAME_SIZE;
	const size_t bytes =
	    floats * sizeof(float) + shorts * sizeof(spx_int16_t) + 2 * frames48 * sizeof(float);

	// One zeroed block holds all slices. With 44100 Hz and two channels, frames is 441, and the
	// block takes 882 floats, 882 shorts and twice 960 floats, 12972 bytes in all. The shorts come
	// last so that the float slices before them stay aligned.
	ng->segment_storage = bzalloc(bytes);
	float *copy = static_cast<float *>(ng->segment_storage);
	float *rnn = copy + floats;
	float *nv = rnn + frames48;
	auto *spx = reinterpret_cast<spx_int16_t *>(nv + frames48);

	for (size_t c = 0; c < channels; c++) {
		ng->copy_buffers[c] = copy + c * frames;
		ng->spx_segment_buffers[c] = spx + c * frames;
		ng->rnn_segment_buffers[c] = rnn + c * NS_RNNOISE_FRAME_SIZE;
		ng->nvafx_segment_buffers[c] = nv + c * NS_NVAFX_FRAME_SIZE;

		// Both states are made whatever the method is, so a later switch finds them ready and the
		// audio thread never sees one missing.
		ng->spx_states[c] = speex_preprocess_state_init((int)frames, (int)rate);
		ng->rnn_states[c] = rnnoise_create(nullptr);
		circular_buffer_reserve(&ng->input_buffers[c], frames * sizeof(float));
		circular_buffer_reserve(&ng->output_buffers[c], frames * sizeof(float));
	}

	// At 48 kHz a segment is already 480 samples. The resamplers stay null, which fill_48k_frames
	// and drain_48k_frames take to mean a plain copy.
	if (rate == 48000)
		return;

	struct audio_convert_info src = {rate, AUDIO_FORMAT_FLOAT_PLANAR,
					 layout_for_channels(channels)};
	struct audio_convert_info dst = {48000, AUDIO_FORMAT_FLOAT_PLANAR,
					 layout_for_channels(channels)};
	// Each method has its own pair, so switching never sends one method's audio through the
	// other's resamplers.
	ng->rnn_resampler = audio_resampler_create(&dst, &src);
	ng->rnn_resampler_back = audio_resampler_create(&src, &dst);
	ng->nvafx_resampler = audio_resampler_create(&dst, &src);
	ng->nvafx_resampler_back = audio_resampler_create(&src, &dst);
}

static void ns_update(void *data, zub_data_t *s)
{
	auto *ng = static_cast<noise_suppress_data *>(data);
	uint32_t rate;
	size_t channels;
	audio_filter_output_format(&rate, &channels);
	// The per-channel arrays have this many entries, and the loops over ng->channels rely on the
	// limit.
	if (channels > NS_MAX_PREPROC_CHANNELS)
		channels = NS_MAX_PREPROC_CHANNELS;

	const char *method = zub_data_get_string(s, S_METHOD);
	ng->suppress_level = (int)zub_data_get_int(s, S_SUPPRESS_LEVEL);
	// 10 ms in nanoseconds, the length of one segment; the audio path subtracts it from outgoing
	// timestamps.
	ng->latency = 10000000;
	// Speex has no flag of its own: it runs when both flags are false, which also covers an
	// unknown method name and NVAFX chosen without an installed runtime.
	ng->use_rnnoise = strcmp(method, S_METHOD_RNN) == 0;
	ng->use_nvafx = ng->nvafx_enabled && strcmp(method, S_METHOD_NVAFX) == 0;
	ng->intensity_ratio = (float)zub_data_get_double(s, S_NVAFX_INTENSITY);

	// The storage pointer doubles as the mark of a finished first setup. From then on frames and
	// channels must not change, because the slices were cut to them.
	const bool allocated = ng->segment_storage != nullptr;
	if (!allocated) {
		ng->frames = rate / 100;
		ng->channels = channels;
	}

	if (ng->use_nvafx) {
		// Waits for a running initialisation to finish, so the handles are either complete or not
		// used here. Before that point the new intensity needs no call, as nvafx_init_channel
		// reads it from the instance.
		pthread_mutex_lock(&ng->nvafx_mutex);
		if (ng->nvafx_initialized) {
			for (size_t c = 0; c < ng->channels; c++) {
				NvAFX_Status err =
				    nvafx.SetFloat(ng->handle[c], NVAFX_PARAM_INTENSITY_RATIO,
						   ng->intensity_ratio);
				if (err != NVAFX_STATUS_SUCCESS) {
					blog(LOG_ERROR,
					     "[noise suppress: '%s'] NvAFX_SetFloat(Intensity "
					     "Ratio: %f) failed, error %i",
					     ns_source_name(ng), ng->intensity_ratio, err);
					ng->use_nvafx = false;
				}
			}
		}
		pthread_mutex_unlock(&ng->nvafx_mutex);
	}

	// With a rate or channel count of zero nothing is made, and the next update tries again. Until
	// then the audio path returns its input untouched.
	if (!allocated && ng->frames && ng->channels)
		ns_allocate(ng, rate);

	if (ng->use_nvafx && !ng->nvafx_initialized && !ng->nvafx_loading) {
		// Stays true once the thread has started, even after it ends. That limits an instance to
		// one such thread and tells ns_destroy that there is one to join.
		ng->nvafx_loading = true;
		if (pthread_create(&ng->nvafx_thread, nullptr, nvafx_initialize, ng) != 0) {
			// No thread exists, so the flag is taken back: ns_destroy must not join, and a later
			// update may try again. Meanwhile the audio goes through speex.
			ng->nvafx_loading = false;
			ng->use_nvafx = false;
		}
	}
}

static void *ns_create(zub_data_t *settings, zub_source_t *source)
{
	// The struct has atomic members, so it is constructed in place in the allocated memory.
	// ns_destroy mirrors this with an explicit destructor call and then bfree.
	auto *ng = new (bzalloc(sizeof(noise_suppress_data))) noise_suppress_data();
	ng->source = source;

	char dir[NVAFX_DIR_BUFFER];
	if (nvafx_sdk_dir(dir)) {
		struct dstr model = {};
		dstr_printf(&model, "%s/models/denoiser_48k.trtpkg", dir);
		// The instance takes over the string's buffer, which is why there is no dstr_free here;
		// ns_destroy frees it.
		ng->model = model.array;
		ng->nvafx_enabled = true;
		ng->nvafx_initialized = false;
		ng->nvafx_loading = false;
		// The mutex exists only when nvafx_enabled is true, so each use of it has to depend on
		// that flag, directly or through use_nvafx.
		pthread_mutex_init(&ng->nvafx_mutex, nullptr);
		blog(LOG_INFO, "[noise suppress: '%s'] NVAFX SDK redist path was found here %s",
		     ns_source_name(ng), dir);
	} else {
		ng->nvafx_enabled = false;
		blog(LOG_ERROR, "[noise suppress: '%s'] NVAFX redist is not installed.",
		     ns_source_name(ng));
	}

	ns_update(ng, settings);
	return ng;
}

static void ns_destroy(void *data)
{
	auto *ng = static_cast<noise_suppress_data *>(data);

	if (ng->nvafx_enabled) {
		/* Joined whenever it was started, also after the method changed since. */
		if (ng->nvafx_loading)
			pthread_join(ng->nvafx_thread, nullptr);
		pthread_mutex_lock(&ng->nvafx_mutex);
	}

	// Runs over all slots and not just ng->channels; unused ones are still zero from creation.
	for (size_t c = 0; c < NS_MAX_PREPROC_CHANNELS; c++) {
		if (ng->spx_states[c])
			speex_preprocess_state_destroy(ng->spx_states[c]);
		rnnoise_destroy(ng->rnn_states[c]);
		if (ng->handle[0] && ng->handle[c] &&
		    nvafx.DestroyEffect(ng->handle[c]) != NVAFX_STATUS_SUCCESS)
			blog(LOG_ERROR, "[noise suppress: '%s'] NvAFX_Release() failed",
			     ns_source_name(ng));
		circular_buffer_free(&ng->input_buffers[c]);
		circular_buffer_free(&ng->output_buffers[c]);
	}

	bfree(ng->segment_storage);
	audio_resampler_destroy(ng->rnn_resampler);
	audio_resampler_destroy(ng->rnn_resampler_back);
	audio_resampler_destroy(ng->nvafx_resampler);
	audio_resampler_destroy(ng->nvafx_resampler_back);
	bfree(ng->model);

	if (ng->nvafx_enabled) {
		pthread_mutex_unlock(&ng->nvafx_mutex);
		pthread_mutex_destroy(&ng->nvafx_mutex);
	}

	circular_buffer_free(&ng->info_buffer);
	bfree(ng->output_data);
	ng->~noise_suppress_data();
	bfree(ng);
}

static void ns_defaults_v1(zub_data_t *s)
{
	zub_data_set_default_int(s, S_SUPPRESS_LEVEL, -30);
	zub_data_set_default_string(s, S_METHOD, S_METHOD_SPEEX);
	zub_data_set_default_double(s, S_NVAFX_INTENSITY, 1.0);
}

static void ns_defaults_v2(zub_data_t *s)
{
	zub_data_set_default_int(s, S_SUPPRESS_LEVEL, -30);
	zub_data_set_default_string(s, S_METHOD, S_METHOD_RNN);
	zub_data_set_default_double(s, S_NVAFX_INTENSITY, 1.0);
}

// Speex shows only the level and NVAFX only the intensity, while RNNoise has neither. Hiding a
// slider does not clear its setting.
static bool ns_method_modified(zub_properties_t *props, zub_property_t *, zub_data_t *s)
{
	const char *method = zub_data_get_string(s, S_METHOD);
	zub_property_set_visible(zub_properties_get(props, S_SUPPRESS_LEVEL),
				 strcmp(method, S_METHOD_SPEEX) == 0);
	zub_property_set_visible(zub_properties_get(props, S_NVAFX_INTENSITY),
				 strcmp(method, S_METHOD_NVAFX) == 0);
	return true;
}

static zub_properties_t *ns_properties(void *data)
{
	auto *ng = static_cast<noise_suppress_data *>(data);
	zub_properties_t *props = zub_properties_create();

	zub_property_t *method =
	    zub_properties_add_list(props, S_METHOD, module_text("NoiseSuppress.Method"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(method, module_text("NoiseSuppress.Method.Speex"),
				     S_METHOD_SPEEX);
	zub_property_list_add_string(method, module_text("NoiseSuppress.Method.RNNoise"),
				     S_METHOD_RNN);
	// The form can be requested without an instance, in which case the runtime's entry is left
	// out.
	if (ng && ng->nvafx_enabled) {
		zub_property_list_add_string(method, module_text("NoiseSuppress.Method.nvafx"),
					     S_METHOD_NVAFX);
		if (!nvafx.available)
			zub_property_list_item_disable(method, 2, true);
	}
	zub_property_set_modified_callback(method, ns_method_modified);

	zub_property_t *level = zub_properties_add_int_slider(
	    props, S_SUPPRESS_LEVEL, module_text("NoiseSuppress.SuppressLevel"), -60, 0, 1);
	zub_property_int_set_suffix(level, " dB");

	zub_properties_add_float_slider(props, S_NVAFX_INTENSITY,
					module_text("NoiseSuppress.Intensity"), 0.0, 1.0, 0.01);
	return props;
}

static struct zub_source_info make_noise_suppress(uint32_t flags, uint32_t version,
						  void (*defaults)(zub_data_t *))
{
	struct zub_source_info info = {};
	info.id = "noise_suppress_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = flags;
	info.version = version;
	info.get_name = ns_name;
	info.create = ns_create;
	info.destroy = ns_destroy;
	info.get_defaults = defaults;
	info.get_properties = ns_properties;
	info.update = ns_update;
	info.filter_audio = noise_suppress_filter_audio;
	return info;
}

// Both records share id and callbacks. The older one starts with speex and carries the disabled
// flag, the newer one starts with RNNoise.
const struct zub_source_info noise_suppress_filter =
    make_noise_suppress(ZUB_SOURCE_AUDIO | ZUB_SOURCE_CAP_DISABLED, 0, ns_defaults_v1);
const struct zub_source_info noise_suppress_filter_v2 =
    make_noise_suppress(ZUB_SOURCE_AUDIO, 2, ns_defaults_v2);
