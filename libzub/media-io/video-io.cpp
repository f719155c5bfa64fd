/* The raw video output's frame path: opening and closing, the frame cache written by the
 * graphics thread and the video thread that delivers it. */
#include "video-io-internal.h"
#include "../util/base.h"
#include "../util/bmem.h"
#include "../util/profiler.h"

#include <new>

/* The core context keeps the process's profiler name store.  The media layer also runs
 * without it (tests, tools), hence the weak reference. */
extern "C" profiler_name_store_t *zub_get_profiler_name_store(void) __attribute__((weak));

namespace
{

const char *thread_profiler_name(const video_t *video)
{
	profiler_name_store_t *store =
	    zub_get_profiler_name_store ? zub_get_profiler_name_store() : nullptr;
	if (!store)
		return "video_thread";
	return profile_store_name(store, "video_thread(%s)", video->info.name);
}

/* Scales the entry into the receiver's next frame and points data at it. */
bool scale_video_output(struct video_input *input, struct video_data *data)
{
	// cur_frame starts at 0, so the targets are used in the order 1, 2, 0. A receiver may
	// therefore still read its previous two pictures while this one is written.
	input->cur_frame = (input->cur_frame + 1) % 3;
	struct video_frame *frame = &input->frame[input->cur_frame];

	if (!video_scaler_scale(input->scaler, frame->data, frame->linesize,
				(const uint8_t *const *)data->data, data->linesize))
		return false;

	for (size_t i = 0; i < MAX_AV_PLANES; i++) {
		data->data[i] = frame->data[i];
		data->linesize[i] = frame->linesize[i];
	}
	return true;
}

void deliver_to_inputs(video_t *video, const struct video_data *entry)
{
	// The lock stays held through the callbacks, which is what lets video_output_disconnect
	// promise that a removed receiver no longer runs. It also means a slow callback delays
	// connecting and disconnecting.
	pthread_mutex_lock(&video->input_mutex);
	for (size_t i = 0; i < video->inputs.num; i++) {
		struct video_input *input = &video->inputs.array[i];
		// Kept on the stack because the callback may change the list, after which input may no
		// longer point at this receiver.
		const video_output_callback_t callback = input->callback;
		void *const param = input->param;
		// A fresh copy for each receiver: scaling redirects its plane pointers, and the next
		// receiver must still start from the cached picture.
		struct video_data frame = *entry;

		if (input->scaler && !scale_video_output(input, &frame)) {
			blog(LOG_WARNING, "video-io: Could not scale frame!");
			continue;
		}
		callback(param, &frame);

		/* A receiver that disconnected itself shifted the rest down by one. */
		if (i < video->inputs.num) {
			const struct video_input *now = &video->inputs.array[i];
			// With receivers A, B, C, if B removes itself at index 1, C moves to 1; stepping back
			// makes the loop visit 1 again, so C still gets this frame. At index 0 the unsigned
			// wrap is undone by the loop's increment.
			if (now->callback != callback || now->param != param)
				i--;
		}
	}
	pthread_mutex_unlock(&video->input_mutex);
}

/* Delivers the oldest published entry once; true when it needs no more deliveries. */
bool video_output_cur_frame(video_t *video)
{
	pthread_mutex_lock(&video->data_mutex);
	struct cached_frame_info *frame_info = &video->cache[video->first_added];
	pthread_mutex_unlock(&video->data_mutex);

	// Runs without data_mutex so the graphics thread can keep locking frames meanwhile. The planes
	// stay untouched because the entry is not counted as available until its last delivery; only
	// count and skipped may grow.
	deliver_to_inputs(video, &frame_info->frame);

	pthread_mutex_lock(&video->data_mutex);
	// A repeated picture gets the time of the next frame, so timestamps keep advancing by one
	// frame interval.
	frame_info->frame.timestamp += video->frame_time;
	const bool complete = --frame_info->count == 0;
	if (complete) {
		if (++video->first_added == video->info.cache_size)
			video->first_added = 0;
		// Once nothing waits, last_added is moved to first_added, because video_output_lock_frame
		// writes to last_added without advancing when the cache is empty. With 3 entries, after 0
		// and 1 are delivered both indices are 2, and the next frame goes there.
		if (++video->available_frames == video->info.cache_size)
			video->last_added = video->first_added;
	} else if (frame_info->skipped > 0) {
		// An entry locked with count 1 and extended once by a full cache has count 2, skipped 1:
		// the first delivery adds one skipped frame, the second completes it.
		frame_info->skipped--;
		video->skipped_frames++;
	}
	pthread_mutex_unlock(&video->data_mutex);
	return complete;
}

void *video_thread(void *param)
{
	video_t *video = (video_t *)param;

	os_set_thread_name("video-io: video thread");
	const char *profiler_name = video->profile_name;

	while (os_sem_wait(video->update_semaphore) == 0) {
		if (video->stop)
			break;

		profile_start(profiler_name);
		// One semaphore post stands for one entry, so the loop stays on it until its count runs
		// out. For count 3 the loop body counts two deliveries and the line after it the third.
		while (!video->stop && !video_output_cur_frame(video))
			video->total_frames++;
		video->total_frames++;
		profile_end(profiler_name);

		profile_reenable_thread();
	}
	return nullptr;
}

void free_cache(video_t *video)
{
	for (size_t i = 0; i < video->info.cache_size; i++)
		bfree(video->cache[i].frame.data[0]);
}

void free_record(video_t *video)
{
	video->~video_output();
	bfree(video);
}

bool known_format(enum video_format format)
{
	// Relies on VIDEO_FORMAT_P010 being the highest format code; a format added above it must move
	// this bound, or a refused allocation would go unnoticed in init_cache.
	return format > VIDEO_FORMAT_NONE && format <= VIDEO_FORMAT_P010;
}

/* Allocates the planes of every cache entry; false when a picture was refused. */
bool init_cache(video_t *video)
{
	for (size_t i = 0; i < video->info.cache_size; i++) {
		struct video_frame frame;
		video_frame_init(&frame, video->info.format, video->info.width, video->info.height);
		// Null planes mean a refusal only for a known format; format 0 gets no memory by design,
		// and such an output still opens.
		if (known_format(video->info.format) && !frame.data[0])
			return false;

		for (size_t j = 0; j < MAX_AV_PLANES; j++) {
			video->cache[i].frame.data[j] = frame.data[j];
			video->cache[i].frame.linesize[j] = frame.linesize[j];
		}
	}
	video->available_frames = video->info.cache_size;
	video->first_added = 0;
	video->last_added = 0;
	return true;
}

} // namespace

