// Visibility factors and the addition of a child's audio for composite audio mixes.
#include "zub-scene-audio-mix.h"
#include "zub-source-audio-internal.h"

// Turns show and hide moments into one factor per frame and adds a child's planes to a composite's
// mix. Within a tick, zub_visibility_apply takes the actions in time order, each filling on from
// where the last one stopped, and zub_visibility_finish fills the rest. Only then are the factors
// complete for zub_audio_add_child_mix.
uint64_t zub_visibility_frame(uint64_t ts, uint64_t T, size_t sample_rate)
{
	uint64_t t = ts > T ? ts : T;
	return zub_audio_frames(t - T, sample_rate);
}

static void fill_to(struct zub_visibility_fill *fill, size_t frame)
{
	if (!fill->factors || frame <= fill->filled)
		return;
	float value = fill->current ? 1.0f : 0.0f;
	for (size_t i = fill->filled; i < frame; i++)
		fill->factors[i] = value;
	fill->filled = frame;
}

bool zub_visibility_apply(struct zub_visibility_fill *fill, bool visible, uint64_t ts, uint64_t T,
			  size_t sample_rate)
{
	uint64_t frame = zub_visibility_frame(ts, T, sample_rate);
	if (T && frame >= AUDIO_OUTPUT_FRAMES)
		return false;
	// Reached beyond the end only when T is 0, where no action waits for a later tick.
	if (frame > AUDIO_OUTPUT_FRAMES)
		frame = AUDIO_OUTPUT_FRAMES;
	fill_to(fill, (size_t)frame);
	fill->current = visible;
	return true;
}

void zub_visibility_finish(struct zub_visibility_fill *fill)
{
	fill_to(fill, AUDIO_OUTPUT_FRAMES);
}

void zub_audio_add_child_mix(struct zub_source_audio_mix *out,
			     const struct zub_source_audio_mix *child, uint32_t mixers,
			     size_t channels, uint64_t pos, const float *factors)
{
	if (pos >= AUDIO_OUTPUT_FRAMES)
		return;
	// The child's last pos frames have no room: at pos 100 its frame 0 lands on output frame 100
	// and its last 100 frames are left out.
	size_t count = AUDIO_OUTPUT_FRAMES - (size_t)pos;

	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if (!(mixers & (1u << mix)))
			continue;
		for (size_t c = 0; c < channels; c++) {
			if (!out->output[mix].data[c] || !child->output[mix].data[c])
				continue;
			float *dst = out->output[mix].data[c] + pos;
			const float *src = child->output[mix].data[c];
			if (factors) {
				const float *f = factors + pos;
				for (size_t i = 0; i < count; i++)
					dst[i] += src[i] * f[i];
			} else {
				for (size_t i = 0; i < count; i++)
					dst[i] += src[i];
			}
		}
	}
}
