/* Layout of a text source: its measured size, word wrapping at a fixed width, and the
 * quads of its glyphs in one dynamic vertex buffer of six vertices per character. */
#include "text-ft2.h"

#include "graphics/vec2.h"
#include "graphics/vec3.h"
#include "util/base.h"
#include "util/bmem.h"

#include <cwchar>

// Turns the text of a source into positioned quads: ft2_layout sets the size and makes a zeroed
// vertex buffer, word_wrap may turn blanks into line feeds, and ft2_fill_quads walks the
// characters and writes one quad for each cached glyph. The glyphs come from the atlas cache, so
// ft2_atlas_fill has to run first; a character without a cached glyph is skipped. The buffer is
// sized by text length, so nothing may lengthen the text between the two steps.
#define LINE_GAP 4

static const struct ft2_glyph *glyph_of(const struct ft2_source *srcdata, wchar_t c)
{
	FT_UInt index = FT_Get_Char_Index(srcdata->font_face, (FT_ULong)c);
	return index < GLYPH_SLOTS ? srcdata->cacheglyphs[index] : nullptr;
}

/* Widest line, in whole-pixel advances of the face's glyphs. */
static uint32_t text_width(const struct ft2_source *srcdata, const wchar_t *text)
{
	uint32_t width = 0, line = 0;
	for (const wchar_t *c = text; *c; c++) {
		if (*c == L'\n') {
			line = 0;
			continue;
		}
		FT_UInt index = FT_Get_Char_Index(srcdata->font_face, (FT_ULong)*c);
		// The advance is in 26.6 fixed point, so 640 counts as 10 pixels; a glyph that fails to
		// load adds nothing.
		if (FT_Load_Glyph(srcdata->font_face, index, FT_LOAD_DEFAULT) == 0)
			line += (uint32_t)(srcdata->font_face->glyph->advance.x >> 6);
		if (line > width)
			width = line;
	}
	return width;
}

// Breaks greedily at the last blank before the word that overflows, overwriting it in place so the
// length and the vertex count stay the same. With width 100 and advances of 10, "aaaa bbbb cccc"
// reaches 90 after the second word; the third, counted with its blank, adds 50, so the blank at
// index 9 becomes a line feed. The loop runs to the terminator to close the last word, and
// last_blank 0 means no blank yet.
static void word_wrap(struct ft2_source *srcdata)
{
	wchar_t *text = srcdata->text;
	size_t len = wcslen(text);
	uint32_t word_width = 0, line_width = 0;
	size_t last_blank = 0;

	for (size_t i = 0; i <= len; i++) {
		wchar_t c = text[i];
		if (c == L' ' || c == L'\n' || i == len) {
			if (word_width + line_width > srcdata->custom_width && last_blank != 0) {
				text[last_blank] = L'\n';
				line_width = 0;
			}
			if (i == len)
				break;
			line_width = c == L'\n' ? 0 : line_width + word_width;
			last_blank = i;
			word_width = 0;
		}
		const struct ft2_glyph *glyph = glyph_of(srcdata, c);
		if (glyph)
			word_width += glyph->xadv;
	}
}

void ft2_layout(struct ft2_source *srcdata)
{
	if (!srcdata->text || !srcdata->font_face)
		return;

	size_t len = wcslen(srcdata->text);
	ft2_size_store(&srcdata->cx, srcdata->custom_width >= 100
					 ? srcdata->custom_width
					 : text_width(srcdata, srcdata->text));
	ft2_size_store(&srcdata->cy, srcdata->max_h);

	zub_enter_graphics();
	gs_vertexbuffer_destroy(srcdata->vbuf);
	srcdata->vbuf = nullptr;
	if (len) {
		struct gs_vb_data *vdata = gs_vbdata_create();
		// Zeroed memory matters: line feeds and skipped characters leave unused vertices at the
		// end, which collapse to a point and draw nothing.
		vdata->num = len * 6;
		vdata->points = (struct vec3 *)bzalloc(sizeof(struct vec3) * vdata->num);
		vdata->colors = (uint32_t *)bzalloc(sizeof(uint32_t) * vdata->num);
		vdata->num_tex = 1;
		vdata->tvarray = (struct gs_texcoord_set *)bzalloc(sizeof(struct gs_texcoord_set));
		vdata->tvarray[0].width = 2;
		vdata->tvarray[0].array = bzalloc(sizeof(struct vec2) * vdata->num);
		srcdata->vbuf = gs_vertexbuffer_create(vdata, GS_DYNAMIC);
		if (!srcdata->vbuf)
			blog(LOG_WARNING, "Couldn't create UV vertex buffer.");
	}
	zub_leave_graphics();
	if (!srcdata->vbuf)
		return;

	if (srcdata->custom_width >= 100 && srcdata->word_wrap)
		word_wrap(srcdata);
	ft2_fill_quads(srcdata);
}

