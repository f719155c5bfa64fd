// Routing of tasks to the interface, graphics, audio and destruction threads, and the
// wait for pending destruction.
#include "zub-internal.h"
#include "util/base.h"
#include "util/enum-bits.h"

thread_local bool is_ui_thread = false;
thread_local bool is_graphics_thread = false;
thread_local bool is_audio_thread = false;

static void set_ui_thread(void *param)
{
	UNUSED_PARAMETER(param);
	is_ui_thread = true;
}

void zub_set_ui_task_handler(zub_task_handler_t handler)
{
	if (!zub)
		return;
	zub->ui_task_handler = handler;
	zub_queue_task(ZUB_TASK_UI, set_ui_thread, nullptr, false);
}

bool zub_in_task_thread(enum zub_task_type type)
{
	switch (enum_bits(&type)) {
	case ZUB_TASK_UI:
		return is_ui_thread;
	case ZUB_TASK_GRAPHICS:
		return is_graphics_thread;
	case ZUB_TASK_AUDIO:
		return is_audio_thread;
	case ZUB_TASK_DESTROY:
		return zub && os_task_queue_inside(zub->destruction_task_thread);
	}
	return false;
}

static bool known_type(long long type)
{
	return type == ZUB_TASK_UI || type == ZUB_TASK_GRAPHICS || type == ZUB_TASK_AUDIO ||
	       type == ZUB_TASK_DESTROY;
}

struct task_wait_info {
	zub_task_t task;
	void *param;
	os_event_t *event;
};

static void task_wait_callback(void *param)
{
	struct task_wait_info *info = static_cast<struct task_wait_info *>(param);
	if (info->task)
		info->task(info->param);
	os_event_signal(info->event);
}

/* Queues the task on a live queue; false when the queue is gone (the core is shutting
 * down past it) and the task will never run. */
static bool push_task(pthread_mutex_t *mutex, bool mutex_valid, struct circular_buffer *tasks,
		      zub_task_t task, void *param)
{
	if (!mutex_valid)
		return false;
	struct zub_queued_task entry = {task, param};
	pthread_mutex_lock(mutex);
	circular_buffer_push_back(tasks, &entry, sizeof(entry));
	pthread_mutex_unlock(mutex);
	return true;
}

/* Hands the task to the thread of its (known) type without waiting; false when nothing
 * will ever run it.  Without a core (before start-up, after shutdown, or past the queues in a
 * shutdown) the task is dropped with a log line: calls then return, never crash. */
static bool queue_task(enum zub_task_type type, zub_task_t task, void *param)
{
	struct zub_core *core = zub;
	if (!core) {
		blog(LOG_DEBUG, "zub_queue_task: no core, task dropped");
		return false;
	}

	const long long kind = enum_bits(&type);
	if (kind == ZUB_TASK_UI) {
		if (!core->ui_task_handler) {
			blog(LOG_ERROR, "UI task could not be queued, "
					"there's no UI task handler!");
			return false;
		}
		core->ui_task_handler(task, param, false);
		return true;
	}
	if (zub_in_task_thread(type)) {
		task(param);
		return true;
	}

	bool queued;
	if (type == ZUB_TASK_GRAPHICS)
		queued = push_task(&core->video.task_mutex, core->video.task_mutex_valid,
				   &core->video.tasks, task, param);
	else if (type == ZUB_TASK_AUDIO)
		queued = push_task(&core->audio.task_mutex, core->audio.task_mutex_valid,
				   &core->audio.tasks, task, param);
	else
		queued = os_task_queue_queue_task(core->destruction_task_thread, task, param);
	if (!queued)
		blog(LOG_WARNING, "zub_queue_task: the core's task queue is gone, task dropped");
	return queued;
}

void zub_queue_task(enum zub_task_type type, zub_task_t task, void *param, bool wait)
{
	/* A type of no thread is only read as its bits (an enum holding another value must not
	 * be read as one) and dropped here, before anything passes it on. */
	const long long kind = enum_bits(&type);
	if (!known_type(kind)) {
		if (zub)
			blog(LOG_ERROR, "zub_queue_task: unknown task type %d, task dropped",
			     (int)kind);
		else
			blog(LOG_DEBUG, "zub_queue_task: no core, task dropped");
		return;
	}
	if (!wait) {
		queue_task(type, task, param);
		return;
	}

	/* The interface thread's handler does its own waiting. */
	struct zub_core *core = zub;
	if (core && kind == ZUB_TASK_UI) {
		if (core->ui_task_handler)
			core->ui_task_handler(task, param, true);
		else
			blog(LOG_ERROR, "UI task could not be queued, "
					"there's no UI task handler!");
		return;
	}
	if (core && zub_in_task_thread(type)) {
		task(param);
		return;
	}

	struct task_wait_info info = {task, param, nullptr};
	if (os_event_init(&info.event, OS_EVENT_TYPE_MANUAL) != 0) {
		blog(LOG_ERROR, "zub_queue_task: could not make the wait event");
		return;
	}
	/* A task nothing will run is not waited for. */
	if (queue_task(type, task_wait_callback, &info))
		os_event_wait(info.event);
	os_event_destroy(info.event);
}

bool zub_wait_for_destroy_queue(void)
{
	if (!zub || !zub->video.thread_initialized || !zub->audio.audio)
		return false;

	struct task_wait_info info = {nullptr, nullptr, nullptr};
	if (os_event_init(&info.event, OS_EVENT_TYPE_AUTO) != 0)
		return false;

	zub_queue_task(ZUB_TASK_GRAPHICS, task_wait_callback, &info, false);
	os_event_wait(info.event);
	zub_queue_task(ZUB_TASK_AUDIO, task_wait_callback, &info, false);
	os_event_wait(info.event);
	os_event_destroy(info.event);

	return os_task_queue_wait(zub->destruction_task_thread);
}

/* Pops one task at a time, so a task may queue further tasks of its own thread. */
static void run_tasks(pthread_mutex_t *mutex, struct circular_buffer *tasks)
{
	pthread_mutex_lock(mutex);
	while (tasks->size) {
		struct zub_queued_task entry;
		circular_buffer_pop_front(tasks, &entry, sizeof(entry));
		entry.task(entry.param);
	}
	pthread_mutex_unlock(mutex);
}

void zub_video_run_tasks(struct zub_core_video *video)
{
	run_tasks(&video->task_mutex, &video->tasks);
}

void zub_audio_run_tasks(struct zub_core_audio *audio)
{
	run_tasks(&audio->task_mutex, &audio->tasks);
}
