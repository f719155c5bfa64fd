// Frames pushed by async types: normalisation of both record layouts, the per-source cache
// of reusable frames and the queue, borrowing and returning frames, direct and preloaded
// frames, and the buffering, decoupling and rotation modes.
#include "zub-source-internal.h"
#include "util/platform.h"

#include <string.h>

// Takes frames from a source's producer and keeps them until the tick shows them. A pushed frame
// is normalised to one record layout, copied into a reusable cache frame and appended to the
// queue; the tick later moves it to cur, from where it can be borrowed and released. Direct and
// preloaded frames bypass the queue and live in a single separate frame. The cache, queue, cur and
// preload are shared under the async mutex, and code that also needs the graphics context enters
// it before taking that mutex.
static bool destroying(zub_source_t *source)
{
	return __atomic_load_n(&source->destroying, __ATOMIC_ACQUIRE) != 0;
}

/* ---------------------------------------------------------------------------------------
 * Lock and teardown */

bool zub_source_async_init(zub_source_t *source)
{
	if (pthread_mutex_init(&source->async_video.mutex, nullptr) != 0)
		return false;
	// Tells zub_source_async_free whether there is a mutex to destroy, so teardown also works
	// after a failed init.
	source->async_video.mutex_valid = true;
	return true;
}

/* Drops the cache's reference of every entry; frames still lent out survive. */
static void flush_cache(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	for (size_t i = 0; i < a->cache.num; i++) {
		struct zub_source_frame *frame = a->cache.array[i].frame;
		if (__atomic_sub_fetch(&frame->refs, 1, __ATOMIC_ACQ_REL) == 0)
			zub_async_frame_destroy(frame);
	}
	// The queue, cur and prev hold plain pointers that live on the cache's reference. They must be
	// cleared together with the cache, under the same lock, or they would point at freed frames.
	da_resize(a->cache, 0);
	da_resize(a->queue, 0);
	a->cur = nullptr;
	a->prev = nullptr;
}

void zub_source_async_free(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	const bool has_graphics = a->texrender || a->prev_texrender || a->textures[0] ||
				  a->prev_textures[0] || a->textures[1];
	if (has_graphics && zub && zub->video.graphics) {
		// Textures and texrenders may only be destroyed inside the graphics context, which is
		// entered only when there is something to destroy.
		gs_enter_context(zub->video.graphics);
		for (int i = 0; i < MAX_AV_PLANES; i++) {
			gs_texture_destroy(a->textures[i]);
			gs_texture_destroy(a->prev_textures[i]);
		}
		gs_texrender_destroy(a->texrender);
		gs_texrender_destroy(a->prev_texrender);
		gs_leave_context();
	}

	// No lock is taken during teardown, so no other thread may still use the async state. A frame
	// that is still borrowed survives the flush and is freed by its release.
	flush_cache(source);
	da_free(a->cache);
	da_free(a->queue);
	zub_async_frame_destroy(a->preload);
	a->preload = nullptr;
	if (a->mutex_valid)
		pthread_mutex_destroy(&a->mutex);
	a->mutex_valid = false;
}

/* ---------------------------------------------------------------------------------------
 * Normalisation */

static struct zub_source_frame normalise(const struct zub_source_frame *frame)
{
	// Only the record is copied; the plane pointers still refer to the caller's memory.
	struct zub_source_frame f = *frame;
	// RGB is forced to full range here, because otherwise a caller that left the flag false would
	// get the limited-range conversion.
	if (!video_format_is_yuv(f.format))
		f.full_range = true;
	return f;
}

static struct zub_source_frame normalise(const struct zub_source_frame2 *frame)
{
	struct zub_source_frame f = {};
	memcpy(f.data, frame->data, sizeof(f.data));
	memcpy(f.linesize, frame->linesize, sizeof(f.linesize));
	f.width = frame->width;
	f.height = frame->height;
	f.timestamp = frame->timestamp;
	f.format = frame->format;
	memcpy(f.color_matrix, frame->color_matrix, sizeof(f.color_matrix));
	memcpy(f.color_range_min, frame->color_range_min, sizeof(f.color_range_min));
	memcpy(f.color_range_max, frame->color_range_max, sizeof(f.color_range_max));
	f.flip = frame->flip;
	f.flags = frame->flags;
	f.trc = frame->trc;

	enum video_range_type range = frame->range;
	// An unspecified range depends on the format: NV12 becomes partial and RGBA full.
	if (range == VIDEO_RANGE_DEFAULT)
		range = video_format_is_yuv(f.format) ? VIDEO_RANGE_PARTIAL : VIDEO_RANGE_FULL;
	f.full_range = range == VIDEO_RANGE_FULL;
	return f;
}

typedef void (*frame_taker)(zub_source_t *source, const struct zub_source_frame *frame);

