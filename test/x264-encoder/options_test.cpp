/* Splitting of the free-form x264 option text into pairs and ignored words. */
#include "x264-options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

// Input text, which may be null, with the pairs and ignored words expected from it. Both lists are
// compared in order.
struct OptionCase {
	const char *text;
	Pairs pairs;
	Words ignored;
};

// GoogleTest prints a failing case through this. Null gets a word of its own because streaming a
// null char pointer is undefined.
void PrintTo(const OptionCase &c, std::ostream *os)
{
	*os << (c.text ? c.text : "null");
}

class OptionParse : public ::testing::TestWithParam<OptionCase>
{
};

TEST_P(OptionParse, SplitsPairsAndIgnoredWordsInOrder)
{
	const OptionCase &c = GetParam();
	struct x264_option_list list;
	x264_options_parse(&list, c.text);

	Pairs pairs;
	// Copying into std::string makes the later comparison one of contents, not of pointers.
	for (size_t i = 0; i < list.pairs.num; i++)
		pairs.emplace_back(list.pairs.array[i].name, list.pairs.array[i].value);
	Words ignored(list.ignored.array, list.ignored.array + list.ignored.num);
	EXPECT_EQ(pairs, c.pairs);
	EXPECT_EQ(ignored, c.ignored);

	x264_options_free(&list);
	// Freeing must also reset the list, not just release its memory.
	EXPECT_EQ(list.pairs.num, 0u);
	EXPECT_EQ(list.words, nullptr);
}

// "junk" has no "=", "=x" no name and "a=" no value, so they are ignored; "a==" splits at the
// first "=" into "a" and "=".
INSTANTIATE_TEST_SUITE_P(
    Texts, OptionParse,
    ::testing::Values(OptionCase{nullptr, {}, {}}, OptionCase{"", {}, {}},
		      OptionCase{"   ", {}, {}},
		      OptionCase{"bframes=0 keyint=120 junk =x a=",
				 {{"bframes", "0"}, {"keyint", "120"}},
				 {"junk", "=x", "a="}},
		      /* extra "=" belong to the value; runs of spaces make no empty words */
		      OptionCase{
			  "  zones=0,10,q=20   x=y=z ", {{"zones", "0,10,q=20"}, {"x", "y=z"}}, {}},
		      OptionCase{"=", {}, {"="}}, OptionCase{"a==", {{"a", "="}}, {}}));

} // namespace
