// UTF-8, wide and multibyte conversions.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "util/text-convert.h"
#include "util/bmem.h"

namespace {

// Checks the conversions in two forms: one fills a caller's buffer of a given size, the _ptr one
// hands back an allocated text that the test releases with bfree. Returned lengths leave out the
// terminator, and a length argument of 0 means the whole input. The multibyte test switches the
// process-wide locale and sets it back to "C" at its end.
TEST(TextConvert, BufferSizesAndQueries)
{
	wchar_t small[3] = {L'x', L'x', L'x'};
	// The buffer size counts the terminator, so three characters need four elements. A buffer that
	// is too small gives 0 and an empty text, not a shortened one.
	EXPECT_EQ(os_utf8_to_wcs("abc", 0, small, 3), 0u);
	EXPECT_EQ(small[0], 0);
	wchar_t fits[4];
	EXPECT_EQ(os_utf8_to_wcs("abc", 0, fits, 4), 3u);
	EXPECT_EQ(std::wstring(fits), L"abc");
	// A null buffer asks for the length only: six bytes make five wide characters.
	EXPECT_EQ(os_utf8_to_wcs("h\xC3\xA9llo", 0, nullptr, 0), 5u);
	EXPECT_EQ(os_utf8_to_wcs("abc", 0, fits, 0), 0u);
	EXPECT_EQ(os_utf8_to_wcs("abcdef", 2, fits, 4), 2u);
	EXPECT_EQ(std::wstring(fits), L"ab");

	char out[8];
	// Two bytes for the first character and three for the second make 5, so a buffer of 5 is
	// refused and 6 fits.
	EXPECT_EQ(os_wcs_to_utf8(L"é€", 0, nullptr, 0), 5u);
	EXPECT_EQ(os_wcs_to_utf8(L"é€", 0, out, 5), 0u);
	EXPECT_EQ(os_wcs_to_utf8(L"é€", 0, out, 6), 5u);
	EXPECT_STREQ(out, "\xC3\xA9\xE2\x82\xAC");
}

TEST(TextConvert, ByteOrderMarkIsSkipped)
{
	wchar_t *w = nullptr;
	EXPECT_EQ(os_utf8_to_wcs_ptr("\xEF\xBB\xBFhi", 0, &w), 2u);
	EXPECT_EQ(std::wstring(w), L"hi");
	bfree(w);
}

TEST(TextConvert, RoundTripsAllPlanes)
{
	const char *text = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xA5"; // A é 中 🎥
	wchar_t *w = nullptr;
	// The input takes 1 + 2 + 3 + 4 = 10 bytes; a count of 4 needs a wchar_t that holds the last
	// character in one unit.
	EXPECT_EQ(os_utf8_to_wcs_ptr(text, 0, &w), 4u);
	char *back = nullptr;
	EXPECT_EQ(os_wcs_to_utf8_ptr(w, 0, &back), strlen(text));
	EXPECT_STREQ(back, text);
	bfree(w);
	bfree(back);
}

TEST(TextConvert, MalformedUtf8BecomesReplacementCharacters)
{
	wchar_t *w = nullptr;
	os_utf8_to_wcs_ptr("a\xC3(\xED\xA0\x80z", 0, &w); // truncated lead, encoded surrogate
	std::wstring s(w);
	// Only the ends and the presence of a replacement are checked, which leaves the number of
	// replacements open.
	EXPECT_EQ(s.front(), L'a');
	EXPECT_EQ(s.back(), L'z');
	EXPECT_NE(s.find(L'\xFFFD'), std::wstring::npos);
	bfree(w);
}

TEST(TextConvert, NullInputs)
{
	// Starts from a non-null junk value, so the later null checks prove that the call wrote its
	// output.
	wchar_t *w = reinterpret_cast<wchar_t *>(1);
	char *c = reinterpret_cast<char *>(1);
	EXPECT_EQ(os_utf8_to_wcs(nullptr, 0, nullptr, 0), 0u);
	EXPECT_EQ(os_wcs_to_utf8(nullptr, 0, nullptr, 0), 0u);
	EXPECT_EQ(os_mbs_to_wcs(nullptr, 0, nullptr, 0), 0u);
	EXPECT_EQ(os_wcs_to_mbs(nullptr, 0, nullptr, 0), 0u);
	EXPECT_EQ(os_utf8_to_wcs_ptr(nullptr, 0, &w), 0u);
	EXPECT_EQ(w, nullptr);
	c = reinterpret_cast<char *>(1);
	EXPECT_EQ(os_wcs_to_utf8_ptr(nullptr, 0, &c), 0u);
	EXPECT_EQ(c, nullptr);
	c = reinterpret_cast<char *>(1);
	EXPECT_EQ(os_utf8_to_mbs_ptr(nullptr, 0, &c), 0u);
	EXPECT_EQ(c, nullptr);
	c = reinterpret_cast<char *>(1);
	EXPECT_EQ(os_mbs_to_utf8_ptr(nullptr, 0, &c), 0u);
	EXPECT_EQ(c, nullptr);
	w = reinterpret_cast<wchar_t *>(1);
	EXPECT_EQ(os_mbs_to_wcs_ptr(nullptr, 0, &w), 0u);
	EXPECT_EQ(w, nullptr);
	c = reinterpret_cast<char *>(1);
	EXPECT_EQ(os_wcs_to_mbs_ptr(nullptr, 0, &c), 0u);
	EXPECT_EQ(c, nullptr);
}

TEST(TextConvert, MultibyteFollowsTheLocale)
{
	// In the C locale non-ASCII cannot be represented: the conversion yields an empty text.
	setlocale(LC_CTYPE, "C");
	char *mbs = nullptr;
	EXPECT_EQ(os_utf8_to_mbs_ptr("caf\xC3\xA9", 0, &mbs), 0u);
	EXPECT_STREQ(mbs, "");
	// Must come before the next conversion, which overwrites the pointer.
	bfree(mbs);

	ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
	EXPECT_EQ(os_utf8_to_mbs_ptr("caf\xC3\xA9", 0, &mbs), 5u);
	EXPECT_STREQ(mbs, "caf\xC3\xA9");
	char *utf8 = nullptr;
	EXPECT_EQ(os_mbs_to_utf8_ptr(mbs, 0, &utf8), 5u);
	EXPECT_STREQ(utf8, "caf\xC3\xA9");
	bfree(mbs);
	bfree(utf8);
	setlocale(LC_CTYPE, "C");
}

} // namespace

