// The push path of source audio: conversion to the core's format, balance and mono,
// the audio filters, timing against the system clock and placement into the input
// buffers, then the capture callbacks.
#include "zub-source-internal.h"
#include "util/platform.h"

#include <math.h>
#include <string.h>

// One call to zub_source_output_audio carries a block the whole way on the pushing thread, under
// the filter mutex throughout and the audio mutex as well from the timing step on. Conversion
// fills planes that belong to the source and are reused, so pointers handed to filters and
// callbacks hold good only until the next push. Timing then predicts where the next block should
// start, and each block is either appended to the input buffers or written at a computed position.
// The buffer lock is taken only around the buffers and their timestamps. Captions skip all of this
// and go straight to their callbacks.
uint64_t (*zub_audio_clock)(void) = os_gettime_ns;

void zub_audio_set_clock(uint64_t (*clock)(void))
{
	zub_audio_clock = clock ? clock : os_gettime_ns;
}

static bool same_format(const struct audio_convert_info &a, const struct audio_convert_info &b)
{
	return a.samples_per_sec == b.samples_per_sec && a.format == b.format &&
	       a.speakers == b.speakers;
}

static void reset_resampler(zub_source_t *source, const struct zub_source_audio *in)
{
	struct zub_source_audio_state &a = source->audio;
	struct audio_convert_info core = {zub_audio_core_rate(), AUDIO_FORMAT_FLOAT_PLANAR,
					  zub->audio.speakers};

	// Stored before creation can fail: later blocks in the same format then match it, and convert
	// drops them by the failed flag instead of trying again for each block.
	a.input_format = {in->samples_per_sec, in->format, in->speakers};
	audio_resampler_destroy(a.resampler);
	a.resampler = nullptr;
	// Blocks that need no resampler never set this offset, and place_block subtracts it from their
	// time, so an old value would shift them.
	a.resample_offset = 0;

	if (same_format(a.input_format, core)) {
		a.failed = false;
		return;
	}
	a.resampler = audio_resampler_create(&core, &a.input_format);
	a.failed = a.resampler == nullptr;
	if (a.failed)
		blog(LOG_ERROR, "creation of resampler failed");
}

// Takes one float plane per core channel; a missing plane becomes silence. For 1024 frames each
// plane takes 4096 bytes.
static void copy_converted(zub_source_t *source, const uint8_t *const planes[], uint32_t frames,
			   uint64_t ts)
{
	struct zub_source_audio_state &a = source->audio;
	size_t channels = zub_audio_core_channels();
	size_t size = (size_t)frames * sizeof(float);

	// The old samples need not be kept when the planes grow, because every core channel is
	// rewritten below.
	if (size > a.converted_capacity) {
		for (size_t i = 0; i < MAX_AV_PLANES; i++) {
			bfree(a.converted[i]);
			a.converted[i] = static_cast<uint8_t *>(bmalloc(size));
		}
		a.converted_capacity = size;
	}
	for (size_t i = 0; i < channels; i++) {
		if (planes[i])
			memcpy(a.converted[i], planes[i], size);
		else
			memset(a.converted[i], 0, size);
	}
	a.converted_frames = frames;
	a.converted_ts = ts;
}

static void apply_balance(zub_source_t *source)
{
	struct zub_source_audio_state &a = source->audio;
	float balance = a.balance;
	// The input's layout decides here, not the core's: mono input spread over two channels is left
	// alone.
	if (zub_audio_core_channels() < 2 || a.input_format.speakers != SPEAKERS_STEREO)
		return;
	// In the middle the sine curve would give both sides 0.707, so a narrow band around 0.5 keeps
	// full level instead. At 0.25 the gains are about 0.924 left and 0.383 right.
	if (balance <= 0.51f && balance >= 0.49f)
		return;

	float *left = reinterpret_cast<float *>(a.converted[0]);
	float *right = reinterpret_cast<float *>(a.converted[1]);
	float l = sinf((1.0f - balance) * 1.5707964f);
	float r = sinf(balance * 1.5707964f);
	for (uint32_t i = 0; i < a.converted_frames; i++) {
		left[i] *= l;
		right[i] *= r;
	}
}

