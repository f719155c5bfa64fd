// The RTC stand-in engine's event thread: posted events in order, a tick every 100 ms.
#include "engine-internal.h"

#include <chrono>

namespace rtc_standin
{

// Runs posted tasks one at a time, in order, on one thread. The tick fires only when its time has
// come and the queue is empty, so a long backlog delays it. The counters posted_ and finished_,
// both under mutex_, let drain tell when earlier tasks are done, and stop drops what is still
// queued before joining.
void EventLoop::start(std::function<void()> tick)
{
	tick_ = std::move(tick);
	thread_ = std::thread([this] { run(); });
}

void EventLoop::post(std::function<void()> task)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (stopping_)
		return;
	tasks_.push_back(std::move(task));
	posted_++;
	wake_.notify_all();
}

bool EventLoop::drain(int timeout_ms)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// Fixed before the wait, so tasks posted later do not prolong it: with posted_ at 5 and
	// finished_ at 3, two more completions end it.
	const uint64_t target = posted_;
	return done_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
			      [&] { return finished_ >= target || stopping_; });
}

void EventLoop::stop()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		stopping_ = true;
		tasks_.clear();
		wake_.notify_all();
		done_.notify_all();
	}
	if (thread_.joinable())
		thread_.join();
}

void EventLoop::run()
{
	auto next_tick = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
	std::unique_lock<std::mutex> lock(mutex_);
	while (!stopping_) {
		wake_.wait_until(lock, next_tick, [&] { return stopping_ || !tasks_.empty(); });
		if (stopping_)
			break;
		if (!tasks_.empty()) {
			std::function<void()> task = std::move(tasks_.front());
			tasks_.pop_front();
			// The task runs unlocked so that it can itself call post, which takes mutex_.
			lock.unlock();
			task();
			lock.lock();
			finished_++;
			done_.notify_all();
			continue;
		}
		lock.unlock();
		tick_();
		lock.lock();
		next_tick = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
	}
}

} // namespace rtc_standin
