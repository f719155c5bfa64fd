// Keeps a monitored source's audio near its picture: blocks wait in a delay buffer
// while the audio is early and are dropped while it is late and newer audio waits.
#include "audio-monitor-internal.h"

#include <stdlib.h>

namespace
{

/* Audio further than this from the picture is early or late. */
constexpr int64_t sync_window_ns = 75000000;
/* Differences beyond this are not a usable measure. */
constexpr int64_t sync_limit_ns = 5000000000;
/* A picture that stood still for this much audio no longer holds audio back. */
constexpr uint64_t still_video_ns = 100000000;
/* Blocks older than this when the next one arrives are stale. */
constexpr uint64_t stale_ns = 1000000000;

struct block_header {
	uint64_t ts;
	uint32_t frames;
};

uint64_t frames_to_ns(uint64_t frames, uint32_t rate)
{
	return rate ? (uint64_t)((unsigned __int128)frames * 1000000000ULL / rate) : 0;
}

} // namespace

bool audio_monitor_sync_block(struct audio_monitor_sync *sync, uint64_t now, uint64_t ts,
			      int64_t sync_offset, const float *samples, uint32_t frames,
			      uint32_t channels, uint32_t padding, uint64_t video_ts, uint32_t rate,
			      uint32_t *out_frames)
{
	if (now - sync->last_recv_time > stale_ns)
		circular_buffer_free(&sync->delay_buffer);
	sync->last_recv_time = now;

	block_header header = {ts + (uint64_t)sync_offset, frames};
	circular_buffer_push_back(&sync->delay_buffer, &header, sizeof(header));
	circular_buffer_push_back(&sync->delay_buffer, samples,
				  (size_t)frames * channels * sizeof(float));

	if (!sync->prev_video_ts)
		sync->prev_video_ts = video_ts;
	else if (sync->prev_video_ts == video_ts)
		sync->time_since_prev += frames_to_ns(frames, rate);
	else
		sync->time_since_prev = 0;

	while (sync->delay_buffer.size) {
		circular_buffer_peek_front(&sync->delay_buffer, &header, sizeof(header));
		int64_t diff =
		    (int64_t)(header.ts - frames_to_ns(padding, rate)) - (int64_t)video_ts;
		bool usable = video_ts && llabs(diff) <= sync_limit_ns &&
			      sync->time_since_prev <= still_video_ns;
		if (usable && diff > sync_window_ns)
			return false;

		circular_buffer_pop_front(&sync->delay_buffer, nullptr, sizeof(header));
		size_t count = (size_t)header.frames * channels;
		da_resize(sync->buf, count);
		circular_buffer_pop_front(&sync->delay_buffer, sync->buf.array,
					  count * sizeof(float));

		if (usable && diff < -sync_window_ns && sync->delay_buffer.size)
			continue;
		*out_frames = header.frames;
		return true;
	}
	return false;
}

void audio_monitor_sync_free(struct audio_monitor_sync *sync)
{
	circular_buffer_free(&sync->delay_buffer);
	da_free(sync->buf);
}
