/* Threads and locking helpers of the core: recursive mutexes, events, counting semaphores
 * and thread names.
 *
 * Results follow the runtime's error numbers: 0 success, 22 (EINVAL: invalid argument or
 * failure), 11 (EAGAIN: not signalled yet) and 138 (ETIMEDOUT as the design numbers it),
 * and -1 where stated.  Every operation may be called from any thread; a null handle
 * never reaches the system.  Nothing here logs. */
#pragma once

#include "c99defs.h"
#include <pthread.h>

ZUB_EXTERN_C_BEGIN

/* Initialises mutex as a recursive mutex.  Returns 0, or the error code of the failing
 * attribute or initialisation call (the mutex is then unusable). */
EXPORT int init_recursive_mutex(pthread_mutex_t *mutex);

/* Timed wait result of os_event_timedwait. */
#define OS_EVENT_TIMEDOUT 138
/* Try result of os_event_try when the event is not signalled. */
#define OS_EVENT_NOT_SIGNALLED 11
/* Failure or null handle. */
#define OS_EVENT_INVALID 22

enum os_event_type {
	/* A successful wait resets the event; each signal releases exactly one waiter, and a
	 * signal with nobody waiting stays pending (one at most) for the next wait. */
	OS_EVENT_TYPE_AUTO = 0,
	/* Stays signalled, releasing every waiter, until os_event_reset. */
	OS_EVENT_TYPE_MANUAL = 1,
};

struct os_event_data;
struct os_sem_data;
typedef struct os_event_data os_event_t;
typedef struct os_sem_data os_sem_t;

/* Creates an unsignalled event into *event: 0, or -1 (then *event is untouched). */
EXPORT int os_event_init(os_event_t **event, enum os_event_type type);
/* Destroys the event; no thread may still wait on it.  Null ignored. */
EXPORT void os_event_destroy(os_event_t *event);
/* Waits without limit: 0 when signalled, 22 for null. */
EXPORT int os_event_wait(os_event_t *event);
/* Waits at most milliseconds (0: just tests): 0 when signalled, 138 on time-out, 22 for
 * null. */
EXPORT int os_event_timedwait(os_event_t *event, uint32_t milliseconds);
/* Takes the signal without waiting: 0 when signalled, 11 when not, 22 for null. */
EXPORT int os_event_try(os_event_t *event);
/* Signals the event: 0, 22 for null. */
EXPORT int os_event_signal(os_event_t *event);
/* Makes the event unsignalled.  Null ignored. */
EXPORT void os_event_reset(os_event_t *event);

/* Creates a semaphore with count value (at most 2147483647): 0, or -1. */
EXPORT int os_sem_init(os_sem_t **sem, int value);
/* Destroys the semaphore; no thread may still wait on it.  Null ignored. */
EXPORT void os_sem_destroy(os_sem_t *sem);
/* Adds one to the count: 0, or -1 for null or when the count would pass its maximum. */
EXPORT int os_sem_post(os_sem_t *sem);
/* Takes one from the count, waiting without limit (interrupted waits are resumed): 0, or
 * -1 for null or on failure. */
EXPORT int os_sem_wait(os_sem_t *sem);

/* Names the calling thread for debuggers, crash reports and process listings.  Linux
 * keeps 15 bytes of a name: longer names are cut, never inside a UTF-8 sequence.  Null
 * ignored. */
EXPORT void os_set_thread_name(const char *name);

ZUB_EXTERN_C_END
