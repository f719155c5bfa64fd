/* A device pin's streaming: the file of its sample source cut into samples, and the
 * thread that hands them, stamped at their interval, to the downstream pin while the graph
 * runs. */
#pragma once

#include "internal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace dshow
{

/* A source file mapped into memory and cut into samples. */
class SampleFile
{
      public:
	/* type: the connection media type (sizes and intervals come from it when the source
	 * does not give them). */
	SampleFile(const dshow_script::Source &source, const AM_MEDIA_TYPE &type);
	~SampleFile();
	SampleFile(const SampleFile &) = delete;
	SampleFile &operator=(const SampleFile &) = delete;

	size_t count() const { return samples_.size(); }
	const uint8_t *data(size_t i) const { return base_ + samples_[i].first; }
	size_t size(size_t i) const { return samples_[i].second; }
	size_t largest() const { return largest_; }
	int64_t interval() const { return interval_; }

      private:
	void cut_fixed(size_t bytes);
	void cut_jpeg();
	void cut_h264();
	void cut_adts(int frames_per_sample);

	const uint8_t *base_ = nullptr;
	size_t length_ = 0;
	std::vector<std::pair<size_t, size_t>> samples_;
	size_t largest_ = 0;
	int64_t interval_ = 0;
};

/* One streaming thread.  start() takes references to the downstream input and the
 * allocator; stop() ends the thread and drops them.  Not thread-safe: the filter's state
 * changes call it. */
class Streamer
{
      public:
	~Streamer() { stop(); }
	void start(std::shared_ptr<SampleFile> file, const dshow_script::Source &source,
		   IPin *downstream, IMemInputPin *input, IMemAllocator *allocator, bool paced);
	void stop();

      private:
	void run();
	bool wait_until(std::chrono::steady_clock::time_point when);

	std::shared_ptr<SampleFile> file_;
	dshow_script::Source source_;
	IPin *downstream_ = nullptr;
	IMemInputPin *input_ = nullptr;
	IMemAllocator *allocator_ = nullptr;
	bool paced_ = true;
	std::thread thread_;
	std::mutex mutex_;
	std::condition_variable cv_;
	bool stopping_ = false;
};

} // namespace dshow
