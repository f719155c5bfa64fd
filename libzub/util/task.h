/* Task queue: one worker thread that runs (function, parameter) tasks in the order queued.
 *
 * The core uses it to run work off the caller's thread.  Any thread may queue tasks and
 * wait for the queue to drain.  Tasks run one at a time on the worker (named
 * "tiny_tubular_task_thread"), never under the queue's lock.  Waiting on or destroying a
 * queue from inside one of its own tasks never returns: check os_task_queue_inside first
 * and run the work directly when already on the worker. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

struct os_task_queue;
typedef struct os_task_queue os_task_queue_t;

typedef void (*os_task_t)(void *param);

/* Starts a queue and its worker; null when a lock, semaphore, event or the thread cannot be
 * created (nothing is left allocated).  Each queue gets the next process-wide id, from 1. */
EXPORT os_task_queue_t *os_task_queue_create(void);

/* Appends a task.  False for a null queue, or when the worker has ended after a failure
 * (the task would never run). */
EXPORT bool os_task_queue_queue_task(os_task_queue_t *tq, os_task_t task, void *param);

/* Blocks until every task queued before the wake-up has run, including tasks queued by
 * other threads while waiting.  True when at least one task ran meanwhile, false when the
 * queue was idle, null, or its worker has ended after a failure. */
EXPORT bool os_task_queue_wait(os_task_queue_t *tq);

/* True when the calling thread is this queue's worker. */
EXPORT bool os_task_queue_inside(os_task_queue_t *tq);

/* Runs every pending task, stops and joins the worker and frees the queue.  Null is
 * ignored.  Tasks queued after this call are never run. */
EXPORT void os_task_queue_destroy(os_task_queue_t *tq);

ZUB_EXTERN_C_END
