/* Repacks the card's 8 interleaved 16-bit channels to the channels the chosen speaker
 * layout keeps, optionally exchanging the third and fourth channel. */
#pragma once

#include <stdint.h>

class ChannelRepacker
{
      public:
	/* mode 0..7 (see the table in the source); only 16-bit samples are accepted. */
	ChannelRepacker(int mode, int sampleBits);
	~ChannelRepacker();
	ChannelRepacker(const ChannelRepacker &) = delete;
	ChannelRepacker &operator=(const ChannelRepacker &) = delete;

	/* Repacks frameCount frames of samples into the buffer; 0, or -1 when the buffer
	 * cannot grow or the sample size was refused. */
	int Repack(const uint8_t *samples, uint32_t frameCount);
	const uint8_t *GetPackedBuffer() const { return buffer; }
	int KeptChannels() const { return keptChannels; }

      private:
	typedef void (*RepackFunc)(const uint8_t *src, uint8_t *dst, uint32_t frames,
				   uint32_t dstFrameSize);

	uint8_t *buffer = nullptr;
	uint32_t bufferSize = 0;
	uint32_t srcFrameSize = 0;
	uint32_t dstFrameSize = 0;
	int squashCount = 0;
	int keptChannels = 0;
	RepackFunc repack = nullptr;
};
