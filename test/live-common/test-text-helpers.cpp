/* Text and URL helpers: replacing, UTF-8 to wide text, query encoding, head-image URLs,
 * URL tails and the wall clock. */
#include "text-helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

// Inserted text is not searched again: "aaa" with a replaced by aa gives six letters, where a
// rescan would never end. An empty search text matches nothing and leaves the input as it is.
TEST(TextHelpers, StringReplaceAll)
{
	struct Case {
		std::string text, from, to, expected;
	} cases[] = {
	    {"aaa", "a", "aa", "aaaaaa"},
	    {"a.b.c", ".", "", "abc"},
	    {"one two", "two", "three", "one three"},
	    {"unchanged", "", "x", "unchanged"},
	    {"", "a", "b", ""},
	};
	for (const Case &c : cases) {
		std::string text = c.text;
		EXPECT_EQ(StringReplaceAll(text, c.from, c.to), c.expected) << c.text;
		// The helper changes its argument in place and also returns the result, so both are
		// compared.
		EXPECT_EQ(text, c.expected);
	}
}

// The wide version keeps the same two rules: "xx" grows to "xxxx" and stops, and an empty search
// text changes nothing.
TEST(TextHelpers, WStringReplaceAllEndsWhenTheReplacementHoldsTheSearchedText)
{
	struct Case {
		std::wstring text, from, to, expected;
	} cases[] = {
	    {L"C:/logs/crash/report.txt", L"/", L"\\", L"C:\\logs\\crash\\report.txt"},
	    {L"xx", L"x", L"xx", L"xxxx"},
	    {L"path", L"", L"x", L"path"},
	};
	for (const Case &c : cases) {
		std::wstring text = c.text;
		EXPECT_EQ(WStringReplaceAll(text, c.from, c.to), c.expected);
	}
}

TEST(TextHelpers, AnsiToWStringReadsUtf8)
{
	const char cjk[] = "\xE6\x8F\x90\xE7\xA4\xBA";
	EXPECT_EQ(AnsiToWString(cjk, 6), L"\u63D0\u793A");
	EXPECT_EQ(AnsiToWString("abc", 0), L"");
	// The length argument decides how much is read, not a terminator: 3 bytes of "abcdef" give
	// "abc", and a zero byte inside the length is kept.
	EXPECT_EQ(AnsiToWString("abcdef", 3), L"abc");
	EXPECT_EQ(AnsiToWString("a\0b", 3), std::wstring(L"a\0b", 3));
	// One wchar_t holds the whole code point, which needs the 32-bit wchar_t of Linux.
	EXPECT_EQ(AnsiToWString("\xF0\x9F\x98\x80", 4), std::wstring(1, (wchar_t)0x1F600));
	/* Not UTF-8: cut sequences, stray continuation bytes, overlong forms, surrogates. */
	for (const char *bad : {"\xE6\x8F", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xFF"})
		EXPECT_EQ(AnsiToWString(bad, strlen(bad)), L"") << bad;
}

// A space becomes "+", and bytes other than letters, digits, "-", "." and "_" become "%" with two
// upper-case hex digits, "~" included. Encoding ends at the first zero byte, so the five bytes of
// "ab\0cd" give "ab".
TEST(TextHelpers, UrlEncode)
{
	struct Case {
		std::string text, expected;
	} cases[] = {
	    {" ~\xE4", "+%7E%E4"},
	    {"AZaz09-._", "AZaz09-._"},
	    {"a*b/c?d=e&f", "a%2Ab%2Fc%3Fd%3De%26f"},
	    {std::string("ab\0cd", 5), "ab"},
	    {"", ""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(UrlEncode(c.text), c.expected) << c.text;
}

TEST(TextHelpers, GetAvatarUrl)
{
	// The base is shared by later calls and has no trailing slash, since the path adds its own.
	// The folders are characters 1-2 and 3-4 of the id: "123" gives 12/3, and "12" leaves the
	// second folder empty.
	SetImageHostBaseUrl("https://img.example.test");
	struct Case {
		std::string id, expected;
	} cases[] = {
	    {"123456", "https://img.example.test/album/12/34/123456_S.jpg"},
	    {"123", "https://img.example.test/album/12/3/123_S.jpg"},
	    {"12", "https://img.example.test/album/12//12_S.jpg"},
	    {"1", "https://img.example.test/album/1//1_S.jpg"},
	    {"", "https://img.example.test/album///_S.jpg"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(GetAvatarUrl(c.id), c.expected) << c.id;
}

// The result starts with the last "/" itself; without one it is empty, and backslashes do not
// count.
TEST(TextHelpers, GetUrlFileName)
{
	struct Case {
		std::string url, expected;
	} cases[] = {
	    {"https://img.example.test/gift/rose.png", "/rose.png"},
	    {"https://img.example.test/gift/", "/"},
	    {"name-without-slash", ""},
	    {"", ""},
	    {"C:\\dir\\file.png", ""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(GetUrlFileName(c.url), c.expected) << c.url;
}

TEST(TextHelpers, GetLocalTimeMsIsTheEpochTime)
{
	// time() drops the fraction, so the upper bound adds 999 ms: at 10.4 s the bounds are 10000
	// and 10999 around 10400.
	int64_t before = (int64_t)time(nullptr) * 1000;
	int64_t now = GetLocalTimeMs();
	int64_t after = (int64_t)time(nullptr) * 1000 + 999;
	EXPECT_GE(now, before);
	EXPECT_LE(now, after);
}
