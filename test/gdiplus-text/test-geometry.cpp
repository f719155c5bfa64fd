/* The size, chat-log, case and colour rules of the GDI+-design text source. */
#include "text-geometry.h"

#include <gtest/gtest.h>

// The capped rows fit a limit of 4096 x 4096 = 16777216 pixels, taken off the longer side: 2000 x
// 16000 keeps its width and gets 16777216 / 2000 = 8388 rows. A capped side is not made even
// again, as 3355 shows.
TEST(TextGeometry, BitmapSizeFollowsTheBoxAndItsLimits)
{
	struct Case {
		const char *what;
		float w, h;
		uint32_t face;
		bool vertical, extents;
		uint32_t ext_cx, ext_cy;
		uint32_t cx, cy;
	};
	const Case cases[] = {
	    {"area cap on a square box", 5000, 5000, 36, false, false, 0, 0, 5000, 3355},
	    {"odd extents made even", 10, 10, 36, false, true, 101, 33, 102, 34},
	    {"empty text: least width and the face size", 0, 0, 40, false, false, 0, 0, 2, 40},
	    {"vertical: face size is the least width", 0, 0, 40, true, false, 0, 0, 40, 2},
	    {"box rounded down after a tiny nudge", 99.99995f, 50.5f, 36, false, false, 0, 0, 100,
	     50},
	    {"clamped to 16384 before the area cap", 20000, 10, 36, false, false, 0, 0, 16384, 36},
	    {"area cap past the largest texture is clamped again", 0, 0, 0, false, true, 40000,
	     1000, 16384, 1000},
	    {"flat extents past the largest texture", 0, 0, 0, false, true, 40000, 2, 16384, 2},
	    {"tall box capped in height", 2000, 16000, 36, false, false, 0, 0, 2000, 8388},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		text_extent e =
		    text_bitmap_size(c.w, c.h, c.face, c.vertical, c.extents, c.ext_cx, c.ext_cy);
		EXPECT_EQ(e.cx, c.cx);
		EXPECT_EQ(e.cy, c.cy);
		// Checked apart from the table, so an expected value above the texture limit cannot pass
		// unnoticed.
		EXPECT_LE(e.cx, (uint32_t)TEXT_MAX_SIZE);
		EXPECT_LE(e.cy, (uint32_t)TEXT_MAX_SIZE);
	}
}

// A line feed at the end closes the last line and does not count as one more. A leading one is
// dropped even when n exceeds the number of lines.
TEST(TextGeometry, ChatLogKeepsTheLastLines)
{
	struct Case {
		std::string text;
		uint32_t n;
		std::string out;
	};
	const Case cases[] = {
	    {"one\ntwo\nthree", 2, "two\nthree"},
	    {"one\ntwo\nthree\n", 2, "two\nthree\n"},
	    {"one\ntwo", 6, "one\ntwo"},
	    {"\none\ntwo", 6, "one\ntwo"},
	    {"", 2, ""},
	    {"one\ntwo\nthree", 1, "three"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(text_last_lines(c.text, c.n), c.out);
	}
}

// Under transform 3 only white space starts a word, so the x after the hyphen stays small. An
// unknown or null locale must still change accented letters.
TEST(TextGeometry, CaseTransforms)
{
	struct Case {
		int transform;
		const char *locale;
		std::wstring in, out;
	};
	const Case cases[] = {
	    {0, "en-US", L"hello wORLD-x", L"hello wORLD-x"},
	    {1, "en-US", L"hello wORLD-x", L"HELLO WORLD-X"},
	    {2, "en-US", L"hello wORLD-x", L"hello world-x"},
	    {3, "en-US", L"hello wORLD-x", L"Hello World-x"},
	    {3, "en-US", L"  two\twords\n", L"  Two\tWords\n"},
	    {1, "zz-ZZ", L"\u00e9t\u00e9", L"\u00c9T\u00c9"},
	    {1, nullptr, L"\u00e9t\u00e9", L"\u00c9T\u00c9"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.transform);
		EXPECT_EQ(text_transform(c.in, c.transform, c.locale), c.out);
	}
}

// The swap clears the top byte. Opacity is a percentage, rounded down and put in place of any
// alpha already there: 50 * 255 / 100 = 127.5 gives 0x7F.
TEST(TextGeometry, ColourValues)
{
	EXPECT_EQ(text_swap_rb(0x00112233), 0x00332211u);
	EXPECT_EQ(text_swap_rb(0xFF112233), 0x00332211u);
	EXPECT_EQ(text_color_with_alpha(0xFFFFFF, 100), 0xFFFFFFFFu);
	EXPECT_EQ(text_color_with_alpha(0x123456, 50), 0x7F123456u);
	EXPECT_EQ(text_color_with_alpha(0xFF123456, 0), 0x00123456u);
}
