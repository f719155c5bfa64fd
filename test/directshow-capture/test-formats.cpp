/* The VideoFormat table, the format of media types by subtype and by compression, the
 * bitmap header of video format blocks, and copying and owning media types. */
#include "dshow-test.h"

#include "dshow-formats.hpp"
#include "dshow-media-type.hpp"

#include <cstring>

using namespace dshow_test;
using DShow::VideoFormat;

namespace
{

class Formats : public DShowTest
{
};

// Reads exactly f[0] to f[3], so pass at least four characters; the terminating null plays no
// part.
GUID FourCCGuid(const char *f)
{
	return GUID(DSHOW_FOURCC_GUID(DSHOW_FOURCC(f[0], f[1], f[2], f[3])));
}

/* A video type with subtype and bitmap compression as given. */
struct VideoMT {
	// The type points into its own object: mt.pbFormat is the address of this object's vih. A
	// copied VideoMT would still point at the vih of the one it was copied from, so keep it as a
	// local and pass &v.mt while it is alive.
	explicit VideoMT(const GUID &subtype, uint32_t compression = 0,
			 const GUID &major = MEDIATYPE_Video)
	{
		// Zeroing leaves pUnk null and the unset header fields zero, so a lookup sees only what
		// the arguments chose.
		memset(&mt, 0, sizeof(mt));
		memset(&vih, 0, sizeof(vih));
		vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
		vih.bmiHeader.biWidth = 640;
		vih.bmiHeader.biHeight = 480;
		vih.bmiHeader.biCompression = compression;
		mt.majortype = major;
		mt.subtype = subtype;
		mt.formattype = FORMAT_VideoInfo;
		// States the full block size. A test that wants a truncated block lowers cbFormat
		// afterwards and leaves the pointer as it is.
		mt.cbFormat = sizeof(vih);
		mt.pbFormat = reinterpret_cast<BYTE *>(&vih);
	}
	AM_MEDIA_TYPE mt;
	VIDEOINFOHEADER vih;
};

} // namespace

TEST_F(Formats, FormatFromSubType)
{
	// Two subtypes may share one format: RGB24 and RGB32 both read as XRGB, and I420 and IYUV both
	// read as I420.
	struct {
		GUID subtype;
		VideoFormat format;
	} cases[] = {
	    {MEDIASUBTYPE_RGB24, VideoFormat::XRGB},  {MEDIASUBTYPE_RGB32, VideoFormat::XRGB},
	    {MEDIASUBTYPE_ARGB32, VideoFormat::ARGB}, {FourCCGuid("I420"), VideoFormat::I420},
	    {FourCCGuid("IYUV"), VideoFormat::I420},  {FourCCGuid("YV12"), VideoFormat::YV12},
	    {FourCCGuid("NV12"), VideoFormat::NV12},  {FourCCGuid("Y800"), VideoFormat::Y800},
	    {FourCCGuid("P010"), VideoFormat::P010},  {FourCCGuid("YVYU"), VideoFormat::YVYU},
	    {FourCCGuid("YUY2"), VideoFormat::YUY2},  {FourCCGuid("UYVY"), VideoFormat::UYVY},
	    {FourCCGuid("H264"), VideoFormat::H264},  {FourCCGuid("MJPG"), VideoFormat::MJPEG},
	};
	for (const auto &c : cases) {
		// The compression XXXX matches none of the expected formats, so the right answer can come
		// only from the subtype.
		VideoMT v(c.subtype, DSHOW_FOURCC('X', 'X', 'X', 'X'));
		// No row expects Any, so an output that the call left unwritten fails the comparison
		// below.
		VideoFormat format = VideoFormat::Any;
		EXPECT_TRUE(DShow::VideoFormatFromMediaType(&v.mt, format)) << c.subtype.Data1;
		EXPECT_EQ(format, c.format) << c.subtype.Data1;
	}
}

