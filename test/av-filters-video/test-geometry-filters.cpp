/* The crop/pad, scale and scroll filters: output sizes, texture-coordinate transforms,
 * the scale filter's choice of effect and technique, scroll offsets; and their pictures
 * on Mesa (exact crop and pad, bicubic scaling against ffmpeg's, one scroll step). */
#include "filter-test.h"

#include "geometry-filter-internal.h"

namespace
{

// Checks the three filters in two ways: some tests read a filter's private data and compare
// computed sizes, factors and offsets, others render the source and compare pixels. The usual
// order is to start video, build a source, attach a filter with JSON settings, tick, and then read
// or render. The scroll tests render once before ticking, because their offsets depend on the
// source's size. The technique and multiplier functions need no video or filter and are tested by
// direct calls. The class adds nothing to FilterTest but a suite name.
class GeometryFilterTest : public FilterTest
{
};

TEST_F(GeometryFilterTest, CropSizesAndTransforms)
{
	ASSERT_TRUE(start_video());
	const struct {
		const char *settings;
		// Cropping more than there is leaves 1 and not 0 or less: top 600 and bottom 600 exceed
		// 1080, so height is 1. Negative values pad: left -20 widens 1920 to 1940. With relative
		// off, cx and cy give the size, and the last row's right of 500 must have no effect.
		int width, height;
		// A texture coordinate becomes u * mul + add, where mul is output size over source size
		// and add is the left or top edge over source size. Cutting 100 on both sides of 1920
		// gives 1720 / 1920 = 0.8958333 and 100 / 1920 = 0.0520833.
		float mul_x, add_x, mul_y, add_y;
	} cases[] = {
	    {"{\"left\": 100, \"right\": 100}", 1720, 1080, 0.8958333f, 0.0520833f, 1.0f, 0.0f},
	    {"{\"top\": 600, \"bottom\": 600, \"left\": 1000, \"right\": 1000}", 1, 1, 1.0f / 1920,
	     1000.0f / 1920, 1.0f / 1080, 600.0f / 1080},
	    {"{\"left\": -20, \"top\": -10}", 1940, 1090, 1940.0f / 1920, -20.0f / 1920,
	     1090.0f / 1080, -10.0f / 1080},
	    {"{\"relative\": false, \"cx\": 0, \"cy\": 0}", 1, 1, 1.0f / 1920, 0.0f, 1.0f / 1080,
	     0.0f},
	    {"{\"relative\": false, \"left\": 10, \"top\": 20, \"cx\": 640, \"cy\": 360, "
	     "\"right\": 500}",
	     640, 360, 640.0f / 1920, 10.0f / 1920, 360.0f / 1080, 20.0f / 1080},
	};
	// One source serves all rows, so each row has to remove its filter at the end; a crop left
	// behind would change the input size of the next one.
	zub_source_t *source = picture_source(1920, 1080);
	for (const auto &c : cases) {
		zub_source_t *filter = add_filter(source, "crop_filter", c.settings);
		ASSERT_NE(filter, nullptr);
		tick(source);
		auto *f = instance<crop_filter_data>(filter);
		EXPECT_EQ(f->width, c.width) << c.settings;
		EXPECT_EQ(f->height, c.height) << c.settings;
		EXPECT_EQ(zub_source_get_width(filter), (uint32_t)c.width) << c.settings;
		EXPECT_NEAR(f->mul_val.x, c.mul_x, 1e-6) << c.settings;
		EXPECT_NEAR(f->add_val.x, c.add_x, 1e-6) << c.settings;
		EXPECT_NEAR(f->mul_val.y, c.mul_y, 1e-6) << c.settings;
		EXPECT_NEAR(f->add_val.y, c.add_y, 1e-6) << c.settings;
		zub_source_filter_remove(source, filter);
	}
}

TEST_F(GeometryFilterTest, CropAndPadPixelsAreExact)
{
	ASSERT_TRUE(start_video());
	const Picture input = make_picture("testsrc2=size=64x36", 64, 36);
	const struct {
		const char *settings;
		// Worked out by hand from a 64x36 picture: the first row gives 64 - 3 - 5 = 56 by 36 - 2 -
		// 1 = 33, the second 64 + 4 - 6 = 62 by 36 + 2 = 38.
		int left, top, width, height;
	} cases[] = {
	    {"{\"left\": 3, \"top\": 2, \"right\": 5, \"bottom\": 1}", 3, 2, 56, 33},
	    {"{\"left\": -4, \"top\": -2, \"right\": 6, \"bottom\": 0}", -4, -2, 62, 38},
	    {"{\"relative\": false, \"left\": 10, \"top\": 4, \"cx\": 20, \"cy\": 12}", 10, 4, 20,
	     12},
	};
	for (const auto &c : cases) {
		zub_source_t *source = picture_source(64, 36, input);
		ASSERT_NE(add_filter(source, "crop_filter", c.settings), nullptr);
		tick(source);
		ASSERT_EQ(zub_source_get_width(source), (uint32_t)c.width) << c.settings;
		const Picture out = render(source, (uint32_t)c.width, (uint32_t)c.height);
		// The size has to be right before the loops read pixels by the expected width and height.
		ASSERT_EQ(out.cx, (uint32_t)c.width);
		// Counting mismatches gives one failure per row of the table where a check per pixel could
		// print thousands.
		int wrong = 0;
		for (int y = 0; y < c.height; y++) {
			for (int x = 0; x < c.width; x++) {
				// Output pixel (0, 0) shows source pixel (left, top). With left -4 the first four
				// columns map to -4..-1, outside the picture, and must be transparent black.
				const int sx = x + c.left, sy = y + c.top;
				const bool inside = sx >= 0 && sy >= 0 && sx < 64 && sy < 36;
				const uint8_t none[4] = {0, 0, 0, 0};
				const uint8_t *want = inside ? input.at(sx, sy) : none;
				// All four bytes are compared, so a wrong alpha in the padding counts as well.
				wrong += memcmp(out.at(x, y), want, 4) != 0;
			}
		}
		EXPECT_EQ(wrong, 0) << c.settings;
	}
}

TEST_F(GeometryFilterTest, ScaleChoosesSizeAndEffect)
{
	ASSERT_TRUE(start_video(1920, 1080));
	const struct {
		uint32_t cx, cy;
		const char *settings;
		int out_cx, out_cy;
		// False when the source already has the wanted ratio, so there is nothing to scale. A
		// ratio that differs enlarges one side: 1440x1080 to 16:9 gives 1920x1080, and 1920x1080
		// to 4:3 gives 1920x1440. A named size equal to the source's, as in the last row, still
		// counts as a target.
		bool target_valid;
		// Without a sampling setting the effect is bicubic, but shrinking 1920x1080 to 640x360
		// switches to the low-resolution bilinear one. An explicit "point" is kept even at that
		// size.
		enum zub_base_effect effect;
		// Upscale is expected just for area sampling to a larger size; the bicubic row that widens
		// 1440 to 1920 leaves it false.
		bool upscale, undistort;
		// The new aspect ratio over the old one while undistort is active: (2560 / 1080) / (1920 /
		// 1080) = 4 / 3. Otherwise it stays 1. For the tolerance rows, 25601 / 14400 is 0.00007
		// above 16:9 and counts as equal, 12801 / 7200 is 0.00014 above and does not.
		double factor;
	} cases[] = {
	    {1920, 1080, "{\"resolution\": \"1280x720\"}", 1280, 720, true, ZUB_EFFECT_BICUBIC,
	     false, false, 1.0},
	    {1920, 1080, "{\"resolution\": \"640x360\"}", 640, 360, true,
	     ZUB_EFFECT_BILINEAR_LOWRES, false, false, 1.0},
	    {1920, 1080, "{\"resolution\": \"640x360\", \"sampling\": \"point\"}", 640, 360, true,
	     ZUB_EFFECT_DEFAULT, false, false, 1.0},
	    {1920, 1080, "{\"resolution\": \"1280x720\", \"sampling\": \"BILINEAR\"}", 1280, 720,
	     true, ZUB_EFFECT_DEFAULT, false, false, 1.0},
	    {1920, 1080, "{\"resolution\": \"1280x720\", \"sampling\": \"lanczos\"}", 1280, 720,
	     true, ZUB_EFFECT_LANCZOS, false, false, 1.0},
	    {1920, 1080, "{\"resolution\": \"1280x720\", \"sampling\": \"area\"}", 1280, 720, true,
	     ZUB_EFFECT_AREA, false, false, 1.0},
	    {1280, 720, "{\"resolution\": \"1920x1080\", \"sampling\": \"area\"}", 1920, 1080, true,
	     ZUB_EFFECT_AREA, true, false, 1.0},
	    {1920, 1080, "{\"resolution\": \"16:9\"}", 1920, 1080, false, ZUB_EFFECT_DEFAULT, false,
	     false, 1.0},
	    {1440, 1080, "{\"resolution\": \"16:9\"}", 1920, 1080, true, ZUB_EFFECT_BICUBIC, false,
	     false, 1.0},
	    {1920, 1080, "{\"resolution\": \"4:3\"}", 1920, 1440, true, ZUB_EFFECT_BICUBIC, false,
	     false, 1.0},
	    /* Aspect ratios that differ by at most 0.0001 count as equal. */
	    {25601, 14400, "{\"resolution\": \"16:9\"}", 25601, 14400, false, ZUB_EFFECT_DEFAULT,
	     false, false, 1.0},
	    {12801, 7200, "{\"resolution\": \"16:9\"}", 12801, 7200, true, ZUB_EFFECT_BICUBIC,
	     false, false, 1.0},
	    {1920, 1080,
	     "{\"resolution\": \"2560x1080\", \"sampling\": \"lanczos\", \"undistort\": true}",
	     2560, 1080, true, ZUB_EFFECT_LANCZOS, false, true, 4.0 / 3.0},
	    {1920, 1080, "{\"resolution\": \"Base (Canvas) Resolution\"}", 1920, 1080, true,
	     ZUB_EFFECT_BICUBIC, false, false, 1.0},
	};
	for (const auto &c : cases) {
		zub_source_t *source = picture_source(c.cx, c.cy);
		zub_source_t *filter = add_filter(source, "scale_filter", c.settings);
		ASSERT_NE(filter, nullptr);
		tick(source);
		auto *f = instance<scale_filter_data>(filter);
		const std::string what =
		    std::to_string(c.cx) + "x" + std::to_string(c.cy) + " " + c.settings;
		EXPECT_EQ(f->cx_out, c.out_cx) << what;
		EXPECT_EQ(f->cy_out, c.out_cy) << what;
		EXPECT_EQ(f->target_valid, c.target_valid) << what;
		// Without a target the remaining fields are not compared, so the effect, flags and factor
		// in those rows carry no expectation.
		if (!c.target_valid)
			continue;
		// Base effects are fetched inside the graphics context, and the filter must hold the very
		// same effect pointer.
		zub_enter_graphics();
		gs_effect_t *want = zub_get_base_effect(c.effect);
		zub_leave_graphics();
		EXPECT_EQ(f->effect, want) << what;
		EXPECT_EQ(f->upscale, c.upscale) << what;
		EXPECT_EQ(f->undistort_active, c.undistort) << what;
		EXPECT_NEAR(f->undistort_factor, c.factor, 1e-9) << what;
		// Both sides are bools: the parameter has to be found for bicubic and lanczos and has to
		// be null for the other effects, so a pointer left from an earlier effect would fail.
		EXPECT_EQ(f->undistort_factor_param != nullptr,
			  c.effect == ZUB_EFFECT_BICUBIC || c.effect == ZUB_EFFECT_LANCZOS)
		    << what;
		EXPECT_EQ(f->dimension_param != nullptr, c.effect != ZUB_EFFECT_DEFAULT) << what;
	}
}

/* Texts that give no usable size leave the picture at its own size, undrawn by the
 * filter; zero and negative numbers among them instead of dividing by zero. */
TEST_F(GeometryFilterTest, ScaleWithoutUsableResolutionKeepsTheSourceSize)
{
	ASSERT_TRUE(start_video());
	const char *const resolutions[] = {"None",      "",     "abc", "0x720", "1280x0",
					   "-1280x720", "16:0", "0:9", "-16:9"};
	for (const char *resolution : resolutions) {
		zub_source_t *source = picture_source(320, 180);
		zub_source_t *filter =
		    add_filter(source, "scale_filter",
			       std::string("{\"resolution\": \"") + resolution + "\"}");
		ASSERT_NE(filter, nullptr);
		tick(source);
		auto *f = instance<scale_filter_data>(filter);
		// Here valid itself is false, unlike a matching ratio in the test above, which clears
		// target_valid. The source then reports 320x180 as if no filter were attached.
		EXPECT_FALSE(f->valid) << resolution;
		EXPECT_EQ(zub_source_get_width(source), 320u) << resolution;
		EXPECT_EQ(zub_source_get_height(source), 180u) << resolution;
	}
}

TEST(ScaleTechnique, FamilyAndColourSpaces)
{
	const enum gs_color_space S = GS_CS_SRGB, F = GS_CS_SRGB_16F, E = GS_CS_709_EXTENDED,
				  R = GS_CS_709_SCRGB;
	// The technique name is put together from parts: Undistort or Upscale, then Multiply, then
	// Tonemap. Undistort wins when both flags are set. Multiply appears when exactly one side is
	// R, Tonemap when E or R is drawn into S or F.
	const struct {
		bool undistort, upscale;
		enum gs_color_space source, current;
		const char *technique;
		// Going into R multiplies by 300 / 80 = 3.75, coming out of R by 80 / 300; R into R stays
		// at 1. The 300 is the level passed in the call below.
		float multiplier;
	} cases[] = {
	    {false, false, S, S, "Draw", 1.0f},
	    {false, false, F, E, "Draw", 1.0f},
	    {false, false, S, R, "DrawMultiply", 300.0f / 80.0f},
	    {false, false, E, S, "DrawTonemap", 1.0f},
	    {false, false, E, E, "Draw", 1.0f},
	    {false, false, E, R, "DrawMultiply", 300.0f / 80.0f},
	    {false, false, R, F, "DrawMultiplyTonemap", 80.0f / 300.0f},
	    {false, false, R, E, "DrawMultiply", 80.0f / 300.0f},
	    {false, false, R, R, "Draw", 1.0f},
	    {false, true, S, S, "DrawUpscale", 1.0f},
	    {false, true, E, S, "DrawUpscaleTonemap", 1.0f},
	    {false, true, R, S, "DrawUpscaleMultiplyTonemap", 80.0f / 300.0f},
	    {true, true, S, R, "DrawUndistortMultiply", 300.0f / 80.0f},
	    {true, false, E, F, "DrawUndistortTonemap", 1.0f},
	};
	for (const auto &c : cases) {
		EXPECT_STREQ(scale_filter_technique(c.undistort, c.upscale, c.source, c.current),
			     c.technique)
		    << c.source << " into " << c.current;
		EXPECT_FLOAT_EQ(scale_filter_multiplier(c.source, c.current, 300.0f), c.multiplier)
		    << c.source << " into " << c.current;
	}
}

TEST_F(GeometryFilterTest, BicubicScaleMatchesFfmpeg)
{
	ASSERT_TRUE(start_video(1920, 1080));
	const Picture input = make_picture("testsrc2=size=1920x1080", 1920, 1080);
	zub_source_t *source = picture_source(1920, 1080, input);
	ASSERT_NE(add_filter(source, "scale_filter", "{\"resolution\": \"1280x720\"}"), nullptr);
	tick(source);
	ASSERT_EQ(zub_source_get_width(source), 1280u);
	const Picture out = render(source, 1280, 720);
	const Picture want = ffmpeg_filter(input, "scale=1280:720:flags=bicubic", 1280, 720);
	// A PSNR floor and not equality, because two bicubic implementations may weight and round
	// differently.
	EXPECT_GE(psnr_rgb(out, want), 35.0);
}

TEST_F(GeometryFilterTest, ScrollOffsets)
{
	ASSERT_TRUE(start_video());
	const struct {
		const char *settings;
		// Offsets are fractions of the picture: 100 pixels a second over a width of 200 adds 0.5
		// per tick. Looping wraps past 1 but keeps 1.0 itself, so the third tick goes from 1.5 to
		// 0.5. With loop off the offset stops at 1.0. A y speed of 75 over a height of 100 runs
		// 0.75, 1.5 to 0.5, then 1.25 to 0.25.
		std::vector<float> want_x; /* after each one-second tick */
		std::vector<float> want_y;
	} cases[] = {
	    {"{\"speed_x\": 100.0, \"speed_y\": 0.0}", {0.5f, 1.0f, 0.5f}, {0.0f, 0.0f, 0.0f}},
	    {"{\"speed_x\": 100.0, \"loop\": false}", {0.5f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
	    {"{\"speed_x\": -50.0, \"speed_y\": 75.0}",
	     {-0.25f, -0.5f, -0.75f},
	     {0.75f, 0.5f, 0.25f}},
	};
	for (const auto &c : cases) {
		zub_source_t *source = picture_source(200, 100);
		zub_source_t *filter = add_filter(source, "scroll_filter", c.settings);
		ASSERT_NE(filter, nullptr);
		/* The source's size becomes known to the filter when it is first drawn. */
		render(source, 200, 100);
		auto *f = instance<scroll_filter_data>(filter);
		for (size_t i = 0; i < c.want_x.size(); i++) {
			tick(source, 1.0f);
			EXPECT_NEAR(f->offset.x, c.want_x[i], 1e-5) << c.settings << " tick " << i;
			EXPECT_NEAR(f->offset.y, c.want_y[i], 1e-5) << c.settings << " tick " << i;
		}
	}
}

TEST_F(GeometryFilterTest, ScrollSettingsAndShowReset)
{
	ASSERT_TRUE(start_video());
	zub_source_t *source = picture_source(200, 100);
	zub_source_t *filter =
	    add_filter(source, "scroll_filter",
		       "{\"speed_x\": 20.0, \"speed_y\": 10.0, \"limit_cx\": true, \"cx\": 50}");
	ASSERT_NE(filter, nullptr);
	render(source, 200, 100);
	tick(source, 1.0f);
	auto *f = instance<scroll_filter_data>(filter);
	// 20 / 200 = 0.1 across and 10 / 100 = 0.1 down. The width is limited to 50, while the height
	// has no limit set and stays at the source's 100.
	EXPECT_NEAR(f->offset.x, 0.1f, 1e-6);
	EXPECT_EQ(zub_source_get_width(filter), 50u);
	EXPECT_EQ(zub_source_get_height(filter), 100u);

	/* A speed set to 0 stops that axis at its start. */
	Settings update("{\"speed_x\": 0.0, \"speed_y\": 10.0}");
	zub_source_update(filter, update);
	// A tick of zero seconds adds no movement, so y still at 0.1 shows that the update kept the
	// running axis where it was.
	tick(source, 0.0f);
	EXPECT_EQ(f->offset.x, 0.0f);
	EXPECT_NEAR(f->offset.y, 0.1f, 1e-6);

	/* Showing the source again starts the scroll over. */
	zub_source_inc_showing(source);
	tick(source, 0.0f);
	EXPECT_EQ(f->offset.x, 0.0f);
	EXPECT_EQ(f->offset.y, 0.0f);
	// Balances the inc above, so the source is not left counted as showing.
	zub_source_dec_showing(source);
}

TEST_F(GeometryFilterTest, ScrollStepMovesThePicture)
{
	ASSERT_TRUE(start_video());
	const Picture input = make_picture("testsrc2=size=64x36", 64, 36);
	zub_source_t *source = picture_source(64, 36, input);
	ASSERT_NE(add_filter(source, "scroll_filter", "{\"speed_x\": 16.0}"), nullptr);
	// Drawn once so that the filter knows the width of 64 before the tick turns 16 pixels into an
	// offset of 0.25.
	render(source, 64, 36);
	tick(source, 1.0f); /* a quarter of the width */
	const Picture out = render(source, 64, 36);
	ASSERT_EQ(out.cx, 64u);
	// The shift is a whole 16 pixels, so no blending is expected and the pixels must match
	// exactly. Columns wrap round: output x = 50 shows input (50 + 16) % 64 = 2.
	int wrong = 0;
	for (uint32_t y = 0; y < 36; y++)
		for (uint32_t x = 0; x < 64; x++)
			wrong += memcmp(out.at(x, y), input.at((x + 16) % 64, y), 4) != 0;
	EXPECT_EQ(wrong, 0);
}

} // namespace
