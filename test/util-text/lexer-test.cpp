// String references, the base lexer and the error list.
#include "text-test-util.h"
#include "util/bmem.h"
#include "util/lexer.h"

#include <gtest/gtest.h>

using texttest::ref_str;

namespace {

// Runs the lexer over the text until it reports the end and returns the tokens with their types.
// The token texts are copied into strings, because the references point into text that lexer_free
// releases.
std::vector<std::pair<base_token_type, std::string>> base_tokens(const char *text, bool ignore_ws)
{
	lexer lex;
	lexer_init(&lex);
	lexer_start(&lex, text);
	std::vector<std::pair<base_token_type, std::string>> out;
	base_token t;
	while (lexer_getbasetoken(&lex, &t, ignore_ws))
		out.emplace_back(t.type, ref_str(t.text));
	// The end stays the end.
	EXPECT_FALSE(lexer_getbasetoken(&lex, &t, ignore_ws));
	lexer_free(&lex);
	return out;
}

} // namespace

TEST(BaseLexer, ClassesWithAndWithoutWhitespace)
{
	const char *text = "ab12 _x\r\n\ty";
	// The CR LF pair is one whitespace token, but the tab after it is a token of its own. The
	// underscore is neither letter nor digit, so "_x" arrives as two tokens.
	std::vector<std::pair<base_token_type, std::string>> all = {
		{BASE_TOKEN_ALPHA, "ab"},        {BASE_TOKEN_DIGIT, "12"},
		{BASE_TOKEN_WHITESPACE, " "},    {BASE_TOKEN_OTHER, "_"},
		{BASE_TOKEN_ALPHA, "x"},         {BASE_TOKEN_WHITESPACE, "\r\n"},
		{BASE_TOKEN_WHITESPACE, "\t"},   {BASE_TOKEN_ALPHA, "y"},
	};
	EXPECT_EQ(base_tokens(text, false), all);

	std::vector<std::pair<base_token_type, std::string>> no_ws = {
		{BASE_TOKEN_ALPHA, "ab"}, {BASE_TOKEN_DIGIT, "12"}, {BASE_TOKEN_OTHER, "_"},
		{BASE_TOKEN_ALPHA, "x"},  {BASE_TOKEN_ALPHA, "y"},
	};
	EXPECT_EQ(base_tokens(text, true), no_ws);
}

TEST(BaseLexer, LineBreakPairsAndHighBytes)
{
	auto lfcr = base_tokens("\n\r", false);
	ASSERT_EQ(lfcr.size(), 1u);
	EXPECT_EQ(lfcr[0].second, "\n\r");

	// Two equal characters don't form a pair, so they count as two line breaks.
	auto crcr = base_tokens("\r\r", false);
	EXPECT_EQ(crcr.size(), 2u);

	// Every byte of a UTF-8 sequence is an "other" token of its own.
	auto utf8 = base_tokens("\xc3\xa9", false);
	ASSERT_EQ(utf8.size(), 2u);
	EXPECT_EQ(utf8[0].first, BASE_TOKEN_OTHER);
	EXPECT_EQ(utf8[1].first, BASE_TOKEN_OTHER);
}

TEST(BaseLexer, NoTextAndMovedText)
{
	lexer lex;
	lexer_init(&lex);
	base_token t;
	// A lexer that was given no text reports the end at once.
	EXPECT_FALSE(lexer_getbasetoken(&lex, &t, false));

	// The lexer takes over the bstrdup copy and lexer_free releases it, so there is no bfree here.
	lexer_start_move(&lex, bstrdup("abc"));
	ASSERT_TRUE(lexer_getbasetoken(&lex, &t, false));
	EXPECT_EQ(ref_str(t.text), "abc");
	// Goes back to the start of the same text, which is why "abc" comes out a second time.
	lexer_reset(&lex);
	ASSERT_TRUE(lexer_getbasetoken(&lex, &t, false));
	EXPECT_EQ(ref_str(t.text), "abc");
	lexer_free(&lex);
}

