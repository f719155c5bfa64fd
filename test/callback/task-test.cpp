/* Task queue: order, thread, waits, draining on destroy, ids, and a worker that keeps
 * serving after its wait is interrupted by a signal. */
#include "util/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <string>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

// What record_task writes on the worker. Index i in all three vectors describes the same run.
// Tests read them without the mutex, which holds only because they first return from
// os_task_queue_wait or os_task_queue_destroy. Set queue before queueing anything, since
// record_task asks about it while it runs.
struct Log {
	std::mutex mutex;
	std::vector<int> order;
	std::vector<pthread_t> threads;
	std::vector<bool> inside;
	os_task_queue_t *queue = nullptr;
};

// The task receives only a pointer to its item, so the item must stay at the same address until
// the task has run.
struct Item {
	Log *log;
	int value;
};

void record_task(void *param)
{
	Item *item = static_cast<Item *>(param);
	std::lock_guard<std::mutex> lock(item->log->mutex);
	item->log->order.push_back(item->value);
	item->log->threads.push_back(pthread_self());
	item->log->inside.push_back(os_task_queue_inside(item->log->queue));
}

/* Holds the worker until released, so that tests can queue behind it. */
struct Gate {
	std::mutex mutex;
	std::condition_variable cv;
	bool entered = false;
	bool open = false;
};

// The condition wait releases the mutex while the worker is held, which lets wait_entered and
// open_gate take it. Both directions share one condition variable, so each side waits with its own
// predicate.
void gate_task(void *param)
{
	Gate *g = static_cast<Gate *>(param);
	std::unique_lock<std::mutex> lock(g->mutex);
	g->entered = true;
	g->cv.notify_all();
	g->cv.wait(lock, [g] { return g->open; });
}

// Once this returns, the worker is inside gate_task, and whatever is queued next stays pending
// until open_gate. The predicate also covers a worker that got there first.
void wait_entered(Gate &g)
{
	std::unique_lock<std::mutex> lock(g.mutex);
	g.cv.wait(lock, [&g] { return g.entered; });
}

void open_gate(Gate &g)
{
	std::lock_guard<std::mutex> lock(g.mutex);
	// Set under the mutex so that the worker cannot miss the change between testing open and going
	// to sleep.
	g.open = true;
	g.cv.notify_all();
}

void thread_name_task(void *param)
{
	char *name = static_cast<char *>(param);
	// 32 is the size of the caller's buffer, which must match it; Linux needs at least 16.
	pthread_getname_np(pthread_self(), name, 32);
}

} // namespace

TEST(TaskQueue, RunsInOrderOnTheWorkerOnly)
{
	os_task_queue_t *tq = os_task_queue_create();
	ASSERT_NE(tq, nullptr);
	Log log;
	log.queue = tq;
	std::vector<Item> items;
	for (int i = 0; i < 100; i++)
		items.push_back({&log, i});
	// Queueing starts only after items is complete: a push_back that reallocates would move items
	// whose addresses the queue already holds.
	for (Item &item : items)
		ASSERT_TRUE(os_task_queue_queue_task(tq, record_task, &item));
	os_task_queue_wait(tq);

	ASSERT_EQ(log.order.size(), 100u);
	for (int i = 0; i < 100; i++) {
		EXPECT_EQ(log.order[i], i);
		EXPECT_TRUE(pthread_equal(log.threads[i], log.threads[0]));
		EXPECT_TRUE(log.inside[i]);
	}
	// The loop showed that one thread ran all the tasks; this shows that it was not the calling
	// thread.
	EXPECT_FALSE(pthread_equal(log.threads[0], pthread_self()));
	EXPECT_FALSE(os_task_queue_inside(tq));

	// With 15 characters kept, the expected name is "tiny_tubular_ta".
	char name[32] = {0};
	os_task_queue_queue_task(tq, thread_name_task, name);
	os_task_queue_wait(tq);
	/* Linux keeps 15 characters of a thread name. */
	EXPECT_STREQ(name, std::string("tiny_tubular_task_thread").substr(0, 15).c_str());
	os_task_queue_destroy(tq);
}

TEST(TaskQueue, WaitReportsWhetherTasksRan)
{
	os_task_queue_t *tq = os_task_queue_create();
	EXPECT_FALSE(os_task_queue_wait(tq)); /* idle */

	Gate gate;
	Log log;
	log.queue = tq;
	Item items[3] = {{&log, 1}, {&log, 2}, {&log, 3}};
	os_task_queue_queue_task(tq, gate_task, &gate);
	wait_entered(gate);
	for (Item &item : items)
		os_task_queue_queue_task(tq, record_task, &item);

	// The main thread is about to block in os_task_queue_wait, so another thread has to open the
	// gate. The delay gives the wait time to begin while tasks are still pending, which is the
	// case that must return true.
	std::thread opener([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		open_gate(gate);
	});
	EXPECT_TRUE(os_task_queue_wait(tq));
	EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3}));
	// Joined before the test ends because the thread uses the gate on this stack.
	opener.join();

	EXPECT_FALSE(os_task_queue_wait(tq)); /* idle again */
	EXPECT_FALSE(os_task_queue_wait(nullptr));
	EXPECT_FALSE(os_task_queue_queue_task(nullptr, record_task, nullptr));
	os_task_queue_destroy(tq);
}

