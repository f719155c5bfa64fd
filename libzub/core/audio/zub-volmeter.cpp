// Volume meters: per audio block of the attached source, each channel's magnitude, peak
// and input peak in dB, handed to the meter's callbacks.
#include "zub-fader.h"
#include "zub-volmeter-peak.h"
#include "zub-source-audio.h"
#include "zub-internal.h"
#include "util/base.h"

#include <math.h>

// Measures each audio block of an attached source and reports its levels in decibels. The capture
// callback passes the block to measure, which leaves linear values in the meter; these are then
// scaled by the source's volume, converted into local arrays and handed to the callbacks. The
// volume comes separately, through the "volume" signal. The meter mutex guards the measurements,
// the source pointer and the settings, and is released before the callbacks run under their own
// lock. Attaching installs the two signal handlers and the audio capture, and detaching removes
// them before the meter may be freed.
struct volmeter_callback {
	zub_volmeter_updated_t callback;
	void *param;
};

struct zub_volmeter {
	pthread_mutex_t mutex;
	zub_source_t *source;
	enum zub_fader_type type;
	// The source's volume, not a measured level; -INFINITY stands for a volume of 0.
	float cur_db;

	pthread_mutex_t callback_mutex;
	DARRAY(struct volmeter_callback) callbacks;

	enum zub_peak_meter_type peak_meter_type;
	unsigned int update_ms;
	// The last four samples of each channel, so that the true peak can interpolate across the
	// border between two blocks.
	float prev_samples[MAX_AUDIO_CHANNELS][4];
	// Linear values, before the source's volume is applied.
	float magnitude[MAX_AUDIO_CHANNELS];
	float peak[MAX_AUDIO_CHANNELS];
};

zub_volmeter_t *zub_volmeter_create(enum zub_fader_type type)
{
	zub_volmeter_t *volmeter = static_cast<zub_volmeter_t *>(bzalloc(sizeof(zub_volmeter_t)));
	if (pthread_mutex_init(&volmeter->mutex, nullptr) != 0) {
		bfree(volmeter);
		return nullptr;
	}
	if (pthread_mutex_init(&volmeter->callback_mutex, nullptr) != 0) {
		pthread_mutex_destroy(&volmeter->mutex);
		bfree(volmeter);
		return nullptr;
	}
	volmeter->type = type;
	return volmeter;
}

void zub_volmeter_destroy(zub_volmeter_t *volmeter)
{
	if (!volmeter)
		return;
	// The source's handlers and audio capture hold this meter as their parameter, so they go
	// before the mutexes and the memory.
	zub_volmeter_detach_source(volmeter);
	da_free(volmeter->callbacks);
	pthread_mutex_destroy(&volmeter->callback_mutex);
	pthread_mutex_destroy(&volmeter->mutex);
	bfree(volmeter);
}

/* Peaks and magnitudes of a block (meter mutex held). */
static void measure(zub_volmeter_t *volmeter, const struct audio_data *data)
{
	int channels = 0;
	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		if (data->data[i])
			channels++;
	}

	// Null planes are skipped and the others packed together: with planes 0 and 2 present, the
	// results go to channels 0 and 1.
	int channel = 0;
	for (size_t plane = 0; plane < MAX_AV_PLANES && channel < channels; plane++) {
		const float *samples = reinterpret_cast<const float *>(data->data[plane]);
		if (!samples)
			continue;
		float *prev = volmeter->prev_samples[channel];
		volmeter->peak[channel] =
		    volmeter->peak_meter_type == ZUB_TRUE_PEAK_METER
			? zub_volmeter_true_peak(prev, samples, data->frames)
			: zub_volmeter_sample_peak(prev, samples, data->frames);
		// Has to follow the peak, which needs prev to hold the samples from before this block.
		zub_volmeter_update_prev(prev, samples, data->frames);

		float sum = 0.0f;
		for (uint32_t i = 0; i < data->frames; i++)
			sum += samples[i] * samples[i];
		// Root mean square: samples 0.5 and -0.5 give sqrt(0.5 / 2) = 0.5. An empty block gives 0
		// instead of dividing by zero.
		volmeter->magnitude[channel] =
		    data->frames ? sqrtf(sum / (float)data->frames) : 0.0f;
		channel++;
	}
	// Clears peaks left by an earlier block with more channels, so that these slots report
	// -INFINITY dB.
	for (int c = channels; c < MAX_AUDIO_CHANNELS; c++)
		volmeter->peak[c] = 0.0f;
}

