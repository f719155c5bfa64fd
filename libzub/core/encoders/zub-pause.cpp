// Pause windows: the span of media time that encoders and raw outputs drop while an
// output is paused, and the audio trimming at its edges.
#include "zub-encoder-internal.h"

#include <string.h>

// Tests video timestamps and trims audio blocks against one pause window, whose fields are guarded
// by its mutex. A ts_start of 0 means that no window is set, and both pause_window_check and
// audio_block_pause_trim clear the window when they meet its end. The time conversions round down
// and multiply in 128 bits, since a rate of 48000 times a long nanosecond count overflows 64.
uint64_t ns_to_audio_frames(size_t rate, uint64_t ns)
{
	return (uint64_t)((unsigned __int128)rate * ns / 1000000000ULL);
}

uint64_t audio_frames_to_ns(size_t rate, uint64_t frames)
{
	// 1024 frames at 48000 give 21333333 ns, which converts back to 1023 frames. A rate of 0 gives
	// 0 instead of a division by zero.
	return rate ? (uint64_t)((unsigned __int128)frames * 1000000000ULL / rate) : 0;
}

bool pause_window_init(struct pause_window *pause)
{
	// Zeroing comes first, as it would wipe an initialised mutex.
	memset(pause, 0, sizeof(*pause));
	return pthread_mutex_init(&pause->mutex, nullptr) == 0;
}

void pause_window_free(struct pause_window *pause)
{
	pthread_mutex_destroy(&pause->mutex);
}

void pause_window_clear(struct pause_window *pause)
{
	pthread_mutex_lock(&pause->mutex);
	pause->last_video_ts = 0;
	pause->ts_start = 0;
	pause->ts_end = 0;
	pause->ts_offset = 0;
	pthread_mutex_unlock(&pause->mutex);
}

bool pause_window_check(struct pause_window *pause, uint64_t ts)
{
	bool inside = false;

	pthread_mutex_lock(&pause->mutex);
	pause->last_video_ts = ts;
	if (pause->ts_start) {
		// The frame exactly at ts_end is kept and closes the window.
		if (ts == pause->ts_end) {
			pause->ts_start = 0;
			pause->ts_end = 0;
		} else if (ts >= pause->ts_start) {
			inside = true;
		}
	}
	pthread_mutex_unlock(&pause->mutex);
	return inside;
}

uint64_t pause_window_offset(struct pause_window *pause)
{
	pthread_mutex_lock(&pause->mutex);
	uint64_t offset = pause->ts_offset;
	pthread_mutex_unlock(&pause->mutex);
	return offset;
}

/* Samples are 4 bytes wide in the float planes that the mixes carry. */
static void advance_planes(struct audio_data *data, uint64_t frames)
{
	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		if (data->data[i])
			data->data[i] += frames * 4;
	}
}

bool audio_block_pause_trim(struct pause_window *pause, struct audio_data *data, size_t sample_rate)
{
	bool drop = false;

	pthread_mutex_lock(&pause->mutex);
	if (!pause->ts_start) {
		data->timestamp -= pause->ts_offset;
		pthread_mutex_unlock(&pause->mutex);
		return false;
	}

	const uint64_t ts = data->timestamp;
	const uint64_t end = ts + audio_frames_to_ns(sample_rate, data->frames);

	if (pause->ts_start >= ts) {
		if (pause->ts_start <= end) {
			// Keeps the part before the pause: with ts_start 10 ms into a block at 48000, 480
			// frames remain. With ts_start equal to ts none do, and the block is dropped.
			data->frames =
			    (uint32_t)ns_to_audio_frames(sample_rate, pause->ts_start - ts);
			drop = data->frames == 0;
		}
	} else if (pause->ts_end >= ts && pause->ts_end <= end) {
		const uint64_t cut = ns_to_audio_frames(sample_rate, pause->ts_end - ts);
		advance_planes(data, cut);
		data->frames = cut < data->frames ? data->frames - (uint32_t)cut : 0;
		data->timestamp = pause->ts_start;
		pause->ts_start = 0;
		pause->ts_end = 0;
		drop = data->frames == 0;
	} else {
		// Also taken while ts_end is still 0, since ts is past ts_start here and so greater than
		// 0.
		drop = true;
	}

	data->timestamp -= pause->ts_offset;
	pthread_mutex_unlock(&pause->mutex);
	return drop;
}
