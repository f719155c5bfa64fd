/* The text record on the real "text_gdiplus" type and its "scroll_filter", drawn on the
 * core. */
#include "params-fixture.h"

#include "source-params.h"
#include "source-read-back.h"

namespace
{

using Text = ParamsTest;

// As with the camera's key filter, the type's display name is also the name of the filter on the
// source.
const char *scroll_name()
{
	return zub_source_get_display_name("scroll_filter");
}

// The flags sit in a "font" object inside the settings. That object comes with a reference of its
// own, which the second Data releases.
long long font_flags(zub_source_t *source)
{
	Data s = settings_of(source);
	Data font(zub_data_get_obj(s.get(), "font"));
	return zub_data_get_int(font.get(), "flags");
}

TEST_F(Text, FontFlagsAreBitsBothWays)
{
	// Bold counts 1, italic 2 and underline 4, so bold with underline is 5 and italic with
	// underline is 6.
	struct Case {
		bool bold, italic, underline;
		long long flags;
	} cases[] = {
	    {true, false, true, 5},
	    {false, true, true, 6},
	    {true, true, true, 7},
	    {false, false, false, 0},
	};
	for (const Case &c : cases) {
		TextSourceParam param;
		param.text = "flags";
		param.bold = c.bold;
		param.italic = c.italic;
		param.underline = c.underline;
		Source text(param.CreateSource());
		ASSERT_TRUE(text);
		EXPECT_EQ(font_flags(text.get()), c.flags);

		TextSourceParam read;
		// All three start as the opposite of the bold value, so bold cannot come out right unless
		// the reader sets it.
		read.bold = read.italic = read.underline = !c.bold;
		ASSERT_TRUE(ReadTextSourceParam(text.get(), read));
		EXPECT_EQ(read.bold, c.bold);
		EXPECT_EQ(read.italic, c.italic);
		EXPECT_EQ(read.underline, c.underline);
		// Neither face nor size is set by the test, so these are the defaults after a trip through
		// the settings.
		EXPECT_EQ(read.font_face, "微软雅黑");
		EXPECT_EQ(read.font_size, 36);
		zub_source_remove(text.get());
	}
}

// The record counts transparency and the settings count opacity, each as 100 minus the other: 30
// is stored as 70, and 100 as 0. Colours have their first and third bytes swapped, so 0xFF8000 is
// stored as 0x0080FF.
TEST_F(Text, TransparencyIsStoredAsOpacityAndColoursSwapped)
{
	TextSourceParam param;
	param.text = "colours";
	param.transparency = 30;
	param.bk_transparency = 100;
	param.outline_transparency = 0;
	param.color = 0xFF8000;
	param.bk_color = 0x0000FF;
	Source text(param.CreateSource());
	ASSERT_TRUE(text);
	Data s = settings_of(text.get());
	EXPECT_EQ(zub_data_get_int(s.get(), "opacity"), 70);
	EXPECT_EQ(zub_data_get_int(s.get(), "bk_opacity"), 0);
	EXPECT_EQ(zub_data_get_int(s.get(), "outline_opacity"), 100);
	EXPECT_EQ(zub_data_get_int(s.get(), "color"), 0x0080FF);
	EXPECT_EQ(zub_data_get_int(s.get(), "bk_color"), 0xFF0000);

	TextSourceParam read;
	ASSERT_TRUE(ReadTextSourceParam(text.get(), read));
	EXPECT_EQ(read.transparency, 30);
	EXPECT_EQ(read.bk_transparency, 100);
	EXPECT_EQ(read.outline_transparency, 0);
	EXPECT_EQ(read.color, 0xFF8000u);
	EXPECT_EQ(read.bk_color, 0x0000FFu);
	EXPECT_EQ(read.text, "colours");
}

TEST_F(Text, FileOrTextIsWrittenAndTheOtherKept)
{
	TextSourceParam param;
	param.text = "typed";
	Source text(param.CreateSource());
	ASSERT_TRUE(text);
	param.read_from_file = true;
	param.file = "/tmp/lines.txt";
	// With reading from a file switched on, this text must not reach the settings. The "typed"
	// stored at creation has to survive.
	param.text = "not written";
	ASSERT_TRUE(UpdateTextSource(text.get(), param));
	Data s = settings_of(text.get());
	EXPECT_STREQ(zub_data_get_string(s.get(), "text"), "typed");
	EXPECT_STREQ(zub_data_get_string(s.get(), "file"), "/tmp/lines.txt");

	TextSourceParam read;
	ASSERT_TRUE(ReadTextSourceParam(text.get(), read));
	EXPECT_TRUE(read.read_from_file);
	EXPECT_EQ(read.file, "/tmp/lines.txt");
	// The reader fills in the side that is in use, so the stored "typed" does not appear in the
	// record.
	EXPECT_TRUE(read.text.empty());
	EXPECT_FALSE(ReadTextSourceParam(nullptr, read));
}

TEST_F(Text, EveryTextCarriesOneScrollFilterAtItsSpeeds)
{
	// The speed goes to one axis and the other gets 0: 50 with vertical set becomes 0 and 50, and
	// 40 without it becomes 40 and 0. At speed 0 the filter is still there, standing still.
	struct Case {
		bool vertical;
		int speed;
		double x, y;
	} cases[] = {{true, 50, 0, 50}, {false, 0, 0, 0}, {false, 40, 40, 0}};
	for (const Case &c : cases) {
		TextSourceParam param;
		param.text = "scroll";
		param.vertical = c.vertical;
		param.slide_speed = c.speed;
		Source text(param.CreateSource());
		ASSERT_TRUE(text);
		// Creation has already added the filter. Writing the same record again must find that one
		// and not add a second.
		ASSERT_TRUE(UpdateTextSource(text.get(), param));
		EXPECT_EQ(zub_source_filter_count(text.get()), 1u);
		Source scroll = filter_named(text.get(), scroll_name());
		ASSERT_TRUE(scroll);
		EXPECT_STREQ(zub_source_get_id(scroll.get()), "scroll_filter");
		Data fs = settings_of(scroll.get());
		EXPECT_DOUBLE_EQ(zub_data_get_double(fs.get(), "speed_x"), c.x);
		EXPECT_DOUBLE_EQ(zub_data_get_double(fs.get(), "speed_y"), c.y);
		EXPECT_FALSE(zub_data_get_bool(fs.get(), "limit_cx"));
		EXPECT_FALSE(zub_data_get_bool(fs.get(), "limit_cy"));
		zub_source_remove(text.get());
	}
}

TEST_F(Text, ScrollingTextMovesBetweenTwoFrames)
{
	TextSourceParam param;
	param.text = "Tavicast scrolling line";
	param.font_face = "DejaVu Sans";
	param.font_size = 32;
	// A fully transparent background leaves the letters as the covered pixels, which the count
	// below relies on.
	param.bk_transparency = 100;
	param.slide_speed = 40;
	Source text(param.CreateSource());
	ASSERT_TRUE(text);

	/* The source is drawn with its type's defaults until the graphics thread has run
	 * the written settings' update: wait for the line itself, not just for a size. */
	const struct vec4 clear = {};
	uint32_t cx = 0, cy = 0;
	Picture first;
	size_t covered = 0;
	// The wait is bounded: at most 200 turns, ending at the first picture with any covered pixel.
	// If none comes, the checks after the loop report it.
	for (int i = 0; i < 200 && !covered; i++) {
		settle(1);
		cx = zub_source_get_width(text.get());
		cy = zub_source_get_height(text.get());
		// Until the source has a size there is nothing to read back.
		if (!cx || !cy)
			continue;
		first = read_back_picture(text.get(), cx, cy, clear);
		// Pixels are four bytes with alpha last, so the count starts at byte 3 and goes on in
		// steps of 4.
		for (size_t p = 3; p < first.rgba.size(); p += 4)
			covered += first.rgba[p] != 0;
	}
	ASSERT_GT(cx, 0u);
	ASSERT_GT(cy, 0u);
	ASSERT_FALSE(first.rgba.empty());
	EXPECT_GT(covered, 0u);

	/* The filter learns the picture's size when drawn and moves on each tick. */
	Picture second;
	// Both pictures are read at the same width and height, so a difference is movement and not a
	// change of size. The loop ends at the first one that differs, or after 100 tries, when the
	// check below fails.
	for (int i = 0; i < 100 && (second.rgba.empty() || second.rgba == first.rgba); i++) {
		settle(2);
		second = read_back_picture(text.get(), cx, cy, clear);
	}
	EXPECT_NE(second.rgba, first.rgba);
}

} // namespace
