/* The waiting-players badge's place. */
#include "models/games-badge.h"

namespace games_badge
{

int BadgeX(int buttonX, int buttonWidth, int badgeWidth)
{
	return buttonX + buttonWidth / 2 - (badgeWidth - buttonWidth) / 2;
}

int BadgeScreenY(int windowBottom, int badgeHeight)
{
	// A bottom of 1000 and a badge height of 30 give 1000 + 15 - 30 - 50 = 935.
	return windowBottom + badgeHeight / 2 - badgeHeight - 50;
}

} // namespace games_badge
