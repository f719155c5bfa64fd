// The co-host channel's studio sound ring and its saturating mix.
#include "link-audio-mix.h"

#include "util/base.h"

#include <algorithm>

bool LinkAudioMix::Append(const uint8_t *data, size_t bytes)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A block goes in whole or not at all: with 40000 bytes buffered, 960 more still fit and 961
	// do not.
	if (ring_.size() + bytes > kCapacity) {
		blog(LOG_ERROR, "==========ZUBAudioRawCallback, 缓存溢出");
		return false;
	}
	ring_.insert(ring_.end(), data, data + bytes);
	return true;
}

bool LinkAudioMix::MixInto(int16_t *samples, size_t bytes)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A short ring keeps its bytes for a later frame instead of filling part of this one.
	if (bytes == 0 || ring_.size() < bytes)
		return false;
	for (size_t i = 0; i + 1 < bytes; i += 2) {
		// The low byte comes first: 0x34, 0x12 gives 0x1234.
		const int16_t studio = (int16_t)(ring_[i] | (ring_[i + 1] << 8));
		// Adding as int keeps 30000 + 10000 from wrapping; the clamp then makes it 32767.
		const int sum = (int)samples[i / 2] + (int)studio;
		samples[i / 2] = (int16_t)std::clamp(sum, -32768, 32767);
	}
	ring_.erase(ring_.begin(), ring_.begin() + (ptrdiff_t)bytes);
	return true;
}

size_t LinkAudioMix::Buffered()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return ring_.size();
}

void LinkAudioMix::Clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	ring_.clear();
}
