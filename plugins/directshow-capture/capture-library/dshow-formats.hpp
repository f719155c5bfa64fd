/* The table between the library's VideoFormat codes and media subtypes, bitmap
 * compression FourCCs, bits per pixel and plane counts. */
#pragma once

#include "dshowcapture.hpp"

namespace DShow
{

/* For a MEDIATYPE_Video type: the code of its subtype, else of its bitmap header's
 * compression; true when one matched, false with format Unknown otherwise.  Other major
 * types: false, format untouched. */
bool VideoFormatFromMediaType(const AM_MEDIA_TYPE *type, VideoFormat &format);

/* The media subtype of a code (GUID_NULL for RGB24, HDYC, the markers and unknown codes). */
GUID VideoFormatToSubType(VideoFormat format);
/* The bitmap compression FourCC of a code (0 when it has none). */
DWORD VideoFormatToFourCC(VideoFormat format);
/* Bits per pixel of a raw code (0 for encoded, P010 and unlisted codes). */
int VideoFormatBitsPerPixel(VideoFormat format);
/* Planes of a raw code (0 for encoded, P010 and unlisted codes). */
int VideoFormatPlanes(VideoFormat format);

} // namespace DShow
