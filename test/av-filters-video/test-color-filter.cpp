/* The colour correction filter: the gamma and matrices both versions fold from their
 * settings, and the drawn picture against the same matrix applied on the CPU. */
#include "filter-test.h"

#include "color-filter-internal.h"

#include <cmath>

namespace
{

using Rows = std::array<std::array<float, 4>, 4>;

// Tests the colour filter in two steps. The first creates filters from JSON settings and compares
// the gamma and one matrix of the instance with computed values; the second draws a picture
// through the filter and repeats the calculation on the CPU with the instance's own gamma and
// matrix, so it checks the drawing and not how settings are folded. Colours are row vectors
// multiplied by the matrix, which makes the fourth row, t, the offset added to each channel.
Rows rows_of(const struct matrix4 &m)
{
	return {{{m.x.x, m.x.y, m.x.z, m.x.w},
		 {m.y.x, m.y.y, m.y.z, m.y.w},
		 {m.z.x, m.z.y, m.z.z, m.z.w},
		 {m.t.x, m.t.y, m.t.z, m.t.w}}};
}

void expect_rows(const struct matrix4 &m, const Rows &want, const std::string &what)
{
	const Rows got = rows_of(m);
	for (int r = 0; r < 4; r++)
		for (int c = 0; c < 4; c++)
			EXPECT_NEAR(got[r][c], want[r][c], 1e-5)
			    << what << " row " << r << " column " << c;
}

const Rows identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

enum class Which { contrast, hue, saturation, color, final_matrix };

const struct matrix4 &pick(const color_filter_data *f, Which which)
{
	switch (which) {
	case Which::contrast:
		return f->contrast;
	case Which::hue:
		return f->hue;
	case Which::saturation:
		return f->saturation;
	case Which::color:
		return f->color;
	case Which::final_matrix:
		break;
	}
	return f->final_matrix;
}

class ColorFilterTest : public FilterTest
{
};

TEST_F(ColorFilterTest, SettingsFoldIntoGammaAndMatrices)
{
	ASSERT_TRUE(start_video());
	const float third = 1.0f / 3.0f, two_thirds = 2.0f / 3.0f;
	// Grey survives both a hue shift and desaturation: in the 180 degree matrix each colour column
	// sums to -1/3 + 2/3 + 2/3 = 1, and in the saturation one each holds the weights 0.299, 0.587
	// and 0.114, which also sum to 1.
	const struct {
		const char *id;
		// Colours are packed with red in the lowest byte and alpha in the highest: 4278190335 is
		// 0xFF0000FF, opaque red, and 8421504 is 0x808080, where 128/255 linearised is 0.2159.
		const char *settings;
		// A setting of -3.0 gives 1 + 3 = 4.0, and 3.0 gives 1 / (1 + 3) = 0.25.
		float gamma;
		Which which;
		// With contrast 1.0, version 0 scales by 2 around mid-grey (0.5 * 2 - 0.5 = 0.5) and
		// version 2 around black. With brightness 0.25 as well, version 0 gives (v + 0.25) * 2 -
		// 0.5 = 2v and version 2 gives 2v + 0.25.
		Rows rows;
	} cases[] = {
	    {"color_filter", "{}", 1.0f, Which::final_matrix, identity},
	    {"color_filter_v2", "{}", 1.0f, Which::final_matrix, identity},
	    {"color_filter", "{\"gamma\": -3.0}", 4.0f, Which::final_matrix, identity},
	    {"color_filter_v2", "{\"gamma\": 3.0}", 0.25f, Which::final_matrix, identity},
	    {"color_filter",
	     "{\"contrast\": 1.0}",
	     1.0f,
	     Which::contrast,
	     {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {-0.5f, -0.5f, -0.5f, 1}}}},
	    {"color_filter_v2",
	     "{\"contrast\": 1.0}",
	     1.0f,
	     Which::contrast,
	     {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}}},
	    {"color_filter_v2",
	     "{\"contrast\": -1.0}",
	     1.0f,
	     Which::contrast,
	     {{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}}}},
	    {"color_filter_v2",
	     "{\"hue_shift\": 180.0}",
	     1.0f,
	     Which::hue,
	     {{{-third, two_thirds, two_thirds, 0},
	       {two_thirds, -third, two_thirds, 0},
	       {two_thirds, two_thirds, -third, 0},
	       {0, 0, 0, 1}}}},
	    {"color_filter",
	     "{\"hue_shift\": -180.0, \"opacity\": 50}",
	     1.0f,
	     Which::hue,
	     {{{-third, two_thirds, two_thirds, 0},
	       {two_thirds, -third, two_thirds, 0},
	       {two_thirds, two_thirds, -third, 0},
	       {0, 0, 0, 0.5f}}}},
	    {"color_filter_v2",
	     "{\"saturation\": -1.0}",
	     1.0f,
	     Which::saturation,
	     {{{0.299f, 0.299f, 0.299f, 0},
	       {0.587f, 0.587f, 0.587f, 0},
	       {0.114f, 0.114f, 0.114f, 0},
	       {0, 0, 0, 1}}}},
	    /* Red with full alpha: green and blue multiplied by 0, 1 added to red. */
	    {"color_filter",
	     "{\"color\": 4278190335}",
	     1.0f,
	     Which::color,
	     {{{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 1}}}},
	    /* Version 2 linearises both colours and ignores their alpha. */
	    {"color_filter_v2",
	     "{\"color_multiply\": 8421504, \"color_add\": 4278190335}",
	     1.0f,
	     Which::color,
	     {{{0.2158605f, 0, 0, 0}, {0, 0.2158605f, 0, 0}, {0, 0, 0.2158605f, 0}, {1, 0, 0, 1}}}},
	    /* Version 0 applies brightness before contrast, version 2 after it. */
	    {"color_filter",
	     "{\"contrast\": 1.0, \"brightness\": 0.25}",
	     1.0f,
	     Which::final_matrix,
	     {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0.0f, 0.0f, 0.0f, 1}}}},
	    {"color_filter_v2",
	     "{\"contrast\": 1.0, \"brightness\": 0.25}",
	     1.0f,
	     Which::final_matrix,
	     {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0.25f, 0.25f, 0.25f, 1}}}},
	};

	zub_source_t *source = picture_source(16, 16);
	for (const auto &c : cases) {
		zub_source_t *filter = add_filter(source, c.id, c.settings);
		ASSERT_NE(filter, nullptr);
		auto *f = instance<color_filter_data>(filter);
		const std::string what = std::string(c.id) + " " + c.settings;
		// No tick has run: the values are ready as soon as the filter has been created.
		EXPECT_NEAR(f->gamma, c.gamma, 1e-6) << what;
		expect_rows(pick(f, c.which), c.rows, what);
		// Leaves the source without filters for the next case; f must not be used after this.
		zub_source_filter_remove(source, filter);
	}
}

