/* A frame receiver for tests: records what each delivery carried and lets a test hold the
 * video thread inside a delivery. */
#pragma once

#include "media-io/video-io.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "time-scale.h"

/* Waits (at most 10 s) until done() holds, for state the video thread updates after a
 * delivery returns. */
inline bool wait_until(const std::function<bool()> &done)
{
	const auto end = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

struct Delivery {
	uint64_t timestamp;
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
	uint8_t first_byte; /* plane 0, byte 0 */
};

class Receiver
{
      public:
	/* Runs on the video thread after the delivery is recorded. */
	std::function<void(struct video_data *)> on_frame;

	static void callback(void *param, struct video_data *frame)
	{
		static_cast<Receiver *>(param)->receive(frame);
	}

	/* Holds the next delivery inside the callback until release(). */
	void hold()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		held_ = true;
	}
	void release()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		held_ = false;
		cond_.notify_all();
	}
	/* Waits (at most 10 s) until a delivery is being held. */
	bool wait_held()
	{
		std::unique_lock<std::mutex> lock(mutex_);
		return cond_.wait_for(lock, std::chrono::seconds(10), [this] { return holding_; });
	}
	/* Waits (at most 10 s) for n deliveries in all. */
	bool wait_for(size_t n)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		return cond_.wait_for(lock, std::chrono::seconds(10),
				      [&] { return deliveries_.size() >= n; });
	}
	std::vector<Delivery> deliveries()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return deliveries_;
	}

      private:
	void receive(struct video_data *frame)
	{
		Delivery d;
		d.timestamp = frame->timestamp;
		for (int i = 0; i < MAX_AV_PLANES; i++) {
			d.data[i] = frame->data[i];
			d.linesize[i] = frame->linesize[i];
		}
		d.first_byte = frame->data[0] ? frame->data[0][0] : 0;

		std::unique_lock<std::mutex> lock(mutex_);
		if (held_) {
			holding_ = true;
			cond_.notify_all();
			cond_.wait(lock, [this] { return !held_; });
			holding_ = false;
		}
		deliveries_.push_back(d);
		cond_.notify_all();
		lock.unlock();
		if (on_frame)
			on_frame(frame);
	}

	std::mutex mutex_;
	std::condition_variable cond_;
	bool held_ = false;
	bool holding_ = false;
	std::vector<Delivery> deliveries_;
};
