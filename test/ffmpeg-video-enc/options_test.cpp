// The "ffmpeg_opts" parser: which words become options and which are ignored, in order.
#include "ffmpeg-options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

// Runs the option parser over a table of texts and compares both of its results, the name and
// value pairs and the ignored words, with the expected lists, order included. Each case then frees
// the result and checks that it was reset.
struct OptionsCase {
	const char *text;
	std::vector<std::pair<std::string, std::string>> options;
	std::vector<std::string> ignored;
};

class OptionsParse : public ::testing::TestWithParam<OptionsCase>
{
};

TEST_P(OptionsParse, SplitsOptionsFromIgnoredWords)
{
	const OptionsCase &c = GetParam();
	struct ffmpeg_options opts = ffmpeg_parse_options(c.text);

	std::vector<std::pair<std::string, std::string>> options;
	for (size_t i = 0; i < opts.count; i++)
		options.emplace_back(opts.options[i].name, opts.options[i].value);
	// Copied into strings, so the comparison goes by text and not by pointer.
	std::vector<std::string> ignored(opts.ignored_words,
					 opts.ignored_words + opts.ignored_word_count);
	EXPECT_EQ(options, c.options);
	EXPECT_EQ(ignored, c.ignored);

	ffmpeg_free_options(&opts);
	EXPECT_EQ(opts.count, 0u);
	EXPECT_EQ(opts.input_words, nullptr);
}

// In "a=1 b =c" the space cuts b from its value: "b" has no equals sign and "=c" has no name, so
// both are ignored.
INSTANTIATE_TEST_SUITE_P(
    Texts, OptionsParse,
    ::testing::Values(OptionsCase{nullptr, {}, {}}, OptionsCase{"", {}, {}},
		      OptionsCase{"   ", {}, {}},
		      OptionsCase{"a=1 b =c", {{"a", "1"}}, {"b", "=c"}},
		      OptionsCase{"a=1 =2 b= c", {{"a", "1"}}, {"=2", "b=", "c"}},
		      /* Only the first "=" splits; spaces in a row make no empty words. */
		      OptionsCase{"x264-params=a=1:b=2   tune=zerolatency",
				  {{"x264-params", "a=1:b=2"}, {"tune", "zerolatency"}},
				  {}}));

} // namespace