// Averages the channels in the first plane and copies the result to the others: 1.0 and 0.0 become
// 0.5 on both sides.
static void apply_mono(zub_source_t *source)
{
	struct zub_source_audio_state &a = source->audio;
	size_t n = zub_audio_core_channels();
	if (n < 2 || !(source->flags & ZUB_SOURCE_FORCE_MONO))
		return;

	float *first = reinterpret_cast<float *>(a.converted[0]);
	for (size_t c = 1; c < n; c++) {
		const float *plane = reinterpret_cast<float *>(a.converted[c]);
		for (uint32_t i = 0; i < a.converted_frames; i++)
			first[i] += plane[i];
	}
	float scale = 1.0f / (float)n;
	for (uint32_t i = 0; i < a.converted_frames; i++)
		first[i] *= scale;
	for (size_t c = 1; c < n; c++)
		memcpy(a.converted[c], first, a.converted_frames * sizeof(float));
}

/* False when the block is dropped. */
static bool convert(zub_source_t *source, const struct zub_source_audio *in)
{
	struct zub_source_audio_state &a = source->audio;
	struct audio_convert_info format = {in->samples_per_sec, in->format, in->speakers};

	if (!same_format(format, a.input_format))
		reset_resampler(source, in);
	if (a.failed)
		return false;

	if (a.resampler) {
		uint8_t *out[MAX_AV_PLANES] = {};
		uint32_t frames = 0;
		uint64_t offset = 0;
		if (!audio_resampler_resample(a.resampler, out, &frames, &offset, in->data,
					      in->frames))
			return false;
		// The resampler's own delay; place_block moves the block earlier by it.
		a.resample_offset = offset;
		copy_converted(source, out, frames, in->timestamp);
	} else {
		copy_converted(source, in->data, in->frames, in->timestamp);
	}

	// Balance must come first so that its gains count in the mono average. With balance 0 the
	// right gain is 0, and mono is half the left channel.
	apply_balance(source);
	apply_mono(source);
	return true;
}

/* Runs the audio filters, last position first; null when one dropped the block. */
static struct zub_audio_data *filter_audio(zub_source_t *source, struct zub_audio_data *data)
{
	for (size_t i = source->filters.num; i > 0; i--) {
		zub_source_t *filter = source->filters.array[i - 1];
		if (!filter->enabled || !filter->context.data || !filter->info.filter_audio)
			continue;
		// A filter may hand back another struct than it got, so the next filter works on the
		// returned one.
		data = filter->info.filter_audio(filter->context.data, data);
		if (!data)
			return nullptr;
	}
	return data;
}

void zub_source_audio_reset_input(zub_source_t *source, uint64_t t)
{
	struct zub_source_audio_state &a = source->audio;
	for (size_t i = 0; i < MAX_AUDIO_CHANNELS; i++)
		circular_buffer_pop_front(&a.input[i], nullptr, a.input[i].size);
	a.last_input_size = 0;
	a.audio_ts = t;
	a.next_audio_sys_ts = t;
}

static void append_input(zub_source_t *source, const struct audio_data *in, size_t channels)
{
	struct zub_source_audio_state &a = source->audio;
	size_t size = (size_t)in->frames * sizeof(float);
	// The channels grow together, so checking the first is enough. A block that would pass the
	// limit is dropped whole, which keeps them equally long.
	if (a.input[0].size + size > ZUB_AUDIO_INPUT_LIMIT)
		return;
	for (size_t i = 0; i < channels; i++)
		circular_buffer_push_back(&a.input[i], in->data[i], size);
	a.last_input_size = 0;
}

/* Writes the block at time t: earlier input stays, later input is cut away. */
static void place_input(zub_source_t *source, const struct audio_data *in, uint64_t t,
			size_t channels, uint32_t rate)
{
	struct zub_source_audio_state &a = source->audio;
	// A block that starts before the buffered audio cannot be placed in it, so the buffers are
	// emptied and begin at t, which makes the position below 0.
	if (!a.audio_ts || t < a.audio_ts)
		zub_source_audio_reset_input(source, t);

	size_t size = (size_t)in->frames * sizeof(float);
	// At 48000 Hz, a block 10 ms after audio_ts starts at frame 480, byte 1920. A shorter buffer
	// is padded with zeros up to there; a longer one loses its tail.
	size_t position = (size_t)zub_audio_frames(t - a.audio_ts, rate) * sizeof(float);
	if (position + size > ZUB_AUDIO_INPUT_LIMIT)
		return;

	for (size_t i = 0; i < channels; i++) {
		struct circular_buffer *buf = &a.input[i];
		if (buf->size < position)
			circular_buffer_push_back_zero(buf, position - buf->size);
		else if (buf->size > position)
			circular_buffer_pop_back(buf, nullptr, buf->size - position);
		circular_buffer_push_back(buf, in->data[i], size);
	}
	a.last_input_size = 0;
}

