/* Device and format rules of the AJA plug-in. */
#include "aja-rules.h"

namespace aja
{
namespace
{

// Answers questions about video formats, pixel formats and device models, largely by testing kit
// enumeration values against fixed ranges and lists. The range helper includes both ends. Nothing
// here keeps state, and only InputIsLevelB reads from a card; the rest works from its arguments
// and the kit's device queries. NormalizeDetectedFormat chains the level-B test, the conversion
// and the resizing, while the two selection checks require every connector of a selection to be
// available.
bool in(uint32_t v, uint32_t lo, uint32_t hi)
{
	return v >= lo && v <= hi;
}

} // namespace

std::string SDITransportName(SDITransport t)
{
	// Indexed by the enumeration value, so the order must follow SDITransport. Auto (-1) and
	// Unknown (6) fall outside 0 to 5 and give an empty name.
	static const char *names[] = {"SD/HD Single Link", "HD Dual-Link", "3G Level-A (3Ga)",
				      "3G Level-B (3Gb)",  "6G",           "12G"};
	int32_t v = int32_t(t);
	return v >= 0 && v <= 5 ? names[v] : "";
}

std::string SDITransport4KName(SDITransport4K t)
{
	return t == SDITransport4K::Squares ? "Squares" : "2SI";
}

RasterClass RasterClassOf(NTV2VideoFormat f)
{
	// These ranges repeat those in IsHDFormat and Is4KFormat and have to change with them. Values
	// in the gaps, such as 31, are Unknown.
	if (in(f, 1, 30) || in(f, 110, 121))
		return RasterClass::HD;
	if (in(f, 32, 37))
		return RasterClass::SD;
	if (in(f, 80, 109) || in(f, 200, 307))
		return RasterClass::UHD_4K;
	if (in(f, 350, 360) || in(f, 400, 414))
		return RasterClass::UHD2_8K;
	return RasterClass::Unknown;
}

bool IsHDFormat(NTV2VideoFormat f)
{
	return in(f, 1, 30) || in(f, 110, 121);
}

bool Is4KFormat(NTV2VideoFormat f)
{
	return in(f, 80, 109) || in(f, 200, 307);
}

bool IsLevelBFormat(NTV2VideoFormat f)
{
	return in(f, 18, 20) || in(f, 117, 121) || in(f, 213, 215) || in(f, 267, 271) ||
	       in(f, 300, 307) || in(f, 358, 360) || in(f, 410, 414);
}

NTV2VideoFormat LevelBToLevelA(NTV2VideoFormat f)
{
	// The offsets differ (18 becomes 23, 117 becomes 115), hence a table. It covers the eight HD
	// level-B formats; a 4K one such as 213 comes back unchanged.
	static const uint32_t pairs[][2] = {{18, 23},   {19, 24},   {20, 25},   {117, 115},
					    {118, 116}, {119, 114}, {120, 111}, {121, 110}};
	for (const auto &p : pairs)
		if (p[0] == f)
			return NTV2VideoFormat(p[1]);
	return f;
}

NTV2VideoFormat NormalizeDetectedFormat(IOSelection io, NTV2VideoFormat f, NTV2DeviceID id)
{
	// Runs first so that the resizing below sees the level-A format. Format 18 becomes 23 on a
	// single SDI input, becomes 23 and is then quad-sized on four, and stays 18 on a dual link.
	if (IsLevelBFormat(f) && !(IsHDFormat(f) && IsDualSDISelection(io)))
		f = LevelBToLevelA(f);
	if (IsQuadSDISelection(io) && IsHDFormat(f))
		return GetQuadSizedVideoFormat(f);
	// Quartering gives the HD format, and quad-sizing that gives the square-division one.
	if (IsSingleSDISelection(io) && in(f, 200, 299) && !NTV2DeviceCanDo12gRouting(id))
		return GetQuadSizedVideoFormat(GetQuarterSizedVideoFormat(f));
	return f;
}

video_format CoreVideoFormatFor(NTV2FrameBufferFormat fbf)
{
	switch (fbf) {
	case NTV2_FBF_8BIT_YCBCR:
		return VIDEO_FORMAT_UYVY;
	case NTV2_FBF_ARGB:
	case NTV2_FBF_RGBA:
	case NTV2_FBF_ABGR:
		return VIDEO_FORMAT_BGRA;
	case NTV2_FBF_24BIT_RGB:
	case NTV2_FBF_24BIT_BGR:
		return VIDEO_FORMAT_BGR3;
	default:
		return VIDEO_FORMAT_NONE;
	}
}

bool IsRGBPixelFormat(NTV2FrameBufferFormat fbf)
{
	// Wider than the formats CoreVideoFormatFor can map: NTV2_FBF_10BIT_RGB is RGB here but has no
	// core format there.
	switch (fbf) {
	case NTV2_FBF_ARGB:
	case NTV2_FBF_RGBA:
	case NTV2_FBF_10BIT_RGB:
	case NTV2_FBF_ABGR:
	case NTV2_FBF_10BIT_DPX:
	case NTV2_FBF_24BIT_RGB:
	case NTV2_FBF_24BIT_BGR:
	case NTV2_FBF_10BIT_DPX_LE:
	case NTV2_FBF_48BIT_RGB:
	case NTV2_FBF_12BIT_RGB_PACKED:
	case NTV2_FBF_10BIT_RGB_PACKED:
	case NTV2_FBF_10BIT_ARGB:
	case NTV2_FBF_16BIT_ARGB:
	case NTV2_FBF_10BIT_RAW_RGB:
		return true;
	default:
		return false;
	}
}

bool InputIsLevelB(CNTV2Card *card, NTV2Channel channel)
{
	if (!card)
		return false;
	NTV2DeviceID id = card->GetDeviceID();
	if (!NTV2DeviceCanDo3GIn(id, channel) && !NTV2DeviceCanDo12GIn(id, channel))
		return false;
	// Starts false, so the answer is no if the kit does not set it.
	bool present = false;
	card->GetSDIInput3GbPresent(present, channel);
	return present;
}

bool HasHdmiMonitorOut(NTV2DeviceID id)
{
	// A fixed list: a further model with such an output has to be added by hand.
	switch (id) {
	case DEVICE_ID_IOXT:
	case DEVICE_ID_IO4K:
	case DEVICE_ID_KONA4:
	case DEVICE_ID_IO4KPLUS:
	case DEVICE_ID_KONA5:
	case DEVICE_ID_KONA5_8KMK:
	case DEVICE_ID_KONA5_8K:
	case DEVICE_ID_KONA5_2X4K:
	case DEVICE_ID_IOX3:
		return true;
	default:
		return false;
	}
}

bool IsIo4KFamily(NTV2DeviceID id)
{
	return id == DEVICE_ID_IO4K || id == DEVICE_ID_IO4KPLUS;
}

bool IsTTapPro(NTV2DeviceID id)
{
	return id == DEVICE_ID_TTAP_PRO;
}

uint32_t AudioSystemCount(NTV2DeviceID id)
{
	// A fixed count replaces the kit's own for these two models.
	if (id == DEVICE_ID_KONALHI || id == DEVICE_ID_KONALHEPLUS)
		return 2;
	return NTV2DeviceGetNumAudioSystems(id);
}

uint32_t FrameStoreCount(NTV2DeviceID id)
{
	return id == DEVICE_ID_CORVIDHBR ? 1 : NTV2DeviceGetNumFrameStores(id);
}

bool SupportsInputSelection(NTV2DeviceID id, IOSelection io)
{
	// These refusals hold whatever the kit reports for the connector itself.
	if (io == IOSelection::HDMI1 &&
	    (id == DEVICE_ID_KONALHI || id == DEVICE_ID_IOXT || id == DEVICE_ID_IO4K ||
	     id == DEVICE_ID_IO4KUFC || id == DEVICE_ID_IO4KPLUS || id == DEVICE_ID_IOX3))
		return false;
	if (io == IOSelection::HDMIMonitorIn && id == DEVICE_ID_KONAHDMI)
		return false;
	if (io == IOSelection::Invalid)
		return false;
	InputSources sources = InputSourcesOf(io);
	// Without this test an empty selection would pass the loop and count as supported.
	if (sources.empty())
		return false;
	for (NTV2InputSource s : sources)
		if (!NTV2DeviceCanDoInputSource(id, s))
			return false;
	return true;
}

bool SupportsOutputSelection(NTV2DeviceID id, IOSelection io)
{
	OutputDestinations dests = OutputDestinationsOf(io);
	if (dests.empty())
		return false;
	for (NTV2OutputDestination d : dests)
		if (!NTV2DeviceCanDoOutputDestination(id, d))
			return false;
	return true;
}

} // namespace aja
