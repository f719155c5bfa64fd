// The audio mixer, run by the raw audio output once per period: which sources take part,
// their per-period ticks, the audio buffering that keeps the timeline behind real time,
// the sum of the output channels' sources into the six mixes and the discarding of the
// input each period used up.
#include "zub-source-internal.h"
#include "zub-display.h"

#include <string.h>

#define PERIOD AUDIO_OUTPUT_FRAMES
#define PLANE_BYTES (PERIOD * sizeof(float))
// At 48000 Hz this lets the mix run at most 45 * 1024 / 48000 s = 960 ms behind, going by the 1024
// frames per tick that the log figures in add_buffering use.
#define MAX_BUFFERING_TICKS 45
#define OUTPUT_CHANNELS 64

uint32_t zub_audio_core_rate(void)
{
	return zub ? zub->audio.samples_per_sec : 0;
}

size_t zub_audio_core_channels(void)
{
	return zub ? get_audio_channels(zub->audio.speakers) : 0;
}

void zub_audio_set_core_format(uint32_t samples_per_sec, enum speaker_layout speakers)
{
	if (!zub)
		return;
	zub->audio.samples_per_sec = samples_per_sec;
	zub->audio.speakers = speakers;
}

void zub_audio_mixer_reset(struct zub_audio_mixer *mixer)
{
	// Freeing the list does not release the references in it. They are released at the end of
	// zub_audio_mix_period, so a reset belongs between periods.
	da_free(mixer->render_order);
	da_free(mixer->root_nodes);
	da_free(mixer->buffered_timestamps);
	memset(mixer, 0, sizeof(*mixer));
}

// Enters a source once, however many paths lead to it, so that it gets one place in the tick loop.
// The reference lasts until the end of the period, and a source that gives none is left out.
static void add_to_render_order(struct zub_audio_mixer *mixer, zub_source_t *source)
{
	for (size_t i = 0; i < mixer->render_order.num; i++) {
		if (mixer->render_order.array[i] == source)
			return;
	}
	zub_source_t *held = zub_source_get_ref(source);
	if (held)
		da_push_back(mixer->render_order, &held);
}

static void add_tree_source(zub_source_t *, zub_source_t *child, void *param)
{
	add_to_render_order(static_cast<struct zub_audio_mixer *>(param), child);
}

static void gather_sources(struct zub_audio_mixer *mixer)
{
	for (uint32_t channel = 0; channel < OUTPUT_CHANNELS; channel++) {
		zub_source_t *source = zub_get_output_source(channel);
		if (!source)
			continue;
		// The tree goes in before its root, so that the sources below are ticked first and their
		// audio is there when the root's turn comes.
		zub_source_enum_active_tree(source, add_tree_source, mixer);
		add_to_render_order(mixer, source);
		// Repeats are kept here, so a source on two channels is mixed twice. The pointer outlives
		// the release below through the reference in render_order.
		da_push_back(mixer->root_nodes, &source);
		zub_source_release(source);
	}

	pthread_mutex_lock(&zub->data.audio_sources_mutex);
	zub_source_t *source = reinterpret_cast<zub_source_t *>(zub->data.first_audio_source);
	for (; source; source = source->next_audio_source)
		add_to_render_order(mixer, source);
	pthread_mutex_unlock(&zub->data.audio_sources_mutex);
}

/* ---------------------------------------------------------------------------------------
 * Lagging sources at maximum buffering */

static void pop_input(zub_source_t *source, size_t channels, size_t bytes)
{
	for (size_t c = 0; c < channels; c++)
		circular_buffer_pop_front(&source->audio.input[c], nullptr, bytes);
	source->audio.last_input_size = 0;
}

/* Drops the input that lies before start (buffer mutex held); true when the source is
 * back in step with the period. */
