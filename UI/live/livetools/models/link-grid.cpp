/* The card grids of the link modes. */
#include "link-grid.h"

LinkGrid LinkGridOf(int link_mode)
{
	LinkGrid grid;
	switch (link_mode) {
	case 20:
	case 21:
		grid.rows = 1;
		grid.columns = 2;
		// Both modes build two cells; mode 20 lists the first and hides the second, mode 21 lists
		// both.
		grid.listed = link_mode == 20 ? 1 : 2;
		grid.hide_unlisted = link_mode == 20;
		grid.min_side = 104;
		grid.mode_row = false;
		break;
	case 6:
		grid.rows = 2;
		grid.columns = 3;
		grid.listed = 6;
		grid.min_side = 66;
		grid.connection = 1;
		break;
	case 11:
		grid.rows = 3;
		grid.columns = 3;
		// Nine cells but eight seats; keep this equal to the 8 that LinkSeatsFilled returns for
		// mode 11.
		grid.listed = 8;
		grid.min_side = 66;
		grid.row_trailer = 12;
		grid.bottom = 22;
		grid.connection = 2;
		break;
	default:
		// An unknown mode keeps 0 rows and 0 columns, an empty grid.
		break;
	}
	return grid;
}

int LinkSeatsFilled(int link_mode)
{
	return link_mode == 20 ? 1 : link_mode == 11 ? 8 : 0;
}
