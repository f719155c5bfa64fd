/* Task queue: a worker thread fed by a semaphore, with a marker task for draining waits. */
#include "task.h"
#include "base.h"
#include "bmem.h"
#include "circlebuf.h"
#include "threading.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>

struct os_task_queue {
	pthread_t thread;
	os_sem_t *sem;
	long id;

	bool waiting;
	bool tasks_processed;
	/* The worker has ended after its semaphore failed: nothing queued will run. */
	bool failed;
	os_event_t *wait_event;

	pthread_mutex_t mutex;
	struct circular_buffer tasks;
};

namespace {

struct os_task_info {
	os_task_t task;
	void *param;
};

std::atomic<long> last_queue_id{0};

/* Id of the queue whose worker this thread is; 0 on every other thread. */
thread_local long current_queue_id = 0;
thread_local bool exit_thread = false;

void wait_for_thread(void *param)
{
	os_task_queue_t *tq = (os_task_queue_t *)param;
	os_event_signal(tq->wait_event);
}

void stop_thread(void *)
{
	exit_thread = true;
}

void push_task(os_task_queue_t *tq, os_task_t task, void *param)
{
	struct os_task_info ti = {task, param};
	circular_buffer_push_back(&tq->tasks, &ti, sizeof(ti));
}

/* The semaphore cannot be waited on any more.  Waiters whose markers are still queued
 * would sleep forever, so each of them is released; later waits see the flag. */
void fail_worker(os_task_queue_t *tq, int err)
{
	blog(LOG_ERROR, "os_task_queue: waiting for tasks failed (%s); the queue has stopped",
	     strerror(err));

	pthread_mutex_lock(&tq->mutex);
	tq->failed = true;
	size_t pending_waits = 0;
	struct os_task_info ti;
	while (tq->tasks.size) {
		circular_buffer_pop_front(&tq->tasks, &ti, sizeof(ti));
		if (ti.task == wait_for_thread)
			pending_waits++;
	}
	pthread_mutex_unlock(&tq->mutex);

	while (pending_waits--)
		os_event_signal(tq->wait_event);
}

void *tiny_tubular_task_thread(void *param)
{
	os_task_queue_t *tq = (os_task_queue_t *)param;

	current_queue_id = tq->id;
	os_set_thread_name("tiny_tubular_task_thread");

	while (!exit_thread) {
		if (os_sem_wait(tq->sem) != 0) {
			/* A signal delivered to this thread interrupts the wait; that is no
			 * reason to stop serving the queue. */
			int err = errno;
			if (err == EINTR)
				continue;
			fail_worker(tq, err);
			break;
		}

		struct os_task_info ti;

		pthread_mutex_lock(&tq->mutex);
		circular_buffer_pop_front(&tq->tasks, &ti, sizeof(ti));

		/* The marker only ends a wait once nothing else is pending, and the stop task
		 * only after everything queued before it; both move to the back otherwise.
		 * The semaphore count still matches: the task taken instead had its own. */
		if (ti.task == wait_for_thread && tq->tasks.size) {
			push_task(tq, ti.task, ti.param);
			circular_buffer_pop_front(&tq->tasks, &ti, sizeof(ti));
		}
		if (ti.task == stop_thread && tq->tasks.size) {
			push_task(tq, ti.task, ti.param);
			circular_buffer_pop_front(&tq->tasks, &ti, sizeof(ti));
		}
		if (tq->waiting) {
			if (ti.task == wait_for_thread)
				tq->waiting = false;
			else
				tq->tasks_processed = true;
		}
		pthread_mutex_unlock(&tq->mutex);

		ti.task(ti.param);
	}

	return nullptr;
}

void free_queue(os_task_queue_t *tq)
{
	os_event_destroy(tq->wait_event);
	os_sem_destroy(tq->sem);
	pthread_mutex_destroy(&tq->mutex);
	circular_buffer_free(&tq->tasks);
	bfree(tq);
}

} // namespace

os_task_queue_t *os_task_queue_create(void)
{
	os_task_queue_t *tq = (os_task_queue_t *)bzalloc(sizeof(*tq));
	tq->id = ++last_queue_id;

	if (pthread_mutex_init(&tq->mutex, nullptr) != 0) {
		bfree(tq);
		return nullptr;
	}
	if (os_sem_init(&tq->sem, 0) != 0) {
		pthread_mutex_destroy(&tq->mutex);
		bfree(tq);
		return nullptr;
	}
	if (os_event_init(&tq->wait_event, OS_EVENT_TYPE_AUTO) != 0) {
		os_sem_destroy(tq->sem);
		pthread_mutex_destroy(&tq->mutex);
		bfree(tq);
		return nullptr;
	}
	if (pthread_create(&tq->thread, nullptr, tiny_tubular_task_thread, tq) != 0) {
		free_queue(tq);
		return nullptr;
	}
	return tq;
}

bool os_task_queue_queue_task(os_task_queue_t *tq, os_task_t task, void *param)
{
	if (!tq)
		return false;

	pthread_mutex_lock(&tq->mutex);
	bool failed = tq->failed;
	if (!failed)
		push_task(tq, task, param);
	pthread_mutex_unlock(&tq->mutex);

	if (failed)
		return false;
	os_sem_post(tq->sem);
	return true;
}

bool os_task_queue_wait(os_task_queue_t *tq)
{
	if (!tq)
		return false;

	pthread_mutex_lock(&tq->mutex);
	if (tq->failed) {
		pthread_mutex_unlock(&tq->mutex);
		return false;
	}
	push_task(tq, wait_for_thread, tq);
	tq->waiting = true;
	tq->tasks_processed = false;
	pthread_mutex_unlock(&tq->mutex);

	os_sem_post(tq->sem);
	if (os_event_wait(tq->wait_event) != 0)
		return false;

	pthread_mutex_lock(&tq->mutex);
	bool tasks_processed = tq->tasks_processed && !tq->failed;
	pthread_mutex_unlock(&tq->mutex);
	return tasks_processed;
}

bool os_task_queue_inside(os_task_queue_t *tq)
{
	return tq && tq->id == current_queue_id;
}

void os_task_queue_destroy(os_task_queue_t *tq)
{
	if (!tq)
		return;

	pthread_mutex_lock(&tq->mutex);
	push_task(tq, stop_thread, nullptr);
	pthread_mutex_unlock(&tq->mutex);
	os_sem_post(tq->sem);

	pthread_join(tq->thread, nullptr);
	free_queue(tq);
}