TEST_F(Formats, FormatFromCompressionWhenTheSubtypeIsUnknown)
{
	// The reverse of the test above: the subtype is useless here and biCompression has to decide.
	// HDYC is listed only here, as it has no subtype of its own in the table of codes.
	struct {
		const char *fourcc;
		VideoFormat format;
	} cases[] = {
	    {"H264", VideoFormat::H264}, {"NV12", VideoFormat::NV12},  {"Y800", VideoFormat::Y800},
	    {"P010", VideoFormat::P010}, {"I420", VideoFormat::I420},  {"IYUV", VideoFormat::I420},
	    {"YV12", VideoFormat::YV12}, {"RGB2", VideoFormat::XRGB},  {"RGB4", VideoFormat::XRGB},
	    {"YUY2", VideoFormat::YUY2}, {"MJPG", VideoFormat::MJPEG}, {"ARGB", VideoFormat::ARGB},
	    {"HDYC", VideoFormat::HDYC}, {"YVYU", VideoFormat::YVYU},  {"UYVY", VideoFormat::UYVY},
	};
	const GUID unknown = FourCCGuid("ZZZZ");
	for (const auto &c : cases) {
		const char *f = c.fourcc;
		VideoMT v(unknown, DSHOW_FOURCC(f[0], f[1], f[2], f[3]));
		VideoFormat format = VideoFormat::Any;
		EXPECT_TRUE(DShow::VideoFormatFromMediaType(&v.mt, format)) << f;
		EXPECT_EQ(format, c.format) << f;
	}
	// Fixes the byte order of the codes, first character lowest: R is 0x52, G 0x47, B 0x42 and 2
	// is 0x32, which gives 0x32424752.
	EXPECT_EQ((uint32_t)DSHOW_FOURCC('R', 'G', 'B', '2'), 0x32424752u);

	/* Unknown both ways: false and Unknown. */
	VideoMT v(unknown, DSHOW_FOURCC('Z', 'Z', 'Z', 'Z'));
	// Starts as a real format, so that Unknown can only have been written by the failing call.
	VideoFormat format = VideoFormat::YUY2;
	EXPECT_FALSE(DShow::VideoFormatFromMediaType(&v.mt, format));
	EXPECT_EQ(format, VideoFormat::Unknown);

	/* A block too short for its header decides nothing. */
	VideoMT shortBlock(unknown, DSHOW_FOURCC('N', 'V', '1', '2'));
	// NV12 would be recognised in a full block, as the table above shows. One byte less must keep
	// the compression from being read at all.
	shortBlock.mt.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
	EXPECT_FALSE(DShow::VideoFormatFromMediaType(&shortBlock.mt, format));
	EXPECT_EQ(format, VideoFormat::Unknown);

	/* Not video: untouched. */
	VideoMT audio(FourCCGuid("YUY2"), 0, MEDIATYPE_Audio);
	// YUY2 is a known subtype, so only the major type can cause the refusal. Unlike a failed video
	// lookup, which writes Unknown, this one must leave NV12 in place.
	format = VideoFormat::NV12;
	EXPECT_FALSE(DShow::VideoFormatFromMediaType(&audio.mt, format));
	EXPECT_EQ(format, VideoFormat::NV12);
}

