/* The test pattern of the AJA source and output. */
#include "aja-pattern.h"

#include "util/base.h"

namespace aja
{

// Replaces missing formats in the caller's own variables, then treats buffer as a cache that is
// drawn again only when the frame size changes.
bool DrawTestPattern(const char *caller, NTV2VideoFormat &videoFormat,
		     NTV2FrameBufferFormat &pixelFormat, NTV2TestPatternSelect pattern,
		     std::vector<uint8_t> &buffer)
{
	if (pixelFormat == NTV2_FBF_INVALID)
		pixelFormat = NTV2_FBF_8BIT_YCBCR;
	if (videoFormat == NTV2_FORMAT_UNKNOWN)
		videoFormat = NTV2_FORMAT_720p_5994;
	const size_t size = GetVideoWriteSize(videoFormat, pixelFormat);
	if (buffer.size() != size) {
		buffer.assign(size, 0);
		NTV2TestPatternGen gen;
		gen.DrawTestPattern(pattern, GetDisplayWidth(videoFormat),
				    GetDisplayHeight(videoFormat), pixelFormat, buffer);
	}
	// A write size of 0 ends here: it matches an empty buffer, so nothing was drawn.
	if (buffer.empty()) {
		blog(LOG_DEBUG, "%s: Error generating test pattern!", caller);
		return false;
	}
	return true;
}

} // namespace aja
