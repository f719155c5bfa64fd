/* The test pattern the AJA source sends and the output shows when they have no picture. */
#pragma once

#include "aja-kit.h"

#include <vector>

namespace aja
{

/* Resolves the formats (invalid pixel format: 8-bit YCbCr; unknown video format:
 * "720p59.94") and redraws buffer in them only when its size differs from their frame
 * size.  False, with a debug line naming caller, when the buffer stays empty. */
bool DrawTestPattern(const char *caller, NTV2VideoFormat &videoFormat,
		     NTV2FrameBufferFormat &pixelFormat, NTV2TestPatternSelect pattern,
		     std::vector<uint8_t> &buffer);

} // namespace aja
