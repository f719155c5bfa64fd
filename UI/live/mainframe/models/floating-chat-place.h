/* Where the floating chat first opens: beside the main window on the main window's screen.
 * Widget-free; rectangles in screen pixels. */
#pragma once

#include "models/preview-fit.h"

/* The floating chat's rectangle for a chat of width x height next to window (its frame)
 * on screen (the screen's available area): 8 pixels right of the window when it fits
 * there, else 8 pixels left of it, else over the window's right edge (where the docked
 * chat it replaces sits); its top 45 pixels below the window's top, under the title bar.
 * The result is moved back inside the screen; a chat larger than the screen keeps the
 * screen's top left corner. */
IntRect FloatingChatPlace(const IntRect &window, int width, int height, const IntRect &screen);
