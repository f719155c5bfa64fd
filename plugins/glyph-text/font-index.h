/* The font index of the text source: one entry per (font file, face index, family name),
 * built by scanning the system's fonts once and kept in the cache file "font_data.bin"
 * in the module's configuration folder.
 *
 * The index is module-wide: the first source builds it on the graphics thread without a
 * lock, later sources only read it, and the module unload frees it. */
#pragma once

#include "util/c99defs.h"
#include "util/darray.h"

#include <ft2build.h>
#include FT_FREETYPE_H

struct font_index_entry {
	char *face_and_style; /* family, plus a blank and the cleaned style when not empty */
	uint32_t full_len;    /* length of face_and_style */
	uint32_t face_len;    /* length of the family name alone */
	bool is_bitmap;       /* the face has fixed sizes only */
	uint32_t num_sizes;
	int *sizes; /* pixel sizes, bitmap faces only */
	bool bold;
	bool italic;
	char *path;
	uint32_t index; /* face index inside the file */
};

typedef DARRAY(struct font_index_entry) font_index_t;

/* The module's FreeType library (null until the first source started it) and index. */
extern FT_Library ft2_lib;
extern font_index_t font_index;

/* Frees the strings and sizes of one entry. */
void font_index_entry_free(struct font_index_entry *entry);

/* Frees every entry and the array itself; the index is empty afterwards. */
void font_index_free(font_index_t *index);

/* The style name with every "Bold" and "Italic" removed, runs of blanks made single and
 * surrounding white space trimmed.  Caller frees the result with bfree. */
char *font_clean_style(const char *style);

/* Adds the entries of one opened face: its own family name first, then every distinct
 * family name of its SFNT name records. */
void font_index_add_face(font_index_t *index, FT_Face face, const char *path, uint32_t face_index);

/* Best entry for family, style, pixel size and flags (0x1 bold, 0x2 italic); null when no
 * entry's whole family name matches.  The entry stays owned by the index. */
const struct font_index_entry *font_index_match(const font_index_t *index, const char *family,
						const char *style, uint16_t size, uint32_t flags);

/* --- cache file ------------------------------------------------------------------------ */

/* Reads the index from a cache image in memory.  True only when the image is whole, its
 * version is 1 and its checksum equals expected_checksum; out is filled then.  Every
 * count and length is checked against the bytes left before anything is allocated from
 * it, so a damaged image is refused without reading past its end. */
bool font_cache_parse(const uint8_t *data, size_t size, uint32_t expected_checksum,
		      font_index_t *out);

/* Reads the cache file at path with font_cache_parse; false when it is missing, larger
 * than any index could be, damaged or outdated (out is left empty then). */
bool font_cache_load(const char *path, uint32_t expected_checksum, font_index_t *out);

/* Writes index into path through a temporary file that replaces it when every write
 * succeeded; nothing is written when checksum is 0. */
void font_cache_save(const char *path, uint32_t checksum, const font_index_t *index);

/* --- the system's fonts ------------------------------------------------------------------ */

/* The font files that fontconfig lists, sorted so the same set always comes in the same
 * order.  Caller frees each path and the array with bfree. */
char **font_folder_list(size_t *count);
void font_folder_list_free(char **files, size_t count);

/* CRC-32 over each listed file's modification time (8 bytes) and path; 0 when nothing
 * can be listed. */
uint32_t font_folder_checksum(void);

/* Builds the index from every face of every listed file and writes the cache to
 * cache_path (null: no cache). */
void font_folder_scan(font_index_t *out, const char *cache_path);

/* Fills the index from cache_path when the cache is current, else scans the fonts. */
void font_index_load(font_index_t *out, const char *cache_path);

/* --- names of SFNT records --------------------------------------------------------------- */

/* The code page of a name record by platform, encoding and language id: 1201 for UTF-16
 * big-endian, 0 when the name is to be skipped. */
uint32_t font_name_code_page(uint16_t platform_id, uint16_t encoding_id, uint16_t language_id);

/* The record's text as UTF-8, or null when its code page is unknown or the text converts
 * to nothing.  Caller frees with bfree. */
char *font_name_to_utf8(uint16_t platform_id, uint16_t encoding_id, uint16_t language_id,
			const uint8_t *bytes, size_t len);
