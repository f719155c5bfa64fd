/* The raw audio output: its thread, period clock, mixes, clamping and connected inputs. */
#include "audio-io.h"
#include "audio-resampler.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/darray.h"
#include "util/platform.h"
#include "util/profiler.h"
#include "util/threading.h"

#include <string.h>

/* The core's name store; weak so that the output also runs in a library build or test
 * program without the core context. */
extern "C" profiler_name_store_t *zub_get_profiler_name_store(void) __attribute__((weak));

// Runs a timed loop that renders one period of audio after another and passes each to the
// connected inputs. audio_thread tracks the period boundaries, input_and_output has the input
// callback fill the mix buffers and clamps the active ones, and do_audio_output calls the inputs,
// resampling first where needed. The input lists are shared with connect and disconnect under
// input_mutex, while the buffers are used by the audio thread alone. Format, plane count and block
// size are fixed before the thread starts, so they are read without the lock.
struct audio_input {
	struct audio_convert_info conversion;
	audio_resampler_t *resampler;

	audio_output_callback_t callback;
	void *param;
};

struct audio_mix {
	DARRAY(struct audio_input) inputs;
	/* Contiguous, so that an interleaved layout may use plane 0 as one long plane. */
	float buffer[MAX_AV_PLANES][AUDIO_OUTPUT_FRAMES];
};

struct audio_output {
	struct audio_output_info info;
	size_t block_size;
	size_t channels;
	size_t planes;

	pthread_t thread;
	os_event_t *stop_event;
	/* Named on the opening thread: the thread never reads the core's state. */
	const char *profile_name;

	// Set once the thread exists, so audio_output_free knows whether there is one to signal and
	// join.
	bool initialized;

	audio_input_callback_t input_cb;
	void *input_param;
	// Recursive, because output callbacks run with it held and may connect or disconnect inputs on
	// the same thread.
	pthread_mutex_t input_mutex;
	struct audio_mix mixes[MAX_AUDIO_MIXES];
};

static void audio_input_free(struct audio_input *input)
{
	audio_resampler_destroy(input->resampler);
}

/* Same test and result as the scalar form of each element: v > 1 gives 1, v < -1 gives
 * -1, anything else (NaN included) stays. */
static void clamp_audio_output(float *data, size_t count)
{
	for (size_t i = 0; i < count; i++) {
		float v = data[i];
		v = v > 1.0f ? 1.0f : v;
		v = v < -1.0f ? -1.0f : v;
		data[i] = v;
	}
}

static void do_audio_output(audio_t *audio, size_t mix_idx, uint64_t timestamp, uint32_t frames)
{
	struct audio_mix *mix = &audio->mixes[mix_idx];

	pthread_mutex_lock(&audio->input_mutex);

	/* Last connected first; an input that disconnects itself from its callback only
	 * moves entries that were already visited. */
	for (size_t i = mix->inputs.num; i > 0; i--) {
		// A callback may have removed several inputs, leaving i past the end: if the first of
		// three disconnects them all, i = 2 meets num = 0 and is skipped.
		if (i > mix->inputs.num)
			continue;
		// Looked up afresh on each pass, since a connect or disconnect inside a callback can shift
		// or reallocate the array.
		struct audio_input *input = mix->inputs.array + (i - 1);
		struct audio_data data = {};

		for (size_t plane = 0; plane < audio->planes; plane++)
			data.data[plane] = (uint8_t *)mix->buffer[plane];
		data.frames = frames;
		data.timestamp = timestamp;

		if (input->resampler) {
			uint64_t offset = 0;
			uint8_t *resampled[MAX_AV_PLANES] = {};
			if (!audio_resampler_resample(input->resampler, resampled, &data.frames,
						      &offset, (const uint8_t *const *)data.data,
						      frames))
				continue;
			// Copies the whole array, so planes the resampler did not fill become null instead of
			// still pointing at the mix buffer.
			memcpy(data.data, resampled, sizeof(data.data));
			// The first frame out may stem from samples held back in earlier calls, so the stamp
			// moves back by that delay: with 2000000 ns held, 50000000 becomes 48000000.
			data.timestamp -= offset;
		}

		input->callback(input->param, mix_idx, &data);
	}

	pthread_mutex_unlock(&audio->input_mutex);
}

