// Choosing the async frame to show on each tick: the ordinary selection that paces a
// source's own timestamps against the core's frame clock, and the pair selection and
// readiness test used while deinterlacing.
#include "zub-source-internal.h"

static uint64_t distance(uint64_t a, uint64_t b)
{
	return a > b ? a - b : b - a;
}

/* Whether the first queued frame is due; drops frames that are too late.  Under the
 * async mutex with a non-empty queue. */
static bool ready_frame(zub_source_t *source, uint64_t sys_time)
{
	struct zub_source_async *a = &source->async_video;
	const uint64_t sys_offset = sys_time - a->last_sys_timestamp;
	struct zub_source_frame *next = a->queue.array[0];
	uint64_t frame_time = next->timestamp;

	if (a->unbuffered) {
		while (a->queue.num > 1)
			zub_async_drop_first(source);
		a->last_frame_ts = a->queue.array[0]->timestamp;
		return true;
	}

	/* A stream restart: show the new timestamps at once. */
	if (distance(frame_time, a->last_frame_ts) > ZUB_ASYNC_JUMP_NS) {
		a->last_frame_ts = frame_time;
		return true;
	}

	uint64_t frame_offset = frame_time - a->last_frame_ts;
	a->last_frame_ts += sys_offset;

	struct zub_source_frame *passed = nullptr;
	while (a->last_frame_ts > next->timestamp) {
		/* Barely late frames are shown rather than skipped. */
		if (a->last_frame_ts - next->timestamp < ZUB_ASYNC_LATE_NS)
			break;
		if (passed)
			zub_async_drop_first(source);
		if (a->queue.num == 1)
			return true;

		passed = next;
		next = a->queue.array[1];
		/* A jump inside the queue keeps the distance the clock had. */
		if (next->timestamp - frame_time > ZUB_ASYNC_JUMP_NS)
			a->last_frame_ts = next->timestamp - frame_offset;
		frame_time = next->timestamp;
		frame_offset = frame_time - a->last_frame_ts;
	}
	return passed != nullptr;
}

static void select_frame(zub_source_t *source, uint64_t sys_time)
{
	struct zub_source_async *a = &source->async_video;
	if (a->cur) {
		zub_async_return_frame(source, a->cur);
		a->cur = nullptr;
	}

	if (a->queue.num && (!a->last_frame_ts || ready_frame(source, sys_time))) {
		a->cur = a->queue.array[0];
		da_erase(a->queue, 0);
		if (!a->last_frame_ts)
			a->last_frame_ts = a->cur->timestamp;
	}
}

void zub_source_async_tick(zub_source_t *source, uint64_t sys_time)
{
	struct zub_source_async *a = &source->async_video;

	pthread_mutex_lock(&a->mutex);
	if (source->deinterlace_mode != ZUB_DEINTERLACE_MODE_DISABLE)
		deinterlace_process_last_frame(source, sys_time);
	else
		select_frame(source, sys_time);
	a->last_sys_timestamp = sys_time;

	/* The layout is read under the lock: a flush from a type's thread may free the frame
	 * as soon as it is released. */
	bool has_frame = a->cur != nullptr;
	struct zub_source_frame layout = {};
	if (has_frame) {
		layout.width = a->cur->width;
		layout.height = a->cur->height;
		layout.format = a->cur->format;
		layout.full_range = a->cur->full_range;
		layout.trc = a->cur->trc;
	}
	pthread_mutex_unlock(&a->mutex);

	if (has_frame)
		a->update_texture = zub_async_texture_check(source, &layout);
}

/* ---------------------------------------------------------------------------------------
 * Deinterlacing */

static bool unbuffered_pair_ready(zub_source_t *source, uint64_t sys_time)
{
	struct zub_source_async *a = &source->async_video;
	while (a->queue.num > 2)
		zub_async_drop_first(source);

	if (a->queue.num == 2) {
		struct zub_source_frame *first = a->queue.array[0];
		struct zub_source_frame *second = a->queue.array[1];
		first->prev_frame = true;
		if (a->deinterlace_offset && sys_time < second->timestamp + a->deinterlace_offset) {
			first->prev_frame = false;
			a->deinterlace_frame_ts = 2 * first->timestamp - second->timestamp;
		}
	}
	a->deinterlace_offset = 0;
	a->last_frame_ts = a->queue.array[0]->timestamp;
	return true;
}

