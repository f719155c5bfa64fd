// The per-period audio tick of a source on the audio thread: composite renders, the
// submix step, peeking the input buffers into the six mixes and applying volume with
// sample-accurate timed changes.
#include "zub-source-internal.h"

#include <string.h>

// Produces one period of audio for a source along one of two paths. A type with audio_render
// writes its planes itself; for other types the input buffers are peeked into mix 0, which is then
// copied to further mixes. Both paths share the output planes and take audio_ts as the time of the
// period's first frame, which the volume step needs to place queued changes. The pending flag is
// raised when a tick cannot deliver audio. The buffer mutex is released before the change mutex is
// taken, so the two are never nested here.
#define PERIOD AUDIO_OUTPUT_FRAMES

static inline bool mixes_has(uint32_t mixers, size_t mix)
{
	return (mixers & (1u << mix)) != 0;
}

static void multiply_planes(zub_source_t *source, uint32_t mixers, size_t channels, float v)
{
	uint32_t both = source->audio.mixers & mixers;
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if (!mixes_has(both, mix))
			continue;
		for (size_t c = 0; c < channels; c++) {
			float *plane = source->audio.output.output[mix].data[c];
			for (size_t i = 0; i < PERIOD; i++)
				plane[i] *= v;
		}
	}
}

static void apply_change(struct zub_source_audio_state &a, const struct zub_audio_change &c)
{
	switch (c.kind) {
	case ZUB_AUDIO_CHANGE_VOLUME:
		a.volume = c.volume;
		break;
	case ZUB_AUDIO_CHANGE_MUTE:
		a.muted = c.value;
		break;
	case ZUB_AUDIO_CHANGE_PTT:
		a.push_to_talk.pressed = c.value;
		break;
	case ZUB_AUDIO_CHANGE_PTM:
		a.push_to_mute.pressed = c.value;
		break;
	}
}

/* Applies the changes dated inside this period frame by frame (change mutex held). */
static void apply_timed_changes(zub_source_t *source, size_t channels, size_t rate, uint64_t a_ts)
{
	struct zub_source_audio_state &a = source->audio;
	float volumes[PERIOD];
	float cur = zub_source_audio_volume_at(source, a_ts);
	size_t filled = 0;

	// Relies on the queue being in time order, since the loop stops at the first change beyond the
	// period. A change older than a_ts is clamped to it and acts from frame 0. With changes at
	// frames 240 and 600 of a longer period, frames 0 to 239 keep the starting volume, 240 to 599
	// use the first change and the rest use both.
	while (a.changes.num) {
		struct zub_audio_change change = a.changes.array[0];
		uint64_t ts = change.timestamp > a_ts ? change.timestamp : a_ts;
		uint64_t n = zub_audio_frames(ts - a_ts, rate);
		// Left in the queue, so that a later period applies it at its own frame.
		if (n >= PERIOD)
			break;
		da_erase(a.changes, 0);
		apply_change(a, change);
		for (size_t i = filled; i < n; i++)
			volumes[i] = cur;
		if (n > filled)
			filled = (size_t)n;
		// Read again only after the change is applied. A second change on the same frame fills no
		// frames and just replaces this value.
		cur = zub_source_audio_volume_at(source, ts);
	}
	for (size_t i = filled; i < PERIOD; i++)
		volumes[i] = cur;

	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if (!mixes_has(a.mixers, mix))
			continue;
		for (size_t c = 0; c < channels; c++) {
			float *plane = a.output.output[mix].data[c];
			for (size_t i = 0; i < PERIOD; i++)
				plane[i] *= volumes[i];
		}
	}
}

static void apply_volume(zub_source_t *source, uint32_t mixers, size_t channels, size_t rate)
{
	struct zub_source_audio_state &a = source->audio;
	uint64_t a_ts = a.audio_ts;

	pthread_mutex_lock(&a.change_mutex);
	// The timed path does the whole scaling itself, so it must return; falling through would apply
	// a volume twice.
	if (a.changes.num && a.changes.array[0].timestamp < a_ts + zub_audio_ns(PERIOD, rate)) {
		apply_timed_changes(source, channels, rate, a_ts);
		pthread_mutex_unlock(&a.change_mutex);
		return;
	}
	pthread_mutex_unlock(&a.change_mutex);

	float v = zub_source_audio_volume_at(source, a_ts);
	if (v == 1.0f)
		return;
	// Clears every mix and channel in one call, which needs output_block to be a single contiguous
	// allocation of that size.
	if (v == 0.0f || mixers == 0) {
		memset(a.output_block, 0,
		       sizeof(float) * MAX_AUDIO_MIXES * MAX_AUDIO_CHANNELS * PERIOD);
		return;
	}
	multiply_planes(source, mixers, channels, v);
}

