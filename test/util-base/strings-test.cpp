// Plain-string helpers: comparisons, search, trimming, splitting and number checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/dstr.h"

namespace {

// Feeds literals to the string helpers and checks exact results, so comparisons must give
// precisely -1, 0 or 1 and searches must give a pointer into the searched text. The local split()
// turns a C string list into a vector, which lets the splitting test compare whole lists. Null
// arguments are covered beside the ordinary ones.
TEST(Strings, Comparisons)
{
	EXPECT_EQ(astrcmpi("ABC", "abd"), -1);
	EXPECT_EQ(astrcmpi("abc", "ABC"), 0);
	EXPECT_EQ(astrcmpi("b", "A"), 1);
	// Null equals an empty string here, and further down it orders before "a".
	EXPECT_EQ(astrcmp_n(nullptr, "", 5), 0);
	EXPECT_EQ(astrcmp_n("abcx", "abcy", 3), 0);
	EXPECT_EQ(astrcmp_n("abc", "abd", 0), 0);
	EXPECT_EQ(astrcmpi_n("HELLOx", "helloY", 5), 0);
	EXPECT_EQ(astrcmpi(nullptr, "a"), -1);
	// Bytes compare signed: a UTF-8 lead byte orders before ASCII.
	EXPECT_EQ(astrcmpi("\xC3\xA9", "a"), -1);
	EXPECT_EQ(astrcmp_n("\xC3\xA9", "a", 1), -1);

	EXPECT_EQ(wstrcmpi(L"ÉCOLE", L"école"), 0);
	EXPECT_EQ(wstrcmp_n(L"abc", L"abd", 2), 0);
	EXPECT_EQ(wstrcmp_n(L"abc", L"abd", 3), -1);
	EXPECT_EQ(wstrcmpi_n(L"ABx", L"aby", 2), 0);
	EXPECT_EQ(wstrcmpi(nullptr, L""), 0);
}

TEST(Strings, CaseInsensitiveSearch)
{
	const char *text = "Hello World";
	EXPECT_EQ(astrstri(text, "WORLD"), text + 6);
	EXPECT_EQ(astrstri(text, ""), text);
	EXPECT_EQ(astrstri(text, "worlds"), nullptr);
	EXPECT_EQ(astrstri(nullptr, "a"), nullptr);
	EXPECT_EQ(astrstri(text, nullptr), nullptr);
	const wchar_t *wtext = L"Grand Ôcean";
	EXPECT_EQ(wstrstri(wtext, L"ôCEAN"), wtext + 6);
}

TEST(Strings, Depad)
{
	char a[] = " \t\r\n text here \n";
	EXPECT_STREQ(strdepad(a), "text here");
	EXPECT_EQ(strdepad(nullptr), nullptr);
	wchar_t w[] = L"\t  wide \r";
	EXPECT_EQ(std::wstring(wcsdepad(w)), L"wide");
}

// Copies the items before freeing the list, since the pointers in it are not usable afterwards.
std::vector<std::string> split(const char *text, bool keep_empty)
{
	std::vector<std::string> out;
	char **list = strlist_split(text, ',', keep_empty);
	// A null pointer ends the list; the test on p itself covers a null list.
	for (char **p = list; p && *p; p++)
		out.push_back(*p);
	strlist_free(list);
	return out;
}

TEST(Strings, Split)
{
	using V = std::vector<std::string>;
	EXPECT_EQ(split("a,,b", false), (V{"a", "b"}));
	EXPECT_EQ(split("a,,b", true), (V{"a", "", "b"}));
	EXPECT_EQ(split("a,b,", false), (V{"a", "b"}));
	EXPECT_EQ(split("a,b,", true), (V{"a", "b", ""}));
	// Empty text gives no items, or one empty item when empties are kept.
	EXPECT_EQ(split("", false), V{});
	EXPECT_EQ(split("", true), V{""});
	EXPECT_EQ(strlist_split(nullptr, ',', true), nullptr);
}

TEST(Strings, NumberValidation)
{
	struct Case {
		const char *text;
		// Number of characters to check, 0 for the whole text: "12a" passes with 2 because only
		// "12" is looked at.
		size_t n;
		bool is_int, is_float;
	} cases[] = {
		{"-42", 0, true, true},     {"4a", 0, false, false},  {"12a", 2, true, true},
		{"+", 0, false, false},     {"", 0, false, false},    {"3.14e10", 0, false, true},
		{"1e", 0, false, false},    {".5", 0, false, false},  {"1.", 0, false, true},
		{"1e5", 0, false, true},    {"-2.5", 0, false, true}, {"1.2.3", 0, false, false},
		{"1e-5", 0, false, true},   {"1e+", 0, false, false}, {"1-2", 0, false, false},
		{"1e5.0", 0, false, false},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(valid_int_str(c.text, c.n), c.is_int) << c.text;
		EXPECT_EQ(valid_float_str(c.text, c.n), c.is_float) << c.text;
	}
	EXPECT_FALSE(valid_int_str(nullptr, 0));
	EXPECT_FALSE(valid_float_str(nullptr, 0));
}

} // namespace