bool deinterlace_frames_ready(zub_source_t *source, uint64_t sys_time)
{
	struct zub_source_async *a = &source->async_video;
	if (!a->queue.num)
		return false;
	if (a->unbuffered)
		return unbuffered_pair_ready(source, sys_time);

	const uint64_t sys_offset = sys_time - a->last_sys_timestamp;
	struct zub_source_frame *next = a->queue.array[0];
	uint64_t frame_time = next->timestamp;

	if (distance(frame_time, a->last_frame_ts) > ZUB_ASYNC_JUMP_NS) {
		a->last_frame_ts = frame_time;
		a->deinterlace_offset = 0;
		return true;
	}

	uint64_t frame_offset = frame_time - a->last_frame_ts;
	a->last_frame_ts += sys_offset;

	struct zub_source_frame *frame = nullptr, *prev = nullptr;
	while (a->last_frame_ts > next->timestamp) {
		if (a->last_frame_ts - next->timestamp < ZUB_ASYNC_LATE_NS)
			break;
		if (prev)
			zub_async_drop_first(source);
		if (a->queue.num <= 2) {
			/* After a drop the pair starts at the new first frame; the dropped one
			 * is back in the cache and must not carry the mark. */
			if (prev) {
				a->queue.array[0]->prev_frame = true;
				a->deinterlace_offset = 0;
				return true;
			}
			if (frame || a->queue.num != 2) {
				a->deinterlace_offset = 0;
				return true;
			}
		}

		const bool had_frame = frame != nullptr;
		prev = frame;
		frame = next;
		next = a->queue.array[had_frame ? 2 : 1];

		if (next->timestamp - frame_time > ZUB_ASYNC_JUMP_NS) {
			a->last_frame_ts = next->timestamp - frame_offset;
			a->deinterlace_offset = 0;
		}
		frame_time = next->timestamp;
		frame_offset = frame_time - a->last_frame_ts;
	}

	if (prev)
		prev->prev_frame = true;
	return frame != nullptr;
}

void zub_async_deinterlace_select(zub_source_t *source, uint64_t sys_time)
{
	struct zub_source_async *a = &source->async_video;

	if (a->unbuffered && a->deinterlace_offset) {
		const uint64_t frame_end = a->deinterlace_frame_ts + a->deinterlace_offset +
					   2 * (uint64_t)a->deinterlace_half_duration - 1000000;
		if (sys_time < frame_end && frame_end - sys_time < 70000000)
			return;
	}
	if (!a->queue.num)
		return;

	const struct video_output_info *voi =
	    zub->video.video ? video_output_get_info(zub->video.video) : nullptr;
	const uint64_t half_interval =
	    voi && voi->fps_num ? (uint64_t)voi->fps_den * 500000000ULL / voi->fps_num : 0;

	if (!a->last_frame_ts) {
		if (a->queue.num >= 2)
			a->queue.array[0]->prev_frame = true;
	} else if (!deinterlace_frames_ready(source, sys_time)) {
		return;
	}

	a->prev = nullptr;
	a->cur = a->queue.array[0];
	da_erase(a->queue, 0);
	if (a->queue.num && a->cur->prev_frame) {
		a->prev = a->cur;
		a->cur = a->queue.array[0];
		da_erase(a->queue, 0);
		a->deinterlace_half_duration =
		    (uint32_t)((a->cur->timestamp - a->prev->timestamp) / 2);
	} else if (a->deinterlace_frame_ts && a->cur->timestamp > a->deinterlace_frame_ts) {
		a->deinterlace_half_duration =
		    (uint32_t)((a->cur->timestamp - a->deinterlace_frame_ts) / 2);
	} else {
		/* No earlier frame to measure against: the second field is due at once. */
		a->deinterlace_half_duration = 0;
	}

	if (!a->last_frame_ts)
		a->last_frame_ts = a->cur->timestamp;
	a->deinterlace_frame_ts = a->cur->timestamp;

	const uint64_t offset = sys_time - a->deinterlace_frame_ts;
	if (!a->deinterlace_offset || distance(offset, a->deinterlace_offset) > half_interval)
		a->deinterlace_offset = offset;
}

void deinterlace_process_last_frame(zub_source_t *source, uint64_t sys_time)
{
	struct zub_source_async *a = &source->async_video;
	if (a->prev) {
		zub_async_return_frame(source, a->prev);
		a->prev = nullptr;
	}
	if (a->cur) {
		zub_async_return_frame(source, a->cur);
		a->cur = nullptr;
	}
	zub_async_deinterlace_select(source, sys_time);
}