static void custom_render(zub_source_t *source, uint32_t mixers, size_t channels, size_t rate)
{
	struct zub_source_audio_state &a = source->audio;
	uint32_t both = a.mixers & mixers;
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if (!mixes_has(both, mix))
			continue;
		for (size_t c = 0; c < channels; c++)
			memset(a.output.output[mix].data[c], 0, PERIOD * sizeof(float));
	}

	uint64_t ts = 0;
	if (!source->info.audio_render(source->context.data, &ts, &a.output, mixers, channels,
				       rate)) {
		a.audio_ts = 0;
		a.pending = true;
		return;
	}
	a.audio_ts = ts;
	a.pending = false;
	if (!ts || !mixers)
		return;

	// The render was given the requested mixes, not those the source belongs to, so it may have
	// written to extra ones. With mixers 0b011 and a.mixers 0b001, mix 1 is silenced here.
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if (!mixes_has(mixers, mix) || mixes_has(a.mixers, mix))
			continue;
		for (size_t c = 0; c < channels; c++)
			memset(a.output.output[mix].data[c], 0, PERIOD * sizeof(float));
	}
	apply_volume(source, mixers, channels, rate);
}

static void submix(zub_source_t *source, size_t channels, size_t rate)
{
	struct zub_source_audio_state &a = source->audio;
	memset(a.mix_planes, 0, channels * PERIOD * sizeof(float));

	struct audio_output_data planes = {};
	for (size_t c = 0; c < MAX_AUDIO_CHANNELS; c++)
		planes.data[c] = a.mix_planes + c * PERIOD;

	uint64_t ts = 0;
	if (!source->info.audio_mix(source->context.data, &ts, &planes, channels, rate))
		return;

	struct zub_source_audio block = {};
	for (size_t c = 0; c < channels; c++)
		block.data[c] = reinterpret_cast<const uint8_t *>(planes.data[c]);
	block.frames = PERIOD;
	block.format = AUDIO_FORMAT_FLOAT_PLANAR;
	block.speakers = (enum speaker_layout)channels;
	block.samples_per_sec = (uint32_t)rate;
	block.timestamp = ts;
	zub_source_output_audio(source, &block);
}

static void buffered_tick(zub_source_t *source, uint32_t mixers, size_t channels, size_t rate,
			  size_t size)
{
	struct zub_source_audio_state &a = source->audio;
	pthread_mutex_lock(&a.buf_mutex);
	// Only channel 0 is measured, so the channels must be filled in step. Peeking leaves the
	// samples in the buffers.
	if (a.input[0].size < size) {
		a.pending = true;
		pthread_mutex_unlock(&a.buf_mutex);
		return;
	}
	for (size_t c = 0; c < channels; c++)
		circular_buffer_peek_front(&a.input[c], a.output.output[0].data[c], size);
	pthread_mutex_unlock(&a.buf_mutex);

	bool submix_source = (source->info.output_flags & ZUB_SOURCE_SUBMIX) != 0;
	for (size_t mix = 1; mix < MAX_AUDIO_MIXES; mix++) {
		uint32_t source_mixers = a.mixers;
		uint32_t wanted = mixers;
		size_t bit = mix;
		// A submix source gets just one copy, into mix 1, decided by bit 0 of its own mixers
		// whatever was requested. Later mixes are left untouched.
		if (submix_source) {
			if (mix != 1)
				continue;
			bit = 0;
			wanted = 1;
		}
		if (!mixes_has(source_mixers, bit) || !mixes_has(wanted, bit)) {
			memset(a.output.output[mix].data[0], 0, size * channels);
			continue;
		}
		for (size_t c = 0; c < channels; c++)
			memcpy(a.output.output[mix].data[c], a.output.output[0].data[c], size);
	}

	if (submix_source) {
		a.pending = false;
		return;
	}
	// Mix 0 is the origin of the copies above, so it can be silenced only after them.
	if (!mixes_has(a.mixers, 0) || !mixes_has(mixers, 0))
		memset(a.output.output[0].data[0], 0, size * channels);

	apply_volume(source, mixers, channels, rate);
	a.pending = false;
}

void source_render_audio_tick(zub_source_t *source, uint32_t mixers, size_t channels,
			      size_t sample_rate, size_t size)
{
	uint32_t flags = source->info.output_flags;
	if (!(flags & (ZUB_SOURCE_AUDIO | ZUB_SOURCE_COMPOSITE)) || !source->audio.output_block) {
		source->audio.pending = true;
		return;
	}
	if (source->info.audio_render) {
		if (!source->context.data) {
			source->audio.pending = true;
			return;
		}
		custom_render(source, mixers, channels, sample_rate);
		return;
	}

	if (source->info.audio_mix && source->context.data)
		submix(source, channels, sample_rate);
	if (!source->audio.audio_ts) {
		source->audio.pending = true;
		return;
	}
	buffered_tick(source, mixers, channels, sample_rate, size);
}
