/* CPU conversions: four-character codes, packed U, Y, V, X to planar YUV against a
 * pixel-by-pixel reference, and the expansions back to packed pixels. */
#include "media-io/format-conversion.h"

#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <vector>

namespace
{

// Feeds pictures of seeded random bytes to the CPU pixel converters and compares the output,
// margins included, with results worked out a second way. PackedPicture supplies the input and
// Planes the output buffers. The Compress cases fill one Planes through reference_compress and
// another through run_compress from the same picture and compare them plane by plane. The round
// trips pass compressed planes to the expanders, or read them directly, and recompute every
// expected pixel from the packed input. The remaining tests use small fixed inputs whose results
// can be followed by hand.
uint32_t fourcc(const char *s)
{
	// The first character lands in the lowest byte, so "YUY2" becomes 0x32595559. Casting to
	// uint8_t first keeps a char of 0x80 or more from sign-extending over the higher bytes.
	return (uint32_t)(uint8_t)s[0] | ((uint32_t)(uint8_t)s[1] << 8) |
	       ((uint32_t)(uint8_t)s[2] << 16) | ((uint32_t)(uint8_t)s[3] << 24);
}

TEST(FourCC, CodesMapToTheirFormats)
{
	// Matching is exact in case: "UYVY" has a format while "uyvy" has none. Codes such as "NV12"
	// and "YUYV" must also come back as NONE although they name well-known layouts.
	const std::pair<const char *, enum video_format> cases[] = {
	    {"UYVY", VIDEO_FORMAT_UYVY}, {"HDYC", VIDEO_FORMAT_UYVY},
	    {"UYNV", VIDEO_FORMAT_UYVY}, {"UYNY", VIDEO_FORMAT_UYVY},
	    {"uyv1", VIDEO_FORMAT_UYVY}, {"2vuy", VIDEO_FORMAT_UYVY},
	    {"2Vuy", VIDEO_FORMAT_UYVY}, {"YUY2", VIDEO_FORMAT_YUY2},
	    {"Y422", VIDEO_FORMAT_YUY2}, {"V422", VIDEO_FORMAT_YUY2},
	    {"VYUY", VIDEO_FORMAT_YUY2}, {"YUNV", VIDEO_FORMAT_YUY2},
	    {"yuv2", VIDEO_FORMAT_YUY2}, {"yuvs", VIDEO_FORMAT_YUY2},
	    {"YVYU", VIDEO_FORMAT_YVYU}, {"Y800", VIDEO_FORMAT_Y800},
	    {"NV12", VIDEO_FORMAT_NONE}, {"uyvy", VIDEO_FORMAT_NONE},
	    {"YUYV", VIDEO_FORMAT_NONE}, {"\0\0\0\0", VIDEO_FORMAT_NONE},
	};
	for (const auto &c : cases)
		EXPECT_EQ(video_format_from_fourcc(fourcc(c.first)), c.second) << c.first;
}

enum class Target { I420, NV12, I444 };

/* A packed U, Y, V, X picture with a known byte pattern, rows padded to in_linesize. */
struct PackedPicture {
	uint32_t width, height, linesize;
	// The 64 bytes after the last row are needed because rows are read in groups of 4 pixels. With
	// width 20 and pad 12 a row has 92 bytes, or 23 pixels, and the group rounding reads 24
	// pixels, 4 bytes past the row.
	std::vector<uint8_t> bytes;

	// The size of bytes is computed from the member linesize, so linesize must stay declared
	// before bytes.
	PackedPicture(uint32_t w, uint32_t h, uint32_t pad, uint32_t seed)
	    : width(w), height(h), linesize(w * 4 + pad), bytes((size_t)linesize * h + 64)
	{
		// The output sequence of mt19937 is fixed by the C++ standard, so a seed gives the same
		// picture on every run and platform.
		std::mt19937 rng(seed);
		for (uint8_t &b : bytes)
			b = (uint8_t)rng();
	}
	// Bytes 0 to 3 of a pixel are U, Y, V, X. There is no bounds check: an x past the width reads
	// the padding or the next row, which the group rounding relies on.
	uint8_t at(uint32_t x, uint32_t y, int byte) const
	{
		return bytes[(size_t)y * linesize + x * 4 + byte];
	}
};

/* Output planes with their own line sizes and a fill value so untouched bytes show. */
struct Planes {
	std::vector<std::vector<uint8_t>> data;
	uint32_t linesize[3];
	// These point into data, so a copied Planes would still refer to the buffers of the original.
	uint8_t *ptr[3];

