/* ThreadPool: queue order, draining on destruction, clearing around a running task,
 * throwing tasks, tasks queueing on their own pool. */
#include "thread-pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

TEST(ThreadPool, OneWorkerRunsTasksInQueueOrderOneAfterTheOther)
{
	// A plain vector is enough here: the single worker is its only writer, and the test reads it
	// after the futures have been waited for.
	std::vector<int> order;
	std::atomic<int> running{0};
	std::atomic<bool> overlapped{false};
	std::vector<std::future<void>> done;
	{
		ThreadPool pool(1);
		for (int i = 0; i < 3; i++) {
			done.push_back(pool.enqueue(
			    [&](int n) {
				    // fetch_add returns the value before the addition, so anything but 0 means
				    // another task is between its add and its subtract.
				    if (running.fetch_add(1) != 0)
					    overlapped = true;
				    // Yielding inside the counted section gives an overlapping task a chance to
				    // show up.
				    std::this_thread::yield();
				    order.push_back(n);
				    running.fetch_sub(1);
			    },
			    i));
		}
		for (auto &f : done)
			f.get();
	}
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
	EXPECT_FALSE(overlapped);
}

TEST(ThreadPool, BoundArgumentsAreCopiesAndResultsComeThroughTheFuture)
{
	ThreadPool pool(2);
	std::string text = "abc";
	int value = 7;
	// The string is copied when the task is queued, so the later change is not seen. The pointer
	// is copied too, but not what it points to, so value must live until the task has run.
	auto result = pool.enqueue(
	    [](std::string s, const int *p) { return s + std::to_string(*p); }, text, &value);
	text = "changed";
	EXPECT_EQ(result.get(), "abc7");
}

TEST(ThreadPool, DestructionRunsEveryQueuedTaskAndRefusesNewOnes)
{
	std::atomic<int> ran{0};
	std::string refusal;
	auto pool = std::make_unique<ThreadPool>(1);
	// reset() empties the unique_ptr before it destroys the pool, so the tasks need a pointer of
	// their own.
	ThreadPool *raw = pool.get();
	/* The first task holds the worker until the destructor has set the stop flag, which
	 * it sees as a refused enqueue: the ten tasks behind it are still queued then. */
	raw->enqueue([raw, &refusal]() {
		for (;;) {
			try {
				raw->enqueue([]() {});
			} catch (const std::runtime_error &e) {
				refusal = e.what();
				return;
			}
			std::this_thread::yield();
		}
	});
	for (int i = 0; i < 10; i++)
		raw->enqueue([&ran]() { ran++; });
	// This returns after the worker has drained the queue and been joined, so the plain string
	// refusal can be read without a lock.
	pool.reset();
	EXPECT_EQ(ran.load(), 10);
	EXPECT_EQ(refusal, "enqueue on stopped ThreadPool");
}

TEST(ThreadPool, ClearTasksDropsQueuedTasksButNotTheRunningOne)
{
	ThreadPool pool(1);
	// Two gates: started tells the test that the worker holds the first task, and release lets
	// that task end.
	std::promise<void> started, release;
	std::atomic<bool> first_done{false};
	std::atomic<int> dropped_ran{0};
	auto first = pool.enqueue([&]() {
		started.set_value();
		release.get_future().wait();
		first_done = true;
	});
	std::vector<std::future<void>> queued;
	for (int i = 0; i < 5; i++)
		queued.push_back(pool.enqueue([&]() { dropped_ran++; }));
	// Without this wait clear_tasks() could find the first task still queued and drop it as well.
	started.get_future().wait();
	pool.clear_tasks();
	release.set_value();
	first.get();

	EXPECT_TRUE(first_done);
	// With one worker and a queue in order, any of the five tasks still queued would run before
	// this one, so the count checked next is final.
	EXPECT_EQ(pool.enqueue([]() { return 42; }).get(), 42);
	EXPECT_EQ(dropped_ran.load(), 0);
	try {
		// Destroying a task that never ran breaks its promise, so get() throws instead of waiting
		// forever.
		queued[0].get();
		ADD_FAILURE() << "a dropped task's future must not hold a value";
	} catch (const std::future_error &e) {
		EXPECT_EQ(e.code(), std::future_errc::broken_promise);
	}
}

TEST(ThreadPool, ThrowingTaskLeavesTheWorkerRunning)
{
	ThreadPool pool(1);
	auto failing = pool.enqueue([]() -> int { throw std::logic_error("task failed"); });
	auto next = pool.enqueue([]() { return 5; });
	// The exception is kept in the future and thrown again here; the only worker goes on to the
	// next task.
	EXPECT_THROW(failing.get(), std::logic_error);
	EXPECT_EQ(next.get(), 5);
}

TEST(ThreadPool, TaskQueuedByATaskRunsOnTheSamePool)
{
	ThreadPool pool(1);
	std::promise<std::thread::id> inner_thread;
	auto outer = pool.enqueue([&]() {
		// The outer task queues the inner one but does not wait for it: with a single worker,
		// waiting would block forever. Queueing here also needs the pool to run tasks without
		// holding its queue lock.
		pool.enqueue([&]() { inner_thread.set_value(std::this_thread::get_id()); });
		return std::this_thread::get_id();
	});
	std::thread::id outer_id = outer.get();
	EXPECT_EQ(inner_thread.get_future().get(), outer_id);
}

TEST(ThreadPool, DroppedFuturesNeitherWaitNorCancel)
{
	std::atomic<int> ran{0};
	{
		ThreadPool pool(4);
		for (int i = 0; i < 100; i++)
			pool.enqueue([&ran]() { ran++; });
	}
	// The end of the block destroyed the pool, which ran whatever was still queued, so the count
	// is complete without a single future being kept.
	EXPECT_EQ(ran.load(), 100);
}