static inline uint64_t abs_diff(uint64_t x, uint64_t y)
{
	return x > y ? x - y : y - x;
}

// The difference may be negative: with the clock at 5 s and the block at 7 s it is -2 s, and a
// later block at 9 s then maps to 7 s.
static void reset_timing(zub_source_t *source, uint64_t os, uint64_t ts)
{
	source->audio.timing_set = true;
	source->audio.timing_adjust = (int64_t)(os - ts);
}

/* Timing and placement of a filtered block (audio mutex held). */
static void place_block(zub_source_t *source, const struct audio_data *in)
{
	struct zub_source_audio_state &a = source->audio;
	uint32_t rate = zub_audio_core_rate();
	size_t channels = zub_audio_core_channels();
	uint64_t os = zub_audio_clock();
	uint64_t ts = in->timestamp;
	const uint64_t own_ts = in->timestamp;
	bool direct = abs_diff(ts, os) < ZUB_AUDIO_JUMP_NS;

	// A timestamp within 2 s of the clock is taken as system time already and needs no offset.
	if (direct) {
		a.timing_adjust = 0;
		a.timing_set = true;
	}

	if (!a.timing_set) {
		reset_timing(source, os, ts);
	} else if (a.next_audio_ts) {
		uint64_t diff = abs_diff(a.next_audio_ts, ts);
		if (diff > ZUB_AUDIO_JUMP_NS && !direct) {
			blog(LOG_DEBUG,
			     "Timestamp for source '%s' jumped by '%llu', expected value %llu, "
			     "input value %llu",
			     source->context.name, (unsigned long long)diff,
			     (unsigned long long)a.next_audio_ts, (unsigned long long)ts);
			// The buffers restart at the present moment, and the new offset maps this block to
			// that same moment, so it lands at their start.
			pthread_mutex_lock(&a.buf_mutex);
			reset_timing(source, os, ts);
			zub_source_audio_reset_input(source, os);
			pthread_mutex_unlock(&a.buf_mutex);
		} else if (diff < ZUB_AUDIO_SMOOTH_NS) {
			/* No video frame ties these sources' audio to the clock, so each
			 * block re-anchors it before the gap is closed. */
			const struct zub_source_async &v = source->async_video;
			if (v.unbuffered && v.decoupled)
				a.timing_adjust = (int64_t)(os - ts);
			// The expected time replaces the block's own, so a block due at 1000 ms but stamped
			// 1030 ms still counts as 1000. Small drift therefore adds up in diff until it reaches
			// 70 ms, when the block's own time is used again.
			ts = a.next_audio_ts;
		} else {
			blog(LOG_DEBUG,
			     "Audio timestamp for '%s' exceeded TS_SMOOTHING_THRESHOLD, "
			     "diff=%llu ns, expected %llu, input %llu",
			     source->context.name, (unsigned long long)diff,
			     (unsigned long long)a.next_audio_ts, (unsigned long long)ts);
		}
	}

	a.last_audio_ts = ts;
	// 1024 frames at 48000 Hz move the expected time on by 21333333 ns.
	a.next_audio_ts = ts + zub_audio_ns(in->frames, rate);
	uint64_t t = ts + (uint64_t)a.timing_adjust;

	pthread_mutex_lock(&a.buf_mutex);
	bool append = a.next_audio_sys_ts == t;
	if (!append && a.next_audio_sys_ts) {
		uint64_t d = abs_diff(a.next_audio_sys_ts, t);
		if (d < ZUB_AUDIO_SMOOTH_NS) {
			append = true;
		} else if (d > ZUB_AUDIO_JUMP_NS) {
			// Uses the untouched timestamp, since ts may have been smoothed; t then comes out as
			// the current clock time.
			reset_timing(source, os, own_ts);
			t = own_ts + (uint64_t)a.timing_adjust;
		}
	}
	t = t + (uint64_t)a.sync_offset - a.resample_offset;
	// Left without the sync offset, because the comparison above is made before that offset is
	// added.
	a.next_audio_sys_ts = a.next_audio_ts + (uint64_t)a.timing_adjust;

	// Appending ignores t, so a change from a nonzero offset forces a placement at the new time.
	if (a.sync_offset != a.last_sync_offset) {
		if (a.last_sync_offset)
			append = false;
		a.last_sync_offset = a.sync_offset;
	}

	// Audio that is only monitored stays out of the mix's input, but its timing runs on and the
	// callbacks below still get it.
	if (a.monitoring_type != ZUB_MONITORING_TYPE_MONITOR_ONLY) {
		if (append && a.audio_ts)
			append_input(source, in, channels);
		else
			place_input(source, in, t, channels, rate);
	}
	pthread_mutex_unlock(&a.buf_mutex);

	bool muted = zub_source_audio_muted_at(source, os);
	// The locks are held during the calls and are not recursive: a callback must not add or remove
	// capture callbacks on this source, nor push audio to it.
	pthread_mutex_lock(&a.callback_mutex);
	for (size_t i = a.callbacks.num; i > 0; i--) {
		struct zub_audio_capture_entry entry = a.callbacks.array[i - 1];
		entry.callback(entry.param, source, in, muted);
	}
	pthread_mutex_unlock(&a.callback_mutex);
}

