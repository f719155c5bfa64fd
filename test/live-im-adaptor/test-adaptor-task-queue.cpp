/* The adaptor's worker queue alone: each kind's bound and drop rule (the lowest weight, the
 * oldest among equals, a newcomer below them all), the longest wait, and that dropped,
 * waiting and destroyed-with tasks never run. */
#include "adaptor-task-queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

/* A queue whose worker is held by a first task until release(), so that what is pushed
 * meanwhile waits; ran lists the names of the tasks that ran, in order. */
struct HeldQueue {
	explicit HeldQueue(std::vector<AdaptorTaskQueue::Bound> bounds)
	    : queue(std::move(bounds), [this] { return now.load(); })
	{
		queue.Push(0, [this] { gate.get_future().wait(); });
		while (!queue.Busy())
			std::this_thread::yield();
	}
	void push(int kind, const std::string &name, int weight = 0)
	{
		queue.Push(
		    kind,
		    [this, name] {
			    std::lock_guard<std::mutex> lock(mutex);
			    ran.push_back(name);
		    },
		    weight);
	}
	std::vector<std::string> finish()
	{
		gate.set_value();
		while (queue.Waiting() || queue.Busy())
			std::this_thread::yield();
		std::lock_guard<std::mutex> lock(mutex);
		return ran;
	}

	std::atomic<int64_t> now{0};
	std::promise<void> gate;
	std::mutex mutex;
	std::vector<std::string> ran;
	AdaptorTaskQueue queue;
};

using Names = std::vector<std::string>;

} // namespace

TEST(AdaptorTaskQueue, EachKindKeepsItsBoundByWeightThenAge)
{
	HeldQueue q({{0, 0}, {3, 0}});
	q.push(0, "link1");
	q.push(1, "a", 5);
	q.push(1, "b", 1);
	q.push(1, "c", 1);
	q.push(1, "d", 1); /* full: the oldest of weight 1 ("b") gives way */
	q.push(1, "e", 0); /* below them all: dropped itself */
	q.push(1, "f", 9); /* the oldest of weight 1 ("c") gives way */
	q.push(0, "link2");
	EXPECT_EQ(q.finish(), (Names{"link1", "a", "d", "f", "link2"}));
}

TEST(AdaptorTaskQueue, ATaskThatWaitedTooLongIsDropped)
{
	HeldQueue q({{0, 0}, {0, 3000}});
	q.push(1, "stale");
	q.push(0, "link");
	q.now = 2000;
	q.push(1, "fresh");
	q.now = 3500;
	EXPECT_EQ(q.finish(), (Names{"link", "fresh"}));
}

TEST(AdaptorTaskQueue, DroppedAndDestroyedWithTasksNeverRun)
{
	std::atomic<int> ran{0};
	std::thread opener;
	{
		HeldQueue q({});
		for (int i = 0; i < 100; ++i)
			q.queue.Push(0, [&] { ++ran; });
		q.queue.DropWaiting();
		EXPECT_EQ(q.queue.Waiting(), 0u);
		for (int i = 0; i < 100; ++i)
			q.queue.Push(0, [&] { ++ran; });
		/* The running task ends only once the destructor has dropped what waits. */
		opener = std::thread([&q] {
			while (q.queue.Waiting() > 0)
				std::this_thread::yield();
			q.gate.set_value();
		});
	}
	opener.join();
	EXPECT_EQ(ran.load(), 0);
}