int video_output_open(video_t **video_out, const struct video_output_info *info)
{
	if (!video_out || !info || !info->height || !info->width || !info->fps_den ||
	    !info->fps_num)
		return VIDEO_OUTPUT_INVALIDPARAM;

	// The atomics need a constructor call, hence placement new on zeroed memory; free_record pairs
	// it with an explicit destructor call before bfree.
	video_t *video = new (bzalloc(sizeof(video_t))) video_output();
	video->info = *info;
	if (video->info.cache_size > VIDEO_OUTPUT_MAX_CACHE)
		video->info.cache_size = VIDEO_OUTPUT_MAX_CACHE;
	// Multiplied before dividing to keep precision: 60000/1001 frames per second gives
	// 1001000000000 / 60000 = 16683333 ns.
	video->frame_time = 1000000000ULL * info->fps_den / info->fps_num;
	video->profile_name = thread_profiler_name(video);

	if (!init_cache(video)) {
		free_cache(video);
		free_record(video);
		return VIDEO_OUTPUT_FAIL;
	}

	// Records how many steps succeeded, so the failure path destroys exactly what exists, newest
	// first. If only the thread fails, created is 3 and the semaphore and both locks go.
	int created = 0;
	if (init_recursive_mutex(&video->data_mutex) == 0) {
		created = 1;
		if (init_recursive_mutex(&video->input_mutex) == 0) {
			created = 2;
			if (os_sem_init(&video->update_semaphore, 0) == 0) {
				created = 3;
				if (pthread_create(&video->thread, nullptr, video_thread, video) ==
				    0)
					created = 4;
			}
		}
	}
	if (created < 4) {
		if (created >= 3)
			os_sem_destroy(video->update_semaphore);
		if (created >= 2)
			pthread_mutex_destroy(&video->input_mutex);
		if (created >= 1)
			pthread_mutex_destroy(&video->data_mutex);
		free_cache(video);
		free_record(video);
		return VIDEO_OUTPUT_FAIL;
	}

	video->initialized = true;
	*video_out = video;
	return VIDEO_OUTPUT_SUCCESS;
}

