/* The font index without a core: style cleaning, the choice of an entry for a request,
 * the code pages of SFNT name records and their conversion to UTF-8. */
#include "font-index.h"

#include "util/bmem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Compares the font index's helper functions with tables of expected answers, without opening a
// font file. HandIndex turns EntrySpec rows into a real index holding allocated copies of their
// strings, and font_index_match then searches it. The entry it returns is read while the HandIndex
// still lives. Strings returned by the cleaning and conversion helpers belong to the caller, who
// releases them with bfree.
struct EntrySpec {
	const char *text;
	uint32_t face_len;
	bool bold, italic;
	std::vector<int> sizes; /* non-empty: a bitmap face */
	const char *path;
};

/* An index made by hand, freed with the object. */
struct HandIndex {
	font_index_t index = {};
	explicit HandIndex(const std::vector<EntrySpec> &specs)
	{
		for (const EntrySpec &s : specs) {
			struct font_index_entry e = {};
			e.face_and_style = bstrdup(s.text);
			e.full_len = (uint32_t)strlen(s.text);
			e.face_len = s.face_len;
			e.bold = s.bold;
			e.italic = s.italic;
			// A face counts as bitmap just by having sizes: {8, 12, 20} gives is_bitmap with
			// num_sizes 3, while {} leaves the sizes pointer null.
			e.is_bitmap = !s.sizes.empty();
			e.num_sizes = (uint32_t)s.sizes.size();
			if (e.num_sizes) {
				e.sizes = (int *)bmalloc(sizeof(int) * e.num_sizes);
				std::copy(s.sizes.begin(), s.sizes.end(), e.sizes);
			}
			e.path = bstrdup(s.path);
			// From here the index owns the allocated pointers in e, so they are not freed in this
			// loop.
			da_push_back(index, &e);
		}
	}
	~HandIndex() { font_index_free(&index); }
};

std::string cleaned(const char *style)
{
	// The result must be a string even for a null style, since it is copied without a check.
	char *out = font_clean_style(style);
	std::string s = out;
	bfree(out);
	return s;
}

} // namespace

TEST(FontIndex, StyleIsCleanedOfBoldAndItalic)
{
	// Bold and Italic go even inside a word, so "SemiBoldItalic" leaves "Semi", while Oblique
	// stays. Blanks are trimmed at the ends and runs of them shrink to one.
	const std::pair<const char *, const char *> cases[] = {
	    {"Bold Italic", ""},
	    {"Regular", "Regular"},
	    {"Condensed Bold", "Condensed"},
	    {" Light  Bold Oblique ", "Light Oblique"},
	    {"SemiBoldItalic", "Semi"},
	    {"", ""},
	    {nullptr, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.first ? c.first : "(null)");
		EXPECT_EQ(cleaned(c.first), c.second);
	}
}

TEST(FontIndex, RequestPicksTheBestEntry)
{
	HandIndex idx({
	    {"Arial", 5, false, false, {}, "arial.ttf"},
	    {"Arial", 5, true, false, {}, "arialbd.ttf"},
	    {"Arial", 5, true, true, {}, "arialbi.ttf"},
	    {"Arial", 5, false, true, {}, "ariali.ttf"},
	    {"Arial Black", 11, false, false, {}, "ariblk.ttf"},
	    {"Arial Narrow", 12, false, false, {}, "arialn.ttf"},
	    {"Terminal", 8, false, false, {8, 12, 20}, "term-small.fon"},
	    {"Terminal", 8, false, false, {30, 40}, "term-large.fon"},
	});
	struct Case {
		const char *family, *style;
		uint16_t size;
		uint32_t flags;
		const char *path; /* null: no font */
	};
	// Flag 1 asks for bold and flag 2 for italic, so 3 picks arialbi.ttf. Case is ignored, but
	// "Ari" is no match for Arial. A family without the wanted weight still wins by name, as Arial
	// Black does with flags 3. Between the bitmap entries the nearest size decides: 38 is 2 away
	// from 40 but 18 away from 20.
	const Case cases[] = {
	    {"Arial", "Bold Italic", 32, 3, "arialbi.ttf"},
	    {"Arial", "", 32, 0, "arial.ttf"},
	    {"Arial", "", 32, 1, "arialbd.ttf"},
	    {"arial", "", 32, 2, "ariali.ttf"},
	    {"Arial Black", "", 32, 0, "ariblk.ttf"},
	    {"Arial Black", "", 32, 3, "ariblk.ttf"},
	    {"Arial Narrow", "Bold", 32, 0, "arialn.ttf"},
	    {"Ari", "", 32, 0, nullptr},
	    {"Helvetica", "", 32, 0, nullptr},
	    {"", "", 32, 0, nullptr},
	    {nullptr, "", 32, 0, nullptr},
	    {"Terminal", "", 12, 0, "term-small.fon"},
	    {"Terminal", "", 38, 0, "term-large.fon"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.family ? c.family : "(null)") + " / " + c.style + " / " +
			     std::to_string(c.flags));
		const font_index_entry *e =
		    font_index_match(&idx.index, c.family, c.style, c.size, c.flags);
		// A missing entry is compared as "(none)", so an unexpected miss fails its case instead of
		// being dereferenced.
		if (!c.path)
			EXPECT_EQ(e, nullptr);
		else
			EXPECT_STREQ(e ? e->path : "(none)", c.path);
	}
}

