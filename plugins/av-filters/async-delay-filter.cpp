/* The asynchronous delay filter: holds a source's pushed frames in a queue and lets each
 * go once it is old enough, so that video can be brought into step with audio. */
#include "delay-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "zub-properties.h"
#include "zub-source-async.h"

/* A jump ahead by more than this starts the delay over. */
static const uint64_t max_timestamp_jump = 1000000000ULL;

static const char *async_delay_name(void *)
{
	return module_text("AsyncDelayFilter");
}

// The queue holds frame pointers, so each one popped must be handed back to the parent or it would
// stay out of circulation.
static void release_frames(struct async_delay_data *f, zub_source_t *parent)
{
	while (f->frames.size) {
		struct zub_source_frame *frame;
		circular_buffer_pop_front(&f->frames, &frame, sizeof(frame));
		zub_source_release_frame(parent, frame);
	}
}

static void async_delay_update(void *data, zub_data_t *settings)
{
	auto *f = static_cast<async_delay_data *>(data);
	const uint64_t interval = (uint64_t)zub_data_get_int(settings, "delay_ms") * 1000000ULL;
	// A shorter delay returns the queued frames at once; a longer one leaves them until the next
	// frame triggers the reset. During creation the interval is still 0 from bzalloc, so this
	// branch is not taken and the parent is not needed.
	if (interval < f->interval)
		release_frames(f, zub_filter_get_parent(f->source));
	f->reset_pending = true;
	f->delay_reached = false;
	f->interval = interval;
}

static void *async_delay_create(zub_data_t *settings, zub_source_t *source)
{
	auto *f = static_cast<async_delay_data *>(bzalloc(sizeof(async_delay_data)));
	f->source = source;
	async_delay_update(f, settings);
	return f;
}

static void async_delay_destroy(void *data)
{
	auto *f = static_cast<async_delay_data *>(data);
	// Frees only the storage of the pointers; the frames themselves are returned by
	// async_delay_filter_remove.
	circular_buffer_free(&f->frames);
	bfree(f);
}

static struct zub_source_frame *async_delay_filter_video(void *data, struct zub_source_frame *frame)
{
	auto *f = static_cast<async_delay_data *>(data);
	zub_source_t *parent = zub_filter_get_parent(f->source);

	// The backward test must come before the subtraction, which is unsigned and would wrap. A jump
	// of exactly one second is still accepted.
	if (f->reset_pending || frame->timestamp < f->last_timestamp ||
	    frame->timestamp - f->last_timestamp > max_timestamp_jump) {
		release_frames(f, parent);
		f->reset_pending = false;
		f->delay_reached = false;
	}

	f->last_timestamp = frame->timestamp;
	circular_buffer_push_back(&f->frames, &frame, sizeof(frame));

	struct zub_source_frame *oldest;
	circular_buffer_peek_front(&f->frames, &oldest, sizeof(oldest));
	// Age is checked only until the delay is first reached; after that each frame pushed lets one
	// out and the queue keeps its length. With a 100 ms interval and frames at 0, 40, 80 and 120
	// ms, the first three calls return null, the fourth returns frame 0, and the frame at 160 ms
	// releases the one at 40. An interval of 0 returns each frame immediately.
	if (!f->delay_reached && frame->timestamp - oldest->timestamp < f->interval)
		return nullptr;

	circular_buffer_pop_front(&f->frames, &oldest, sizeof(oldest));
	f->delay_reached = true;
	return oldest;
}

static void async_delay_filter_remove(void *data, zub_source_t *parent)
{
	release_frames(static_cast<async_delay_data *>(data), parent);
}

static zub_properties_t *async_delay_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p =
	    zub_properties_add_int(props, "delay_ms", module_text("DelayMs"), 0, 20000, 1);
	zub_property_int_set_suffix(p, " ms");
	return props;
}

static struct zub_source_info make_async_delay_filter(void)
{
	struct zub_source_info info = {};
	info.id = "async_delay_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_ASYNC;
	info.get_name = async_delay_name;
	info.create = async_delay_create;
	info.destroy = async_delay_destroy;
	info.get_properties = async_delay_properties;
	info.update = async_delay_update;
	info.filter_video = async_delay_filter_video;
	info.filter_remove = async_delay_filter_remove;
	return info;
}

const struct zub_source_info async_delay_filter = make_async_delay_filter();
