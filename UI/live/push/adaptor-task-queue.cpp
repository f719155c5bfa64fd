/* The IM message adaptor's bounded worker queue (adaptor-task-queue.h). */
#include "adaptor-task-queue.h"

#include <util/platform.h>

#include <utility>

AdaptorTaskQueue::AdaptorTaskQueue(std::vector<Bound> bounds_, Clock clock_)
    : bounds(std::move(bounds_)), clock(std::move(clock_)), worker([this] { WorkerLoop(); })
{
}

AdaptorTaskQueue::~AdaptorTaskQueue()
{
	std::list<Entry> dropped;
	{
		std::lock_guard<std::mutex> lock(mutex);
		stop = true;
		dropped.swap(entries);
	}
	wake.notify_all();
	worker.join();
}

int64_t AdaptorTaskQueue::Now() const
{
	return clock ? clock() : (int64_t)(os_gettime_ns() / 1000000);
}

AdaptorTaskQueue::Bound AdaptorTaskQueue::BoundOf(int kind) const
{
	return kind >= 0 && (size_t)kind < bounds.size() ? bounds[kind] : Bound();
}

void AdaptorTaskQueue::Push(int kind, std::function<void()> task, int weight)
{
	const Bound bound = BoundOf(kind);
	std::function<void()> dropped;
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (stop)
			return;
		if (bound.kept) {
			size_t same = 0;
			auto lowest = entries.end();
			for (auto it = entries.begin(); it != entries.end(); ++it) {
				if (it->kind != kind)
					continue;
				++same;
				if (lowest == entries.end() || it->weight < lowest->weight)
					lowest = it;
			}
			if (same >= bound.kept) {
				if (weight < lowest->weight)
					return;
				dropped = std::move(lowest->task);
				entries.erase(lowest);
			}
		}
		entries.push_back({kind, weight, Now(), std::move(task)});
	}
	wake.notify_one();
}

void AdaptorTaskQueue::DropWaiting()
{
	std::list<Entry> dropped;
	std::lock_guard<std::mutex> lock(mutex);
	dropped.swap(entries);
}

size_t AdaptorTaskQueue::Waiting()
{
	std::lock_guard<std::mutex> lock(mutex);
	return entries.size();
}

bool AdaptorTaskQueue::Busy()
{
	std::lock_guard<std::mutex> lock(mutex);
	return running;
}

void AdaptorTaskQueue::WorkerLoop()
{
	std::unique_lock<std::mutex> lock(mutex);
	for (;;) {
		wake.wait(lock, [this] { return stop || !entries.empty(); });
		if (stop)
			return;
		Entry entry = std::move(entries.front());
		entries.pop_front();
		const int64_t maxWait = BoundOf(entry.kind).maxWaitMs;
		if (maxWait && Now() - entry.queuedMs > maxWait)
			continue;
		running = true;
		lock.unlock();
		entry.task();
		entry.task = nullptr;
		lock.lock();
		running = false;
	}
}
