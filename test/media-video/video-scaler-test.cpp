/* The scaler: refused formats, every filter choice, odd heights, colour handling and the
 * copy into caller planes with other line sizes. */
#include "log-capture.h"
#include "media-io/video-frame.h"
#include "media-io/video-scaler.h"
#include "util/bmem.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <vector>

namespace
{

struct video_scale_info info(enum video_format f, uint32_t w, uint32_t h,
			     enum video_colorspace cs = VIDEO_CS_709,
			     enum video_range_type range = VIDEO_RANGE_PARTIAL)
{
	// The structure takes range before colour space, the reverse of this function's parameters;
	// swapping them here would mix up the two enums.
	return {f, w, h, range, cs};
}

TEST(VideoScaler, FormatsWithoutAScalerAreRefused)
{
	const enum video_format refused[] = {VIDEO_FORMAT_NONE, VIDEO_FORMAT_YVYU,
					     VIDEO_FORMAT_AYUV, (enum video_format)19};
	for (enum video_format f : refused) {
		// A marker that is never dereferenced: after both refusals it must be unchanged, which
		// shows that a failed create leaves the caller's pointer alone.
		video_scaler_t *scaler = (video_scaler_t *)0x1;
		const struct video_scale_info good = info(VIDEO_FORMAT_I420, 64, 64);
		const struct video_scale_info bad = info(f, 64, 64);
		// The destination comes before the source, so this call tries the bad format as output and
		// the next one as input.
		EXPECT_EQ(video_scaler_create(&scaler, &bad, &good, VIDEO_SCALE_BICUBIC),
			  VIDEO_SCALER_BAD_CONVERSION);
		EXPECT_EQ(video_scaler_create(&scaler, &good, &bad, VIDEO_SCALE_BICUBIC),
			  VIDEO_SCALER_BAD_CONVERSION);
		EXPECT_EQ(scaler, (video_scaler_t *)0x1);
	}
	const struct video_scale_info good = info(VIDEO_FORMAT_I420, 64, 64);
	// Both formats are valid here, so the null result pointer alone causes the failure, reported
	// with a different code from a bad conversion.
	EXPECT_EQ(video_scaler_create(nullptr, &good, &good, VIDEO_SCALE_DEFAULT),
		  VIDEO_SCALER_FAILED);
	// Destroying null must be harmless, and scaling with a null scaler must return false before
	// any plane is looked at.
	video_scaler_destroy(nullptr);
	EXPECT_FALSE(video_scaler_scale(nullptr, nullptr, nullptr, nullptr, nullptr));
}

/* A uniform picture of format at w x h with every plane filled with the given bytes. */
struct Picture {
	struct video_frame frame;
	// Only the memory is set up here; each test fills the planes it needs.
	Picture(enum video_format f, uint32_t w, uint32_t h) { video_frame_init(&frame, f, w, h); }
	// Freeing the first plane releases the whole picture, as the planes share one allocation. A
	// Picture must not be copied, or two objects would free the same block.
	~Picture() { bfree(frame.data[0]); }
};

TEST(VideoScaler, EveryFilterChoiceScales)
{
	// The last entry is a number outside the named filters, and it must still produce a working
	// scaler.
	const enum video_scale_type types[] = {VIDEO_SCALE_DEFAULT,       VIDEO_SCALE_POINT,
					       VIDEO_SCALE_FAST_BILINEAR, VIDEO_SCALE_BILINEAR,
					       VIDEO_SCALE_BICUBIC,       (enum video_scale_type)7};
	for (enum video_scale_type type : types) {
		// A fresh capture per filter keeps a warning from one pass out of the next pass's check.
		LogCapture log;
		const struct video_scale_info src = info(VIDEO_FORMAT_I420, 64, 48);
		const struct video_scale_info dst = info(VIDEO_FORMAT_NV12, 32, 24);
		video_scaler_t *scaler = nullptr;
		ASSERT_EQ(video_scaler_create(&scaler, &dst, &src, type), VIDEO_SCALER_SUCCESS)
		    << "type " << type << "\n"
		    << log.dump();
		// The warning is required for VIDEO_SCALE_BILINEAR and must be absent for the others,
		// VIDEO_SCALE_FAST_BILINEAR included.
		EXPECT_EQ(log.has_prefix(LOG_WARNING, "video_scaler_create: bilinear"),
			  type == VIDEO_SCALE_BILINEAR)
		    << log.dump();

		Picture in(VIDEO_FORMAT_I420, 64, 48), out(VIDEO_FORMAT_NV12, 32, 24);
		memset(in.frame.data[0], 120, 64 * 48);
		memset(in.frame.data[1], 90, 32 * 24);
		memset(in.frame.data[2], 160, 32 * 24);
		ASSERT_TRUE(video_scaler_scale(scaler, out.frame.data, out.frame.linesize,
					       in.frame.data, in.frame.linesize));
		EXPECT_NEAR(out.frame.data[0][32 * 12 + 16], 120, 1);
		// NV12 interleaves chroma as U, V pairs, so in row 6 byte 16 is the U and byte 17 the V of
		// the ninth pair. Distinct fills of 90 and 160 expose swapped channels.
		EXPECT_NEAR(out.frame.data[1][32 * 6 + 16], 90, 1);
		EXPECT_NEAR(out.frame.data[1][32 * 6 + 17], 160, 1);
		video_scaler_destroy(scaler);
	}
}

TEST(VideoScaler, OddHeightKeepsTheLastChromaRow)
{
	const struct video_scale_info src = info(VIDEO_FORMAT_I420, 64, 34);
	// 17 luma rows need (17 + 1) / 2 = 9 chroma rows; rounding down to 8 would drop the last one.
	const struct video_scale_info dst = info(VIDEO_FORMAT_I420, 32, 17);
	video_scaler_t *scaler = nullptr;
	ASSERT_EQ(video_scaler_create(&scaler, &dst, &src, VIDEO_SCALE_POINT),
		  VIDEO_SCALER_SUCCESS);

	Picture in(VIDEO_FORMAT_I420, 64, 34), out(VIDEO_FORMAT_I420, 32, 17);
	memset(in.frame.data[0], 100, 64 * 34);
	memset(in.frame.data[1], 50, 32 * 17);
	memset(in.frame.data[2], 200, 32 * 17);
	// Zeroing first means that a row the scaler skips reads as 0 rather than as leftover memory
	// that might match.
	for (int p = 0; p < 3; p++)
		memset(out.frame.data[p], 0, out.frame.linesize[p] * (p ? 9 : 17));

	ASSERT_TRUE(video_scaler_scale(scaler, out.frame.data, out.frame.linesize, in.frame.data,
				       in.frame.linesize));
	/* Chroma row 8 holds the 17th luma row's chroma. */
	EXPECT_EQ(out.frame.data[1][8 * out.frame.linesize[1] + 3], 50);
	EXPECT_EQ(out.frame.data[2][8 * out.frame.linesize[2] + 3], 200);
	EXPECT_EQ(out.frame.data[0][16 * out.frame.linesize[0] + 3], 100);
	video_scaler_destroy(scaler);
}

TEST(VideoScaler, RowsCopyIntoWiderCallerRowsWithoutTouchingThePadding)
{
	const struct video_scale_info src = info(VIDEO_FORMAT_BGRA, 20, 10);
	const struct video_scale_info dst = info(VIDEO_FORMAT_Y800, 20, 10);
	video_scaler_t *scaler = nullptr;
	ASSERT_EQ(video_scaler_create(&scaler, &dst, &src, VIDEO_SCALE_POINT),
		  VIDEO_SCALER_SUCCESS);

	Picture in(VIDEO_FORMAT_BGRA, 20, 10);
	for (size_t i = 0; i < 20 * 10; i++) {
		in.frame.data[0][i * 4 + 0] = 255; /* white */
		in.frame.data[0][i * 4 + 1] = 255;
		in.frame.data[0][i * 4 + 2] = 255;
		in.frame.data[0][i * 4 + 3] = 255;
	}
	const uint32_t wide = 100; /* more than the scaler's own 32-byte aligned rows */
	std::vector<uint8_t> out(wide * 10, 0x11);
	// The other pointers and line sizes are zero, which is enough because Y800 has a single plane.
	uint8_t *planes[4] = {out.data()};
	const uint32_t linesizes[4] = {wide};
	ASSERT_TRUE(
	    video_scaler_scale(scaler, planes, linesizes, in.frame.data, in.frame.linesize));
	for (uint32_t y = 0; y < 10; y++) {
		// Column 19 is the last pixel, and white gives 16 + 219 = 235. Column 60 lies beyond both
		// the 20 pixels and a 32-byte row, so it must keep the fill value even if whole aligned
		// rows were copied.
		EXPECT_EQ(out[y * wide + 19], 235) << "row " << y; /* limited-range white */
		EXPECT_EQ(out[y * wide + 60], 0x11) << "row " << y;
	}
	video_scaler_destroy(scaler);
}

struct ColourCase {
	const char *name;
	enum video_colorspace cs;
	enum video_range_type range;
	double kb, kr;
	bool full;
};

void PrintTo(const ColourCase &c, std::ostream *os)
{
	*os << c.name;
}

const ColourCase colour_cases[] = {
    {"Rec709Limited", VIDEO_CS_709, VIDEO_RANGE_PARTIAL, 0.0722, 0.2126, false},
    {"Rec709Full", VIDEO_CS_709, VIDEO_RANGE_FULL, 0.0722, 0.2126, true},
    {"Rec601Limited", VIDEO_CS_601, VIDEO_RANGE_DEFAULT, 0.114, 0.299, false},
    {"SrgbIs709", VIDEO_CS_SRGB, VIDEO_RANGE_PARTIAL, 0.0722, 0.2126, false},
};

class ScalerColour : public testing::TestWithParam<ColourCase>
{
};

/* RGB to YUV through the scaler gives the luma and chroma of the colour space and range. */
TEST_P(ScalerColour, RgbToYuvFollowsColourSpaceAndRange)
{
	const ColourCase &c = GetParam();
	// The RGB side stays full range and both sides share the colour space, so a case varies only
	// the matrix and the output range.
	const struct video_scale_info src = info(VIDEO_FORMAT_RGBA, 16, 16, c.cs, VIDEO_RANGE_FULL);
	const struct video_scale_info dst = info(VIDEO_FORMAT_I444, 16, 16, c.cs, c.range);
	video_scaler_t *scaler = nullptr;
	ASSERT_EQ(video_scaler_create(&scaler, &dst, &src, VIDEO_SCALE_POINT),
		  VIDEO_SCALER_SUCCESS);

	// Three unequal channels make a swapped red and blue, or the wrong coefficients, change the
	// result.
	const double rgb[3] = {200, 40, 90};
	Picture in(VIDEO_FORMAT_RGBA, 16, 16), out(VIDEO_FORMAT_I444, 16, 16);
	for (size_t i = 0; i < 16 * 16; i++) {
		for (int k = 0; k < 3; k++)
			in.frame.data[0][i * 4 + k] = (uint8_t)rgb[k];
		in.frame.data[0][i * 4 + 3] = 255;
	}
	ASSERT_TRUE(video_scaler_scale(scaler, out.frame.data, out.frame.linesize, in.frame.data,
				       in.frame.linesize));

	const double kg = 1 - c.kb - c.kr;
	// For Rec. 709, y is 77.626 / 255, about 0.3044, giving luma 82.7 in limited range and 77.6 in
	// full. Rec. 601 limited gives about 96.3, well outside the tolerance of 2 used below.
	const double y = (c.kr * rgb[0] + kg * rgb[1] + c.kb * rgb[2]) / 255;
	const double pb = (rgb[2] / 255 - y) / (2 * (1 - c.kb));
	const double pr = (rgb[0] / 255 - y) / (2 * (1 - c.kr));
	const double want_y = c.full ? 255 * y : 16 + 219 * y;
	// Chroma is centred on 128 in both ranges and only its span changes. With Rec. 709 limited, U
	// comes to about 133.9 and V to about 196.3.
	const double want_u = 128 + (c.full ? 255 : 224) * pb;
	const double want_v = 128 + (c.full ? 255 : 224) * pr;
	EXPECT_NEAR(out.frame.data[0][8 * 16 + 8], want_y, 2.0);
	EXPECT_NEAR(out.frame.data[1][8 * 16 + 8], want_u, 2.0);
	EXPECT_NEAR(out.frame.data[2][8 * 16 + 8], want_v, 2.0);
	video_scaler_destroy(scaler);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScalerColour, testing::ValuesIn(colour_cases),
			 [](const testing::TestParamInfo<ColourCase> &info) {
				 return std::string(info.param.name);
			 });

} // namespace
