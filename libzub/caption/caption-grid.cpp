/* Laying caption text out on the CEA-608 grid. */
#include "caption/caption-grid.h"
#include "caption/cc608.h"
#include "caption/utf8-char.h"

#include <cstring>

namespace
{

/* Where a line of at most 32 characters starting at p ends: at a CR or LF, else at the
 * last blank among the first 33 positions, else after 32 characters.  Past the end of
 * the text every position counts as blank, so a short last line is taken whole. */
int wrap_point(const char *p)
{
	int last_blank = -1;
	for (int pos = 0; pos <= CAPTION_GRID_COLUMNS; pos++) {
		if (*p == '\r' || *p == '\n')
			return pos;
		if (utf8_char_blank(p))
			last_blank = pos;
		p += utf8_char_length(p);
	}
	return last_blank >= 0 ? last_blank : CAPTION_GRID_COLUMNS;
}

} // namespace

void caption_grid_reset(struct caption_grid *grid)
{
	memset(grid, 0, sizeof(*grid));
}

void caption_grid_fill_text(struct caption_grid *grid, const char *text)
{
	caption_grid_reset(grid);
	const char *p = text ? text : "";

	for (int row = 0; *p && row < CAPTION_GRID_ROWS;) {
		while (*p && utf8_char_blank(p))
			p += utf8_char_length(p);
		int n = wrap_point(p);
		for (int column = 0; column < n; column++) {
			size_t len = utf8_char_length(p);
			if (cc608_code_of_char(p) != 0) {
				caption_cell *cell = &grid->writing[row][column];
				memcpy(cell->ch, p, len);
				cell->style = CC608_STYLE_WHITE;
				cell->underline = 0;
			}
			p += len;
		}
		if (n > 0)
			row++;
	}

	memcpy(grid->displayed, grid->writing, sizeof(grid->displayed));
	memset(grid->writing, 0, sizeof(grid->writing));
}

const char *caption_grid_cell_at(const struct caption_grid *grid, int row, int column, int *style,
				 bool *underline)
{
	const caption_cell *cell = nullptr;
	if (row >= 0 && row < CAPTION_GRID_ROWS && column >= 0 && column < CAPTION_GRID_COLUMNS)
		cell = &grid->displayed[row][column];
	if (style)
		*style = cell ? cell->style : 0;
	if (underline)
		*underline = cell ? cell->underline : false;
	return cell ? cell->ch : "";
}