static void set_quad(struct gs_vb_data *vdata, size_t quad, float x, float y,
		     const struct ft2_glyph *g, uint32_t top, uint32_t bottom)
{
	size_t v = quad * 6;
	float x2 = x + (float)g->w, y2 = y + (float)g->h;
	struct vec3 *p = vdata->points + v;
	vec3_set(&p[0], x, y, 0.0f);
	vec3_set(&p[1], x2, y, 0.0f);
	vec3_set(&p[2], x, y2, 0.0f);
	vec3_set(&p[3], x, y2, 0.0f);
	vec3_set(&p[4], x2, y, 0.0f);
	vec3_set(&p[5], x2, y2, 0.0f);

	struct vec2 *t = (struct vec2 *)vdata->tvarray[0].array + v;
	vec2_set(&t[0], g->u, g->v);
	vec2_set(&t[1], g->u2, g->v);
	vec2_set(&t[2], g->u, g->v2);
	vec2_set(&t[3], g->u, g->v2);
	vec2_set(&t[4], g->u2, g->v);
	vec2_set(&t[5], g->u2, g->v2);

	uint32_t *c = vdata->colors + v;
	// Vertices 0, 1 and 4 are the upper corners, the others the lower ones, which gives a vertical
	// gradient.
	c[0] = c[1] = c[4] = top;
	c[2] = c[3] = c[5] = bottom;
}

void ft2_fill_quads(struct ft2_source *srcdata)
{
	if (!srcdata->vbuf || !srcdata->text || !srcdata->font_face)
		return;
	zub_enter_graphics();
	struct gs_vb_data *vdata = gs_vertexbuffer_get_data(srcdata->vbuf);
	zub_leave_graphics();
	size_t len = wcslen(srcdata->text);
	if (!vdata || vdata->num < len * 6)
		return;

	// Leaves room on the left for the outline copy drawn two pixels that way.
	uint32_t offset = srcdata->outline_text ? 2 : 0;
	bfree(srcdata->colorbuf);
	srcdata->colorbuf = (uint32_t *)bmalloc(sizeof(uint32_t) * (len ? len * 6 : 1));
	for (size_t i = 0; i < len * 6; i++)
		srcdata->colorbuf[i] = 0xFF000000;

	// dy is the baseline: with max_h 20 the lines sit at 20, 44 and 68.
	uint32_t dx = offset, dy = srcdata->max_h, max_y = srcdata->max_h;
	size_t quad = 0;
	for (size_t i = 0; i < len; i++) {
		wchar_t c = srcdata->text[i];
		if (c == L'\n') {
			dx = offset;
			dy += srcdata->max_h + LINE_GAP;
			continue;
		}
		if (c == L'\r')
			continue;
		const struct ft2_glyph *glyph = glyph_of(srcdata, c);
		if (!glyph)
			continue;
		// Breaks inside a word too, whether or not word_wrap is set.
		if (srcdata->custom_width >= 100 && dx + glyph->xadv > srcdata->custom_width) {
			dx = offset;
			dy += srcdata->max_h + LINE_GAP;
		}
		float x = (float)dx + (float)glyph->xoff;
		float y = (float)dy - (float)glyph->yoff;
		set_quad(vdata, quad, x, y, glyph, srcdata->color[0], srcdata->color[1]);
		dx += glyph->xadv;
		// A glyph may hang below its baseline, so the height follows the lowest bitmap edge.
		int64_t bottom = (int64_t)dy - glyph->yoff + glyph->h;
		if (bottom > (int64_t)max_y)
			max_y = (uint32_t)bottom;
		quad++;
	}
	ft2_size_store(&srcdata->cy, max_y);
}