/* The effect against the CPU: gamma on each channel, then the row vector times M. */
TEST_F(ColorFilterTest, DrawnPictureMatchesTheMatrixAppliedOnTheCpu)
{
	ASSERT_TRUE(start_video());
	const uint32_t cx = 64, cy = 36;
	const Picture input = make_picture("testsrc2=size=64x36", cx, cy);
	zub_source_t *source = picture_source(cx, cy, input);
	zub_source_t *filter =
	    add_filter(source, "color_filter",
		       "{\"gamma\": 0.5, \"contrast\": 0.3, \"brightness\": -0.1, "
		       "\"saturation\": 0.5, \"hue_shift\": 40.0, \"color\": 1073807359}");
	ASSERT_NE(filter, nullptr);
	auto *f = instance<color_filter_data>(filter);

	tick(source);
	const Picture out = render(source, cx, cy);
	ASSERT_EQ(out.rgba.size(), input.rgba.size());

	Picture want = input;
	for (size_t i = 0; i < want.rgba.size(); i += 4) {
		struct vec4 v;
		// The 1.0 in w brings in the fourth row, which holds the offsets.
		vec4_set(&v, powf(input.rgba[i] / 255.0f, f->gamma),
			 powf(input.rgba[i + 1] / 255.0f, f->gamma),
			 powf(input.rgba[i + 2] / 255.0f, f->gamma), 1.0f);
		vec4_transform(&v, &v, &f->final_matrix);
		const float channel[] = {v.x, v.y, v.z};
		// Clamps before the cast to 8 bits, where 1.2 * 255 = 306 would wrap to 50.
		for (int k = 0; k < 3; k++)
			want.rgba[i + k] =
			    (uint8_t)lrintf(fminf(fmaxf(channel[k], 0.0f), 1.0f) * 255.0f);
	}
	int worst = 0;
	for (size_t i = 0; i < want.rgba.size(); i++)
		if (i % 4 != 3)
			worst = std::max(worst, std::abs((int)want.rgba[i] - (int)out.rgba[i]));
	EXPECT_LE(worst, 2);
	// An error of 2 in every channel would give only 42.1 dB, so this also limits how many values
	// may be off by that much.
	EXPECT_GE(psnr_rgb(out, want), 45.0);
}

} // namespace