/* Hands a frame of either layout, normalised, to take; a null frame goes to on_null when
 * there is one.  Nothing happens while the source is being destroyed. */
template <typename Frame>
static void pass_frame(zub_source_t *source, const Frame *frame, frame_taker take,
		       void (*on_null)(zub_source_t *source) = nullptr)
{
	if (destroying(source))
		return;
	if (!frame) {
		if (on_null)
			on_null(source);
		return;
	}
	// The normalised record lives on this stack and its planes belong to the caller, so take must
	// copy whatever it keeps before it returns.
	const struct zub_source_frame f = normalise(frame);
	take(source, &f);
}

/* ---------------------------------------------------------------------------------------
 * Returning frames */

void zub_async_return_frame(zub_source_t *source, struct zub_source_frame *frame)
{
	struct zub_source_async *a = &source->async_video;
	// The mark would otherwise survive reuse, and the deinterlacing selection would take the next
	// picture in this frame for the first of a pair.
	frame->prev_frame = false;
	for (size_t i = 0; i < a->cache.num; i++) {
		// Looked up by pointer; a frame whose entry was flushed in the meantime matches nothing
		// and is left alone.
		if (a->cache.array[i].frame == frame) {
			a->cache.array[i].used = false;
			break;
		}
	}
}

void zub_async_drop_first(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	if (!a->queue.num)
		return;
	struct zub_source_frame *first = a->queue.array[0];
	da_erase(a->queue, 0);
	zub_async_return_frame(source, first);
}

/* ---------------------------------------------------------------------------------------
 * Queueing */

/* A cache frame for the layout of frame, with the queue's extra reference; null when the
 * queue is full and everything was dropped.  Under the async mutex. */
static struct zub_source_frame *cache_frame(zub_source_t *source,
					    const struct zub_source_frame *frame)
{
	struct zub_source_async *a = &source->async_video;

	// With 30 frames waiting, the next arrival empties the whole cache and is itself dropped.
	// Clearing last_frame_ts makes the selection take the next queued frame without testing
	// whether it is due.
	if (a->queue.num >= ZUB_ASYNC_QUEUE_MAX) {
		flush_cache(source);
		a->last_frame_ts = 0;
		return nullptr;
	}

	const enum zub_convert_kind kind =
	    zub_async_convert_kind(frame->format, frame->full_range, frame->trc);
	// Compares conversion kinds rather than formats. Going from full-range RGBA to BGRA at one
	// size keeps the cache, while P010 changing from PQ to HLG flushes it.
	if (a->cache_width != frame->width || a->cache_height != frame->height ||
	    zub_async_convert_kind(a->cache_format, a->cache_full_range, a->cache_trc) != kind) {
		flush_cache(source);
		a->cache_width = frame->width;
		a->cache_height = frame->height;
	}
	a->cache_format = frame->format;
	a->cache_full_range = frame->full_range;
	a->cache_trc = frame->trc;

	struct zub_source_frame *found = nullptr;
	for (size_t i = 0; i < a->cache.num; i++) {
		struct zub_async_cache_entry *entry = &a->cache.array[i];
		if (!entry->used) {
			found = entry->frame;
			/* Same conversion kind means the same plane sizes (YUY2 and UYVY). */
			found->format = frame->format;
			// Marked before the ageing pass below, which would otherwise count this entry as idle.
			entry->used = true;
			entry->idle_count = 0;
			break;
		}
	}

	// Runs backwards because da_erase shifts later entries down, and those have been visited
	// already. found points to a frame, not into the array, so it stays valid.
	for (size_t i = a->cache.num; i-- > 0;) {
		struct zub_async_cache_entry *entry = &a->cache.array[i];
		if (entry->used)
			continue;
		// Each arrival ages every unused entry by one and only reuse resets the count, so an entry
		// is dropped at the fifth arrival that leaves it unused.
		if (++entry->idle_count >= ZUB_ASYNC_CACHE_IDLE_MAX) {
			if (__atomic_sub_fetch(&entry->frame->refs, 1, __ATOMIC_ACQ_REL) == 0)
				zub_async_frame_destroy(entry->frame);
			da_erase(a->cache, i);
		}
	}

	if (!found) {
		found = zub_async_frame_create(frame->format, frame->width, frame->height);
		found->refs = 1;
		struct zub_async_cache_entry entry = {found, 0, true};
		da_push_back(a->cache, &entry);
	}

	// A new frame goes from 1, the cache's reference, to 2. The second covers only the copy in
	// output_frame, which takes it back afterwards; a queued frame is then held by the cache's
	// reference alone.
	__atomic_add_fetch(&found->refs, 1, __ATOMIC_ACQ_REL);
	return found;
}

