/* Where the waiting-players badge goes: centred under the games button's middle, just
 * above the bottom of the main window.  Integer halves, as the window computes them. */
#pragma once

namespace games_badge
{
/* The badge's x in main-window coordinates from the games button's x in its parent and
 * its width, and the badge's width. */
int BadgeX(int buttonX, int buttonWidth, int badgeWidth);
/* The badge's screen y from the bottom of the main window's screen geometry and the
 * badge's height. */
int BadgeScreenY(int windowBottom, int badgeHeight);
} // namespace games_badge
