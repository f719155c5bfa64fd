/* The system's fonts as the index sees them: the font files fontconfig lists stand in for
 * a fonts folder, their names and modification times make the folder checksum, and every
 * face of every file goes into the index. */
#include "font-index.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/crc32.h"
#include "util/platform.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

// Lists the font files through fontconfig, indexes their faces with FreeType and sums up the list
// in a checksum. font_index_load ties these together: a cache with the current checksum is used,
// otherwise the fonts are scanned and the cache is written anew. The list passes through a sorted
// set, which holds each path once and fixes the order that the chained checksum depends on.
// ft2_lib must be started before a scan.
char **font_folder_list(size_t *count)
{
	*count = 0;
	if (!FcInit())
		return nullptr;
	FcPattern *pattern = FcPatternCreate();
	// The empty pattern matches every font, and only the file path is asked of each.
	FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
	FcFontSet *set = FcFontList(nullptr, pattern, objects);
	FcObjectSetDestroy(objects);
	FcPatternDestroy(pattern);
	if (!set)
		return nullptr;

	std::set<std::string> files;
	for (int i = 0; i < set->nfont; i++) {
		FcChar8 *file = nullptr;
		// The string belongs to the pattern, so it is copied into files before the font set is
		// destroyed.
		if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
			files.insert((const char *)file);
	}
	FcFontSetDestroy(set);
	if (files.empty())
		return nullptr;

	char **list = (char **)bmalloc(sizeof(char *) * files.size());
	for (const std::string &file : files)
		list[(*count)++] = bstrdup(file.c_str());
	return list;
}

void font_folder_list_free(char **files, size_t count)
{
	for (size_t i = 0; i < count; i++)
		bfree(files[i]);
	bfree(files);
}

uint32_t font_folder_checksum(void)
{
	size_t count;
	char **files = font_folder_list(&count);
	uint32_t checksum = 0;
	for (size_t i = 0; i < count; i++) {
		struct os_stat_record st;
		// A file that cannot be examined counts with time 0, but its path still enters the
		// checksum.
		int64_t mtime = os_stat(files[i], &st) == 0 ? st.mtime : 0;
		uint8_t bytes[8];
		for (int b = 0; b < 8; b++)
			bytes[b] = (uint8_t)((uint64_t)mtime >> (8 * b));
		checksum = calc_crc32(checksum, bytes, sizeof(bytes));
		checksum = calc_crc32(checksum, files[i], strlen(files[i]));
	}
	font_folder_list_free(files, count);
	return checksum;
}

void font_folder_scan(font_index_t *out, const char *cache_path)
{
	size_t count;
	char **files = font_folder_list(&count);
	if (!files) {
		blog(LOG_WARNING, "Error finding windows font folder");
		return;
	}
	for (size_t i = 0; i < count; i++) {
		// One face is assumed until the first opens and tells the real number. A face that fails
		// to open ends the work on its file.
		FT_Long num_faces = 1;
		for (FT_Long idx = 0; idx < num_faces; idx++) {
			FT_Face face;
			if (FT_New_Face(ft2_lib, files[i], idx, &face) != 0)
				break;
			num_faces = face->num_faces;
			font_index_add_face(out, face, files[i], (uint32_t)idx);
			FT_Done_Face(face);
		}
	}
	font_folder_list_free(files, count);
	if (cache_path)
		font_cache_save(cache_path, font_folder_checksum(), out);
}

void font_index_load(font_index_t *out, const char *cache_path)
{
	if (cache_path && font_cache_load(cache_path, font_folder_checksum(), out))
		return;
	font_folder_scan(out, cache_path);
}