void zub_source_output_audio(zub_source_t *source, const struct zub_source_audio *audio_in)
{
	if (!zub_source_valid(source, __func__, "source") ||
	    !zub_source_valid(audio_in, __func__, "audio_in"))
		return;
	if (__atomic_load_n(&source->destroying, __ATOMIC_ACQUIRE) || !zub_audio_core_rate())
		return;

	// A copy, so that clearing the unused plane pointers leaves the caller's struct untouched.
	struct zub_source_audio block = *audio_in;
	size_t planes = get_audio_planes(block.format, block.speakers);
	for (size_t i = planes; i < MAX_AV_PLANES; i++)
		block.data[i] = nullptr;

	struct zub_source_audio_state &a = source->audio;
	// Held to the end, because the converted planes and the filter list are in use until the block
	// is placed.
	pthread_mutex_lock(&source->filter_mutex);
	if (!convert(source, &block)) {
		pthread_mutex_unlock(&source->filter_mutex);
		return;
	}

	struct zub_audio_data data = {};
	for (size_t i = 0; i < MAX_AV_PLANES; i++)
		data.data[i] = a.converted[i];
	data.frames = a.converted_frames;
	data.timestamp = a.converted_ts;

	// A dropped block does not move the expected time on, so the next one shows up as a gap.
	struct zub_audio_data *out = filter_audio(source, &data);
	if (out) {
		struct audio_data filtered = {};
		for (size_t i = 0; i < MAX_AV_PLANES; i++)
			filtered.data[i] = out->data[i];
		filtered.frames = out->frames;
		filtered.timestamp = out->timestamp;

		pthread_mutex_lock(&a.mutex);
		place_block(source, &filtered);
		pthread_mutex_unlock(&a.mutex);
	}
	pthread_mutex_unlock(&source->filter_mutex);
}

// Runs the callbacks on the caller's thread, newest first, with the caption lock held.
void zub_source_output_cea708(zub_source_t *source, const struct zub_source_cea708 *captions)
{
	if (!zub_source_valid(source, __func__, "source") || !captions)
		return;
	if (__atomic_load_n(&source->destroying, __ATOMIC_ACQUIRE))
		return;

	struct zub_source_audio_state &a = source->audio;
	pthread_mutex_lock(&a.caption_mutex);
	for (size_t i = a.captions.num; i > 0; i--) {
		struct zub_caption_entry entry = a.captions.array[i - 1];
		entry.callback(entry.param, source, captions);
	}
	pthread_mutex_unlock(&a.caption_mutex);
}
