/* The payload identifier rules by raster class and connector count. */
#include "aja-vpid-standard.h"

namespace aja
{
namespace
{

// Chooses the payload identifier byte from raster class, connector count, colour form and
// transport. PickVpidStandard sorts a request by raster and by single, dual or quad selection and
// passes it to the matching Hd or Uhd helper, which returns a fixed byte and uses By3G where the
// two 3G levels differ. The helpers keep no state and test their special cases first, so the order
// of their conditions matters.
bool HighFrameRate(NTV2VideoFormat format)
{
	switch (GetNTV2FrameRateFromVideoFormat(format)) {
	case NTV2_FRAMERATE_4795:
	case NTV2_FRAMERATE_4800:
	case NTV2_FRAMERATE_5000:
	case NTV2_FRAMERATE_5994:
	case NTV2_FRAMERATE_6000:
	case NTV2_FRAMERATE_11988:
	case NTV2_FRAMERATE_12000:
		return true;
	default:
		return false;
	}
}

/* The byte for 3Ga, 3Gb or any other transport. */
ULWord By3G(SDITransport t, ULWord level_a, ULWord level_b, ULWord other)
{
	return t == SDITransport::SDI3Ga ? level_a : t == SDITransport::SDI3Gb ? level_b : other;
}

// RGB changes the result only for 720 rasters; 1080p gives 0x89 on 3Ga and 0x8C on 3Gb either way.
ULWord HdSingle(bool rgb, bool is720, bool is1080p, SDITransport t)
{
	if (rgb && is720)
		return t == SDITransport::SingleLink ? 0x84 : By3G(t, 0x88, 0x8B, 0x85);
	if (is720)
		return 0x84;
	if (is1080p)
		return By3G(t, 0x89, 0x8C, 0x85);
	return 0x85;
}

ULWord HdDual(bool rgb, bool is720, bool is1080p, SDITransport t)
{
	if (rgb && is720)
		return By3G(t, 0x88, 0x8B, 0x85);
	if (!rgb)
		return is1080p && t == SDITransport::HDDualLink ? 0x87 : 0x85;
	// Only RGB that is not 720 gets this far, because the two tests above have returned for
	// everything else.
	if (is1080p)
		return t == SDITransport::HDDualLink ? 0x87 : By3G(t, 0x94, 0x95, 0x85);
	return 0x85;
}

ULWord UhdSingle(bool rgb, SDITransport t)
{
	if (rgb)
		return t == SDITransport::SDI6G ? 0x96 : t == SDITransport::SDI12G ? 0xD1 : 0;
	// Without RGB the result is never 0, since every transport other than 12G shares 0xC0.
	return t == SDITransport::SDI12G ? 0xCE : 0xC0;
}

ULWord UhdDual(bool rgb, bool hfr, SDITransport t, SDITransport4K t4k)
{
	if (rgb)
		return 0;
	if (t4k == SDITransport4K::Squares)
		return 0x85;
	// The frame rate matters only here: a high rate on 3Ga gives 0x97, a low one 0x96.
	if (t4k == SDITransport4K::TwoSampleInterleave)
		return hfr ? By3G(t, 0x97, 0x98, 0x96) : 0x96;
	return 0;
}

ULWord UhdQuad(bool rgb, SDITransport t, SDITransport4K t4k)
{
	if (t4k == SDITransport4K::Squares)
		return By3G(t, 0x89, 0x8A, rgb ? 0 : 0x85);
	if (t4k == SDITransport4K::TwoSampleInterleave && !rgb)
		return By3G(t, 0x97, 0x98, 0);
	return 0;
}

} // namespace

ULWord PickVpidStandard(NTV2DeviceID, IOSelection io, NTV2VideoFormat format,
			NTV2FrameBufferFormat pixelFormat, SDITransport transport,
			SDITransport4K transport4K)
{
	bool rgb = IsRGBPixelFormat(pixelFormat);
	NTV2Standard standard = GetNTV2StandardFromVideoFormat(format);
	bool is720 = standard == NTV2_STANDARD_720;
	bool is1080p = standard == NTV2_STANDARD_1080p || standard == NTV2_STANDARD_2K ||
		       standard == NTV2_STANDARD_2Kx1080p;
	switch (RasterClassOf(format)) {
	case RasterClass::SD:
		return 0x81;
	case RasterClass::HD:
		if (IsSingleSDISelection(io))
			return HdSingle(rgb, is720, is1080p, transport);
		if (IsDualSDISelection(io))
			return HdDual(rgb, is720, is1080p, transport);
		// A selection that is neither single nor dual, quad included, ends here.
		return 0x85;
	case RasterClass::UHD_4K:
		if (IsSingleSDISelection(io))
			return UhdSingle(rgb, transport);
		if (IsDualSDISelection(io))
			return UhdDual(rgb, HighFrameRate(format), transport, transport4K);
		if (IsQuadSDISelection(io))
			return UhdQuad(rgb, transport, transport4K);
		return 0;
	default:
		return 0;
	}
}

} // namespace aja
