/* The glyph atlas of a text source: glyphs rasterized once into one alpha texture, packed
 * in rows from the top left, never compacted until the next reset. */
#include "text-ft2.h"

#include "util/base.h"
#include "util/bmem.h"

#include <cstdlib>
#include <cwchar>

/* The characters every atlas starts with. */
static const wchar_t common_chars[] = L"abcdefghijklmnopqrstuvwxyz"
				      L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
				      L"1234567890"
				      L"!@#$%^&*()-_=+,<.>/?\\|[]{}`~ '\"";

// Empties the slots but keeps the table, so ft2_atlas_fill sees each glyph as not yet drawn.
void ft2_glyphs_free(struct ft2_source *srcdata)
{
	if (!srcdata->cacheglyphs)
		return;
	for (uint32_t i = 0; i < GLYPH_SLOTS; i++) {
		bfree(srcdata->cacheglyphs[i]);
		srcdata->cacheglyphs[i] = nullptr;
	}
}

void ft2_atlas_buffer_free(struct ft2_source *srcdata)
{
	// The buffer comes from calloc, so it goes back through free and not bfree.
	free(srcdata->texbuf);
	srcdata->texbuf = nullptr;
}

void ft2_atlas_buffer_renew(struct ft2_source *srcdata)
{
	ft2_atlas_buffer_free(srcdata);
	// Zeroed because the gaps between glyphs are never written and must stay transparent. If the
	// allocation fails, ft2_atlas_fill returns early on the null buffer.
	srcdata->texbuf = (uint8_t *)calloc((size_t)ATLAS_WIDTH * ATLAS_HEIGHT, 1);
}

void ft2_atlas_reset(struct ft2_source *srcdata)
{
	// The glyphs must go along with the position: their coordinates would otherwise point at
	// pixels that new glyphs overwrite.
	ft2_glyphs_free(srcdata);
	srcdata->texbuf_x = 0;
	srcdata->texbuf_y = 0;
	ft2_atlas_fill(srcdata, common_chars);
}

static void copy_bitmap(struct ft2_source *srcdata, const FT_Bitmap &bitmap, uint32_t x, uint32_t y)
{
	uint32_t pitch = (uint32_t)abs(bitmap.pitch);
	for (uint32_t row = 0; row < bitmap.rows; row++) {
		const uint8_t *in = bitmap.buffer + row * pitch;
		uint8_t *out = srcdata->texbuf + (size_t)(y + row) * ATLAS_WIDTH + x;
		if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
			// One bit per pixel, the leftmost in the highest bit: column 10 tests in[1] against
			// 0x20. Each bit is widened to a full alpha byte.
			for (uint32_t col = 0; col < bitmap.width; col++)
				out[col] = (in[col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
		} else {
			memcpy(out, in, bitmap.width);
		}
	}
}

void ft2_atlas_fill(struct ft2_source *srcdata, const wchar_t *text)
{
	FT_Face face = srcdata->font_face;
	if (!face || !text || !srcdata->texbuf || !srcdata->cacheglyphs)
		return;

	FT_Int32 load_flags = srcdata->antialiasing ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO;
	FT_Render_Mode render_mode =
	    srcdata->antialiasing ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
	bool added = false;

	for (const wchar_t *c = text; *c; c++) {
		// Slots go by glyph index, not character, so characters that share a glyph share a slot.
		// Characters the font lacks all give index 0.
		FT_UInt index = FT_Get_Char_Index(face, (FT_ULong)*c);
		/* A font may number a glyph past the table; such a glyph is not drawn. */
		if (index >= GLYPH_SLOTS || srcdata->cacheglyphs[index])
			continue;
		if (FT_Load_Glyph(face, index, load_flags) != 0 ||
		    FT_Render_Glyph(face->glyph, render_mode) != 0)
			continue;

		const FT_Bitmap &bitmap = face->glyph->bitmap;
		uint32_t w = bitmap.width;
		uint32_t h = bitmap.rows;
		/* Such a glyph would be copied past the atlas rows wherever it went. */
		if (w > ATLAS_WIDTH || h > ATLAS_HEIGHT) {
			blog(LOG_WARNING, "FT2-text: glyph %u of %ux%u is larger than the atlas",
			     index, w, h);
			continue;
		}
		// The row step below uses the tallest glyph met so far, so a new row starts beneath
		// everything in the row above.
		if (h > srcdata->max_h)
			srcdata->max_h = h;
		if (srcdata->texbuf_x + w >= ATLAS_WIDTH) {
			srcdata->texbuf_x = 0;
			srcdata->texbuf_y += srcdata->max_h + 1;
		}
		if (srcdata->texbuf_y + h >= ATLAS_HEIGHT) {
			blog(LOG_WARNING, "Out of space trying to render glyphs");
			// Leaves the loop rather than the function, so glyphs placed before the space ran out
			// still reach the texture.
			break;
		}

		struct ft2_glyph *glyph = (struct ft2_glyph *)bzalloc(sizeof(*glyph));
		// Texture coordinates are fractions of the atlas size, while w and h stay in pixels.
		glyph->u = (float)srcdata->texbuf_x / ATLAS_WIDTH;
		glyph->v = (float)srcdata->texbuf_y / ATLAS_HEIGHT;
		glyph->u2 = (float)(srcdata->texbuf_x + w) / ATLAS_WIDTH;
		glyph->v2 = (float)(srcdata->texbuf_y + h) / ATLAS_HEIGHT;
		glyph->w = w;
		glyph->h = h;
		glyph->xoff = face->glyph->bitmap_left;
		glyph->yoff = face->glyph->bitmap_top;
		// The advance comes in 64ths of a pixel: 640 becomes 10.
		glyph->xadv = (uint32_t)(face->glyph->advance.x >> 6);
		srcdata->cacheglyphs[index] = glyph;

		copy_bitmap(srcdata, bitmap, srcdata->texbuf_x, srcdata->texbuf_y);
		added = true;

		// One blank column separates neighbours in a row.
		srcdata->texbuf_x += w + 1;
		if (srcdata->texbuf_x >= ATLAS_WIDTH) {
			srcdata->texbuf_x = 0;
			srcdata->texbuf_y += srcdata->max_h;
		}
	}

	if (!added)
		return;
	zub_enter_graphics();
	// The texture is made anew from the whole buffer, which is why texbuf has to keep the glyphs
	// of earlier calls.
	gs_texture_destroy(srcdata->tex);
	const uint8_t *data = srcdata->texbuf;
	srcdata->tex = gs_texture_create(ATLAS_WIDTH, ATLAS_HEIGHT, GS_A8, 1, &data, 0);
	zub_leave_graphics();
}
