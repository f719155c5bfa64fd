/* Font index entries: making them from a FreeType face, freeing them, and choosing the
 * entry that best fits a requested family, style, size and flags. */
#include "font-index.h"

#include "util/bmem.h"
#include "util/dstr.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Holds the module-wide FreeType handle and index, and builds, frees and searches index entries. A
// face gives one entry per distinct family name, each owning its own strings and sizes. A search
// joins the wanted family and cleaned style the way add_entry does, then rates entries by how far
// the two texts agree. Bold and italic are scored from the flags instead, so both sides must pass
// through font_clean_style for the texts to be comparable.
FT_Library ft2_lib = nullptr;
font_index_t font_index = {};

void font_index_entry_free(struct font_index_entry *entry)
{
	bfree(entry->face_and_style);
	bfree(entry->path);
	bfree(entry->sizes);
	memset(entry, 0, sizeof(*entry));
}

void font_index_free(font_index_t *index)
{
	for (size_t i = 0; i < index->num; i++)
		font_index_entry_free(&index->array[i]);
	da_free(*index);
}

static void erase_all(std::string &text, const char *word)
{
	size_t len = strlen(word);
	// The search resumes at pos itself, because the text behind the removed word has moved there.
	for (size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos))
		text.erase(pos, len);
}

char *font_clean_style(const char *style)
{
	std::string text = style ? style : "";
	erase_all(text, "Bold");
	erase_all(text, "Italic");
	// Removing words leaves blanks behind: "Semi Bold Italic Cond" now has three in a row, and two
	// passes bring it to "Semi Cond".
	for (size_t pos = text.find("  "); pos != std::string::npos; pos = text.find("  "))
		text.erase(pos, 1);
	size_t first = 0;
	while (first < text.size() && isspace((unsigned char)text[first]))
		first++;
	size_t last = text.size();
	while (last > first && isspace((unsigned char)text[last - 1]))
		last--;
	return bstrdup_n(text.c_str() + first, last - first);
}

static void add_entry(font_index_t *index, FT_Face face, const char *family,
		      const char *clean_style, const char *path, uint32_t face_index)
{
	struct font_index_entry entry = {};
	struct dstr text = {};
	dstr_copy(&text, family);
	if (*clean_style) {
		dstr_cat(&text, " ");
		dstr_cat(&text, clean_style);
	}
	// The entry takes over the buffer of text, so there is no dstr_free here.
	entry.face_and_style = text.array;
	entry.full_len = (uint32_t)text.len;
	entry.face_len = (uint32_t)strlen(family);
	// A scalable face that also carries fixed sizes does not count as a bitmap face.
	entry.is_bitmap = (face->face_flags & FT_FACE_FLAG_FIXED_SIZES) != 0 &&
			  (face->face_flags & FT_FACE_FLAG_SCALABLE) == 0;
	if (entry.is_bitmap && face->num_fixed_sizes > 0) {
		entry.num_sizes = (uint32_t)face->num_fixed_sizes;
		entry.sizes = (int *)bmalloc(sizeof(int) * entry.num_sizes);
		// FreeType gives this size in 64ths, so 768 becomes 12.
		for (uint32_t i = 0; i < entry.num_sizes; i++)
			entry.sizes[i] = (int)(face->available_sizes[i].size / 64);
	}
	entry.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
	entry.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
	entry.path = bstrdup(path);
	entry.index = face_index;
	da_push_back(*index, &entry);
}

void font_index_add_face(font_index_t *index, FT_Face face, const char *path, uint32_t face_index)
{
	std::vector<char *> families;
	// Takes ownership of name: it is either kept in families or freed. The comparison ignores
	// case, so the first spelling met is the one that stays.
	auto take = [&](char *name) {
		if (!name || !*name) {
			bfree(name);
			return;
		}
		for (char *seen : families) {
			if (astrcmpi(seen, name) == 0) {
				bfree(name);
				return;
			}
		}
		families.push_back(name);
	};

	take(face->family_name ? bstrdup(face->family_name) : nullptr);
	FT_UInt count = FT_Get_Sfnt_Name_Count(face);
	for (FT_UInt i = 0; i < count; i++) {
		FT_SfntName name;
		if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FONT_FAMILY)
			continue;
		take(font_name_to_utf8(name.platform_id, name.encoding_id, name.language_id,
				       name.string, name.string_len));
	}

	char *clean_style = font_clean_style(face->style_name);
	for (char *family : families) {
		add_entry(index, face, family, clean_style, path, face_index);
		bfree(family);
	}
	bfree(clean_style);
}

/* Leading characters in which both texts agree ignoring case, the end counted when both
 * end together. */
static uint32_t agreeing_prefix(const char *a, const char *b)
{
	uint32_t n = 0;
	for (;; a++, b++) {
		if (toupper((unsigned char)*a) != toupper((unsigned char)*b))
			return n;
		n++;
		if (!*a)
			return n;
	}
}

const struct font_index_entry *font_index_match(const font_index_t *index, const char *family,
						const char *style, uint16_t size, uint32_t flags)
{
	if (!family || !*family)
		return nullptr;

	char *clean_style = font_clean_style(style);
	struct dstr wanted = {};
	dstr_copy(&wanted, family);
	if (*clean_style) {
		dstr_cat(&wanted, " ");
		dstr_cat(&wanted, clean_style);
	}
	bfree(clean_style);

	const struct font_index_entry *best = nullptr;
	uint32_t best_rating = 0;
	for (size_t i = 0; i < index->num; i++) {
		const struct font_index_entry *entry = &index->array[i];
		if (!entry->face_and_style)
			continue;
		uint32_t rating = agreeing_prefix(entry->face_and_style, wanted.array);
		// The whole family name must agree. For "Arial Narrow", an entry "Arial" rates 5 and stays
		// in the running, while the full "Arial Narrow" rates 13, its 12 characters plus the
		// common end.
		if (rating < entry->face_len)
			continue;
		if (entry->is_bitmap) {
			int distance = 1000;
			for (uint32_t s = 0; s < entry->num_sizes; s++) {
				int d = abs(entry->sizes[s] - (int)size);
				if (d < distance)
					distance = d;
			}
			// The further the nearest fixed size is from the wanted one, the lower the rating: 13
			// at a distance of 2 becomes 13 / 3 = 4. Without any sizes the distance stays 1000.
			rating /= (uint32_t)(distance + 1);
		}
		// Added after the division, so a matching flag weighs one point for bitmap and scalable
		// faces alike.
		if (entry->bold == ((flags & 0x1) != 0))
			rating++;
		if (entry->italic == ((flags & 0x2) != 0))
			rating++;
		// On a tie the earlier entry stays, and a rating of 0 is never chosen.
		if (rating > best_rating) {
			best_rating = rating;
			best = entry;
		}
	}
	dstr_free(&wanted);
	return best;
}