TEST(StrRef, Comparisons)
{
	const char *abcdef = "abcdef";
	// Covers three of six characters with no terminator behind them, so a comparison must stop at
	// the length. Against "abcd" it gives -1 although the buffer itself goes on with "d".
	strref abc{abcdef, 3};
	// The exact results -1, 0 and 1 are checked. "abc" against "ABC" gives 1, since lower-case
	// letters have the higher codes. A null reference equals both an empty and a null text.
	struct {
		const strref ref;
		const char *text;
		bool ignore_case;
		int expected;
	} cases[] = {
		{abc, "abc", false, 0},
		{abc, "abcd", false, -1},
		{abc, "ab", false, 1},
		{abc, "abd", false, -1},
		{abc, "ABC", false, 1},
		{abc, "ABC", true, 0},
		{{nullptr, 0}, "", false, 0},
		{{nullptr, 0}, nullptr, false, 0},
		{{nullptr, 0}, "x", false, -1},
		{{abcdef, 0}, "x", false, -1},
		{{"Include", 7}, "include", true, 0},
		{{"Include", 7}, "include", false, -1},
		{abc, nullptr, false, 1},
	};
	for (const auto &c : cases) {
		int got = c.ignore_case ? strref_cmpi(&c.ref, c.text) : strref_cmp(&c.ref, c.text);
		EXPECT_EQ(got, c.expected) << ref_str(c.ref) << " vs " << (c.text ? c.text : "null");
	}
}

TEST(StrRef, ReferenceAgainstReference)
{
	// a covers the first six characters of "float4x", so it equals b although the text behind it
	// goes on.
	strref a{"float4x", 6}, b{"float4", 6}, c{"FLOAT4", 6}, d{"float", 5}, empty{nullptr, 0};
	EXPECT_EQ(strref_cmp_strref(&a, &b), 0);
	EXPECT_NE(strref_cmp_strref(&b, &c), 0);
	EXPECT_EQ(strref_cmpi_strref(&b, &c), 0);
	EXPECT_NE(strref_cmp_strref(&b, &d), 0);
	EXPECT_NE(strref_cmp_strref(&d, &b), 0);
	EXPECT_EQ(strref_cmp_strref(&empty, &empty), 0);
	// An empty reference against a filled one gives -1 on either side, so here the result says
	// "different" and gives no order.
	EXPECT_EQ(strref_cmp_strref(&empty, &b), -1);
	EXPECT_EQ(strref_cmp_strref(&b, &empty), -1);

	strref joined{"abcd", 2}, tail{"abcd" + 2, 2};
	// joined grows from 2 to 4 characters and so takes in the "cd" that follows in its own text.
	strref_add(&joined, &tail);
	EXPECT_EQ(ref_str(joined), "abcd");
}

TEST(BaseLexer, RowsAndColumns)
{
	lexer lex;
	lexer_init(&lex);
	// CR LF is one line break, which puts "b" at offset 3 in row 2. The two LFs are two breaks, so
	// "y" at offset 6 is in row 4.
	lexer_start(&lex, "a\r\nb\n\ny");
	struct {
		size_t offset;
		uint32_t row, col;
	} cases[] = {{0, 1, 1}, {1, 1, 2}, {3, 2, 1}, {4, 2, 2}, {6, 4, 1}};
	for (const auto &c : cases) {
		uint32_t row = 0, col = 0;
		// The position is worked out from a pointer into the lexer's own text, hence lex.text and
		// not the literal.
		lexer_getstroffset(&lex, lex.text + c.offset, &row, &col);
		EXPECT_EQ(row, c.row) << c.offset;
		EXPECT_EQ(col, c.col) << c.offset;
	}

	// The 77 is a marker: a null position must leave the outputs as they were.
	uint32_t row = 77, col = 77;
	lexer_getstroffset(&lex, nullptr, &row, &col);
	EXPECT_EQ(row, 77u);
	lexer_free(&lex);
}

TEST(ErrorData, BuildStringAndLevels)
{
	error_data ed;
	error_data_init(&ed);
	// An empty list gives null, not an empty string.
	EXPECT_EQ(error_data_buildstring(&ed), nullptr);
	EXPECT_FALSE(error_data_has_errors(&ed));

	error_data_add(&ed, "a.effect", 3, 7, "careful", ERROR_LEVEL_WARNING);
	EXPECT_FALSE(error_data_has_errors(&ed));
	// The caller owns the built string and frees it with bfree. The list keeps its entries, so the
	// next string repeats this line.
	char *one = error_data_buildstring(&ed);
	EXPECT_STREQ(one, "a.effect (3, 7): careful\n");
	bfree(one);

	error_data_add(&ed, "b.effect", 10, 1, "broken", ERROR_LEVEL_ERROR);
	EXPECT_TRUE(error_data_has_errors(&ed));
	char *two = error_data_buildstring(&ed);
	EXPECT_STREQ(two, "a.effect (3, 7): careful\nb.effect (10, 1): broken\n");
	bfree(two);

	ASSERT_EQ(ed.errors.num, 2u);
	EXPECT_EQ(error_data_item(&ed, 1)->level, ERROR_LEVEL_ERROR);
	error_data_add(nullptr, "x", 1, 1, "ignored", ERROR_LEVEL_ERROR);
	error_data_free(&ed);
	EXPECT_EQ(ed.errors.num, 0u);
}
