// Threads and locking helpers of the core: recursive mutexes, events, semaphores and
// thread names.
#include "threading.h"
#include "bmem.h"

#include <errno.h>
#include <semaphore.h>
#include <string.h>
#include <time.h>

int init_recursive_mutex(pthread_mutex_t *mutex)
{
	pthread_mutexattr_t attr;
	int ret = pthread_mutexattr_init(&attr);
	if (ret != 0)
		return ret;
	ret = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	if (ret == 0)
		ret = pthread_mutex_init(mutex, &attr);
	pthread_mutexattr_destroy(&attr);
	return ret;
}

/* An event is a flag under a mutex.  Automatic-reset events hand each signal to exactly
 * one blocked waiter through a count of releases: a plain flag would let two signals in a
 * row collapse into one while both waiters are still asleep, and the second waiter would
 * never wake.  Manual-reset events count signals so that a waiter released by a signal
 * returns even when the event was reset again before it got the mutex. */
struct os_event_data {
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	enum os_event_type type;
	bool signalled;
	uint64_t blocked;  /* automatic: threads inside a wait that no signal took yet */
	uint64_t releases; /* automatic: signals handed to blocked threads, not yet taken */
	uint64_t signals;  /* manual: number of signals so far */
};

struct os_sem_data {
	sem_t sem;
};

int os_event_init(os_event_t **event, enum os_event_type type)
{
	if (!event)
		return -1;

	os_event_t *data = (os_event_t *)bzalloc(sizeof(*data));
	pthread_condattr_t attr;
	if (pthread_condattr_init(&attr) != 0) {
		bfree(data);
		return -1;
	}
	pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
	int ret = pthread_cond_init(&data->cond, &attr);
	pthread_condattr_destroy(&attr);
	if (ret != 0) {
		bfree(data);
		return -1;
	}
	if (pthread_mutex_init(&data->mutex, nullptr) != 0) {
		pthread_cond_destroy(&data->cond);
		bfree(data);
		return -1;
	}
	data->type = type;
	*event = data;
	return 0;
}

void os_event_destroy(os_event_t *event)
{
	if (!event)
		return;
	pthread_mutex_destroy(&event->mutex);
	pthread_cond_destroy(&event->cond);
	bfree(event);
}

/* Deadline on the monotonic clock, milliseconds from now. */
static struct timespec deadline_after(uint32_t ms)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	ts.tv_sec += ms / 1000;
	ts.tv_nsec += (long)(ms % 1000) * 1000000L;
	if (ts.tv_nsec >= 1000000000L) {
		ts.tv_sec++;
		ts.tv_nsec -= 1000000000L;
	}
	return ts;
}

/* Waits with the mutex held; deadline null waits without limit.  Returns 0 or 138. */
static int event_wait_locked(os_event_t *event, const struct timespec *deadline)
{
	if (event->signalled) {
		if (event->type == OS_EVENT_TYPE_AUTO)
			event->signalled = false;
		return 0;
	}
	if (deadline && deadline->tv_sec == 0 && deadline->tv_nsec == 0)
		return OS_EVENT_TIMEDOUT;

	if (event->type == OS_EVENT_TYPE_MANUAL) {
		uint64_t seen = event->signals;
		while (event->signals == seen) {
			int ret =
			    deadline ? pthread_cond_timedwait(&event->cond, &event->mutex, deadline)
				     : pthread_cond_wait(&event->cond, &event->mutex);
			if (ret == ETIMEDOUT && event->signals == seen)
				return OS_EVENT_TIMEDOUT;
		}
		return 0;
	}

	event->blocked++;
	while (event->releases == 0) {
		int ret = deadline ? pthread_cond_timedwait(&event->cond, &event->mutex, deadline)
				   : pthread_cond_wait(&event->cond, &event->mutex);
		if (ret == ETIMEDOUT && event->releases == 0) {
			event->blocked--;
			return OS_EVENT_TIMEDOUT;
		}
	}
	/* Any blocked thread may take any release: which of them wakes does not matter, only
	 * that one thread returns per signal. */
	event->releases--;
	event->blocked--;
	return 0;
}

int os_event_wait(os_event_t *event)
{
	if (!event)
		return OS_EVENT_INVALID;
	pthread_mutex_lock(&event->mutex);
	int ret = event_wait_locked(event, nullptr);
	pthread_mutex_unlock(&event->mutex);
	return ret;
}

int os_event_timedwait(os_event_t *event, uint32_t milliseconds)
{
	if (!event)
		return OS_EVENT_INVALID;
	struct timespec deadline = {0, 0};
	if (milliseconds)
		deadline = deadline_after(milliseconds);
	pthread_mutex_lock(&event->mutex);
	int ret = event_wait_locked(event, &deadline);
	pthread_mutex_unlock(&event->mutex);
	return ret;
}

int os_event_try(os_event_t *event)
{
	if (!event)
		return OS_EVENT_INVALID;
	pthread_mutex_lock(&event->mutex);
	int ret = OS_EVENT_NOT_SIGNALLED;
	if (event->signalled) {
		if (event->type == OS_EVENT_TYPE_AUTO)
			event->signalled = false;
		ret = 0;
	}
	pthread_mutex_unlock(&event->mutex);
	return ret;
}

int os_event_signal(os_event_t *event)
{
	if (!event)
		return OS_EVENT_INVALID;
	pthread_mutex_lock(&event->mutex);
	if (event->type == OS_EVENT_TYPE_MANUAL) {
		event->signalled = true;
		event->signals++;
		pthread_cond_broadcast(&event->cond);
	} else if (event->blocked > event->releases) {
		event->releases++;
		/* Broadcast, not signal: a thread woken by an earlier signal may not have taken
		 * its release yet, and every blocked thread must get to look. */
		pthread_cond_broadcast(&event->cond);
	} else {
		event->signalled = true;
	}
	pthread_mutex_unlock(&event->mutex);
	return 0;
}

void os_event_reset(os_event_t *event)
{
	if (!event)
		return;
	pthread_mutex_lock(&event->mutex);
	event->signalled = false;
	pthread_mutex_unlock(&event->mutex);
}

int os_sem_init(os_sem_t **sem, int value)
{
	if (!sem || value < 0)
		return -1;
	os_sem_t *data = (os_sem_t *)bzalloc(sizeof(*data));
	if (sem_init(&data->sem, 0, (unsigned int)value) != 0) {
		bfree(data);
		return -1;
	}
	*sem = data;
	return 0;
}

void os_sem_destroy(os_sem_t *sem)
{
	if (!sem)
		return;
	sem_destroy(&sem->sem);
	bfree(sem);
}

int os_sem_post(os_sem_t *sem)
{
	if (!sem)
		return -1;
	return sem_post(&sem->sem) == 0 ? 0 : -1;
}

int os_sem_wait(os_sem_t *sem)
{
	if (!sem)
		return -1;
	int ret;
	do {
		ret = sem_wait(&sem->sem);
	} while (ret != 0 && errno == EINTR);
	return ret == 0 ? 0 : -1;
}

void os_set_thread_name(const char *name)
{
	if (!name)
		return;

	/* The kernel keeps 15 bytes and refuses longer names outright. */
	char buf[16];
	size_t len = strnlen(name, 15);
	if (name[len] != 0) {
		/* Step back over continuation bytes so no UTF-8 sequence is split. */
		while (len > 0 && ((unsigned char)name[len] & 0xC0) == 0x80)
			len--;
	}
	memcpy(buf, name, len);
	buf[len] = 0;
	pthread_setname_np(pthread_self(), buf);
}
