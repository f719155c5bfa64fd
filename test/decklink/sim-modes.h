/* The simulated cards' small mode the DeckLink tests add to the driver's own: 320 x 180 at
 * 60 fps, the tests' canvas size.  Header-only. */
#pragma once

#include "decklink-sim.h"

inline DeckLinkSimMode mode_180p60()
{
	DeckLinkSimMode m;
	m.name = "180p60";
	m.code = dl_fourcc("t180");
	m.width = 320;
	m.height = 180;
	m.duration = 1000;
	m.scale = 60000;
	m.flags = kModeFlagColorspaceRec709;
	return m;
}
