/* Channel repacking: one 128-bit copy per sample frame, with a word shuffle for the
 * modes that exchange the third and fourth channel.  Each copy writes all 8 samples;
 * the next frame's copy overwrites the dropped trailing channels, so the buffer keeps
 * the first kept channels of every frame, tightly interleaved.
 *
 * | mode | kept | 3rd/4th exchanged |
 * |  0   |  3   | no  |
 * |  1   |  4   | no  |
 * |  2   |  5   | no  |
 * |  3   |  6   | no  |
 * |  4   |  5   | yes |
 * |  5   |  6   | yes |
 * |  6   |  8   | yes |
 * |  7   |  8   | no  | */
#include "decklink-repacker.h"

#include "util/bmem.h"

#include <emmintrin.h>

namespace
{

const struct {
	int kept;
	bool swap;
} modes[] = {{3, false}, {4, false}, {5, false}, {6, false},
	     {5, true},  {6, true},  {8, true},  {8, false}};

void repack_plain(const uint8_t *src, uint8_t *dst, uint32_t frames, uint32_t dstFrameSize)
{
	for (uint32_t i = 0; i < frames; i++) {
		const __m128i v = _mm_loadu_si128((const __m128i *)(src + (size_t)i * 16));
		_mm_storeu_si128((__m128i *)(dst + (size_t)i * dstFrameSize), v);
	}
}

void repack_swap(const uint8_t *src, uint8_t *dst, uint32_t frames, uint32_t dstFrameSize)
{
	for (uint32_t i = 0; i < frames; i++) {
		__m128i v = _mm_loadu_si128((const __m128i *)(src + (size_t)i * 16));
		v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 1, 0));
		_mm_storeu_si128((__m128i *)(dst + (size_t)i * dstFrameSize), v);
	}
}

} // namespace

ChannelRepacker::ChannelRepacker(int mode, int sampleBits)
{
	if (sampleBits != 16 || mode < 0 || mode > 7)
		return;
	keptChannels = modes[mode].kept;
	srcFrameSize = 16;
	dstFrameSize = 2 * (uint32_t)keptChannels;
	squashCount = 8 - keptChannels;
	if (modes[mode].swap)
		repack = repack_swap;
	else if (keptChannels < 8)
		repack = repack_plain;
}

ChannelRepacker::~ChannelRepacker()
{
	bfree(buffer);
}

int ChannelRepacker::Repack(const uint8_t *samples, uint32_t frameCount)
{
	if (!srcFrameSize)
		return -1;
	const uint64_t need = (uint64_t)frameCount * dstFrameSize + 2 * (uint64_t)squashCount;
	if (need > UINT32_MAX)
		return -1;
	if (need > bufferSize) {
		uint8_t *grown = static_cast<uint8_t *>(brealloc(buffer, (size_t)need));
		if (!grown)
			return -1;
		buffer = grown;
		bufferSize = (uint32_t)need;
	}
	if (repack)
		repack(samples, buffer, frameCount, dstFrameSize);
	return 0;
}