static bool drop_lagging_input(zub_source_t *source, uint64_t start, size_t channels, uint32_t rate)
{
	struct zub_source_audio_state &a = source->audio;
	size_t k = a.input[0].size / sizeof(float);

	// Input without a timestamp cannot be placed on the timeline, so all of it goes.
	if (!a.audio_ts && k) {
		pop_input(source, channels, a.input[0].size);
		return false;
	}
	if (k) {
		// Rounds the lag up to whole frames: a lag of 1 ns gives 0 + 1 = 1 frame. The caller has
		// checked that audio_ts lies before start, without which the subtraction would wrap.
		uint64_t drop = zub_audio_frames(start - a.audio_ts - 1, rate) + 1;
		if (drop > k)
			drop = k;
		pop_input(source, channels, (size_t)drop * sizeof(float));
		a.audio_ts += zub_audio_ns(drop, rate);
		blog(LOG_DEBUG, "[src: %s] ts lag after ignoring: %llu", source->context.name,
		     (unsigned long long)(start - a.audio_ts));
		// Converting frames to nanoseconds can leave the time 1 ns short, which counts as in step
		// and is evened out.
		if (a.audio_ts == start - 1) {
			a.audio_ts = start;
			return true;
		}
		if (a.audio_ts >= start)
			return true;
	}

	if (!a.pending || k)
		blog(LOG_WARNING,
		     "Source %s audio is lagging (over by %.02f ms) at max audio buffering. "
		     "Restarting source audio.",
		     source->context.name, (double)(start - a.audio_ts) / 1000000.0);
	a.pending = true;
	a.audio_ts = 0;
	a.timing_set = false;
	return false;
}

/* ---------------------------------------------------------------------------------------
 * Minimum timestamp and buffering */

static zub_source_t *lower_min(uint64_t *m)
{
	// Pending sources and those without a timestamp do not count. Null means that no source was
	// earlier than the given time, which then stays as it was.
	zub_source_t *found = nullptr;
	zub_source_t *source = reinterpret_cast<zub_source_t *>(zub->data.first_audio_source);
	for (; source; source = source->next_audio_source) {
		uint64_t t = source->audio.audio_ts;
		if (!source->audio.pending && t && t < *m) {
			*m = t;
			found = source;
		}
	}
	return found;
}

/* Frames a source with audio at t must hold for the period at m; 0 when none. */
static uint64_t needed_frames(uint64_t t, uint64_t m, uint32_t rate)
{
	// With t 256 frames after m and a period of 1024 frames, 768 are needed. A t that is 1 ns
	// early counts as equal; anything earlier would wrap in the subtraction below, so the callers
	// rule it out.
	if (t == m || t == m - 1)
		return PERIOD;
	uint64_t offset = zub_audio_frames(t - m, rate);
	return offset >= PERIOD ? 0 : PERIOD - offset;
}

/* The earliest audio among the list (audio-source list mutex held); the source that set
 * it, or null. */
static zub_source_t *find_min_ts(uint64_t *m, uint32_t rate)
{
	zub_source_t *buffering = lower_min(m);

	bool marked = false;
	zub_source_t *source = reinterpret_cast<zub_source_t *>(zub->data.first_audio_source);
	for (; source; source = source->next_audio_source) {
		uint64_t t = source->audio.audio_ts;
		if (source->audio.pending || !t || source->info.audio_render || t < *m)
			continue;
		uint64_t needed = needed_frames(t, *m, rate);
		if (!needed)
			continue;
		if (source->audio.input[0].size < needed * sizeof(float)) {
			// There is too little input for the source's part of the period, so it is marked
			// pending and the mixing loop passes over it.
			source->audio.pending = true;
			marked = true;
		}
	}
	if (marked)
		buffering = lower_min(m);
	return buffering;
}

