// The graphics thread: the core's video clock.  Each cycle ticks the sources, renders and
// delivers one frame, draws the displays, runs the graphics tasks and sleeps until the next
// frame time; it counts total and lagged frames and measures the frame rate.
#include "zub-internal.h"
#include "util/base.h"
#include "zub-display-internal.h"
#include "zub-source-internal.h"
#include "util/platform.h"

#include <errno.h>
#include <stdlib.h>
#include <time.h>
#include <vector>

/* Kept on the thread's stack across cycles. */
struct zub_graphics_loop {
	uint64_t last_time;
	uint64_t interval;
	uint64_t frame_time_total;
	uint64_t fps_total;
	uint32_t fps_frames;
	bool gpu_was_active;
	bool raw_was_active;
	bool was_active;
	const char *root_name;
	/* The sources of this tick, held: they are ticked outside the sources lock, since a
	 * tick may enter the graphics context, which other threads take before that lock. */
	std::vector<zub_source_t *> ticked;
};

static void clear_frame_info(struct circular_buffer *buffer)
{
	circular_buffer_free(buffer);
}

/* Paths that just switched on start from a clean state, so no stale frame goes out. */
static void apply_state_changes(struct zub_core_video *video, struct zub_graphics_loop *loop,
				bool raw_active, bool gpu_active)
{
	bool active = raw_active || gpu_active;
	if (active && !loop->was_active) {
		video->texture_rendered = false;
		video->texture_converted = false;
		clear_frame_info(&video->vframe_info_buffer);
		video->cur_texture = 0;
	}
	if (raw_active && !loop->raw_was_active) {
		for (bool &copied : video->textures_copied)
			copied = false;
		clear_frame_info(&video->vframe_info_buffer);
	}
	if (gpu_active && !loop->gpu_was_active)
		clear_frame_info(&video->vframe_info_buffer_gpu);

	loop->raw_was_active = raw_active;
	loop->gpu_was_active = gpu_active;
	loop->was_active = active;
}

static void tick_sources(struct zub_core_video *video, struct zub_graphics_loop *loop)
{
	struct zub_core_data *data = &zub->data;
	uint64_t now = video->video_time;

	profile_start("tick_sources");
	if (!loop->last_time)
		loop->last_time = now - loop->interval;
	float seconds = (float)((double)(now - loop->last_time) / 1000000000.0);

	/* The oldest callback first: new ones are inserted at the front. */
	pthread_mutex_lock(&data->draw_callbacks_mutex);
	for (size_t i = data->tick_callbacks.num; i > 0; i--) {
		struct tick_callback cb = data->tick_callbacks.array[i - 1];
		cb.tick(cb.param, seconds);
	}
	pthread_mutex_unlock(&data->draw_callbacks_mutex);

	pthread_mutex_lock(&data->sources_mutex);
	for (struct zub_context_data *c = data->first_source; c; c = c->next) {
		zub_source_t *source = zub_source_get_ref(reinterpret_cast<zub_source_t *>(c));
		if (source)
			loop->ticked.push_back(source);
	}
	pthread_mutex_unlock(&data->sources_mutex);

	for (zub_source_t *source : loop->ticked) {
		zub_source_video_tick(source, seconds);
		zub_object_release(reinterpret_cast<zub_object_t *>(source));
	}
	loop->ticked.clear();

	loop->last_time = now;
	profile_end("tick_sources");
}

static void render_displays(void)
{
	struct zub_core_data *data = &zub->data;
	if (!data->valid)
		return;

	profile_start("render_displays");
	gs_enter_context(zub->video.graphics);
	pthread_mutex_lock(&data->displays_mutex);
	for (struct zub_display *display = data->first_display; display; display = display->next)
		zub_render_display(display);
	pthread_mutex_unlock(&data->displays_mutex);
	gs_leave_context();
	profile_end("render_displays");
}

/* Sleeps until `target` on the clock of os_gettime_ns; false when it has already passed.
 * The thread does not spin up to the deadline: a frame carries its planned time, not the
 * time the thread woke, so waking some microseconds late costs nothing, while spinning
 * the last millisecond of every interval burns CPU the renderer and encoder need. */
static bool sleep_to(uint64_t target)
{
	if (os_gettime_ns() >= target)
		return false;
	struct timespec ts;
	ts.tv_sec = (time_t)(target / 1000000000ULL);
	ts.tv_nsec = (long)(target % 1000000000ULL);
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
		;
	return true;
}