TEST_F(Formats, TableOfCodes)
{
	// GUID_NULL or 0 in a column is the answer for a format that has no such value. The last row
	// casts 999 to check that a number outside the table gets the same empty answers. The two RGB
	// codes are characters too: 0x42475241 is ARGB and 0x34424752 is RGB4, both also accepted as
	// compressions above.
	struct {
		VideoFormat format;
		GUID subtype;
		uint32_t fourcc;
		int bits;
		int planes;
	} rows[] = {
	    {VideoFormat::Any, GUID_NULL, 0, 0, 0},
	    {VideoFormat::Unknown, GUID_NULL, 0, 0, 0},
	    {VideoFormat::ARGB, MEDIASUBTYPE_ARGB32, 0x42475241, 32, 1},
	    {VideoFormat::XRGB, MEDIASUBTYPE_RGB32, 0x34424752, 32, 1},
	    {VideoFormat::RGB24, GUID_NULL, 0, 0, 0},
	    {VideoFormat::I420, FourCCGuid("I420"), DSHOW_FOURCC('I', '4', '2', '0'), 12, 3},
	    {VideoFormat::NV12, FourCCGuid("NV12"), DSHOW_FOURCC('N', 'V', '1', '2'), 12, 2},
	    {VideoFormat::YV12, FourCCGuid("YV12"), DSHOW_FOURCC('Y', 'V', '1', '2'), 12, 2},
	    {VideoFormat::Y800, FourCCGuid("Y800"), DSHOW_FOURCC('Y', '8', '0', '0'), 8, 1},
	    {VideoFormat::P010, FourCCGuid("P010"), DSHOW_FOURCC('P', '0', '1', '0'), 0, 0},
	    {VideoFormat::YVYU, FourCCGuid("YVYU"), DSHOW_FOURCC('Y', 'V', 'Y', 'U'), 16, 1},
	    {VideoFormat::YUY2, FourCCGuid("YUY2"), DSHOW_FOURCC('Y', 'U', 'Y', '2'), 16, 1},
	    {VideoFormat::UYVY, FourCCGuid("UYVY"), DSHOW_FOURCC('U', 'Y', 'V', 'Y'), 16, 1},
	    {VideoFormat::HDYC, GUID_NULL, DSHOW_FOURCC('H', 'D', 'Y', 'C'), 0, 0},
	    {VideoFormat::MJPEG, FourCCGuid("MJPG"), DSHOW_FOURCC('M', 'J', 'P', 'G'), 0, 0},
	    {VideoFormat::H264, FourCCGuid("H264"), DSHOW_FOURCC('H', '2', '6', '4'), 0, 0},
	    {(VideoFormat)999, GUID_NULL, 0, 0, 0},
	};
	for (const auto &r : rows) {
		int code = (int)r.format;
		EXPECT_EQ(DShow::VideoFormatToSubType(r.format), r.subtype) << code;
		EXPECT_EQ(DShow::VideoFormatToFourCC(r.format), r.fourcc) << code;
		EXPECT_EQ(DShow::VideoFormatBitsPerPixel(r.format), r.bits) << code;
		EXPECT_EQ(DShow::VideoFormatPlanes(r.format), r.planes) << code;
		/* Every code with a subtype reads back as itself. */
		if (r.subtype != GUID_NULL) {
			// The compression stays 0 here, so the way back rests on the subtype alone. Formats
			// without a subtype, such as RGB24 and HDYC, skip this step.
			VideoMT v(r.subtype);
			VideoFormat back;
			EXPECT_TRUE(DShow::VideoFormatFromMediaType(&v.mt, back));
			EXPECT_EQ(back, r.format) << code;
		}
	}
}

TEST_F(Formats, BitmapHeaderOnlyFromABlockThatHoldsIt)
{
	// One buffer serves all rows, as VIDEOINFOHEADER2 is the larger of the two headers. Only
	// formattype and cbFormat change, so they alone decide the result.
	VIDEOINFOHEADER2 vih2 = {};
	vih2.bmiHeader.biWidth = 1920;
	struct {
		GUID formattype;
		ULONG size;
		bool found;
	} cases[] = {
	    {FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), true},
	    {FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER) - 1, false},
	    {FORMAT_VideoInfo, 0, false},
	    {FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), true},
	    {FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER), false},
	    {FORMAT_WaveFormatEx, sizeof(VIDEOINFOHEADER2), false},
	};
	for (const auto &c : cases) {
		AM_MEDIA_TYPE mt = {};
		mt.formattype = c.formattype;
		mt.cbFormat = c.size;
		mt.pbFormat = reinterpret_cast<BYTE *>(&vih2);
		const BITMAPINFOHEADER *bmi = DShow::GetBitmapInfoHeader(mt);
		EXPECT_EQ(bmi != nullptr, c.found) << c.size;
		// The width was written at the place bmiHeader has in VIDEOINFOHEADER2. VIDEOINFOHEADER
		// keeps its bitmap header at a lower offset, so the value says nothing for that format
		// type.
		if (bmi && c.formattype == FORMAT_VideoInfo2) {
			EXPECT_EQ(bmi->biWidth, 1920);
		}
	}
	// The opposite of the size 0 row: the stated size is enough but pbFormat is null, and that
	// must also give no header.
	AM_MEDIA_TYPE none = {};
	none.formattype = FORMAT_VideoInfo;
	none.cbFormat = sizeof(VIDEOINFOHEADER);
	EXPECT_EQ(DShow::GetBitmapInfoHeader(none), nullptr);
}

