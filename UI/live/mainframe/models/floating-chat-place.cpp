/* The floating chat's first place beside the main window. */
#include "models/floating-chat-place.h"

#include <algorithm>

namespace
{

// A chat of width 300 beside a window at x 100 and 1000 wide tries x 1108, and takes it when 1408
// does not pass the screen's right edge.
constexpr int kGap = 8;
constexpr int kTitleBar = 45;

int Clamp(int at, int size, int start, int length)
{
	// The upper limit is applied first so that start wins when size exceeds length.
	return std::max(std::min(at, start + length - size), start);
}

} // namespace

IntRect FloatingChatPlace(const IntRect &window, int width, int height, const IntRect &screen)
{
	const int right = window.x + window.width + kGap;
	const int left = window.x - kGap - width;
	int x;
	if (right + width <= screen.x + screen.width)
		x = right;
	else if (left >= screen.x)
		x = left;
	else
		x = window.x + window.width - kGap - width;
	IntRect place;
	place.x = Clamp(x, width, screen.x, screen.width);
	place.y = Clamp(window.y + kTitleBar, height, screen.y, screen.height);
	place.width = width;
	place.height = height;
	return place;
}
