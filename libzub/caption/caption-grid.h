/* The 15-row, 32-column CEA-608 caption grid that caption text is laid out on.
 *
 * Two buffers: the displayed grid and the grid being written.  A cell holds one UTF-8
 * character (empty text: an empty cell), a style (0-6 colours white, green, blue, cyan,
 * red, yellow, magenta; 7 italics) and an underline bit.  A grid belongs to one thread. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

#define CAPTION_GRID_ROWS 15
#define CAPTION_GRID_COLUMNS 32

struct caption_cell {
	char ch[5]; /* one UTF-8 character and a terminating zero */
	uint8_t style : 3;
	uint8_t underline : 1;
};

struct caption_grid {
	struct caption_cell displayed[CAPTION_GRID_ROWS][CAPTION_GRID_COLUMNS];
	struct caption_cell writing[CAPTION_GRID_ROWS][CAPTION_GRID_COLUMNS];
};

/* Empties both buffers. */
EXPORT void caption_grid_reset(struct caption_grid *grid);

/* Lays UTF-8 text out on the displayed grid, replacing what was there.  Lines break at CR
 * and LF, else at the last blank within 32 characters, else after 32 characters; blanks
 * at the start of a line are skipped; lines past the 15th are dropped.  Characters with
 * no CEA-608 form leave their cell empty.  Null text empties the grid. */
EXPORT void caption_grid_fill_text(struct caption_grid *grid, const char *text);

/* The displayed cell's character (owned by the grid), style and underline; outside rows
 * 0-14 or columns 0-31 an empty text with style 0 and no underline.  Either out pointer
 * may be null. */
EXPORT const char *caption_grid_cell_at(const struct caption_grid *grid, int row, int column,
					int *style, bool *underline);

ZUB_EXTERN_C_END