	Planes(const uint32_t ls[3], const uint32_t rows[3], int count)
	{
		data.resize(count);
		for (int p = 0; p < 3; p++) {
			// A plane beyond count gets a zero line size and a null pointer, and its entries in ls
			// and rows are not read.
			linesize[p] = p < count ? ls[p] : 0;
			ptr[p] = nullptr;
		}
		for (int p = 0; p < count; p++) {
			// The 16 extra bytes keep the fill value unless a conversion runs past the last row.
			data[p].assign((size_t)ls[p] * rows[p] + 16, 0xEE);
			ptr[p] = data[p].data();
		}
	}
};

/* Pixel-by-pixel statement of the compressions: groups of 4 pixels up to the next
 * multiple of 4 of the row width (the smaller of the two widths, in pixels). */
void reference_compress(Target target, const PackedPicture &in, uint32_t start_y, uint32_t end_y,
			Planes &out)
{
	// Four packed bytes make one pixel and one luma byte, so both line sizes compare as pixels. An
	// input row of 92 bytes against a luma row of 32 gives 23.
	const uint32_t width = std::min(in.linesize / 4, out.linesize[0]);
	// Rounds up to whole groups: 23 becomes 24, and 8 stays 8.
	const uint32_t groups_end = (width + 3) / 4 * 4;
	// Targets with halved chroma take two rows at a time, so their row range must have an even
	// length. I444 takes single rows and can start at an odd one.
	const uint32_t step = target == Target::I444 ? 1 : 2;

	for (uint32_t y = start_y; y < end_y; y += step) {
		for (uint32_t x = 0; x < groups_end; x++) {
			for (uint32_t r = 0; r < step; r++)
				out.ptr[0][(y + r) * out.linesize[0] + x] = in.at(x, y + r, 1);

			if (target == Target::I444) {
				out.ptr[1][y * out.linesize[1] + x] = in.at(x, y, 0);
				out.ptr[2][y * out.linesize[2] + x] = in.at(x, y, 2);
				continue;
			}
			// One chroma sample covers a 2 x 2 block and is written at its left column. The column
			// to the right exists because groups_end is a multiple of 4.
			if (x % 2)
				continue;
			// The sum reaches at most 4 * 255 = 1020, so it is kept in an int and narrowed only
			// after the division.
			const int u = in.at(x, y, 0) + in.at(x + 1, y, 0) + in.at(x, y + 1, 0) +
				      in.at(x + 1, y + 1, 0);
			const int v = in.at(x, y, 2) + in.at(x + 1, y, 2) + in.at(x, y + 1, 2) +
				      in.at(x + 1, y + 1, 2);
			if (target == Target::NV12) {
				// For x = 6 and y = 2, NV12 puts U and V in bytes 6 and 7 of chroma row 1, while
				// I420 puts each in byte 3 of row 1 of its own plane.
				out.ptr[1][(y / 2) * out.linesize[1] + x] = (uint8_t)(u / 4);
				out.ptr[1][(y / 2) * out.linesize[1] + x + 1] = (uint8_t)(v / 4);
			} else {
				out.ptr[1][(y / 2) * out.linesize[1] + x / 2] = (uint8_t)(u / 4);
				out.ptr[2][(y / 2) * out.linesize[2] + x / 2] = (uint8_t)(v / 4);
			}
		}
	}
}

void run_compress(Target target, const PackedPicture &in, uint32_t start_y, uint32_t end_y,
		  Planes &out)
{
	switch (target) {
	case Target::I420:
		compress_uyvx_to_i420(in.bytes.data(), in.linesize, start_y, end_y, out.ptr,
				      out.linesize);
		break;
	case Target::NV12:
		compress_uyvx_to_nv12(in.bytes.data(), in.linesize, start_y, end_y, out.ptr,
				      out.linesize);
		break;
	case Target::I444:
		convert_uyvx_to_i444(in.bytes.data(), in.linesize, start_y, end_y, out.ptr,
				     out.linesize);
		break;
	}
}

// Line sizes and in_pad are in bytes, and end_y is exclusive. NV12 cases leave the third line size
// at zero, as they have no third plane.
struct CompressCase {
	const char *name;
	Target target;
	uint32_t width, height, in_pad;
	uint32_t out_linesize[3];
	uint32_t start_y, end_y;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of a
// dump of the bytes.
void PrintTo(const CompressCase &c, std::ostream *os)
{
	*os << c.name;
}

const CompressCase compress_cases[] = {
    {"I420Tight", Target::I420, 64, 8, 0, {64, 32, 32}, 0, 8},
    {"I420PlanesOwnLineSizes", Target::I420, 32, 6, 16, {48, 24, 40}, 0, 6},
    {"I420RowRange", Target::I420, 16, 12, 0, {16, 8, 8}, 4, 10},
    {"I420WidthNotMultipleOf4", Target::I420, 22, 4, 8, {24, 12, 12}, 0, 4},
    {"NV12Tight", Target::NV12, 64, 8, 0, {64, 64}, 0, 8},
    {"NV12Padded", Target::NV12, 20, 6, 12, {32, 24}, 0, 6},
    {"NV12WideOutputRows", Target::NV12, 8, 4, 0, {64, 64}, 0, 4},
    {"I444Tight", Target::I444, 16, 5, 0, {16, 16, 16}, 0, 5},
    {"I444PlanesOwnLineSizes", Target::I444, 12, 4, 4, {16, 20, 24}, 1, 4},
};

class Compress : public testing::TestWithParam<CompressCase>
{
};

TEST_P(Compress, MatchesPixelByPixelReference)
{
	const CompressCase &c = GetParam();
	const PackedPicture in(c.width, c.height, c.in_pad, 11);
	const int count = c.target == Target::NV12 ? 2 : 3;
	const uint32_t chroma_rows = c.target == Target::I444 ? c.height : c.height / 2;
	const uint32_t rows[3] = {c.height, chroma_rows, chroma_rows};

	// Both buffers start with the same fill, so rows outside start_y to end_y must still match.
	// I420RowRange converts rows 4 to 9 of 12 and thereby checks that the others are left alone.
	Planes expected(c.out_linesize, rows, count);
	Planes actual(c.out_linesize, rows, count);
	reference_compress(c.target, in, c.start_y, c.end_y, expected);
	run_compress(c.target, in, c.start_y, c.end_y, actual);

	for (int p = 0; p < count; p++)
		EXPECT_EQ(actual.data[p], expected.data[p]) << "plane " << p;
}

INSTANTIATE_TEST_SUITE_P(Cases, Compress, testing::ValuesIn(compress_cases),
			 [](const testing::TestParamInfo<CompressCase> &info) {
				 // GoogleTest accepts only letters, digits and underscores here and needs each
				 // name to be unique within the suite.
				 return std::string(info.param.name);
			 });

TEST(Compress, ChromaAverageTruncates)
{
	/* One 2 x 2 block (and two more pixels to fill the group) with U 1, 2 / 3, 3. */
	uint8_t in[2][16] = {};
	const uint8_t u[2][2] = {{1, 2}, {3, 3}};
	for (int y = 0; y < 2; y++)
		for (int x = 0; x < 2; x++) {
			in[y][x * 4] = u[y][x];
			// V is 10, 11, 12, 13 with a mean of 11.5, so rounding to nearest would give 12. U has
			// a mean of 2.25 and would give 2 either way, so V is what tells truncation from
			// rounding.
			in[y][x * 4 + 2] = (uint8_t)(10 + y * 2 + x);
		}
	uint8_t luma[2][4], cu[2], cv[2], nv12[4];
	uint8_t *planes[3] = {&luma[0][0], cu, cv};
	const uint32_t ls[3] = {4, 2, 2};
	compress_uyvx_to_i420(&in[0][0], 16, 0, 2, planes, ls);
	EXPECT_EQ(cu[0], 2);  /* 9 / 4 */
	EXPECT_EQ(cv[0], 11); /* 46 / 4 */

	uint8_t *nv_planes[2] = {&luma[0][0], nv12};
	const uint32_t nv_ls[2] = {4, 4};
	compress_uyvx_to_nv12(&in[0][0], 16, 0, 2, nv_planes, nv_ls);
	EXPECT_EQ(nv12[0], 2);
	EXPECT_EQ(nv12[1], 11);
}

/* Packed picture -> I420 or NV12 -> packed words again: luma survives exactly and each
 * pixel carries its block's averaged chroma. */
TEST(RoundTrip, PlanarAndSemiPlanarExpandToBlockAverages)
{
	const uint32_t w = 24, h = 6;
	const PackedPicture in(w, h, 0, 5);

	for (Target target : {Target::I420, Target::NV12}) {
		const bool nv12 = target == Target::NV12;
		const uint32_t ls[3] = {w, nv12 ? w : w / 2, w / 2};
		const uint32_t rows[3] = {h, h / 2, h / 2};
		Planes yuv(ls, rows, nv12 ? 2 : 3);
		run_compress(target, in, 0, h, yuv);

		// The four words past the picture are a guard that is checked after the expansion.
		std::vector<uint32_t> out(w * h + 4, 0xDEADBEEF);
		const uint8_t *const planes[3] = {yuv.ptr[0], yuv.ptr[1], yuv.ptr[2]};
		if (nv12)
			decompress_nv12(planes, yuv.linesize, 0, h, (uint8_t *)out.data(), w * 4);
		else
			decompress_420(planes, yuv.linesize, 0, h, (uint8_t *)out.data(), w * 4);

		for (uint32_t y = 0; y < h; y++)
			for (uint32_t x = 0; x < w; x++) {
				// Clearing the low bit finds the top left pixel of the block: (5, 3) belongs to
				// the block at (4, 2).
				const uint32_t bx = x & ~1u, by = y & ~1u;
				int u = 0, v = 0;
				for (uint32_t dy = 0; dy < 2; dy++)
					for (uint32_t dx = 0; dx < 2; dx++) {
						u += in.at(bx + dx, by + dy, 0);
						v += in.at(bx + dx, by + dy, 2);
					}
				const uint32_t Y = in.at(x, y, 1), U = u / 4, V = v / 4;
				// The two expanders order their words differently. Y 0x50, U 0x20, V 0x30 gives
				// 0x00302050 from NV12 and 0x00502030 from I420.
				const uint32_t want =
				    nv12 ? (Y | U << 8 | V << 16) : (Y << 16 | U << 8 | V);
				ASSERT_EQ(out[y * w + x], want)
				    << (nv12 ? "NV12 " : "I420 ") << x << "," << y;
			}
		for (size_t i = w * h; i < out.size(); i++)
			EXPECT_EQ(out[i], 0xDEADBEEF) << "written past the picture";
	}
}

TEST(RoundTrip, I444KeepsEverySample)
{
	const uint32_t w = 8, h = 3;
	const PackedPicture in(w, h, 0, 9);
	const uint32_t ls[3] = {w, w, w};
	const uint32_t rows[3] = {h, h, h};
	Planes out(ls, rows, 3);
	run_compress(Target::I444, in, 0, h, out);
	for (uint32_t y = 0; y < h; y++)
		for (uint32_t x = 0; x < w; x++) {
			EXPECT_EQ(out.ptr[0][y * w + x], in.at(x, y, 1));
			EXPECT_EQ(out.ptr[1][y * w + x], in.at(x, y, 0));
			EXPECT_EQ(out.ptr[2][y * w + x], in.at(x, y, 2));
		}
}

/* A luma plane with wide rows expanded into a narrow output writes only the output's
 * pixels of each row. */
TEST(Expand, RowWidthIsBoundByTheOutputRow)
{
	const uint32_t in_ls[3] = {64, 32, 32};
	std::vector<uint8_t> y(64 * 4, 50), u(32 * 2, 60), v(32 * 2, 70), uv(64 * 2, 80);
	// Only 8 of the 64 pixels in an input row fit. An expansion that followed the input width
	// would run over the following rows and then the guard words.
	const uint32_t out_w = 8, h = 4;

	for (bool nv12 : {false, true}) {
		std::vector<uint32_t> out(out_w * h + 8, 0xDEADBEEF);
		const uint8_t *const planes[3] = {y.data(), nv12 ? uv.data() : u.data(), v.data()};
		const uint32_t nv_ls[2] = {64, 64};
		if (nv12)
			decompress_nv12(planes, nv_ls, 0, h, (uint8_t *)out.data(), out_w * 4);
		else
			decompress_420(planes, in_ls, 0, h, (uint8_t *)out.data(), out_w * 4);
		for (size_t i = 0; i < out_w * h; i++)
			EXPECT_NE(out[i], 0xDEADBEEF);
		for (size_t i = out_w * h; i < out.size(); i++)
			EXPECT_EQ(out[i], 0xDEADBEEF) << (nv12 ? "NV12" : "I420") << " word " << i;
	}
}

struct Expand422Case {
	const char *name;
	// True when luma sits in bytes 0 and 2 of each four-byte word, false when it sits in bytes 1
	// and 3.
	bool leading_y;
	uint32_t pixels;
	uint32_t out_pad;
};

void PrintTo(const Expand422Case &c, std::ostream *os)
{
	*os << c.name;
}

const Expand422Case expand_422_cases[] = {
    {"LeadingLuma", true, 6, 0},
    {"TrailingLuma", false, 6, 0},
    {"PaddedOutputRows", true, 4, 24},
};

class Expand422 : public testing::TestWithParam<Expand422Case>
{
};

TEST_P(Expand422, EachPairBecomesTwoPixelsOfTheRow)
{
	const Expand422Case &c = GetParam();
	const uint32_t h = 3, in_ls = c.pixels * 2, out_ls = c.pixels * 4 + c.out_pad;
	std::vector<uint8_t> in(in_ls * h);
	// 7 is odd, so i * 7 + 1 does not repeat within 256 bytes, and a byte taken from the wrong
	// place shows.
	for (size_t i = 0; i < in.size(); i++)
		in[i] = (uint8_t)(i * 7 + 1);
	std::vector<uint8_t> out(out_ls * h + 32, 0xEE);

	decompress_422(in.data(), in_ls, 0, h, out.data(), out_ls, c.leading_y);

	for (uint32_t y = 0; y < h; y++) {
		for (uint32_t w = 0; w < c.pixels / 2; w++) {
			const uint8_t *src = &in[y * in_ls + w * 4];
			const uint8_t *first = &out[y * out_ls + w * 8];
			const uint8_t *second = first + 4;
			EXPECT_EQ(memcmp(first, src, 4), 0);
			// The second pixel shares the chroma but carries the second luma in the place of the
			// first. The first input word is 1, 8, 15, 22; its second pixel is 15, 8, 15, 22 with
			// leading luma and 1, 22, 15, 22 without.
			uint8_t want[4] = {src[0], src[1], src[2], src[3]};
			if (c.leading_y)
				want[0] = src[2];
			else
				want[1] = src[3];
			EXPECT_EQ(memcmp(second, want, 4), 0) << "row " << y << " word " << w;
		}
		for (uint32_t i = c.pixels * 4; i < out_ls; i++)
			EXPECT_EQ(out[y * out_ls + i], 0xEE) << "row padding written";
	}
	for (size_t i = out_ls * h; i < out.size(); i++)
		EXPECT_EQ(out[i], 0xEE) << "written past the picture";
}

INSTANTIATE_TEST_SUITE_P(Cases, Expand422, testing::ValuesIn(expand_422_cases),
			 [](const testing::TestParamInfo<Expand422Case> &info) {
				 return std::string(info.param.name);
			 });

} // namespace
