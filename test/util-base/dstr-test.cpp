// Dynamic strings: storage rules, editing, formatting and replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/dstr.h"

namespace {

// Checks a dynamic string's text together with its storage. Two rules run through the tests: an
// empty result holds no allocation at all, and a non-empty one has a capacity that counts the
// terminator. The wrapper frees its string at the end of a scope, and its str() reads a null array
// as empty text.
struct Dstr {
	dstr s = {};
	~Dstr() { dstr_free(&s); }
	std::string str() const { return s.array ? std::string(s.array, s.len) : std::string(); }
	bool no_storage() const { return !s.array && !s.len && !s.capacity; }
};

TEST(Dstr, EmptyResultsHoldNoStorage)
{
	Dstr d;
	dstr_copy(&d.s, "abc");
	dstr_copy(&d.s, "");
	EXPECT_TRUE(d.no_storage());

	dstr_catf(&d.s, "%s", "");
	EXPECT_TRUE(d.no_storage());
	dstr_copy(&d.s, "x");
	// Appending nothing releases no storage when there is already text.
	dstr_catf(&d.s, "%s", "");
	EXPECT_EQ(d.str(), "x");

	dstr_printf(&d.s, "%s", "");
	EXPECT_TRUE(d.no_storage());

	dstr_copy(&d.s, "hello");
	dstr_remove(&d.s, 0, 5);
	EXPECT_TRUE(d.no_storage());

	dstr_copy(&d.s, " \t\r\n ");
	dstr_depad(&d.s);
	EXPECT_TRUE(d.no_storage());

	dstr_ncopy(&d.s, "abc", 0);
	EXPECT_TRUE(d.no_storage());
	EXPECT_EQ(dstr_set_length(&d.s, 0), nullptr);
	EXPECT_TRUE(d.no_storage());
}

TEST(Dstr, AppendsGrowByDoublingCopiesAllocateExactly)
{
	Dstr d;
	std::vector<size_t> caps;
	for (int i = 0; i < 5; i++) {
		dstr_cat_ch(&d.s, 'a');
		caps.push_back(d.s.capacity);
	}
	// Lengths 1 to 5 need 2 to 6 bytes with the terminator, so the capacity goes from 2 to 4 at
	// the second character and to 8 at the fourth.
	EXPECT_EQ(caps, (std::vector<size_t>{2, 4, 4, 8, 8}));

	Dstr e;
	dstr_ncopy(&e.s, "abcdef", 3);
	EXPECT_EQ(e.str(), "abc");
	EXPECT_EQ(e.s.capacity, 4u);

	Dstr f;
	// The count of 10 is cut to the source's length of 3, giving a capacity of 3 + 1.
	dstr_ncopy_dstr(&f.s, &e.s, 10);
	EXPECT_EQ(f.str(), "abc");
	EXPECT_EQ(f.s.capacity, 4u);

	dstr_set_length(&f.s, 9);
	EXPECT_EQ(f.s.len, 9u);
	EXPECT_EQ(f.s.array[9], 0);
	EXPECT_EQ(std::string(f.s.array, 3), "abc");
	// Nine characters and the terminator; doubling the old 4 to 8 would not have been enough.
	EXPECT_EQ(f.s.capacity, 10u);
}

TEST(Dstr, InsertRemoveAndSubstrings)
{
	Dstr d;
	dstr_copy(&d.s, "world");
	dstr_insert(&d.s, 0, "hello ");
	dstr_insert_ch(&d.s, d.s.len, '!');
	dstr_insert(&d.s, 5, ",");
	EXPECT_EQ(d.str(), "hello, world!");
	// Source and destination are the same string, so the insertion must cope with its own source
	// moving or being reallocated.
	dstr_insert_dstr(&d.s, 0, &d.s);
	EXPECT_EQ(d.str(), "hello, world!hello, world!");

	dstr_copy(&d.s, "abcdef");
	dstr_remove(&d.s, 4, 2);
	EXPECT_EQ(d.str(), "abcd");
	dstr_remove(&d.s, 1, 2);
	EXPECT_EQ(d.str(), "ad");

	dstr_copy(&d.s, "abcdef");
	// The result overwrites its own source here too.
	dstr_mid(&d.s, &d.s, 1, 3);
	EXPECT_EQ(d.str(), "bcd");
	dstr_left(&d.s, &d.s, 2);
	EXPECT_EQ(d.str(), "bc");

	Dstr r;
	dstr_copy(&d.s, "abcdef");
	// The number is a start position, not a count: from 4, "ef" is left, and from 6, the length,
	// nothing.
	dstr_right(&r.s, &d.s, 4);
	EXPECT_EQ(r.str(), "ef");
	dstr_right(&r.s, &d.s, 6);
	EXPECT_TRUE(r.no_storage());
}

TEST(Dstr, ReplaceCases)
{
	struct Case {
		const char *text, *find, *replace, *expected;
	} cases[] = {
		{"a\\b\\c\\", "\\", "\\\\", "a\\\\b\\\\c\\\\"},
		{"aaa", "a", "aa", "aaaaaa"},
		{"one two one", "one", "1", "1 two 1"},
		{"xyxy", "xy", "ab", "abab"},
		{"nothing here", "zz", "longer", "nothing here"},
		{"cut-me-out", "-", nullptr, "cutmeout"},
	};
	// Covers replacements that are longer, shorter and of equal length, no match, and null, which
	// deletes. In "aaa" the inserted text must not be searched again, or the replacing would never
	// end.
	for (const Case &c : cases) {
		Dstr d;
		dstr_copy(&d.s, c.text);
		dstr_replace(&d.s, c.find, c.replace);
		EXPECT_EQ(d.str(), c.expected) << c.text;
		EXPECT_EQ(d.s.len, strlen(c.expected));
	}
}

TEST(Dstr, SafePrintfReplacesPlaceholdersOnlyWithGivenTexts)
{
	Dstr d;
	// A null value leaves its placeholder in the text as it stands.
	dstr_safe_printf(&d.s, "Expected '$1'", "}", nullptr, nullptr, nullptr);
	EXPECT_EQ(d.str(), "Expected '}'");
	dstr_safe_printf(&d.s, "Expected '$1'", nullptr, "x", nullptr, nullptr);
	EXPECT_EQ(d.str(), "Expected '$1'");
	// %s in a value is never interpreted; a "$2" arriving in $1 is replaced next.
	dstr_safe_printf(&d.s, "$1 and $3", "%s $2", "two", "three", nullptr);
	EXPECT_EQ(d.str(), "%s two and three");
}

TEST(Dstr, PrintfAndCatfReturnLengths)
{
	Dstr d;
	EXPECT_EQ(dstr_printf(&d.s, "%d-%s", 12, "ab"), 5);
	// Returns the length appended, not the total.
	EXPECT_EQ(dstr_catf(&d.s, "%c", 'z'), 1);
	EXPECT_EQ(d.str(), "12-abz");
	std::string big(10000, 'q');
	EXPECT_EQ(dstr_catf(&d.s, "%s", big.c_str()), 10000);
	// 5 + 1 + 10000 characters.
	EXPECT_EQ(d.s.len, 10006u);
}

TEST(Dstr, CaseAndWideConversions)
{
	Dstr d;
	dstr_copy(&d.s, "Grüße ÉTÉ");
	dstr_to_upper(&d.s);
	EXPECT_EQ(d.str(), "GRÜßE ÉTÉ"); // ß has no single-character upper case
	dstr_to_lower(&d.s);
	EXPECT_EQ(d.str(), "grüße été");

	wchar_t *w = dstr_to_wcs(&d.s);
	EXPECT_EQ(std::wstring(w), L"grüße été");
	Dstr back;
	dstr_from_wcs(&back.s, w);
	EXPECT_EQ(back.str(), "grüße été");
	// The wide copy belongs to the caller and is released with bfree().
	bfree(w);

	// Converting an empty text also drops what the string held before.
	dstr_from_wcs(&back.s, L"");
	EXPECT_TRUE(back.no_storage());
}

} // namespace