TEST(FontIndex, NameRecordsChooseTheirCodePage)
{
	struct Case {
		uint16_t platform, encoding, language;
		uint32_t code_page;
	};
	// Code page 0 means the record is skipped. On platform 1 the language can refine the choice:
	// encoding 0 gives 10079 for language 15 but falls back to 10000 for language 99.
	const Case cases[] = {
	    {0, 3, 0, 1201},   {2, 0, 0, 20127},  {2, 1, 0, 0},       {2, 2, 0, 28591},
	    {2, 3, 0, 0},      {3, 0, 0, 1201},   {3, 1, 1033, 1201}, {3, 2, 0, 932},
	    {3, 3, 0, 0},      {3, 4, 0, 950},    {3, 10, 0, 1201},   {3, 11, 0, 0},
	    {1, 0, 0, 10000},  {1, 0, 15, 10079}, {1, 0, 17, 10081},  {1, 0, 38, 10029},
	    {1, 0, 99, 10000}, {1, 1, 11, 932},   {1, 1, 5, 932},     {1, 3, 23, 51949},
	    {1, 4, 20, 10004}, {1, 4, 12, 10004}, {1, 9, 0, 0},       {1, 8, 0, 0},
	    {1, 25, 33, 936},  {1, 26, 0, 0},     {4, 0, 0, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.platform) + "/" + std::to_string(c.encoding) + "/" +
			     std::to_string(c.language));
		EXPECT_EQ(font_name_code_page(c.platform, c.encoding, c.language), c.code_page);
	}
}

TEST(FontIndex, NameRecordsConvertToUtf8)
{
	struct Case {
		const char *what;
		uint16_t platform, encoding, language;
		std::vector<uint8_t> bytes;
		const char *utf8; /* null: no name */
	};
	// UTF-16 names are big-endian: D83D DE00 is the pair for U+1F600, four bytes in UTF-8. A name
	// without bytes gives null and not an empty string.
	const Case cases[] = {
	    {"unicode", 0, 3, 0, {0x00, 'D', 0x00, 0xE9}, "D\xC3\xA9"},
	    {"microsoft surrogate pair", 3, 1, 1033, {0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
	    {"mac roman", 1, 0, 0, {'C', 'a', 'f', 0x8E}, "Caf\xC3\xA9"},
	    {"iso latin-1", 2, 2, 0, {0xE9}, "\xC3\xA9"},
	    {"shift-jis", 3, 2, 0, {0x82, 0xA0}, "\xE3\x81\x82"},
	    {"skipped code page", 3, 3, 0, {'a'}, nullptr},
	    {"empty", 3, 1, 1033, {}, nullptr},
	    {"odd byte of utf-16 dropped", 3, 1, 1033, {0x00, 'A', 0x00}, "A"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		char *out = font_name_to_utf8(c.platform, c.encoding, c.language, c.bytes.data(),
					      c.bytes.size());
		if (!c.utf8)
			EXPECT_EQ(out, nullptr);
		else
			EXPECT_STREQ(out ? out : "(none)", c.utf8);
		// Reached with null in the two cases that have no name.
		bfree(out);
	}
}
