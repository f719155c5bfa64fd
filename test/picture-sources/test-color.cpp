/* The colour source: defaults per version, exact fills on Mesa and empty sizes. */
#include "picture-test.h"

#include "zub-source-object.h"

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

/* Opaque colours are written byte for byte; outside the source's rectangle the target
 * keeps its clear colour. */
TEST_F(ColorSource, FillsItsRectangleExactly)
{
	ASSERT_TRUE(start_video(32, 32));
	const uint32_t colors[] = {0xFF336699, 0xFF000000, 0xFFFFFFFF, 0xFFD1D1D1, 0xFF01FE80};
	for (uint32_t color : colors) {
		SCOPED_TRACE(color);
		Settings settings;
		zub_data_set_int(settings, "color", color);
		zub_data_set_int(settings, "width", 20);
		zub_data_set_int(settings, "height", 10);
		zub_source_t *source = zub_source_create_private("color_source_v3", "c", settings);
		EXPECT_EQ(zub_source_get_width(source), 20u);

		Picture picture = render(source, 32, 32, 0xFF0A0B0C);
		ASSERT_EQ(picture.cx, 32u);
		for (uint32_t y = 0; y < 32; y++)
			for (uint32_t x = 0; x < 32; x++) {
				const bool inside = x < 20 && y < 10;
				const uint32_t want = inside ? color : 0xFF0A0B0C;
				const uint8_t *p = picture.at(x, y);
				const uint32_t got = p[0] | (p[1] << 8) | (p[2] << 16) |
						     ((uint32_t)p[3] << 24);
				ASSERT_EQ(got, want) << x << "," << y;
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
		for (size_t i = 0; i < picture.rgba.size(); i += 4)
			ASSERT_EQ(picture.rgba[i], 0) << s.cx << "x" << s.cy;
		zub_source_release(source);
	}
}

} // namespace
