/* Laying text out on the caption grid: wrapping, line breaks, limits and malformed text. */
#include "caption/caption-grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/* The displayed rows as text (empty cells as '.'), trailing empty cells dropped, and
 * trailing empty rows dropped. */
std::vector<std::string> rows_of(const caption_grid &grid)
{
	std::vector<std::string> rows;
	for (int r = 0; r < CAPTION_GRID_ROWS; r++) {
		std::string row;
		for (int c = 0; c < CAPTION_GRID_COLUMNS; c++) {
			const char *ch = caption_grid_cell_at(&grid, r, c, nullptr, nullptr);
			row += *ch ? ch : ".";
		}
		row.erase(row.find_last_not_of('.') + 1);
		rows.push_back(row);
	}
	while (!rows.empty() && rows.back().empty())
		rows.pop_back();
	return rows;
}

std::vector<std::string> layout(const std::string &text)
{
	caption_grid grid;
	caption_grid_fill_text(&grid, text.c_str());
	return rows_of(grid);
}

using rows = std::vector<std::string>;

} // namespace

TEST(CaptionGrid, LaysTextOut)
{
	const std::string alphabet40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
	const std::string blank_at_20 = "ABCDEFGHIJKLMNOPQRST UVWXYZabcdefghijklm";
	struct {
		const char *name;
		std::string text;
		rows expected;
	} cases[] = {
	    {"short text", "HELLO", {"HELLO"}},
	    {"spaces inside a line are kept", "HI THERE", {"HI THERE"}},
	    {"40 characters without blanks wrap after 32",
	     alphabet40,
	     {alphabet40.substr(0, 32), alphabet40.substr(32)}},
	    {"blank at 20 wraps there and is skipped",
	     blank_at_20,
	     {blank_at_20.substr(0, 20), blank_at_20.substr(21)}},
	    {"the last blank within 33 places wins",
	     "AAAA BBBB CCCC DDDD EEEE FFFF GGG HHH",
	     {"AAAA BBBB CCCC DDDD EEEE FFFF", "GGG HHH"}},
	    {"blank right after 32 characters",
	     alphabet40.substr(0, 32) + " XY",
	     {alphabet40.substr(0, 32), "XY"}},
	    {"line feeds and carriage returns break lines",
	     "AB\nCD\r\nEF\rGH",
	     {"AB", "CD", "EF", "GH"}},
	    {"leading blanks and blank lines are skipped", "   HI\n\n\n  THERE", {"HI", "THERE"}},
	    {"unencodable character leaves its cell empty", "AB€CD", {"AB.CD"}},
	    {"non-ASCII characters keep their bytes", "ÉTÉ ½ ♪", {"ÉTÉ ½ ♪"}},
	    {"no-break space is a blank between lines but a cell inside one",
	     "A\u00A0B",
	     {"A\u00A0B"}},
	    {"empty text", "", {}},
	    {"only blanks", " \t\n ", {}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.expected, layout(c.text)) << c.name;
}

TEST(CaptionGrid, KeepsOnlyTheFirst15Lines)
{
	std::string text;
	rows expected;
	for (int i = 0; i < 20; i++) {
		std::string line = "LINE " + std::to_string(i);
		text += line + "\n";
		if (i < 15)
			expected.push_back(line);
	}
	EXPECT_EQ(expected, layout(text));
}

/* Bytes that start no character, and characters cut short by the end, take one empty
 * place each and never stop the layout or read past the text. */
TEST(CaptionGrid, MalformedUtf8NeverStopsTheLayout)
{
	struct {
		const char *name;
		std::string text;
		rows expected;
	} cases[] = {
	    {"stray continuation byte",
	     "A\x80"
	     "B",
	     {"A.B"}},
	    {"lead byte cut by the end", "AB\xE2\x82", {"AB"}},
	    {"lead byte before an ASCII byte", "A\xC3Z", {"A.Z"}},
	    {"bytes that never lead",
	     "\xFF\xFE"
	     "OK",
	     {"..OK"}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.expected, layout(c.text)) << c.name;

	/* A long run of bad bytes still ends (32 places per row, 15 rows). */
	std::string junk(2000, '\x80');
	caption_grid grid;
	caption_grid_fill_text(&grid, junk.c_str());
	EXPECT_TRUE(rows_of(grid).empty());
}

TEST(CaptionGrid, CellsOutsideTheGridAndRefills)
{
	caption_grid grid;
	caption_grid_fill_text(&grid, "HELLO");
	int style = 5;
	bool underline = true;
	EXPECT_STREQ("H", caption_grid_cell_at(&grid, 0, 0, &style, &underline));
	EXPECT_EQ(0, style);
	EXPECT_FALSE(underline);

	const int outside[][2] = {{-1, 0}, {15, 0}, {0, -1}, {0, 32}, {100, 100}};
	for (const auto &rc : outside) {
		style = 5;
		underline = true;
		EXPECT_STREQ("", caption_grid_cell_at(&grid, rc[0], rc[1], &style, &underline));
		EXPECT_EQ(0, style);
		EXPECT_FALSE(underline);
	}

	/* A new text replaces the old one whole; the grid being written is left empty. */
	caption_grid_fill_text(&grid, "NO");
	EXPECT_EQ(rows{"NO"}, rows_of(grid));
	for (const auto &row : grid.writing)
		for (const caption_cell &cell : row)
			EXPECT_EQ(0, cell.ch[0]);

	caption_grid_fill_text(&grid, nullptr);
	EXPECT_TRUE(rows_of(grid).empty());
	caption_grid_fill_text(&grid, "X");
	caption_grid_reset(&grid);
	EXPECT_TRUE(rows_of(grid).empty());
}