namespace {

struct LateTask {
	std::atomic<bool> *woke;
	bool waiter_was_asleep = false;
};

void late_task(void *param)
{
	LateTask *t = static_cast<LateTask *>(param);
	// Sampled while the task runs: woke still being false means the waiter has not yet come back
	// from os_task_queue_wait.
	t->waiter_was_asleep = !t->woke->load();
}

} // namespace

TEST(TaskQueue, TasksQueuedWhileWaitingRunBeforeTheWaiterWakes)
{
	os_task_queue_t *tq = os_task_queue_create();
	Gate gate;
	os_task_queue_queue_task(tq, gate_task, &gate);
	wait_entered(gate);

	std::atomic<bool> woke{false};
	LateTask late{&woke};
	std::thread waiter([&] {
		EXPECT_TRUE(os_task_queue_wait(tq));
		woke = true;
	});
	/* Let the waiter's marker land while the worker is held, then queue from this
	 * thread and release the worker. */
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	// This task lands behind the waiter's marker. If the wait ended at that marker regardless of
	// later tasks, woke could be set before late_task runs and the check below could fail.
	os_task_queue_queue_task(tq, late_task, &late);
	open_gate(gate);
	waiter.join();
	EXPECT_TRUE(late.waiter_was_asleep);
	os_task_queue_destroy(tq);
}

TEST(TaskQueue, DestroyRunsPendingTasks)
{
	os_task_queue_t *tq = os_task_queue_create();
	Gate gate;
	Log log;
	log.queue = tq;
	Item items[3] = {{&log, 1}, {&log, 2}, {&log, 3}};
	os_task_queue_queue_task(tq, gate_task, &gate);
	wait_entered(gate);
	for (Item &item : items)
		os_task_queue_queue_task(tq, record_task, &item);
	std::thread opener([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		open_gate(gate);
	});
	// Called while the gate is still closed, so destroy itself has to outlast the gate task and
	// the three records behind it.
	os_task_queue_destroy(tq);
	opener.join();
	EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3}));
}

TEST(TaskQueue, InsideIsTrueOnlyForItsOwnQueue)
{
	/* Every queue gets its own id, so each worker answers for its own queue only. */
	std::vector<os_task_queue_t *> queues;
	for (int i = 0; i < 3; i++)
		queues.push_back(os_task_queue_create());

	for (size_t worker = 0; worker < queues.size(); worker++) {
		for (size_t asked = 0; asked < queues.size(); asked++) {
			// A fresh log for each of the nine pairs keeps index 0 tied to this run. The task runs
			// on queues[worker] but asks about queues[asked], so only the three equal pairs expect
			// true.
			Log log;
			log.queue = queues[asked];
			Item item{&log, 0};
			os_task_queue_queue_task(queues[worker], record_task, &item);
			os_task_queue_wait(queues[worker]);
			EXPECT_EQ(log.inside.at(0), worker == asked) << worker << " " << asked;
		}
	}
	EXPECT_FALSE(os_task_queue_inside(nullptr));
	for (os_task_queue_t *q : queues)
		os_task_queue_destroy(q);
}

namespace {

// An empty handler is needed: the default action of SIGUSR1 ends the process, and an ignored
// signal would not interrupt the wait.
void ignore_signal(int) {}

void self_thread_task(void *param)
{
	*static_cast<pthread_t *>(param) = pthread_self();
}

} // namespace

TEST(TaskQueue, InterruptedWaitKeepsTheWorkerServing)
{
	struct sigaction sa = {};
	struct sigaction old = {};
	sa.sa_handler = ignore_signal;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0; /* no SA_RESTART: the semaphore wait returns EINTR */
	// The previous action is kept in old and put back at the end, so later tests in the process do
	// not inherit the handler.
	ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

	os_task_queue_t *tq = os_task_queue_create();
	pthread_t worker;
	os_task_queue_queue_task(tq, self_thread_task, &worker);
	// Makes sure that worker has been filled in before pthread_kill uses it.
	os_task_queue_wait(tq);

	/* The worker is idle, blocked on its semaphore. */
	for (int i = 0; i < 5; i++) {
		// The pause lets the worker get back to its semaphore, so that each signal can interrupt a
		// new wait.
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		pthread_kill(worker, SIGUSR1);
	}

	Log log;
	log.queue = tq;
	Item item{&log, 42};
	EXPECT_TRUE(os_task_queue_queue_task(tq, record_task, &item));
	os_task_queue_wait(tq);
	EXPECT_EQ(log.order, (std::vector<int>{42}));
	os_task_queue_destroy(tq);
	sigaction(SIGUSR1, &old, nullptr);
}
