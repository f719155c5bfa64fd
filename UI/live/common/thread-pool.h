/* ThreadPool: a fixed set of worker threads taking tasks from one first-in first-out
 * queue.  Live-service objects own one or more pools so that network requests and long
 * loops never block the interface thread; results reach widgets through the owner's
 * signals or queued invocations, never through the returned future. */
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

class ThreadPool
{
      public:
	/* Starts `threads` workers at once.  Throws std::system_error when a worker cannot
	 * be started; the workers already running are stopped and joined first. */
	explicit ThreadPool(size_t threads);

	/* Stops the pool: no new task is accepted, every task queued before the stop still
	 * runs, and every worker is joined before this returns.  Must not run on one of the
	 * pool's own workers (a thread cannot join itself). */
	~ThreadPool();

	ThreadPool(const ThreadPool &) = delete;
	ThreadPool &operator=(const ThreadPool &) = delete;
	ThreadPool(ThreadPool &&) = delete;
	ThreadPool &operator=(ThreadPool &&) = delete;

	/* Queues f with copies of args (pointers stay pointers, strings and numbers are
	 * copied) and returns the future of its result.  Never runs the task itself and
	 * never waits; the future may be dropped at once without waiting or cancelling.  An
	 * exception thrown by the task lands in the future.  Throws std::runtime_error
	 * "enqueue on stopped ThreadPool" (nothing queued) once destruction has begun.  Any
	 * thread, including the pool's own tasks. */
	template <class F, class... Args>
	auto enqueue(F &&f, Args &&...args)
	    -> std::future<std::invoke_result_t<std::decay_t<F> &, std::decay_t<Args> &...>>;

	/* Drops every queued task that no worker has taken yet (their futures report a
	 * broken promise); a running task goes on.  Any thread. */
	void clear_tasks();

      private:
	void push_task(std::function<void()> task);
	void worker_loop();
	void stop_and_join();

	std::vector<std::thread> workers;
	std::queue<std::function<void()>> tasks;
	std::mutex queue_mutex;
	std::condition_variable condition;
	bool stop = false;
};

template <class F, class... Args>
auto ThreadPool::enqueue(F &&f, Args &&...args)
    -> std::future<std::invoke_result_t<std::decay_t<F> &, std::decay_t<Args> &...>>
{
	using Result = std::invoke_result_t<std::decay_t<F> &, std::decay_t<Args> &...>;
	auto task = std::make_shared<std::packaged_task<Result()>>(
	    [fn = std::decay_t<F>(std::forward<F>(f)),
	     bound = std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...)]() mutable {
		    return std::apply(fn, bound);
	    });
	std::future<Result> result = task->get_future();
	push_task([task]() { (*task)(); });
	return result;
}