// Makes the mix run further behind real time: earlier periods go in front of the queue and the
// oldest is handed back through period, so that the late audio at m gets a place. At the maximum
// it does nothing, and zub_audio_mix_period drops late input instead.
static void add_buffering(struct zub_audio_mixer *mixer, struct zub_audio_period *period,
			  uint64_t m, const char *name, uint32_t rate)
{
	if (mixer->total_buffering_ticks == MAX_BUFFERING_TICKS)
		return;
	if (!mixer->buffering_wait_ticks)
		mixer->buffered_ts = period->start;

	// Rounds up to whole periods: a lag of 1500 frames with periods of 1024 gives (1500 + 1023) /
	// 1024 = 2 ticks.
	int ticks = (int)((zub_audio_frames(period->start - m, rate) + PERIOD - 1) / PERIOD);
	mixer->total_buffering_ticks += ticks;
	if (mixer->total_buffering_ticks >= MAX_BUFFERING_TICKS) {
		// Cuts the ticks to what the maximum still allows: from a total of 43, 5 more make 48, so
		// ticks becomes 5 - 3 = 2.
		ticks -= mixer->total_buffering_ticks - MAX_BUFFERING_TICKS;
		mixer->total_buffering_ticks = MAX_BUFFERING_TICKS;
		blog(LOG_WARNING, "Max audio buffering reached!");
	}

	int ms = ticks * 1024000 / (int)rate;
	int total_ms = mixer->total_buffering_ticks * 1024000 / (int)rate;
	blog(LOG_INFO,
	     "adding %d milliseconds of audio buffering, total audio buffering is now %d "
	     "milliseconds (source: %s)\n",
	     ms, total_ms, name ? name : "none");

	// This is the start of the oldest queued period. Each start is worked out from buffered_ts and
	// not from the one before it, so rounding errors do not add up.
	uint64_t new_start =
	    mixer->buffered_ts - zub_audio_ns(mixer->buffering_wait_ticks * PERIOD, rate);
	uint64_t new_end = new_start;
	// With periods of length P and 2 ticks added at S, this puts S-P to S in front, then S-2P to
	// S-P before that. The caller goes on with the latter.
	for (int i = 0; i < ticks; i++) {
		uint64_t w = ++mixer->buffering_wait_ticks;
		new_end = new_start;
		new_start = mixer->buffered_ts - zub_audio_ns(w * PERIOD, rate);
		struct zub_audio_period earlier = {new_start, new_end};
		da_insert(mixer->buffered_timestamps, 0, &earlier);
	}
	period->start = new_start;
	period->end = new_end;
}

/* ---------------------------------------------------------------------------------------
 * Mixing and discarding */

static void mix_source(zub_source_t *source, const struct zub_audio_period &period, size_t channels,
		       uint32_t rate, struct audio_mix_data *mixes)
{
	uint64_t t = source->audio.audio_ts;
	if (t < period.start || t >= period.end)
		return;
	// Audio that starts 256 frames into a period of 1024 has its first 768 samples added from
	// out[256] on, and what lies beyond the period is not mixed now.
	size_t offset = t == period.start ? 0 : (size_t)zub_audio_frames(t - period.start, rate);
	if (offset >= PERIOD)
		return;
	size_t n = PERIOD - offset;

	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		for (size_t c = 0; c < channels; c++) {
			float *out = mixes[mix].data[c];
			const float *in = source->audio.output.output[mix].data[c];
			if (!out)
				continue;
			for (size_t i = 0; i < n; i++)
				out[offset + i] += in[i];
		}
	}
}

/* Has the source's audio stopped?  Input that stays the same size over two periods while
 * it cannot fill one is dropped on the third. */
static bool stop_check(zub_source_t *source, size_t channels)
{
	struct zub_source_audio_state &a = source->audio;
	size_t s = a.input[0].size;
	if (!s)
		return false;
	// For an input stuck at 300 frames, the first call notes the size, the second sets
	// pending_stop and the third empties the input and clears audio_ts.
	if (s != a.last_input_size) {
		a.last_input_size = s;
		return false;
	}
	if (!a.pending_stop) {
		a.pending_stop = true;
		return false;
	}
	for (size_t c = 0; c < channels; c++)
		circular_buffer_pop_front(&a.input[c], nullptr, a.input[c].size);
	a.pending_stop = false;
	a.audio_ts = 0;
	a.last_input_size = 0;
	return true;
}

static void discard_used_input(zub_source_t *source, const struct zub_audio_period &period,
			       size_t channels, uint32_t rate)
{
	struct zub_source_audio_state &a = source->audio;
	if (source->info.audio_render) {
		a.audio_ts = 0;
		return;
	}
	uint64_t t = a.audio_ts;
	if (period.end <= t)
		return;
	// The source's audio still lies before this period, so none of its input was used. Only a
	// pending source that cannot fill a period is checked for having stopped.
	if (t < period.start - 1) {
		if (a.pending && a.input[0].size < PLANE_BYTES)
			stop_check(source, channels);
		return;
	}

	uint64_t needed = needed_frames(t, period.start, rate);
	if (!needed)
		return;
	if (a.input[0].size < needed * sizeof(float)) {
		// The short input is kept, but the timestamp still moves on with the timeline unless the
		// audio has stopped.
		if (!stop_check(source, channels))
			a.audio_ts = period.end;
		return;
	}
	pop_input(source, channels, (size_t)needed * sizeof(float));
	a.pending_stop = false;
	a.audio_ts = period.end;
}

/* ---------------------------------------------------------------------------------------
 * The period */

