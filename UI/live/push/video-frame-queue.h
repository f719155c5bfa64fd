/* VideoFrameQueue: the hand-over of studio frames (I420) from the master channel's frame
 * producer to the RTC engine's camera callback.  Two 8 MiB buffers, a free list and a
 * queue of filled buffers under one lock: the queue holds at most two frames and always
 * keeps the newest.  Made on first use, never destroyed.  Any thread. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class VideoFrameQueue
{
      public:
	static constexpr size_t kBufferSize = 0x800000;

	/* The queue, made with its two buffers on the first call. */
	static VideoFrameQueue *Instance();

	/* The producer's frame description; the frame size width × height × 3 / 2. */
	int SetFormat(int width, int height);
	/* Queues a copy of length bytes, dropping the oldest frame when no buffer is free.
	 * A length above the buffer size queues a zeroed buffer instead. */
	void Push(const uint8_t *bytes, size_t length);
	/* Takes the oldest frame into destination (frame size bytes).  False without a
	 * frame; false with capacity set to the frame size when capacity is smaller (the
	 * frame stays queued).  On success capacity is the frame size. */
	bool Pop(uint8_t *destination, int &capacity);

      private:
	VideoFrameQueue();

	std::mutex mutex_;
	std::vector<std::vector<uint8_t>> buffers_;
	std::deque<std::vector<uint8_t> *> free_;
	std::deque<std::vector<uint8_t> *> queued_;
	int width_ = 0, height_ = 0, frame_size_ = 0;
};