TEST(TextConvert, Utf8Validity)
{
	// The bytes are a std::string so that the case with an embedded zero keeps its full length. F4
	// 8F BF BF is the last code point, U+10FFFF, and F4 90 80 80 lies just past it.
	const struct {
		std::string bytes;
		bool valid;
	} cases[] = {
	    {"", true},
	    {"plain ASCII", true},
	    {"\xE4\xB8\xBB\xE6\x92\xAD \xC3\xA9 \xF0\x9F\x98\x80", true},
	    {"\xF4\x8F\xBF\xBF", true},
	    {std::string("a\0b", 3), false},
	    {"\xFF", false},
	    {"\x80", false},
	    {"\xC3", false},
	    {"\xE4\xB8", false},
	    {"\xC0\xAF", false},
	    {"\xE0\x80\xAF", false},
	    {"\xED\xA0\x80", false},
	    {"\xF4\x90\x80\x80", false},
	    {"\xF5\x80\x80\x80", false},
	    {"ok\xC3(", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(utf8_is_valid(c.bytes.data(), c.bytes.size()), c.valid)
		    << testing::PrintToString(c.bytes);
	EXPECT_TRUE(utf8_is_valid(nullptr, 0));
	EXPECT_FALSE(utf8_is_valid(nullptr, 1));
	/* The length bounds the check: a valid prefix of a longer block. */
	EXPECT_TRUE(utf8_is_valid("ab\xFF", 2));
}
