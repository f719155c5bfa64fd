/* Picture buffers: plane layouts of every format, the size cap, and plane-wise copies. */
#include "log-capture.h"
#include "media-io/video-frame.h"
#include "util/bmem.h"

#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <vector>

namespace
{

// Checks picture buffers from the outside: where video_frame_init puts the planes, which pictures
// it refuses, and which rows video_frame_copy moves. One table of LayoutCase entries drives both
// FrameLayout and FrameCopy, so a format added there is tested by both. Such a format also needs
// an entry in plane_rows if it has more than one plane, since the default there is a single plane.
// The planes of a picture share one allocation that starts at data[0], which is why the tests free
// only that pointer.
struct LayoutCase {
	enum video_format format;
	/* Offsets of planes 1 to 3 from plane 0 (0: plane absent). */
	size_t offsets[3];
	// Bytes per row, without padding. P010 stores two bytes per sample, so its 641 chroma pairs at
	// width 1281 take 641 * 2 * 2 = 2564.
	uint32_t linesizes[4];
};

void PrintTo(const LayoutCase &c, std::ostream *os)
{
	*os << get_video_format_name(c.format);
}

/* Values worked out by hand from the layout rules at 1281 x 721, where odd sizes round
 * chroma up and every plane starts on 32 bytes. */
const LayoutCase layout_cases[] = {
    {VIDEO_FORMAT_I420, {923616, 1155040, 0}, {1281, 641, 641, 0}},
    {VIDEO_FORMAT_NV12, {923616, 0, 0}, {1281, 1282, 0, 0}},
    {VIDEO_FORMAT_YVYU, {0, 0, 0}, {2564, 0, 0, 0}},
    {VIDEO_FORMAT_YUY2, {0, 0, 0}, {2564, 0, 0, 0}},
    {VIDEO_FORMAT_UYVY, {0, 0, 0}, {2564, 0, 0, 0}},
    {VIDEO_FORMAT_RGBA, {0, 0, 0}, {5124, 0, 0, 0}},
    {VIDEO_FORMAT_BGRA, {0, 0, 0}, {5124, 0, 0, 0}},
    {VIDEO_FORMAT_BGRX, {0, 0, 0}, {5124, 0, 0, 0}},
    {VIDEO_FORMAT_Y800, {0, 0, 0}, {1281, 0, 0, 0}},
    {VIDEO_FORMAT_I444, {923616, 1847232, 0}, {1281, 1281, 1281, 0}},
    {VIDEO_FORMAT_BGR3, {0, 0, 0}, {3843, 0, 0, 0}},
    {VIDEO_FORMAT_I422, {923616, 1385792, 0}, {1281, 641, 641, 0}},
    {VIDEO_FORMAT_I40A, {923616, 1155040, 1386464}, {1281, 641, 641, 1281}},
    {VIDEO_FORMAT_I42A, {923616, 1385792, 1847968}, {1281, 641, 641, 1281}},
    {VIDEO_FORMAT_YUVA, {923616, 1847232, 2770848}, {1281, 1281, 1281, 1281}},
    {VIDEO_FORMAT_AYUV, {0, 0, 0}, {5124, 0, 0, 0}},
    {VIDEO_FORMAT_I010, {1847232, 2310048, 0}, {2562, 1282, 1282, 0}},
    {VIDEO_FORMAT_P010, {1847232, 0, 0}, {2562, 2564, 0, 0}},
};

class FrameLayout : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(FrameLayout, PlanesSitWhereTheLayoutPutsThem)
{
	const LayoutCase &c = GetParam();
	struct video_frame frame;
	video_frame_init(&frame, c.format, 1281, 721);
	ASSERT_NE(frame.data[0], nullptr);
	EXPECT_EQ((uintptr_t)frame.data[0] % 32, 0u);