static void volmeter_source_audio(void *param, zub_source_t *source, const struct audio_data *data,
				  bool muted)
{
	zub_volmeter_t *volmeter = static_cast<zub_volmeter_t *>(param);
	float magnitude[MAX_AUDIO_CHANNELS];
	float peak[MAX_AUDIO_CHANNELS];
	float input_peak[MAX_AUDIO_CHANNELS];

	pthread_mutex_lock(&volmeter->mutex);
	measure(volmeter, data);
	// The levels drop to silence when the block comes muted while the source's own mute is off.
	// With the source itself muted, they are still reported at its volume.
	float mul = muted && !zub_source_muted(source) ? 0.0f : zub_db_to_mul(volmeter->cur_db);
	// input_peak leaves the volume out: a peak of 0.8 at volume 0.5 gives about -7.96 dB in peak
	// and -1.94 dB in input_peak.
	for (int c = 0; c < MAX_AUDIO_CHANNELS; c++) {
		magnitude[c] = zub_mul_to_db(volmeter->magnitude[c] * mul);
		peak[c] = zub_mul_to_db(volmeter->peak[c] * mul);
		input_peak[c] = zub_mul_to_db(volmeter->peak[c]);
	}
	pthread_mutex_unlock(&volmeter->mutex);

	pthread_mutex_lock(&volmeter->callback_mutex);
	// The list lock is held here, so a callback must not add or remove callbacks on this meter.
	// The arrays live on this stack, so it has to copy what it wants to keep.
	for (size_t i = volmeter->callbacks.num; i > 0; i--) {
		struct volmeter_callback entry = volmeter->callbacks.array[i - 1];
		entry.callback(entry.param, magnitude, peak, input_peak);
	}
	pthread_mutex_unlock(&volmeter->callback_mutex);
}

static void volmeter_volume_changed(void *param, calldata_t *data)
{
	zub_volmeter_t *volmeter = static_cast<zub_volmeter_t *>(param);
	pthread_mutex_lock(&volmeter->mutex);
	volmeter->cur_db = zub_mul_to_db((float)calldata_float(data, "volume"));
	pthread_mutex_unlock(&volmeter->mutex);
}

static void volmeter_source_destroyed(void *param, calldata_t *data)
{
	UNUSED_PARAMETER(data);
	zub_volmeter_detach_source(static_cast<zub_volmeter_t *>(param));
}

bool zub_volmeter_attach_source(zub_volmeter_t *volmeter, zub_source_t *source)
{
	if (!volmeter || !source)
		return false;

	zub_volmeter_detach_source(volmeter);
	signal_handler_t *signals = zub_source_get_signal_handler(source);
	signal_handler_connect(signals, "volume", volmeter_volume_changed, volmeter);
	signal_handler_connect(signals, "destroy", volmeter_source_destroyed, volmeter);
	zub_source_add_audio_capture_callback(source, volmeter_source_audio, volmeter);
	float volume = zub_source_get_volume(source);

	pthread_mutex_lock(&volmeter->mutex);
	// A plain pointer with no reference taken; the "destroy" handler detaches the meter when the
	// source goes.
	volmeter->source = source;
	volmeter->cur_db = zub_mul_to_db(volume);
	pthread_mutex_unlock(&volmeter->mutex);
	return true;
}