static void output_frame(zub_source_t *source, const struct zub_source_frame *frame)
{
	struct zub_source_async *a = &source->async_video;

	pthread_mutex_lock(&a->mutex);
	struct zub_source_frame *cached = cache_frame(source, frame);
	// The planes are copied without the lock, so the tick need not wait for a large copy. The
	// entry is already marked used, so no other arrival can pick the same frame.
	pthread_mutex_unlock(&a->mutex);
	if (!cached)
		return;

	/* The queue's reference keeps the frame alive while the planes are copied. */
	zub_source_frame_copy(cached, frame);

	pthread_mutex_lock(&a->mutex);
	// Zero means the cache was flushed during the copy and this was the last reference, so the
	// frame is destroyed and not queued. Normally the count falls from 2 to 1.
	if (__atomic_sub_fetch(&cached->refs, 1, __ATOMIC_ACQ_REL) == 0) {
		zub_async_frame_destroy(cached);
	} else {
		da_push_back(a->queue, &cached);
		source->async_active = true;
	}
	pthread_mutex_unlock(&a->mutex);
}

static void output_null(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	pthread_mutex_lock(&a->mutex);
	// Drawing stops at once because zub_source_async_render tests this flag; the textures
	// themselves stay. The clock is reset so that the next stream starts from its own first
	// timestamp.
	source->async_active = false;
	a->last_frame_ts = 0;
	flush_cache(source);
	pthread_mutex_unlock(&a->mutex);
}

void zub_source_output_video(zub_source_t *source, const struct zub_source_frame *frame)
{
	CHECK_SOURCE();
	pass_frame(source, frame, output_frame, output_null);
}

void zub_source_output_video2(zub_source_t *source, const struct zub_source_frame2 *frame)
{
	CHECK_SOURCE();
	pass_frame(source, frame, output_frame, output_null);
}

/* ---------------------------------------------------------------------------------------
 * Borrowing */

struct zub_source_frame *zub_source_get_frame(zub_source_t *source)
{
	CHECK_SOURCE(nullptr);
	struct zub_source_async *a = &source->async_video;

	pthread_mutex_lock(&a->mutex);
	struct zub_source_frame *frame = a->cur;
	// Taking the frame out of cur keeps the next tick from handing it back to the cache while it
	// is borrowed. Its entry stays used until the release, and a second call before another frame
	// is selected returns null.
	a->cur = nullptr;
	if (frame)
		__atomic_add_fetch(&frame->refs, 1, __ATOMIC_ACQ_REL);
	pthread_mutex_unlock(&a->mutex);
	return frame;
}

void zub_source_release_frame(zub_source_t *source, struct zub_source_frame *frame)
{
	if (!frame)
		return;
	if (!source) {
		// Without a source there is no cache or lock: the frame is freed whatever its refs say, so
		// the caller must be its sole owner.
		zub_async_frame_destroy(frame);
		return;
	}

	struct zub_source_async *a = &source->async_video;
	pthread_mutex_lock(&a->mutex);
	// Zero is reached when the cache was flushed during the loan. Otherwise the cache still owns
	// the frame, and its entry becomes free for reuse.
	if (__atomic_sub_fetch(&frame->refs, 1, __ATOMIC_ACQ_REL) == 0)
		zub_async_frame_destroy(frame);
	else
		zub_async_return_frame(source, frame);
	pthread_mutex_unlock(&a->mutex);
}

/* ---------------------------------------------------------------------------------------
 * Direct and preloaded frames */

/* Makes the preloaded frame fit frame's layout and copies frame into it. */
static void keep_preload(zub_source_t *source, const struct zub_source_frame *frame)
{
	struct zub_source_async *a = &source->async_video;
	struct zub_source_frame *p = a->preload;
	// Unlike in the cache, the format itself must match, since zub_source_frame_copy refuses any
	// other layout.
	if (p && (p->width != frame->width || p->height != frame->height ||
		  p->format != frame->format)) {
		zub_async_frame_destroy(p);
		p = nullptr;
	}
	if (!p)
		p = zub_async_frame_create(frame->format, frame->width, frame->height);
	a->preload = p;
	zub_source_frame_copy(p, frame);
}

static void set_video_frame(zub_source_t *source, const struct zub_source_frame *frame)
{
	// Without graphics nothing is kept either, not even the preload.
	if (!zub || !zub->video.graphics)
		return;
	struct zub_source_async *a = &source->async_video;

	/* The graphics context before the async mutex, as everywhere. */
	zub_enter_graphics();
	// Held across the upload so that another thread cannot replace or free the preloaded frame
	// while it is read.
	pthread_mutex_lock(&a->mutex);
	keep_preload(source, frame);
	if (zub_async_texture_check(source, a->preload))
		zub_async_upload(source, a->preload, a->textures, a->texrender);
	// Sets the selection clock to this frame, so queued frames that follow are timed relative to
	// it.
	a->last_frame_ts = frame->timestamp;
	pthread_mutex_unlock(&a->mutex);
	zub_leave_graphics();
}