	for (int i = 0; i < 3; i++) {
		// I420 luma takes 1281 * 721 = 923601 bytes, and the next multiple of 32 is 923616, where
		// plane 1 starts. An expected offset of 0 cannot belong to a real plane, so it can stand
		// for a null pointer.
		if (c.offsets[i])
			EXPECT_EQ((size_t)(frame.data[i + 1] - frame.data[0]), c.offsets[i])
			    << "plane " << i + 1;
		else
			EXPECT_EQ(frame.data[i + 1], nullptr) << "plane " << i + 1;
	}
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(frame.linesize[i], c.linesizes[i]) << "plane " << i;
	// No format uses more than four planes, so the remaining entries must be cleared as well.
	for (int i = 4; i < MAX_AV_PLANES; i++) {
		EXPECT_EQ(frame.data[i], nullptr);
		EXPECT_EQ(frame.linesize[i], 0u);
	}
	bfree(frame.data[0]);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FrameLayout, testing::ValuesIn(layout_cases),
			 [](const testing::TestParamInfo<LayoutCase> &info) {
				 return std::string(get_video_format_name(info.param.format));
			 });

TEST(VideoFrame, NoPictureFormatsAllocateNothing)
{
	for (int format : {0, 19, 31}) {
		struct video_frame frame;
		// Filling the struct with junk proves that the nulls and zeros below were written by
		// video_frame_init.
		memset(&frame, 0xAB, sizeof(frame));
		const long before = bnum_allocs();
		video_frame_init(&frame, (enum video_format)format, 64, 64);
		EXPECT_EQ(bnum_allocs(), before);
		for (int i = 0; i < MAX_AV_PLANES; i++) {
			EXPECT_EQ(frame.data[i], nullptr);
			EXPECT_EQ(frame.linesize[i], 0u);
		}
	}
}

struct OversizeCase {
	enum video_format format;
	uint32_t width;
	uint32_t height;
};

/* Sizes whose 32-bit products wrap to small numbers, or that pass the cap. */
const OversizeCase oversize_cases[] = {
    {VIDEO_FORMAT_RGBA, 32768, 32768},           /* 4 GiB: 0 in 32 bits */
    {VIDEO_FORMAT_RGBA, 65536, 65536},           /* 16 GiB */
    {VIDEO_FORMAT_I420, 65536, 65537},           /* luma alone wraps */
    {VIDEO_FORMAT_P010, 0xFFFFFFFF, 2},          /* line size beyond 32 bits */
    {VIDEO_FORMAT_BGR3, 0xFFFFFFFF, 0xFFFFFFFF}, /* beyond 64 bits */
    {VIDEO_FORMAT_YUVA, 16385, 16384},           /* just above the cap */
};

TEST(VideoFrame, OversizePicturesAreRefusedAndReported)
{
	for (const OversizeCase &c : oversize_cases) {
		// A new capture for each case keeps the message of an earlier case from satisfying the
		// check.
		LogCapture log;
		struct video_frame frame;
		memset(&frame, 0xAB, sizeof(frame));
		// The allocation count must be unchanged afterwards: a refused picture leaves the caller
		// with nothing to free.
		const long before = bnum_allocs();
		video_frame_init(&frame, c.format, c.width, c.height);
		EXPECT_EQ(bnum_allocs(), before) << c.width << "x" << c.height;
		for (int i = 0; i < MAX_AV_PLANES; i++) {
			EXPECT_EQ(frame.data[i], nullptr);
			EXPECT_EQ(frame.linesize[i], 0u);
		}
		EXPECT_TRUE(log.has_prefix(LOG_ERROR, "video_frame_init: ")) << log.dump();
	}
}

TEST(VideoFrame, PictureAtTheCapIsAllocated)
{
	struct video_frame frame;
	// One byte per pixel makes 32768 * 32768 = 1073741824 bytes, which is still accepted. The YUVA
	// case above, with four planes of 16385 x 16384, is 65536 bytes larger and is refused.
	video_frame_init(&frame, VIDEO_FORMAT_Y800, 32768, 32768);
	EXPECT_NE(frame.data[0], nullptr);
	EXPECT_EQ(frame.linesize[0], 32768u);
	bfree(frame.data[0]);
}

/* Rows of each plane of a picture of height h, worked out from the format. */
std::vector<size_t> plane_rows(enum video_format format, uint32_t h)
{
	// Halved chroma rounds up, so 21 rows of luma go with 11 rows of chroma.
	const size_t half = (h + 1) / 2;
	switch (format) {
	case VIDEO_FORMAT_I420:
	case VIDEO_FORMAT_I010:
		return {h, half, half};
	case VIDEO_FORMAT_NV12:
	case VIDEO_FORMAT_P010:
		return {h, half};
	case VIDEO_FORMAT_I40A:
		return {h, half, half, h};
	case VIDEO_FORMAT_I444:
	// I422 halves the chroma width only, so its chroma planes have as many rows as luma.
	case VIDEO_FORMAT_I422:
		return {h, h, h};
	case VIDEO_FORMAT_I42A:
	case VIDEO_FORMAT_YUVA:
		return {h, h, h, h};
	default:
		return {h};
	}
}

class FrameCopy : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(FrameCopy, EveryRowOfEveryPlaneArrives)
{
	const enum video_format format = GetParam().format;
	/* Odd height: the last chroma row of 4:2:0 formats is a full row. */
	const uint32_t w = 37, h = 21;
	struct video_frame src, dst;
	video_frame_init(&src, format, w, h);
	video_frame_init(&dst, format, w, h);