static void input_and_output(audio_t *audio, uint64_t audio_time, uint64_t prev_time)
{
	struct audio_mix_data data[MAX_AUDIO_MIXES] = {};
	uint32_t active_mixes = 0;
	uint64_t new_ts = prev_time;

	// Only this snapshot needs the lock; the input callback below runs without it, so connecting
	// need not wait for rendering. The lists can change before delivery, which reads them again.
	pthread_mutex_lock(&audio->input_mutex);
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		if (audio->mixes[i].inputs.num)
			active_mixes |= 1u << i;
	}
	pthread_mutex_unlock(&audio->input_mutex);

	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		struct audio_mix *mix = &audio->mixes[i];
		memset(mix->buffer, 0, sizeof(mix->buffer));
		for (size_t plane = 0; plane < audio->planes; plane++)
			data[i].data[plane] = mix->buffer[plane];
	}

	if (!audio->input_cb(audio->input_param, prev_time, audio_time, &new_ts, active_mixes,
			     data))
		return;

	/* An interleaved layout keeps all channels on plane 0, block_size bytes per frame. */
	const size_t floats = AUDIO_OUTPUT_FRAMES * audio->block_size / sizeof(float);
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		if (!(active_mixes & (1u << i)))
			continue;
		// For interleaved stereo float, block_size is 8, so floats is two per frame and covers
		// both channels on the single plane; for planar float it is one per frame on each plane.
		for (size_t plane = 0; plane < audio->planes; plane++)
			clamp_audio_output(data[i].data[plane], floats);
	}

	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++)
		do_audio_output(audio, i, new_ts, AUDIO_OUTPUT_FRAMES);
}

static const char *audio_thread_profile_name(const char *output_name)
{
	profiler_name_store_t *store =
	    zub_get_profiler_name_store ? zub_get_profiler_name_store() : nullptr;
	if (!store)
		return "audio_thread";
	return profile_store_name(store, "audio_thread(%s)", output_name);
}

static void *audio_thread(void *param)
{
	audio_t *audio = (audio_t *)param;
	const uint64_t rate = audio->info.samples_per_sec;
	// Rounded down to whole milliseconds: a period of 21.33 ms would wait 21. The wait only sets
	// how often the clock is checked; the loop below decides which periods are due.
	const uint32_t wait_ms =
	    (uint32_t)((uint64_t)AUDIO_OUTPUT_FRAMES * 1000000000ULL / rate / 1000000ULL);

	/* Linux has no multimedia class scheduler: the thread keeps its normal policy. */
	blog(LOG_DEBUG, "audio-io: multimedia task \"Audio\" is not available on this system");
	os_set_thread_name("audio-io: audio thread");
	const char *profile_name = audio->profile_name;

	const uint64_t start_time = os_gettime_ns();
	uint64_t prev_time = start_time;
	uint64_t audio_time = start_time;
	uint64_t samples = 0;

	/* Waiting on the stop event instead of sleeping lets close return at once. */
	while (os_event_timedwait(audio->stop_event, wait_ms) == OS_EVENT_TIMEDOUT) {
		profile_start(profile_name);
		// audio_time is the end of the last period rendered and the start of the next, which is
		// rendered once that start has been reached.
		while (audio_time <= os_gettime_ns()) {
			samples += AUDIO_OUTPUT_FRAMES;
			// Derived from the total sample count, so rounding errors do not add up. The 128-bit
			// product is needed because samples * 1000000000 passes 64 bits after about 18.4
			// billion samples.
			audio_time = start_time +
				     (uint64_t)((unsigned __int128)samples * 1000000000ULL / rate);
			input_and_output(audio, audio_time, prev_time);
			prev_time = audio_time;
		}
		profile_end(profile_name);
		profile_reenable_thread();
	}

	return nullptr;
}

/* Frees what open made, whatever stage it reached. */
static void audio_output_free(audio_t *audio, bool mutex_made)
{
	// The thread uses the mixes, the mutex and the event, so it has to end before any of them is
	// released.
	if (audio->initialized) {
		os_event_signal(audio->stop_event);
		pthread_join(audio->thread, nullptr);
	}

	for (struct audio_mix &mix : audio->mixes) {
		for (size_t i = 0; i < mix.inputs.num; i++)
			audio_input_free(mix.inputs.array + i);
		da_free(mix.inputs);
	}

	os_event_destroy(audio->stop_event);
	if (mutex_made)
		pthread_mutex_destroy(&audio->input_mutex);
	bfree(audio);
}

static bool valid_audio_params(const struct audio_output_info *info)
{
	return info->format != AUDIO_FORMAT_UNKNOWN && info->name && info->samples_per_sec > 0 &&
	       (int)info->speakers > 0 && info->input_callback;
}

int audio_output_open(audio_t **audio, const struct audio_output_info *info)
{
	if (!audio || !info || !valid_audio_params(info))
		return AUDIO_OUTPUT_INVALIDPARAM;

	// Zeroed memory leaves the input lists empty and initialized false, which audio_output_free
	// depends on when a later step fails.
	audio_t *out = (audio_t *)bzalloc(sizeof(audio_t));
	out->info = *info;
	out->channels = get_audio_channels(info->speakers);
	out->planes = get_audio_planes(info->format, info->speakers);
	out->block_size = get_audio_block_size(info->format, info->speakers);
	out->input_cb = info->input_callback;
	out->input_param = info->input_param;
	out->profile_name = audio_thread_profile_name(info->name);

	if (init_recursive_mutex(&out->input_mutex) != 0) {
		audio_output_free(out, false);
		return AUDIO_OUTPUT_FAIL;
	}
	// The thread may run before pthread_create returns, so every field it reads is filled in
	// above; initialized, set afterwards, is not one of them.
	if (os_event_init(&out->stop_event, OS_EVENT_TYPE_MANUAL) != 0 ||
	    pthread_create(&out->thread, nullptr, audio_thread, out) != 0) {
		audio_output_free(out, true);
		return AUDIO_OUTPUT_FAIL;
	}

	out->initialized = true;
	*audio = out;
	return AUDIO_OUTPUT_SUCCESS;
}