void zub_source_set_video_frame(zub_source_t *source, const struct zub_source_frame *frame)
{
	CHECK_SOURCE();
	// No on_null is given, so a null frame is ignored here and the picture stays, unlike in
	// zub_source_output_video.
	pass_frame(source, frame, set_video_frame);
}

void zub_source_set_video_frame2(zub_source_t *source, const struct zub_source_frame2 *frame)
{
	CHECK_SOURCE();
	pass_frame(source, frame, set_video_frame);
}

static void preload_video(zub_source_t *source, const struct zub_source_frame *frame)
{
	struct zub_source_async *a = &source->async_video;
	pthread_mutex_lock(&a->mutex);
	keep_preload(source, frame);
	// Nothing is uploaded yet; the timestamp waits here for zub_source_show_preloaded_video, which
	// aligns the audio to it.
	a->last_frame_ts = frame->timestamp;
	pthread_mutex_unlock(&a->mutex);
}

void zub_source_preload_video(zub_source_t *source, const struct zub_source_frame *frame)
{
	CHECK_SOURCE();
	pass_frame(source, frame, preload_video);
}

void zub_source_preload_video2(zub_source_t *source, const struct zub_source_frame2 *frame)
{
	CHECK_SOURCE();
	pass_frame(source, frame, preload_video);
}

void zub_source_show_preloaded_video(zub_source_t *source)
{
	CHECK_SOURCE();
	struct zub_source_async *a = &source->async_video;
	if (destroying(source))
		return;

	zub_enter_graphics();
	pthread_mutex_lock(&a->mutex);
	// Without a preload the audio timing is left untouched as well.
	if (!a->preload) {
		pthread_mutex_unlock(&a->mutex);
		zub_leave_graphics();
		return;
	}
	if (zub && zub->video.graphics) {
		if (zub_async_texture_check(source, a->preload))
			zub_async_upload(source, a->preload, a->textures, a->texrender);
		source->async_active = true;
	}
	// Read while the lock is held, because the tick and other pushes change it. Both locks are
	// released before the audio mutex is taken, so they are never nested here.
	const uint64_t frame_ts = a->last_frame_ts;
	pthread_mutex_unlock(&a->mutex);
	zub_leave_graphics();

	/* The audio restarts with the picture: what was buffered before belongs to the
	 * time before the preload and would play out of step. */
	struct zub_source_audio_state &audio = source->audio;
	pthread_mutex_lock(&audio.buf_mutex);
	const uint64_t sys =
	    audio.monitoring_type == ZUB_MONITORING_TYPE_MONITOR_ONLY ? 0 : zub_audio_clock();
	audio.timing_set = true;
	// The distance from the frame's timestamp to the audio clock: 5 s on the clock and a frame at
	// 1 s give 4 s. For monitor-only sources sys is 0 and the cast turns the wrapped difference
	// into minus 1 s.
	audio.timing_adjust = (int64_t)(sys - frame_ts);
	zub_source_audio_reset_input(source, sys);
	pthread_mutex_unlock(&audio.buf_mutex);
}

/* ---------------------------------------------------------------------------------------
 * Modes */

void zub_source_set_async_unbuffered(zub_source_t *source, bool unbuffered)
{
	CHECK_SOURCE();
	// An atomic, so no lock is needed. The selection reads it on each tick and, when it is set,
	// drops all but the newest queued frame.
	source->async_video.unbuffered = unbuffered;
}

bool zub_source_async_unbuffered(const zub_source_t *source)
{
	CHECK_SOURCE(false);
	return source->async_video.unbuffered;
}

void zub_source_set_async_decoupled(zub_source_t *source, bool decoupled)
{
	CHECK_SOURCE();
	source->async_video.decoupled = decoupled;
	// Switching decoupling off leaves the audio timing as it is.
	if (!decoupled)
		return;

	/* From now on the audio keeps its own timestamps: the adjustment the video set and
	 * the input placed by it no longer hold. */
	struct zub_source_audio_state &audio = source->audio;
	pthread_mutex_lock(&audio.buf_mutex);
	audio.timing_set = false;
	zub_source_audio_reset_input(source, 0);
	pthread_mutex_unlock(&audio.buf_mutex);
}

bool zub_source_async_decoupled(const zub_source_t *source)
{
	CHECK_SOURCE(false);
	return source->async_video.decoupled;
}

void zub_source_set_async_rotation(zub_source_t *source, long rotation)
{
	if (source)
		source->async_rotation = (int32_t)rotation;
}