	std::mt19937 rng(7);
	const std::vector<size_t> rows = plane_rows(format, h);
	for (size_t p = 0; p < rows.size(); p++) {
		for (size_t i = 0; i < src.linesize[p] * rows[p]; i++)
			src.data[p][i] = (uint8_t)rng();
		// The destination is cleared so that leftover heap contents cannot pass for copied rows.
		// Each plane is filled over its full line size, which makes the comparison cover every
		// byte of a row.
		memset(dst.data[p], 0, dst.linesize[p] * rows[p]);
	}

	video_frame_copy(&dst, &src, format, h);
	for (size_t p = 0; p < rows.size(); p++)
		EXPECT_EQ(memcmp(dst.data[p], src.data[p], src.linesize[p] * rows[p]), 0)
		    << "plane " << p;

	bfree(src.data[0]);
	bfree(dst.data[0]);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FrameCopy, testing::ValuesIn(layout_cases),
			 [](const testing::TestParamInfo<LayoutCase> &info) {
				 return std::string(get_video_format_name(info.param.format));
			 });

TEST(VideoFrame, CopyOfFewerRowsLeavesTheRestAlone)
{
	struct video_frame src, dst;
	video_frame_init(&src, VIDEO_FORMAT_NV12, 16, 8);
	video_frame_init(&dst, VIDEO_FORMAT_NV12, 16, 8);
	memset(src.data[0], 1, 16 * 8);
	memset(src.data[1], 2, 16 * 4);
	memset(dst.data[0], 0, 16 * 8);
	memset(dst.data[1], 0, 16 * 4);

	// The row count is in luma rows: 4 of them bring 2 rows of the half-height chroma plane.
	video_frame_copy(&dst, &src, VIDEO_FORMAT_NV12, 4);
	// With 16 bytes per row, byte 63 is the last one copied and byte 64 the first left alone. In
	// the chroma plane the border lies between bytes 31 and 32.
	EXPECT_EQ(dst.data[0][16 * 4 - 1], 1);
	EXPECT_EQ(dst.data[0][16 * 4], 0);
	EXPECT_EQ(dst.data[1][16 * 2 - 1], 2);
	EXPECT_EQ(dst.data[1][16 * 2], 0);

	bfree(src.data[0]);
	bfree(dst.data[0]);
}

} // namespace