TEST_F(Formats, CopyMediaTypeCopiesTheStatedBlockAndHoldsTheUnknown)
{
	struct Holder : ComObject<IUnknown> {
	};
	// The test owns the first reference and gives it up in the last line. The counts in between
	// depend on it.
	auto *unknown = new Holder;
	// The buffer is longer than the 18 bytes stated in cbFormat, and the copy must go by cbFormat.
	std::vector<BYTE> block(100, 0xAB);
	AM_MEDIA_TYPE source = {};
	source.majortype = MEDIATYPE_Audio;
	source.formattype = FORMAT_WaveFormatEx;
	source.cbFormat = 18;
	source.pbFormat = block.data();
	// Stored without AddRef, so source only borrows the object and the block. Never pass source to
	// FreeMediaType, which would release a reference it does not own.
	source.pUnk = unknown;

	EXPECT_EQ(DShow::CopyMediaType(nullptr, &source), S_FALSE);
	AM_MEDIA_TYPE dest = {};
	EXPECT_EQ(DShow::CopyMediaType(&dest, nullptr), S_FALSE);

	ASSERT_EQ(DShow::CopyMediaType(&dest, &source), S_OK);
	// The copy needs a block of its own, or freeing dest would free memory that belongs to the
	// vector.
	EXPECT_NE(dest.pbFormat, block.data());
	EXPECT_EQ(dest.cbFormat, 18u);
	EXPECT_EQ(memcmp(dest.pbFormat, block.data(), 18), 0);
	EXPECT_EQ(dest.pUnk, unknown);
	// Counts one reference from creation, one held by dest and one from this call, 3 in all. The
	// Release below takes it back to 2 and FreeMediaType to 1.
	EXPECT_EQ(unknown->AddRef(), 3u);
	unknown->Release();
	DShow::FreeMediaType(dest);
	EXPECT_EQ(dest.cbFormat, 0u);
	EXPECT_EQ(dest.pbFormat, nullptr);
	EXPECT_EQ(dest.pUnk, nullptr);

	/* The block cannot be allocated: size 0, out of memory, the unknown still held. */
	dshow_script::fail("CoTaskMemAlloc", E_OUTOFMEMORY, 1);
	// A failed copy still leaves a reference in dest, so FreeMediaType has to follow on this path
	// too. Without it the count at the end would not reach 0.
	EXPECT_EQ(DShow::CopyMediaType(&dest, &source), E_OUTOFMEMORY);
	EXPECT_EQ(dest.cbFormat, 0u);
	EXPECT_EQ(dest.pbFormat, nullptr);
	DShow::FreeMediaType(dest);

	/* The owning wrapper copies, reassigns and clears without leaking either. */
	{
		// The inner scope makes both destructors run before the final count is taken. Each
		// assignment lands on a wrapper that already holds a copy, so the old block and reference
		// must be given up first.
		DShow::MediaType a(source);
		DShow::MediaType b(a);
		b = source;
		a = b;
		EXPECT_EQ(a->cbFormat, 18u);
		b.Clear();
		EXPECT_EQ(b->pUnk, nullptr);
		EXPECT_EQ(b->majortype, GUID_NULL);
	}
	// Only the first reference may be left by now. One reference leaked by any copy above would
	// make this return 1 instead of 0.
	EXPECT_EQ(unknown->Release(), 0u);
}
