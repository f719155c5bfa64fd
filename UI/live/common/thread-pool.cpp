/* ThreadPool's queue, workers and shutdown (the template part lives in the header). */
#include "thread-pool.h"

#include <stdexcept>

ThreadPool::ThreadPool(size_t threads)
{
	try {
		for (size_t i = 0; i < threads; i++)
			workers.emplace_back([this]() { worker_loop(); });
	} catch (...) {
		/* Workers that did start must not outlive a pool that never finished
		 * construction. */
		stop_and_join();
		throw;
	}
}

ThreadPool::~ThreadPool()
{
	stop_and_join();
}

void ThreadPool::stop_and_join()
{
	{
		std::lock_guard<std::mutex> lock(queue_mutex);
		stop = true;
	}
	condition.notify_all();
	for (std::thread &worker : workers)
		worker.join();
}

void ThreadPool::push_task(std::function<void()> task)
{
	{
		std::lock_guard<std::mutex> lock(queue_mutex);
		if (stop)
			throw std::runtime_error("enqueue on stopped ThreadPool");
		tasks.push(std::move(task));
	}
	condition.notify_one();
}

void ThreadPool::clear_tasks()
{
	std::queue<std::function<void()>> dropped;
	std::lock_guard<std::mutex> lock(queue_mutex);
	tasks.swap(dropped);
}

void ThreadPool::worker_loop()
{
	for (;;) {
		std::function<void()> task;
		{
			std::unique_lock<std::mutex> lock(queue_mutex);
			condition.wait(lock, [this]() { return stop || !tasks.empty(); });
			/* A stopping pool still drains what was queued before the stop. */
			if (stop && tasks.empty())
				return;
			task = std::move(tasks.front());
			tasks.pop();
		}
		task();
	}
}
