/* The co-host link panel's card grid for each link mode (the main window's push type):
 * rows and columns, the listed cards, the cards' minimum side, the spacing around the
 * rows, whether the admission row shows and which online type the owner hears at once.
 * Widget-free. */
#pragma once

struct LinkGrid {
	int rows = 0;
	int columns = 0;
	/* Cards that stand for seats, in row order; built cards past them are not listed. */
	int listed = 0;
	/* Built but hidden (mode 20's second card). */
	bool hide_unlisted = false;
	int min_side = 0;
	/* After a row's cards: a stretch, or this fixed spacing when > 0. */
	int row_trailer = 0;
	/* Below all rows: a stretch, or this fixed spacing when > 0. */
	int bottom = 0;
	bool mode_row = true;
	/* The online type reported to the owner when the layout is built, 0 for none. */
	int connection = 0;
};

LinkGrid LinkGridOf(int link_mode);

/* The seats the seat table fills in that mode: 1 in mode 20, 8 in mode 11, else none. */
int LinkSeatsFilled(int link_mode);