void audio_output_close(audio_t *audio)
{
	if (audio)
		audio_output_free(audio, true);
}

// The pair identifies an input within one mix. The caller must hold input_mutex, and the index
// holds only until the list changes.
static size_t find_input(const struct audio_mix *mix, audio_output_callback_t callback, void *param)
{
	for (size_t i = 0; i < mix->inputs.num; i++) {
		const struct audio_input *input = mix->inputs.array + i;
		if (input->callback == callback && input->param == param)
			return i;
	}
	return DARRAY_INVALID;
}

static bool audio_input_init(struct audio_input *input, const audio_t *audio)
{
	const struct audio_output_info *info = &audio->info;
	// An exact match needs no resampler; the pointer stays null and do_audio_output passes the mix
	// planes straight through.
	if (input->conversion.samples_per_sec == info->samples_per_sec &&
	    input->conversion.format == info->format &&
	    input->conversion.speakers == info->speakers)
		return true;

	const struct audio_convert_info from = {info->samples_per_sec, info->format,
						info->speakers};
	input->resampler = audio_resampler_create(&input->conversion, &from);
	if (!input->resampler) {
		blog(LOG_ERROR, "audio_input_init: Failed to create resampler");
		return false;
	}
	return true;
}

bool audio_output_connect(audio_t *audio, size_t mix_idx,
			  const struct audio_convert_info *conversion,
			  audio_output_callback_t callback, void *param)
{
	if (!audio || mix_idx >= MAX_AUDIO_MIXES)
		return false;

	bool success = false;
	pthread_mutex_lock(&audio->input_mutex);

	struct audio_mix *mix = &audio->mixes[mix_idx];
	if (find_input(mix, callback, param) == DARRAY_INVALID) {
		struct audio_input input = {};
		input.callback = callback;
		input.param = param;

		if (conversion)
			input.conversion = *conversion;
		else
			input.conversion = {audio->info.samples_per_sec, audio->info.format,
					    audio->info.speakers};
		// Zero fields are filled in before audio_input_init compares: a request with only the rate
		// set, 44100 against an output at 48000, then differs in rate alone.
		if (input.conversion.format == AUDIO_FORMAT_UNKNOWN)
			input.conversion.format = audio->info.format;
		if (input.conversion.speakers == SPEAKERS_UNKNOWN)
			input.conversion.speakers = audio->info.speakers;
		if (input.conversion.samples_per_sec == 0)
			input.conversion.samples_per_sec = audio->info.samples_per_sec;

		success = audio_input_init(&input, audio);
		if (success)
			da_push_back(mix->inputs, &input);
	}

	pthread_mutex_unlock(&audio->input_mutex);
	return success;
}

void audio_output_disconnect(audio_t *audio, size_t mix_idx, audio_output_callback_t callback,
			     void *param)
{
	if (!audio || mix_idx >= MAX_AUDIO_MIXES)
		return;

	pthread_mutex_lock(&audio->input_mutex);
	struct audio_mix *mix = &audio->mixes[mix_idx];
	size_t idx = find_input(mix, callback, param);
	if (idx != DARRAY_INVALID) {
		// Freed before the erase, which moves the later entries down over this slot.
		audio_input_free(mix->inputs.array + idx);
		da_erase(mix->inputs, idx);
	}
	pthread_mutex_unlock(&audio->input_mutex);
}

bool audio_output_active(const audio_t *audio)
{
	if (!audio)
		return false;

	// Locking needs a non-const pointer; nothing but the mutex is modified.
	audio_t *out = (audio_t *)audio;
	bool active = false;
	pthread_mutex_lock(&out->input_mutex);
	for (const struct audio_mix &mix : out->mixes)
		active = active || mix.inputs.num != 0;
	pthread_mutex_unlock(&out->input_mutex);
	return active;
}

size_t audio_output_get_block_size(const audio_t *audio)
{
	return audio ? audio->block_size : 0;
}

size_t audio_output_get_planes(const audio_t *audio)
{
	return audio ? audio->planes : 0;
}

size_t audio_output_get_channels(const audio_t *audio)
{
	return audio ? audio->channels : 0;
}

uint32_t audio_output_get_sample_rate(const audio_t *audio)
{
	return audio ? audio->info.samples_per_sec : 0;
}

const struct audio_output_info *audio_output_get_info(const audio_t *audio)
{
	return audio ? &audio->info : nullptr;
}