/* Sleeps to the next frame time; a late cycle stands for several intervals. */
static void zub_video_sleep(struct zub_core_video *video, bool raw_active, bool gpu_active,
			    uint64_t interval)
{
	uint64_t cur_time = video->video_time;
	uint64_t t = cur_time + interval;
	int count;

	if (sleep_to(t)) {
		__atomic_store_n(&video->video_time, t, __ATOMIC_RELAXED);
		count = 1;
	} else {
		int64_t elapsed = (int64_t)(os_gettime_ns() - cur_time);
		uint64_t span = elapsed > (int64_t)interval ? (uint64_t)elapsed : interval;
		count = (int)(span / interval);
		__atomic_store_n(&video->video_time, cur_time + interval * (uint64_t)count,
				 __ATOMIC_RELAXED);
	}

	__atomic_add_fetch(&video->total_frames, (uint32_t)count, __ATOMIC_RELAXED);
	__atomic_add_fetch(&video->lagged_frames, (uint32_t)(count - 1), __ATOMIC_RELAXED);

	struct zub_frame_info info = {cur_time, count};
	if (raw_active)
		circular_buffer_push_back(&video->vframe_info_buffer, &info, sizeof(info));
	if (gpu_active)
		circular_buffer_push_back(&video->vframe_info_buffer_gpu, &info, sizeof(info));
}

static bool zub_graphics_frame(struct zub_core_video *video, struct zub_graphics_loop *loop)
{
	bool stop_requested = video_output_stopped(video->video);

	uint64_t frame_start = os_gettime_ns();
	bool raw_active = __atomic_load_n(&video->raw_active, __ATOMIC_SEQ_CST) > 0;
	bool gpu_active = __atomic_load_n(&video->gpu_encoder_active, __ATOMIC_SEQ_CST) > 0;
	apply_state_changes(video, loop, raw_active, gpu_active);

	profile_start(loop->root_name);
	gs_enter_context(video->graphics);
	gs_begin_frame();
	gs_leave_context();

	tick_sources(video, loop);

	profile_start("output_frame");
	zub_output_frame(video, raw_active, gpu_active);
	profile_end("output_frame");

	render_displays();
	zub_video_run_tasks(video);

	uint64_t frame_time = os_gettime_ns() - frame_start;
	profile_end(loop->root_name);
	profile_reenable_thread();

	uint64_t last_video_time = video->video_time;
	zub_video_sleep(video, raw_active, gpu_active, loop->interval);

	loop->frame_time_total += frame_time;
	loop->fps_total += video->video_time - last_video_time;
	loop->fps_frames++;
	if (loop->fps_total >= 1000000000ULL) {
		double fps = (double)loop->fps_frames / ((double)loop->fps_total / 1e9);
		__atomic_store(&video->video_fps, &fps, __ATOMIC_RELAXED);
		__atomic_store_n(&video->video_avg_frame_time_ns,
				 loop->frame_time_total / loop->fps_frames, __ATOMIC_RELAXED);
		loop->frame_time_total = 0;
		loop->fps_total = 0;
		loop->fps_frames = 0;
	}

	return !stop_requested;
}

void *zub_graphics_thread(void *param)
{
	UNUSED_PARAMETER(param);
	struct zub_core_video *video = &zub->video;

	struct zub_winrt *winrt = zub_winrt_bind();
	is_graphics_thread = true;

	struct zub_graphics_loop loop = {};
	loop.interval = video_output_get_frame_time(video->video);
	/* A frame rate above 1e9 fps rounds the interval to 0, which would divide by zero. */
	if (!loop.interval)
		loop.interval = 1;
	__atomic_store_n(&video->video_time, os_gettime_ns(), __ATOMIC_RELAXED);
	video->video_frame_interval_ns = loop.interval;

	os_set_thread_name("libzub: graphics thread");

	/* A no-break space between the interval and its unit. */
	loop.root_name = profile_store_name(zub->name_store, "zub_graphics_thread(%g\xC2\xA0ms)",
					    (double)loop.interval / 1000000.0);
	profile_register_root(loop.root_name, loop.interval);

	srand((unsigned int)time(nullptr));

	/* The conversion effect is compiled here rather than by the reset, which returns to
	 * its host sooner; a source whose frames the shaders convert then finds it ready
	 * instead of costing its first frame the compile. */
	zub_lazy_effect(video, ZUB_LAZY_CONVERSION);

	while (zub_graphics_frame(video, &loop))
		;

	zub_winrt_unbind(winrt);
	is_graphics_thread = false;
	return nullptr;
}
