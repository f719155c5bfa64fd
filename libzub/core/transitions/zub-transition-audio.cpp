// The audio of a transition: the two slots' mixes weighted per sample by the type's mix
// callbacks while the audio part of a switch runs, and the end of that part.
#include "zub-source-internal.h"

// Produces one audio block for a transition from its two slots. Under the transition mutex it
// finds the earliest slot timestamp, ends the audio part when progress at that time reaches 1, and
// takes references on both slots, so the mixing can run unlocked. While the audio part runs, each
// slot is added to the output with its own weight per sample; otherwise slot A is copied
// unweighted. The stop callback and signals come last, after the unlock.
static inline struct zub_transition_state &state(zub_source_t *transition)
{
	return transition->transition;
}

/* The smallest non-zero audio timestamp of the slot sources with audio ready (mutex held). */
static uint64_t min_slot_timestamp(const struct zub_transition_state &tr)
{
	uint64_t min_ts = 0;
	for (size_t i = 0; i < 2; i++) {
		zub_source_t *s = tr.sources[i];
		if (!s || zub_source_audio_pending(s))
			continue;
		uint64_t ts = zub_source_get_audio_timestamp(s);
		if (ts && (!min_ts || ts < min_ts))
			min_ts = ts;
	}
	return min_ts;
}

static void mix_child(zub_source_t *transition, zub_source_t *child,
		      struct zub_source_audio_mix *audio, uint64_t min_ts, uint32_t mixers,
		      size_t channels, size_t sample_rate, transition_audio_mix_callback mix)
{
	if (!child || zub_source_audio_pending(child))
		return;
	uint64_t ts = zub_source_get_audio_timestamp(child);
	if (!ts)
		return;

	struct zub_source_audio_mix input;
	zub_source_get_audio_mix(child, &input);

	// Places the child relative to the earliest slot: at 48000 Hz a child 10 ms later starts at
	// frame 480, and the end of its block that no longer fits is dropped.
	uint64_t pos = zub_audio_frames(ts - min_ts, sample_rate);
	if (pos > AUDIO_OUTPUT_FRAMES)
		return;
	size_t count = AUDIO_OUTPUT_FRAMES - (size_t)pos;

	/* One weight per sample, from integer nanosecond times. */
	float weights[AUDIO_OUTPUT_FRAMES];
	void *data = transition->context.data;
	for (size_t i = 0; i < count; i++)
		weights[i] =
		    mix(data, transition_calc_time(transition, ts + zub_audio_ns(i, sample_rate)));

	for (size_t m = 0; m < MAX_AUDIO_MIXES; m++) {
		if (!(mixers & (1u << m)))
			continue;
		// Adds to the output instead of storing, so the two slots can overlap; whatever the
		// buffers hold on entry stays in the sum.
		for (size_t c = 0; c < channels; c++) {
			float *out = audio->output[m].data[c];
			const float *in = input.output[m].data[c];
			if (!out || !in)
				continue;
			out += pos;
			for (size_t i = 0; i < count; i++)
				out[i] += in[i] * weights[i];
		}
	}
}

static void copy_child(zub_source_t *child, struct zub_source_audio_mix *audio)
{
	struct zub_source_audio_mix input;
	zub_source_get_audio_mix(child, &input);
	for (size_t m = 0; m < MAX_AUDIO_MIXES; m++) {
		for (size_t c = 0; c < MAX_AUDIO_CHANNELS; c++) {
			if (audio->output[m].data[c] && input.output[m].data[c])
				memcpy(audio->output[m].data[c], input.output[m].data[c],
				       AUDIO_OUTPUT_FRAMES * sizeof(float));
		}
	}
}

bool zub_transition_audio_render(zub_source_t *transition, uint64_t *ts_out,
				 struct zub_source_audio_mix *audio, uint32_t mixers,
				 size_t channels, size_t sample_rate,
				 transition_audio_mix_callback mix_a,
				 transition_audio_mix_callback mix_b)
{
	if (!transition) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", __func__, "transition");
		return false;
	}
	if (transition->info.type != ZUB_SOURCE_TYPE_TRANSITION)
		return false;

	struct zub_transition_state &tr = state(transition);
	zub_source_t *sources[2] = {};
	bool crossing = false;
	bool stopped = false;

	pthread_mutex_lock(&tr.mutex);
	uint64_t min_ts = min_slot_timestamp(tr);
	if (min_ts) {
		float t = transition_calc_time(transition, min_ts);
		if (t >= 1.0f && tr.transitioning_audio) {
			tr.transitioning_audio = false;
			// Whichever part ends last moves the slots; begin_render makes the mirrored check for
			// the video part.
			if (!tr.transitioning_video) {
				transition_finish(transition);
				stopped = true;
			}
		}
		// Read again because transition_finish may have dropped slot A: with A at 100 and B at 150
		// the minimum changes from 100 to 150.
		min_ts = min_slot_timestamp(tr);
		if (min_ts) {
			sources[0] = zub_source_get_ref(tr.sources[0]);
			sources[1] = zub_source_get_ref(tr.sources[1]);
			crossing = tr.transitioning_audio;
		}
	} else if (!tr.transitioning_video && tr.transitioning_audio) {
		/* No slot has audio: the audio part ends with the video part. */
		tr.transitioning_audio = false;
		transition_finish(transition);
		stopped = true;
	}
	pthread_mutex_unlock(&tr.mutex);

	if (min_ts) {
		if (crossing) {
			if (sources[0])
				mix_child(transition, sources[0], audio, min_ts, mixers, channels,
					  sample_rate, mix_a);
			if (sources[1])
				mix_child(transition, sources[1], audio, min_ts, mixers, channels,
					  sample_rate, mix_b);
		} else if (sources[0]) {
			copy_child(sources[0], audio);
		}
		zub_source_release_internal(sources[0]);
		zub_source_release_internal(sources[1]);
	}

	// Needs the mutex released, as the type's callback or a signal handler may call functions that
	// lock it.
	if (stopped)
		transition_handle_stop(transition);

	*ts_out = min_ts;
	return min_ts != 0;
}
