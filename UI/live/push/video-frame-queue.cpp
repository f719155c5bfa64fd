// The studio-to-engine frame queue: two fixed buffers, the newest frames kept.
#include "video-frame-queue.h"

#include <algorithm>
#include <cstring>

// Frames pass between threads by moving buffer pointers between the free_ and queued_ lists under
// mutex_, so no frame memory is allocated after construction. Push fills a free buffer and queues
// it; Pop copies the oldest out and frees it. Pop copies the number of bytes set by SetFormat, so
// the format has to be set first.
VideoFrameQueue *VideoFrameQueue::Instance()
{
	static VideoFrameQueue *queue = new VideoFrameQueue();
	return queue;
}

VideoFrameQueue::VideoFrameQueue() : buffers_(2, std::vector<uint8_t>(kBufferSize))
{
	// The lists hold pointers to elements of buffers_, so that vector must not be resized
	// afterwards.
	for (std::vector<uint8_t> &buffer : buffers_)
		free_.push_back(&buffer);
}

int VideoFrameQueue::SetFormat(int width, int height)
{
	std::lock_guard<std::mutex> lock(mutex_);
	width_ = width;
	height_ = height;
	frame_size_ = width * height * 3 / 2;
	return frame_size_;
}

void VideoFrameQueue::Push(const uint8_t *bytes, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Each buffer is in exactly one list, so an empty free_ means both are queued and front() is
	// valid.
	if (free_.empty()) {
		free_.push_back(queued_.front());
		queued_.pop_front();
	}
	std::vector<uint8_t> *buffer = free_.front();
	free_.pop_front();
	if (length > kBufferSize || !bytes)
		std::fill(buffer->begin(), buffer->end(), 0);
	else
		memcpy(buffer->data(), bytes, length);
	queued_.push_back(buffer);
}

bool VideoFrameQueue::Pop(uint8_t *destination, int &capacity)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (queued_.empty())
		return false;
	if (capacity < frame_size_ || frame_size_ < 0 || (size_t)frame_size_ > kBufferSize) {
		capacity = frame_size_;
		return false;
	}
	std::vector<uint8_t> *buffer = queued_.front();
	memcpy(destination, buffer->data(), (size_t)frame_size_);
	queued_.pop_front();
	free_.push_back(buffer);
	capacity = frame_size_;
	return true;
}
