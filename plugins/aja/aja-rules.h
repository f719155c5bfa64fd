/* Device and format rules of the AJA plug-in: which models have a separate HDMI monitor
 * output, how many audio systems and frame stores the plug-in uses, which input
 * selections a model supports, raster classes, level-B conversion, the normalisation of
 * detected formats, the core's pixel format for a frame-buffer format, and the SDI
 * transports. */
#pragma once

#include "aja-io-selection.h"

#include "media-io/video-format.h"

namespace aja
{

/* The plug-in's application code on a card: "ZUB " as a big-endian four-character code. */
constexpr ULWord kAppCode = ('Z' << 24) | ('U' << 16) | ('B' << 8) | ' ';

/* SDI transport ("ui_prop_sdi_transport"); -1 in source lists means "Auto", stored in a
 * source's settings record as Unknown. */
enum class SDITransport : int32_t {
	SingleLink = 0,
	HDDualLink = 1,
	SDI3Ga = 2,
	SDI3Gb = 3,
	SDI6G = 4,
	SDI12G = 5,
	Unknown = 6,
};
/* 4K transport ("ui_prop_sdi_transport_4k"). */
enum class SDITransport4K : int32_t { Squares = 0, TwoSampleInterleave = 1 };

std::string SDITransportName(SDITransport t);     /* "SD/HD Single Link", ... */
std::string SDITransport4KName(SDITransport4K t); /* "Squares", "2SI" */

enum class RasterClass : int32_t { SD = 0, HD = 1, UHD_4K = 2, UHD2_8K = 3, Unknown = 4 };
RasterClass RasterClassOf(NTV2VideoFormat format);

bool IsHDFormat(NTV2VideoFormat format);     /* kit formats 1-30, 110-121 */
bool Is4KFormat(NTV2VideoFormat format);     /* kit formats 80-109, 200-307 */
bool IsLevelBFormat(NTV2VideoFormat format); /* the 3G level-B formats */
NTV2VideoFormat LevelBToLevelA(NTV2VideoFormat format);
/* The format a source works with for what it detected on a selection: level B made
 * level A (except HD on a dual link), HD on four SDI made square-division 4K, and 2SI 4K
 * on one SDI made square-division 4K unless the device routes 12G. */
NTV2VideoFormat NormalizeDetectedFormat(IOSelection io, NTV2VideoFormat format, NTV2DeviceID id);
/* The core's raw format for a kit frame-buffer format; VIDEO_FORMAT_NONE when none. */
video_format CoreVideoFormatFor(NTV2FrameBufferFormat fbf);
bool IsRGBPixelFormat(NTV2FrameBufferFormat fbf);
/* Whether the SDI input of the channel carries 3G level B (only asked when that input
 * can do 3G or 12G). */
bool InputIsLevelB(CNTV2Card *card, NTV2Channel channel);

bool HasHdmiMonitorOut(NTV2DeviceID id);
bool IsIo4KFamily(NTV2DeviceID id);
bool IsTTapPro(NTV2DeviceID id);
uint32_t AudioSystemCount(NTV2DeviceID id);
uint32_t FrameStoreCount(NTV2DeviceID id);
bool SupportsInputSelection(NTV2DeviceID id, IOSelection io);
/* Whether the device has every output destination of the selection (and at least one). */
bool SupportsOutputSelection(NTV2DeviceID id, IOSelection io);

} // namespace aja