bool zub_audio_mix_period(struct zub_audio_mixer *mixer, uint32_t rate, size_t channels,
			  uint64_t start_ts, uint64_t end_ts, uint64_t *out_ts,
			  uint32_t active_mixes, struct audio_mix_data *mixes)
{
	mixer->render_order.num = 0;
	mixer->root_nodes.num = 0;

	struct zub_audio_period arrived = {start_ts, end_ts};
	da_push_back(mixer->buffered_timestamps, &arrived);
	// The oldest waiting period is handled, which is the one that just arrived only when no
	// buffering is in force.
	struct zub_audio_period period = mixer->buffered_timestamps.array[0];
	uint64_t m = period.start;

	gather_sources(mixer);

	for (size_t i = 0; i < mixer->render_order.num; i++) {
		zub_source_t *source = mixer->render_order.array[i];
		source_render_audio_tick(source, active_mixes, channels, rate, PLANE_BYTES);

		// At maximum buffering the period cannot be moved back any further, so a late source has
		// to catch up by losing input.
		if (mixer->total_buffering_ticks != MAX_BUFFERING_TICKS ||
		    source->audio.audio_ts >= period.start)
			continue;
		if (source->info.audio_render) {
			source->audio.pending = true;
			continue;
		}
		pthread_mutex_lock(&source->audio.buf_mutex);
		bool in_step = drop_lagging_input(source, period.start, channels, rate);
		pthread_mutex_unlock(&source->audio.buf_mutex);
		// The first tick worked on the input as it was before the drop, so the output is made
		// again.
		if (in_step)
			source_render_audio_tick(source, active_mixes, channels, rate, PLANE_BYTES);
	}

	pthread_mutex_lock(&zub->data.audio_sources_mutex);
	zub_source_t *buffering = find_min_ts(&m, rate);
	const char *name = buffering ? zub_source_get_name(buffering) : nullptr;
	if (m < period.start)
		add_buffering(mixer, &period, m, name, rate);
	pthread_mutex_unlock(&zub->data.audio_sources_mutex);

	// While added periods are being waited out nothing is mixed, but the input they cover is still
	// discarded below.
	if (!mixer->buffering_wait_ticks) {
		for (size_t i = 0; i < mixer->root_nodes.num; i++) {
			zub_source_t *source = mixer->root_nodes.array[i];
			if (source->audio.pending)
				continue;
			pthread_mutex_lock(&source->audio.buf_mutex);
			if (source->audio.output_block && source->audio.audio_ts)
				mix_source(source, period, channels, rate, mixes);
			pthread_mutex_unlock(&source->audio.buf_mutex);
		}
	}

	// Runs after the mixing, which needs the timestamps that this step moves on.
	pthread_mutex_lock(&zub->data.audio_sources_mutex);
	zub_source_t *source = reinterpret_cast<zub_source_t *>(zub->data.first_audio_source);
	for (; source; source = source->next_audio_source) {
		pthread_mutex_lock(&source->audio.buf_mutex);
		discard_used_input(source, period, channels, rate);
		pthread_mutex_unlock(&source->audio.buf_mutex);
	}
	pthread_mutex_unlock(&zub->data.audio_sources_mutex);

	// The references are given up only here because root_nodes borrows them during the mixing.
	for (size_t i = 0; i < mixer->render_order.num; i++)
		zub_source_release(mixer->render_order.array[i]);
	mixer->render_order.num = 0;
	// The front entry is the period just handled, also when add_buffering has put new ones before
	// the rest.
	da_erase(mixer->buffered_timestamps, 0);
	*out_ts = period.start;

	// After 2 ticks are added to an unbuffered mix, this call and the next return false. The call
	// after that delivers the period in which the buffering began, two periods late.
	if (mixer->buffering_wait_ticks) {
		mixer->buffering_wait_ticks--;
		return false;
	}

	zub_audio_run_tasks(&zub->audio);
	return true;
}

bool zub_audio_mix(void *param, uint64_t start_ts, uint64_t end_ts, uint64_t *out_ts,
		   uint32_t active_mixes, struct audio_mix_data *mixes)
{
	UNUSED_PARAMETER(param);
	if (!zub || !zub_audio_core_rate())
		return true;
	return zub_audio_mix_period(&zub->audio.mixer, zub_audio_core_rate(),
				    zub_audio_core_channels(), start_ts, end_ts, out_ts,
				    active_mixes, mixes);
}
