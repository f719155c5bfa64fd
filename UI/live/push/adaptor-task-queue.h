/* AdaptorTaskQueue: the IM message adaptor's worker, one thread running queued tasks one
 * at a time in queue order, where each kind of task has its own bound.  A room can send
 * gifts and banners far faster than their pictures download; what waits is bounded by
 * kind, the drop rule keeps the newest and weightiest, and a task that waited too long
 * for its moment is dropped instead of run late. */
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

class AdaptorTaskQueue
{
      public:
	/* How many tasks of one kind may wait (0: no bound) and how long one may wait before
	 * it is dropped instead of run (0: no limit), in milliseconds. */
	struct Bound {
		size_t kept = 0;
		int64_t maxWaitMs = 0;
	};
	/* Milliseconds of a monotonic clock. */
	using Clock = std::function<int64_t()>;

	/* Kind i has bounds[i]; a kind past the list has no bound.  Starts the worker (throws
	 * std::system_error when it cannot).  clock: empty for CLOCK_MONOTONIC. */
	explicit AdaptorTaskQueue(std::vector<Bound> bounds, Clock clock = {});
	/* Drops what waits, lets the running task end and joins the worker. */
	~AdaptorTaskQueue();

	AdaptorTaskQueue(const AdaptorTaskQueue &) = delete;
	AdaptorTaskQueue &operator=(const AdaptorTaskQueue &) = delete;

	/* Queues task of kind.  When that kind already has its bound waiting, the waiting
	 * task of that kind with the lowest weight (the oldest among equal weights), or the
	 * new one when its weight is lower than all of theirs, is dropped.  Nothing is queued
	 * once destruction has begun.  Any thread, the worker's own tasks included. */
	void Push(int kind, std::function<void()> task, int weight = 0);

	/* Drops every waiting task; a running one goes on.  Any thread. */
	void DropWaiting();

	/* Tasks waiting now, and whether a task runs.  Any thread. */
	size_t Waiting();
	bool Busy();

      private:
	struct Entry {
		int kind;
		int weight;
		int64_t queuedMs;
		std::function<void()> task;
	};

	int64_t Now() const;
	Bound BoundOf(int kind) const;
	void WorkerLoop();

	const std::vector<Bound> bounds;
	const Clock clock;
	std::mutex mutex;
	std::condition_variable wake;
	std::list<Entry> entries;
	bool running = false;
	bool stop = false;
	/* Last, so the members its loop uses exist while it starts. */
	std::thread worker;
};