void zub_volmeter_detach_source(zub_volmeter_t *volmeter)
{
	if (!volmeter)
		return;
	pthread_mutex_lock(&volmeter->mutex);
	zub_source_t *source = volmeter->source;
	volmeter->source = nullptr;
	pthread_mutex_unlock(&volmeter->mutex);
	if (!source)
		return;

	// Runs after unlocking, because the handlers being removed take the meter mutex themselves.
	signal_handler_t *signals = zub_source_get_signal_handler(source);
	signal_handler_disconnect(signals, "volume", volmeter_volume_changed, volmeter);
	signal_handler_disconnect(signals, "destroy", volmeter_source_destroyed, volmeter);
	zub_source_remove_audio_capture_callback(source, volmeter_source_audio, volmeter);
}

void zub_volmeter_set_peak_meter_type(zub_volmeter_t *volmeter,
				      enum zub_peak_meter_type peak_meter_type)
{
	// measure runs under this mutex, so the type cannot change between two channels of one block.
	pthread_mutex_lock(&volmeter->mutex);
	volmeter->peak_meter_type = peak_meter_type;
	pthread_mutex_unlock(&volmeter->mutex);
}

void zub_volmeter_set_update_interval(zub_volmeter_t *volmeter, const unsigned int ms)
{
	// An interval of 0 is ignored and the earlier one stays.
	if (!volmeter || !ms)
		return;
	pthread_mutex_lock(&volmeter->mutex);
	volmeter->update_ms = ms;
	pthread_mutex_unlock(&volmeter->mutex);
}

// Returns 0 for a null meter, and also until an interval is set, since the meter starts zeroed.
unsigned int zub_volmeter_get_update_interval(zub_volmeter_t *volmeter)
{
	if (!volmeter)
		return 0;
	pthread_mutex_lock(&volmeter->mutex);
	unsigned int ms = volmeter->update_ms;
	pthread_mutex_unlock(&volmeter->mutex);
	return ms;
}

int zub_volmeter_get_nr_channels(zub_volmeter_t *volmeter)
{
	// Held through the layout query, so that a detach on another thread cannot clear the source
	// between the test and its use.
	pthread_mutex_lock(&volmeter->mutex);
	int source_channels =
	    volmeter->source
		? (int)get_audio_channels(zub_source_get_speaker_layout(volmeter->source))
		: 0;
	pthread_mutex_unlock(&volmeter->mutex);

	struct zub_audio_info info;
	// Two channels are assumed when there is no audio info. A six-channel source on a stereo core
	// reports 2, and a meter without a source reports 0.
	int core_channels = zub_get_audio_info(&info) ? (int)get_audio_channels(info.speakers) : 2;
	if (source_channels > core_channels)
		source_channels = core_channels;
	return source_channels < 0 ? 0 : source_channels;
}

void zub_volmeter_add_callback(zub_volmeter_t *volmeter, zub_volmeter_updated_t callback,
			       void *param)
{
	if (!volmeter) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", __func__, "volmeter");
		return;
	}
	struct volmeter_callback entry = {callback, param};
	pthread_mutex_lock(&volmeter->callback_mutex);
	// Keeps each function and parameter pair unique, which lets zub_volmeter_remove_callback stop
	// at the first match.
	bool present = false;
	for (size_t i = 0; i < volmeter->callbacks.num; i++)
		present |= volmeter->callbacks.array[i].callback == callback &&
			   volmeter->callbacks.array[i].param == param;
	if (!present)
		da_push_back(volmeter->callbacks, &entry);
	pthread_mutex_unlock(&volmeter->callback_mutex);
}

void zub_volmeter_remove_callback(zub_volmeter_t *volmeter, zub_volmeter_updated_t callback,
				  void *param)
{
	if (!volmeter) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", __func__, "volmeter");
		return;
	}
	pthread_mutex_lock(&volmeter->callback_mutex);
	for (size_t i = 0; i < volmeter->callbacks.num; i++) {
		if (volmeter->callbacks.array[i].callback == callback &&
		    volmeter->callbacks.array[i].param == param) {
			da_erase(volmeter->callbacks, i);
			break;
		}
	}
	pthread_mutex_unlock(&volmeter->callback_mutex);
}
