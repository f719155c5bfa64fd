/* A task queue whose semaphore wait fails for real: the failure is logged, waiters are
 * released instead of hanging, and later tasks are refused.
 *
 * This program compiles the task queue source itself and replaces os_sem_wait with a
 * version that can be told to fail; until then it forwards to the library's. */
#include "util/task.h"
#include "util/threading.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>

namespace {

std::atomic<bool> fail_waits{false};

void count_task(void *param)
{
	++*static_cast<std::atomic<int> *>(param);
}

/* Runs on the worker, so its very next semaphore wait is the one that fails. */
void count_and_break_task(void *param)
{
	count_task(param);
	fail_waits = true;
}

} // namespace

extern "C" int os_sem_wait(os_sem_t *sem)
{
	if (fail_waits) {
		errno = EINVAL;
		return -1;
	}
	using wait_fn = int (*)(os_sem_t *);
	static wait_fn real = reinterpret_cast<wait_fn>(dlsym(RTLD_NEXT, "os_sem_wait"));
	return real(sem);
}

TEST(TaskQueueFailure, FailedWaitIsLoggedAndNothingHangs)
{
	LogCapture log;
	os_task_queue_t *tq = os_task_queue_create();
	ASSERT_NE(tq, nullptr);
	std::atomic<int> ran{0};

	ASSERT_TRUE(os_task_queue_queue_task(tq, count_task, &ran));
	os_task_queue_wait(tq);
	EXPECT_EQ(ran, 1);

	ASSERT_TRUE(os_task_queue_queue_task(tq, count_and_break_task, &ran));
	EXPECT_FALSE(os_task_queue_wait(tq)); /* returns instead of sleeping forever */
	EXPECT_EQ(ran, 2);

	EXPECT_FALSE(os_task_queue_wait(tq));
	EXPECT_FALSE(os_task_queue_queue_task(tq, count_task, &ran));
	EXPECT_TRUE(log.has(LOG_ERROR, "os_task_queue: waiting for tasks failed (Invalid "
				       "argument); the queue has stopped"));

	os_task_queue_destroy(tq);
	fail_waits = false;
	EXPECT_EQ(ran, 2);
}
