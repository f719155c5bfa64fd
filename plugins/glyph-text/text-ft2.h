/* The FreeType text source: its per-source state, the glyph atlas, the layout of the text
 * into textured quads and the reading of text files.
 *
 * Update, tick and render of one source run on the graphics thread only (the core defers
 * update to the next tick), so the state needs no lock.  Graphics objects are made and
 * destroyed inside the graphics context. */
#pragma once

#include "zub.h"
#include "font-index.h"

#include <cstdio>

#define ATLAS_WIDTH 2048
#define ATLAS_HEIGHT 2048
#define GLYPH_SLOTS 65535

/* One glyph in the atlas: its rectangle in texture coordinates, its bitmap size, its
 * bearing and its advance in whole pixels. */
struct ft2_glyph {
	float u, v, u2, v2;
	uint32_t w, h;
	int32_t xoff, yoff;
	uint32_t xadv;
};

/* The text is kept as wide characters (UTF-32 here), whatever the file held. */
struct ft2_source {
	char *font_name;
	char *font_style;
	uint16_t font_size;
	uint32_t font_flags;

	bool file_load_failed;
	bool from_file;
	bool antialiasing;
	char *text_file;
	wchar_t *text;
	int64_t m_timestamp;
	bool update_file;
	uint64_t last_checked;

	/* cx, cy and outline_width change on the graphics thread (the core runs the
	 * updates there) while any thread asks the size: reached through the two helpers
	 * below. */
	uint32_t cx, cy, max_h, custom_width;
	uint32_t outline_width;
	uint32_t texbuf_x, texbuf_y;

	uint32_t color[2];
	uint32_t *colorbuf; /* six black entries per character, for outline and shadow */

	gs_texture_t *tex;
	struct ft2_glyph **cacheglyphs; /* GLYPH_SLOTS slots by glyph index */
	FT_Face font_face;
	uint8_t *texbuf; /* ATLAS_WIDTH x ATLAS_HEIGHT alpha bytes */

	gs_vertbuffer_t *vbuf;
	gs_effect_t *draw_effect;

	bool outline_text, drop_shadow;
	bool log_mode, word_wrap;
	uint32_t log_lines;

	zub_source_t *src;
};

/* Relaxed is enough: a reader wants either size, never a torn one. */
static inline uint32_t ft2_size_load(const uint32_t *field)
{
	return __atomic_load_n(field, __ATOMIC_RELAXED);
}

static inline void ft2_size_store(uint32_t *field, uint32_t value)
{
	__atomic_store_n(field, value, __ATOMIC_RELAXED);
}

/* --- atlas (text-atlas.cpp) ----------------------------------------------------------- */

/* Frees every cached glyph, puts the pens at the origin and caches the common characters. */
void ft2_atlas_reset(struct ft2_source *srcdata);

/* Rasterizes the glyphs of text not yet in the atlas and uploads the atlas when any was
 * added.  Nothing without a face or a text. */
void ft2_atlas_fill(struct ft2_source *srcdata, const wchar_t *text);

/* Frees every glyph record; the slots stay. */
void ft2_glyphs_free(struct ft2_source *srcdata);
/* Replaces the atlas bytes with a cleared buffer (null when it cannot be had).  The buffer
 * comes from calloc, not bzalloc: a fresh large block is zero pages the process does not
 * hold until a glyph row is written, where clearing it would make all of it resident. */
void ft2_atlas_buffer_renew(struct ft2_source *srcdata);
void ft2_atlas_buffer_free(struct ft2_source *srcdata);

/* --- layout (text-layout.cpp) --------------------------------------------------------- */

/* Measures the text, rebuilds the vertex buffer and fills the quads. */
void ft2_layout(struct ft2_source *srcdata);

/* Writes the quads of the current text into the vertex buffer (colours included). */
void ft2_fill_quads(struct ft2_source *srcdata);

/* --- text files (text-file.cpp) ------------------------------------------------------- */

/* UTF-16 little-endian units to wide characters (pairs of surrogates joined); an odd last
 * byte is not read.  Caller frees with bfree; never null. */
wchar_t *text_from_utf16le(const uint8_t *bytes, size_t size);

/* UTF-8 to wide characters with every carriage return removed.  Caller frees with bfree;
 * never null. */
wchar_t *text_from_utf8_without_cr(const char *bytes, size_t size);

/* The most of a text file the source reads: more text than a canvas shows at any legible
 * size, while a file of gigabytes costs the graphics thread no more than this.  The whole
 * file reading keeps the file's start, the chat-log reading its end. */
#define FT2_TEXT_FILE_MAX_BYTES (256 * 1024)

/* The whole file, at most FT2_TEXT_FILE_MAX_BYTES of it: UTF-16 after an FF FE mark (the
 * mark dropped, carriage returns kept), UTF-8 otherwise.  Null when it cannot be read. */
wchar_t *text_file_read_whole(FILE *file);

/* The last lines of a chat log: walks back to the line feed after which at most lines
 * lines remain (a final line feed counts), no further than FT2_TEXT_FILE_MAX_BYTES from
 * the end.  Null when it cannot be read. */
wchar_t *text_file_read_log(FILE *file, uint32_t lines);

/* Replaces the source's text with the file's (chat-log or whole), logging once when the
 * file cannot be opened or is no regular file (a FIFO or a device is never waited on). */
void ft2_load_text_file(struct ft2_source *srcdata, const char *path);

/* --- the source type (text-source.cpp) ------------------------------------------------ */

extern struct zub_source_info freetype2_source_info_v1;
extern struct zub_source_info freetype2_source_info_v2;

/* Module state: set once the library is up and the index exists. */
extern bool plugin_initialized;
/* The module's unload: frees the font index, and the FreeType library unless sources
 * still hold faces of it (the core destroys the sources left at shutdown after the
 * modules are unloaded); the last of those frees it then. */
void ft2_module_unload(void);
