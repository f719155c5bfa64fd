/* The hardware encoder of a scripted capture card: x264 with the settings the card was
 * given, fed with the YV12 frames that reach the card, and the thread that hands the
 * packets, a scripted number of frames late, to the filter downstream of the card. */
#pragma once

#include "internal.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct x264_t;

namespace dshow
{

/* What the card was told through its property set. */
struct CardSettings {
	int fps = 0;
	int bitrate = 0; /* kbit/s */
	int width = 0, height = 0;
	int keyframe_interval = 0;
};

class CardEncoder
{
      public:
	explicit CardEncoder(int delay) : delay_(delay < 0 ? 0 : delay) {}
	~CardEncoder() { stop(); }
	CardEncoder(const CardEncoder &) = delete;
	CardEncoder &operator=(const CardEncoder &) = delete;

	/* Opens x264 and starts the delivery thread into input through allocator (both
	 * referenced until stop).  E_INVALIDARG for settings x264 cannot take. */
	HRESULT start(const CardSettings &settings, IMemInputPin *input, IMemAllocator *allocator);
	/* Ends the thread; packets not yet delivered are dropped.  Any thread but the
	 * delivery thread. */
	void stop();
	/* Encodes one frame (a YV12 picture of the set size; shorter samples are refused);
	 * the caller's thread. */
	HRESULT encode(IMediaSample *sample);

      private:
	struct Packet {
		std::vector<uint8_t> bytes;
		REFERENCE_TIME start = 0, stop = 0;
	};
	void run();

	const int delay_;
	CardSettings settings_;
	::x264_t *x264_ = nullptr;
	int64_t frames_ = 0;
	std::deque<Packet> held_; /* encoded, waiting for delay_ more frames (caller's thread) */

	std::mutex mutex_;
	std::condition_variable cv_;
	std::deque<Packet> ready_;
	bool stopping_ = false;
	std::thread thread_;
	IMemInputPin *input_ = nullptr;
	IMemAllocator *allocator_ = nullptr;
};

} // namespace dshow
