/* LinkAudioMix: the studio's program sound on its way into the co-host channel's
 * recording frames.  The core's raw audio callback appends converted 16-bit blocks to a
 * byte ring of at most 40960 bytes (a block that would overflow it is dropped with an
 * error line); each recording frame takes as many bytes as it holds, when that many are
 * buffered, and adds them sample by sample with saturation.  Append on the core's audio
 * thread, MixInto on the RTC engine's thread; one lock guards the ring. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class LinkAudioMix
{
      public:
	static constexpr size_t kCapacity = 40960;

	/* Appends bytes of interleaved 16-bit samples; false (and an error line) when they
	 * do not fit beside what is buffered. */
	bool Append(const uint8_t *data, size_t bytes);
	/* Adds the next bytes of the ring to samples (bytes / 2 of them); false, with the
	 * samples unchanged, when fewer are buffered. */
	bool MixInto(int16_t *samples, size_t bytes);
	size_t Buffered();
	void Clear();

      private:
	std::mutex mutex_;
	std::deque<uint8_t> ring_;
};
