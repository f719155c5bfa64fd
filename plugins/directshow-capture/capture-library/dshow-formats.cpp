/* The VideoFormat table: codes, subtypes, FourCCs, bits per pixel and planes. */
#include "dshow-formats.hpp"
#include "dshow-media-type.hpp"

namespace DShow
{

namespace
{

// Translates between VideoFormat codes and the ways DirectShow names a format: subtype GUIDs and
// bitmap compression codes. Reading a media type tries the subtype first and the bitmap header
// second, each with its own list, because several outside names can lead to one code. The opposite
// direction and the size figures come from formatTable through FindRow. A new format therefore
// needs a row there as well as entries in the reverse lists.
constexpr DWORD FourCC(char a, char b, char c, char d)
{
	return DSHOW_FOURCC(a, b, c, d);
}

// Expands the code to a full GUID, so that subtypes are compared whole and not just by their first
// field.
GUID FourCCSubType(DWORD fourcc)
{
	return GUID(DSHOW_FOURCC_GUID(fourcc));
}

// A zero in bits or planes means that no figure is given, as for the encoded formats.
// subtypeFourCC and fourcc are separate because a code can have a compression value but no FourCC
// subtype, as HDYC does.
struct FormatRow {
	VideoFormat format;
	DWORD subtypeFourCC; /* 0: no FourCC subtype */
	DWORD fourcc;
	int bits;
	int planes;
};

/* One row per code that has anything to say; ARGB and XRGB take RGB subtypes. */
const FormatRow formatTable[] = {
    {VideoFormat::ARGB, 0, FourCC('A', 'R', 'G', 'B'), 32, 1},
    {VideoFormat::XRGB, 0, FourCC('R', 'G', 'B', '4'), 32, 1},
    {VideoFormat::I420, FourCC('I', '4', '2', '0'), FourCC('I', '4', '2', '0'), 12, 3},
    {VideoFormat::NV12, FourCC('N', 'V', '1', '2'), FourCC('N', 'V', '1', '2'), 12, 2},
    {VideoFormat::YV12, FourCC('Y', 'V', '1', '2'), FourCC('Y', 'V', '1', '2'), 12, 2},
    {VideoFormat::Y800, FourCC('Y', '8', '0', '0'), FourCC('Y', '8', '0', '0'), 8, 1},
    {VideoFormat::P010, FourCC('P', '0', '1', '0'), FourCC('P', '0', '1', '0'), 0, 0},
    {VideoFormat::YVYU, FourCC('Y', 'V', 'Y', 'U'), FourCC('Y', 'V', 'Y', 'U'), 16, 1},
    {VideoFormat::YUY2, FourCC('Y', 'U', 'Y', '2'), FourCC('Y', 'U', 'Y', '2'), 16, 1},
    {VideoFormat::UYVY, FourCC('U', 'Y', 'V', 'Y'), FourCC('U', 'Y', 'V', 'Y'), 16, 1},
    {VideoFormat::HDYC, 0, FourCC('H', 'D', 'Y', 'C'), 0, 0},
    {VideoFormat::MJPEG, FourCC('M', 'J', 'P', 'G'), FourCC('M', 'J', 'P', 'G'), 0, 0},
    {VideoFormat::H264, FourCC('H', '2', '6', '4'), FourCC('H', '2', '6', '4'), 0, 0},
};

// Null for a code without a row; the callers turn that into 0 or GUID_NULL.
const FormatRow *FindRow(VideoFormat format)
{
	for (const FormatRow &row : formatTable)
		if (row.format == format)
			return &row;
	return nullptr;
}

/* Subtypes the reverse table knows, in its order. */
bool FormatFromSubType(const GUID &subtype, VideoFormat &format)
{
	// Both RGB depths become XRGB, so the way back is not exact: RGB24 read here comes out of
	// VideoFormatToSubType as RGB32.
	if (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32) {
		format = VideoFormat::XRGB;
		return true;
	}
	if (subtype == MEDIASUBTYPE_ARGB32) {
		format = VideoFormat::ARGB;
		return true;
	}
	// IYUV and I420 share one code. HDYC is not in this list, so such a type is recognised only
	// through its bitmap header.
	static const struct {
		DWORD fourcc;
		VideoFormat format;
	} subtypes[] = {
	    {FourCC('I', '4', '2', '0'), VideoFormat::I420},
	    {FourCC('I', 'Y', 'U', 'V'), VideoFormat::I420},
	    {FourCC('Y', 'V', '1', '2'), VideoFormat::YV12},
	    {FourCC('N', 'V', '1', '2'), VideoFormat::NV12},
	    {FourCC('Y', '8', '0', '0'), VideoFormat::Y800},
	    {FourCC('P', '0', '1', '0'), VideoFormat::P010},
	    {FourCC('Y', 'V', 'Y', 'U'), VideoFormat::YVYU},
	    {FourCC('Y', 'U', 'Y', '2'), VideoFormat::YUY2},
	    {FourCC('U', 'Y', 'V', 'Y'), VideoFormat::UYVY},
	    {FourCC('H', '2', '6', '4'), VideoFormat::H264},
	    {FourCC('M', 'J', 'P', 'G'), VideoFormat::MJPEG},
	};
	for (const auto &s : subtypes) {
		if (subtype == FourCCSubType(s.fourcc)) {
			format = s.format;
			return true;
		}
	}
	// A miss leaves format as the caller set it.
	return false;
}

// Looks for an exact value, so a header with compression 0 (BI_RGB) matches nothing and such types
// depend on their subtype. The RGB2 and RGB4 codes both give XRGB.
bool FormatFromCompression(DWORD compression, VideoFormat &format)
{
	static const struct {
		DWORD fourcc;
		VideoFormat format;
	} compressions[] = {
	    {FourCC('H', '2', '6', '4'), VideoFormat::H264},
	    {FourCC('N', 'V', '1', '2'), VideoFormat::NV12},
	    {FourCC('Y', '8', '0', '0'), VideoFormat::Y800},
	    {FourCC('P', '0', '1', '0'), VideoFormat::P010},
	    {FourCC('I', '4', '2', '0'), VideoFormat::I420},
	    {FourCC('I', 'Y', 'U', 'V'), VideoFormat::I420},
	    {FourCC('Y', 'V', '1', '2'), VideoFormat::YV12},
	    {FourCC('R', 'G', 'B', '2'), VideoFormat::XRGB},
	    {FourCC('R', 'G', 'B', '4'), VideoFormat::XRGB},
	    {FourCC('Y', 'U', 'Y', '2'), VideoFormat::YUY2},
	    {FourCC('M', 'J', 'P', 'G'), VideoFormat::MJPEG},
	    {FourCC('A', 'R', 'G', 'B'), VideoFormat::ARGB},
	    {FourCC('H', 'D', 'Y', 'C'), VideoFormat::HDYC},
	    {FourCC('Y', 'V', 'Y', 'U'), VideoFormat::YVYU},
	    {FourCC('U', 'Y', 'V', 'Y'), VideoFormat::UYVY},
	};
	for (const auto &c : compressions) {
		if (compression == c.fourcc) {
			format = c.format;
			return true;
		}
	}
	return false;
}

} // namespace

bool VideoFormatFromMediaType(const AM_MEDIA_TYPE *type, VideoFormat &format)
{
	if (!type || type->majortype != MEDIATYPE_Video)
		return false;
	format = VideoFormat::Unknown;
	// The subtype wins when the two disagree: a YUY2 subtype over an MJPG header gives YUY2.
	if (FormatFromSubType(type->subtype, format))
		return true;
	// The header is null for other format types or a block that is too short, in which case the
	// format stays unknown.
	const BITMAPINFOHEADER *bmi = GetBitmapInfoHeader(*type);
	if (bmi && FormatFromCompression(bmi->biCompression, format))
		return true;
	format = VideoFormat::Unknown;
	return false;
}

GUID VideoFormatToSubType(VideoFormat format)
{
	// The two RGB codes are answered before the table lookup, as their rows hold 0 for the FourCC
	// subtype.
	if (format == VideoFormat::ARGB)
		return MEDIASUBTYPE_ARGB32;
	if (format == VideoFormat::XRGB)
		return MEDIASUBTYPE_RGB32;
	const FormatRow *row = FindRow(format);
	// Both a missing row and a zero subtypeFourCC end in GUID_NULL, so callers cannot tell them
	// apart.
	return row && row->subtypeFourCC ? FourCCSubType(row->subtypeFourCC) : GUID_NULL;
}

DWORD VideoFormatToFourCC(VideoFormat format)
{
	const FormatRow *row = FindRow(format);
	return row ? row->fourcc : 0;
}

int VideoFormatBitsPerPixel(VideoFormat format)
{
	const FormatRow *row = FindRow(format);
	// An average over all planes: NV12 has 12 bits, so 1920x1080 takes 1920 * 1080 * 12 / 8 =
	// 3110400 bytes without padding. Check for 0 before computing a size from it.
	return row ? row->bits : 0;
}

int VideoFormatPlanes(VideoFormat format)
{
	const FormatRow *row = FindRow(format);
	// Packed formats such as YUY2 give 1, while NV12, with its separate chroma plane, gives 2.
	return row ? row->planes : 0;
}

} // namespace DShow