void video_output_stop(video_t *video)
{
	if (!video || !video->initialized)
		return;

	video->initialized = false;
	// Set before the post so that the woken thread sees it and leaves instead of delivering;
	// entries still waiting are dropped. The join must come before the semaphore and locks are
	// destroyed, since the thread uses them.
	video->stop = true;
	os_sem_post(video->update_semaphore);
	pthread_join(video->thread, nullptr);

	os_sem_destroy(video->update_semaphore);
	video->update_semaphore = nullptr;
	pthread_mutex_destroy(&video->data_mutex);
	pthread_mutex_destroy(&video->input_mutex);
}

void video_output_close(video_t *video)
{
	if (!video)
		return;

	video_output_stop(video);

	for (size_t i = 0; i < video->inputs.num; i++)
		video_input_free(&video->inputs.array[i]);
	da_free(video->inputs);

	free_cache(video);
	free_record(video);
}

bool video_output_stopped(video_t *video)
{
	return video ? video->stop.load() : true;
}

bool video_output_lock_frame(video_t *video, struct video_frame *frame, int count,
			     uint64_t timestamp)
{
	if (!video || !frame)
		return false;

	bool locked = false;
	pthread_mutex_lock(&video->data_mutex);
	if (video->available_frames == 0) {
		// No entry is free, so the newest picture stands in for this one: it is shown count more
		// times, and skipped remembers how many of those deliveries to report.
		video->cache[video->last_added].count += count;
		video->cache[video->last_added].skipped += count;
	} else {
		// While something waits, last_added holds the newest waiting picture and must be stepped
		// past. In an empty cache it already names the free entry where the thread will read next.
		if (video->available_frames != video->info.cache_size) {
			if (++video->last_added == video->info.cache_size)
				video->last_added = 0;
		}

		struct cached_frame_info *cfi = &video->cache[video->last_added];
		cfi->frame.timestamp = timestamp;
		cfi->count = count;
		cfi->skipped = 0;

		for (size_t i = 0; i < MAX_AV_PLANES; i++) {
			frame->data[i] = cfi->frame.data[i];
			frame->linesize[i] = cfi->frame.linesize[i];
		}
		locked = true;
	}
	pthread_mutex_unlock(&video->data_mutex);
	return locked;
}

void video_output_unlock_frame(video_t *video)
{
	if (!video)
		return;

	pthread_mutex_lock(&video->data_mutex);
	// The entry is taken here and not at lock time, so a half-written picture is never announced.
	// Each successful lock needs exactly one unlock to keep this number and the semaphore in step.
	video->available_frames--;
	os_sem_post(video->update_semaphore);
	pthread_mutex_unlock(&video->data_mutex);
}

const struct video_output_info *video_output_get_info(const video_t *video)
{
	return video ? &video->info : nullptr;
}

enum video_format video_output_get_format(const video_t *video)
{
	return video ? video->info.format : VIDEO_FORMAT_NONE;
}

uint32_t video_output_get_width(const video_t *video)
{
	return video ? video->info.width : 0;
}

uint32_t video_output_get_height(const video_t *video)
{
	return video ? video->info.height : 0;
}

double video_output_get_frame_rate(const video_t *video)
{
	return video ? (double)video->info.fps_num / (double)video->info.fps_den : 0.0;
}

uint64_t video_output_get_frame_time(const video_t *video)
{
	return video ? video->frame_time : 0;
}

uint32_t video_output_get_skipped_frames(const video_t *video)
{
	return (uint32_t)video->skipped_frames.load();
}

uint32_t video_output_get_total_frames(const video_t *video)
{
	return (uint32_t)video->total_frames.load();
}
