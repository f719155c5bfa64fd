/* The chroma, colour and luma keys: the parameters computed from settings in both
 * versions, and keyed pictures on Mesa. */
#include "filter-test.h"

#include "key-filter-internal.h"

namespace
{

// Tests the keys in two stages. The parameter tests create a filter and read its computed values
// from the private data at once, without ticking or drawing; they share one source and remove the
// filter after each row. The picture tests give each case a new source, tick, render, and look at
// the alpha of a few sample points, where 0 means keyed out and 255 means kept. Both versions of a
// filter go through the same tables, as their settings use different scales but should lead to
// comparable values.
class KeyFilterTest : public FilterTest
{
};

/* The key vector the chroma key derives from a colour of bytes r, g, b. */
struct vec2 chroma_of(float r, float g, float b)
{
	// Callers pass r, g and b as fractions 0..1. The rows are the BT.709 limited-range Cb and Cr,
	// with 0.501961 = 128 / 255 as the neutral point. Pure green gives 0.501961 - 0.338572 =
	// 0.163389 and 0.501961 - 0.398942 = 0.103019, the default key expected below.
	struct vec2 v;
	v.x = -0.100644f * r - 0.338572f * g + 0.439216f * b + 0.501961f;
	v.y = 0.439216f * r - 0.398942f * g - 0.040274f * b + 0.501961f;
	return v;
}

TEST_F(KeyFilterTest, ChromaKeyParameters)
{
	ASSERT_TRUE(start_video());
	const struct vec2 blue = chroma_of(0.0f, 153.0f / 255.0f, 1.0f);
	// The key_color of 255 in the rows below is 0x0000FF; red sits in the low byte, so this is
	// pure red and not blue. A key_color_type that is not recognised uses key_color too.
	const struct vec2 custom = chroma_of(1.0f, 0.0f, 0.0f);
	const struct {
		const char *id;
		const char *settings;
		float cb, cr;
		// Contrast and gamma are mapped around 1: contrast 1 becomes 1 + 1 = 2 and -1 becomes 1 /
		// (1 + 1) = 0.5, while gamma goes the other way, 1 to 0.5 and -1 to 2. Brightness 0.5 is
		// halved to 0.25 in the first version and kept in v2. Similarity, smoothness and spill are
		// thousandths, so 250 becomes 0.25. Opacity is a percentage in the first version, where 50
		// becomes 127.5 and is cut to 127 of 255, and a fraction in v2.
		float alpha_or_opacity, contrast, brightness, gamma, similarity, smoothness, spill;
	} cases[] = {
	    {"chroma_key_filter", "{}", 0.163389f, 0.103019f, 1.0f, 1.0f, 0.0f, 1.0f, 0.4f, 0.08f,
	     0.1f},
	    {"chroma_key_filter_v2", "{}", 0.163389f, 0.103019f, 1.0f, 1.0f, 0.0f, 1.0f, 0.4f,
	     0.08f, 0.1f},
	    {"chroma_key_filter", "{\"opacity\": 50}", 0.163389f, 0.103019f, 127.0f / 255.0f, 1.0f,
	     0.0f, 1.0f, 0.4f, 0.08f, 0.1f},
	    {"chroma_key_filter_v2", "{\"opacity\": 0.25, \"key_color_type\": \"blue\"}", blue.x,
	     blue.y, 0.25f, 1.0f, 0.0f, 1.0f, 0.4f, 0.08f, 0.1f},
	    {"chroma_key_filter",
	     "{\"key_color_type\": \"custom\", \"key_color\": 255, \"contrast\": -1.0, "
	     "\"brightness\": 0.5, \"gamma\": -1.0}",
	     custom.x, custom.y, 1.0f, 0.5f, 0.25f, 2.0f, 0.4f, 0.08f, 0.1f},
	    {"chroma_key_filter_v2",
	     "{\"key_color_type\": \"unknown\", \"key_color\": 255, \"contrast\": 1.0, "
	     "\"brightness\": 0.5, \"gamma\": 1.0, \"similarity\": 250, \"smoothness\": 1, "
	     "\"spill\": 1000}",
	     custom.x, custom.y, 1.0f, 2.0f, 0.5f, 0.5f, 0.25f, 0.001f, 1.0f},
	};
	zub_source_t *source = picture_source(16, 16);
	for (const auto &c : cases) {
		zub_source_t *filter = add_filter(source, c.id, c.settings);
		ASSERT_NE(filter, nullptr);
		auto *f = instance<chroma_key_data>(filter);
		const std::string what = std::string(c.id) + " " + c.settings;
		EXPECT_NEAR(f->chroma.x, c.cb, 1e-6) << what;
		EXPECT_NEAR(f->chroma.y, c.cr, 1e-6) << what;
		// The first version, with version 0, carries opacity in the alpha of its colour; v2 has a
		// field of its own for it.
		const float opacity = f->version ? f->adjust.opacity : f->adjust.color.w;
		EXPECT_FLOAT_EQ(opacity, c.alpha_or_opacity) << what;
		EXPECT_FLOAT_EQ(f->adjust.contrast, c.contrast) << what;
		EXPECT_FLOAT_EQ(f->adjust.brightness, c.brightness) << what;
		EXPECT_FLOAT_EQ(f->adjust.gamma, c.gamma) << what;
		EXPECT_FLOAT_EQ(f->adjust.similarity, c.similarity) << what;
		EXPECT_FLOAT_EQ(f->adjust.smoothness, c.smoothness) << what;
		EXPECT_FLOAT_EQ(f->spill, c.spill) << what;
		zub_source_filter_remove(source, filter);
	}
}

TEST_F(KeyFilterTest, ColorKeyColoursAndDefaults)
{
	ASSERT_TRUE(start_video());
	const struct {
		const char *id;
		const char *settings;
		// Key colours are fractions of 255: 8421504 is 0x808080, so each channel is 128 / 255. The
		// default key is green.
		float r, g, b;
		float similarity, smoothness;
	} cases[] = {
	    {"color_key_filter", "{}", 0.0f, 1.0f, 0.0f, 0.08f, 0.05f},
	    {"color_key_filter_v2", "{\"key_color_type\": \"blue\"}", 0.0f, 0.0f, 1.0f, 0.08f,
	     0.05f},
	    {"color_key_filter_v2", "{\"key_color_type\": \"red\"}", 1.0f, 0.0f, 0.0f, 0.08f,
	     0.05f},
	    {"color_key_filter", "{\"key_color_type\": \"magenta\"}", 1.0f, 0.0f, 1.0f, 0.08f,
	     0.05f},
	    /* Not linearised, and the comparison is case-sensitive. */
	    {"color_key_filter_v2",
	     "{\"key_color_type\": \"Green\", \"key_color\": 8421504, \"similarity\": 1000}",
	     128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f, 0.05f},
	};
	zub_source_t *source = picture_source(16, 16);
	for (const auto &c : cases) {
		zub_source_t *filter = add_filter(source, c.id, c.settings);
		ASSERT_NE(filter, nullptr);
		auto *f = instance<color_key_data>(filter);
		const std::string what = std::string(c.id) + " " + c.settings;
		EXPECT_FLOAT_EQ(f->key_color.x, c.r) << what;
		EXPECT_FLOAT_EQ(f->key_color.y, c.g) << what;
		EXPECT_FLOAT_EQ(f->key_color.z, c.b) << what;
		EXPECT_FLOAT_EQ(f->key_color.w, 1.0f) << what;
		EXPECT_FLOAT_EQ(f->adjust.similarity, c.similarity) << what;
		EXPECT_FLOAT_EQ(f->adjust.smoothness, c.smoothness) << what;
		zub_source_filter_remove(source, filter);
	}
}

/* The subject stays opaque, the green around it goes transparent. */
TEST_F(KeyFilterTest, ChromaKeyOnGreenScreen)
{
	ASSERT_TRUE(start_video());
	const Picture input = make_picture(
	    "color=c=0x00FF00:size=64x36,drawbox=x=20:y=10:w=24:h=16:color=0xC06040@1:t=fill", 64,
	    36);
	for (const char *id : {"chroma_key_filter", "chroma_key_filter_v2"}) {
		zub_source_t *source = picture_source(64, 36, input);
		ASSERT_NE(add_filter(source, id, "{}"), nullptr);
		tick(source);
		const Picture out = render(source, 64, 36);
		ASSERT_EQ(out.cx, 64u);
		// The first two points lie in the green border. The box covers x 20..43 and y 10..25, so
		// (32, 18) is well inside it, away from edges that smoothing could touch.
		EXPECT_EQ(out.at(2, 2)[3], 0) << id;
		EXPECT_EQ(out.at(60, 33)[3], 0) << id;
		EXPECT_EQ(out.at(32, 18)[3], 255) << id;
		// The kept colour may move by up to 3 steps of 255, but no further.
		EXPECT_NEAR(out.at(32, 18)[0], 0xC0, 3) << id;
		EXPECT_NEAR(out.at(32, 18)[1], 0x60, 3) << id;
		EXPECT_NEAR(out.at(32, 18)[2], 0x40, 3) << id;
	}
}

TEST_F(KeyFilterTest, LumaKeyLimits)
{
	ASSERT_TRUE(start_video());
	/* Three bands: black, mid grey, white. */
	const Picture input = make_picture(
	    "color=c=black:size=48x8,drawbox=x=16:y=0:w=16:h=8:color=0x808080@1:t=fill,"
	    "drawbox=x=32:y=0:w=16:h=8:color=white@1:t=fill",
	    48, 8);
	const struct {
		const char *id;
		const char *settings;
		// Expected alpha of each band. The grey is 0x80, which is 0.502 as stored but about 0.216
		// in linear light. A luma_max of 0.4 has to remove it, so the limits apply to the stored
		// value.
		uint8_t black, grey, white;
	} cases[] = {
	    {"luma_key_filter", "{}", 255, 255, 255},
	    {"luma_key_filter_v2", "{}", 255, 255, 255},
	    {"luma_key_filter", "{\"luma_min\": 0.2, \"luma_max\": 0.8}", 0, 255, 0},
	    {"luma_key_filter_v2", "{\"luma_min\": 0.2, \"luma_max\": 0.8}", 0, 255, 0},
	    {"luma_key_filter", "{\"luma_min\": 0.6}", 0, 0, 255},
	    {"luma_key_filter_v2", "{\"luma_max\": 0.4}", 255, 0, 0},
	};
	for (const auto &c : cases) {
		zub_source_t *source = picture_source(48, 8, input);
		zub_source_t *filter = add_filter(source, c.id, c.settings);
		ASSERT_NE(filter, nullptr);
		tick(source);
		const Picture out = render(source, 48, 8);
		ASSERT_EQ(out.cx, 48u);
		const std::string what = std::string(c.id) + " " + c.settings;
		// Each band is 16 pixels wide, so x = 8, 24 and 40 are the band centres.
		EXPECT_EQ(out.at(8, 4)[3], c.black) << what;
		EXPECT_EQ(out.at(24, 4)[3], c.grey) << what;
		EXPECT_EQ(out.at(40, 4)[3], c.white) << what;
	}
}

} // namespace
