/* The colour source: defaults per version, exact fills on Mesa and empty sizes. */
#include "picture-test.h"

#include "zub-source-object.h"

#include <cmath>
#include <cstring>

namespace
{

using ColorSource = PictureTest;

TEST_F(ColorSource, VersionsKeepTheirDefaults)
{
	const struct {
		const char *id;
		int64_t color;
		int64_t cx, cy;
	} cases[] = {
	    {"color_source", 0xFFFFFFFF, 400, 400},
	    {"color_source_v2", 0xFFFFFFFF, 1920, 1080},
	    {"color_source_v3", 0xFFD1D1D1, 1920, 1080},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		zub_source_t *source = zub_source_create_private(c.id, "c", nullptr);
		ASSERT_NE(source, nullptr);
		EXPECT_EQ(zub_source_get_width(source), (uint32_t)c.cx);
		EXPECT_EQ(zub_source_get_height(source), (uint32_t)c.cy);
		zub_data_t *settings = zub_source_get_settings(source);
		EXPECT_EQ(zub_data_get_int(settings, "color"), c.color);
		zub_data_release(settings);
		zub_source_release(source);
	}
}

double srgb_encode(double linear)
{
	return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double srgb_decode(double c)
{
	return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

/* Opaque colours are written byte for byte on an 8-bit target, the sRGB-aware third
 * version's too (it replaces what lies below, so the round trip through linear light
 * would only cost time); any colour with alpha goes through linear light (encoded back
 * on write, so within one step); outside the rectangle the target keeps its clear
 * colour. */
TEST_F(ColorSource, FillsItsRectangleExactly)
{
	ASSERT_TRUE(start_video(32, 32));
	const Picture background = render(nullptr, 32, 32, 0xFF000000);
	const struct {
		const char *id;
		uint32_t color;
		int tolerance;
	} cases[] = {
	    {"color_source", 0xFF336699, 0},    {"color_source", 0xFF000000, 0},
	    {"color_source", 0xFF01FE80, 0},    {"color_source_v2", 0xFFD1D1D1, 0},
	    {"color_source_v3", 0xFF336699, 0}, {"color_source_v3", 0xFFFFFFFF, 0},
	    {"color_source_v3", 0xFF01FE80, 0}, {"color_source_v3", 0x80336699, 1},
	    {"color_source", 0x80FFFFFF, 1},    {"color_source_v2", 0x40336699, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.color));
		Settings settings;
		zub_data_set_int(settings, "color", c.color);
		zub_data_set_int(settings, "width", 20);
		zub_data_set_int(settings, "height", 10);
		zub_source_t *source = zub_source_create_private(c.id, "c", settings);
		EXPECT_EQ(zub_source_get_width(source), 20u);

		const double alpha = (c.color >> 24) / 255.0;
		uint8_t want[3];
		for (int i = 0; i < 3; i++) {
			const double v = ((c.color >> (8 * i)) & 0xFF) / 255.0;
			want[i] =
			    alpha < 1.0
				? (uint8_t)std::lround(255.0 * srgb_encode(srgb_decode(v) * alpha))
				: (uint8_t)((c.color >> (8 * i)) & 0xFF);
		}

		Picture picture = render(source, 32, 32, 0xFF000000);
		ASSERT_EQ(picture.cx, 32u);
		for (uint32_t y = 0; y < 32; y++)
			for (uint32_t x = 0; x < 32; x++) {
				const uint8_t *p = picture.at(x, y);
				if (x >= 20 || y >= 10) {
					ASSERT_EQ(0, memcmp(p, background.at(x, y), 4))
					    << x << "," << y;
					continue;
				}
				for (int i = 0; i < 3; i++)
					ASSERT_NEAR(p[i], want[i], c.tolerance)
					    << x << "," << y << " channel " << i;
			}
		zub_source_release(source);
	}
}

/* On a float target the sRGB-aware version writes linear light, opaque or not: the
 * encoded value fits only a target that decodes what it holds. */
TEST_F(ColorSource, WritesLinearLightOnFloatTargets)
{
	ASSERT_TRUE(start_video(16, 16));
	const uint32_t colors[] = {0xFF336699, 0xFF01FE80, 0x80336699};
	for (uint32_t color : colors) {
		SCOPED_TRACE(color);
		Settings settings;
		zub_data_set_int(settings, "color", color);
		zub_data_set_int(settings, "width", 8);
		zub_data_set_int(settings, "height", 4);
		zub_source_t *source = zub_source_create_private("color_source_v3", "c", settings);

		const double alpha = (color >> 24) / 255.0;
		const std::vector<float> values = render_linear(source, 16, 16);
		ASSERT_EQ(values.size(), 16u * 16u * 4u);
		for (int i = 0; i < 3; i++) {
			const double v = ((color >> (8 * i)) & 0xFF) / 255.0;
			EXPECT_NEAR(values[i], srgb_decode(v) * alpha, 1e-3) << "channel " << i;
			EXPECT_NEAR(values[(16 * 4 + 8) * 4 + i], 0.0, 1e-6)
			    << "outside, channel " << i;
		}
		zub_source_release(source);
	}
}

TEST_F(ColorSource, EmptySizeDrawsNothingAndReportsIt)
{
	ASSERT_TRUE(start_video(16, 16));
	const struct {
		int cx, cy;
	} sizes[] = {{0, 0}, {0, 16}, {16, 0}};
	for (const auto &s : sizes) {
		Settings settings;
		zub_data_set_int(settings, "color", 0xFFFFFFFF);
		zub_data_set_int(settings, "width", s.cx);
		zub_data_set_int(settings, "height", s.cy);
		zub_source_t *source = zub_source_create_private("color_source_v3", "c", settings);
		EXPECT_EQ(zub_source_get_width(source), (uint32_t)s.cx);
		EXPECT_EQ(zub_source_get_height(source), (uint32_t)s.cy);
		Picture picture = render(source, 16, 16, 0xFF000000);
		EXPECT_EQ(picture.rgba, render(nullptr, 16, 16, 0xFF000000).rgba)
		    << s.cx << "x" << s.cy;
		zub_source_release(source);
	}
}

} // namespace
