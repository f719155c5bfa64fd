/* The screen-region selector's geometry rules. */
#include "snap-geometry.h"

#include <algorithm>
#include <cstdlib>

// Plain arithmetic shared by the overlay and its child widgets, with no state of its own. A drag
// combines three of the functions: HitTestSelection names the grabbed band, OriginForRegion gives
// the opposite corner, and SelectionFromOrigin spans the new rectangle from that corner to the
// cursor.
double SnapScaleOf(int desktop_height)
{
	return desktop_height / 1080.0;
}

int SnapAmplifierSide(double s)
{
	return int(s * 122);
}

int SnapAmplifierPictureHeight(double s)
{
	return int(s * 90);
}

QSize SnapRectSize(double s)
{
	return QSize(int(s * 95), int(s * 20));
}

QRect SelectionFromOrigin(const QPoint &origin, int x, int y)
{
	// Origin (100, 80) and cursor (40, 200) give left 40, top 80, size 60 x 120, so dragging past
	// the fixed corner flips the rectangle and never makes it negative.
	return QRect(std::min(origin.x(), x), std::min(origin.y(), y), std::abs(x - origin.x()),
		     std::abs(y - origin.y()));
}

SelectionRegion HitTestSelection(const QSize &size, const QPoint &point)
{
	const int m = kSnapHandleMargin, w = size.width(), h = size.height();
	const int x = point.x(), y = point.y();
	// At width 100 the left band is x 0 to 5 and the right band 94 to 99. Under 12 pixels they
	// overlap, and the order of the tests below decides.
	const bool left = x < m, right = x >= w - m, top = y < m, bottom = y >= h - m;
	if (left && top)
		return kRegionTopLeft;
	if (right && bottom)
		return kRegionBottomRight;
	if (left && bottom)
		return kRegionBottomLeft;
	if (right && top)
		return kRegionTopRight;
	if (left)
		return kRegionLeft;
	if (right)
		return kRegionRight;
	if (top)
		return kRegionTop;
	if (!bottom)
		return kRegionInside;
	return kRegionBottom;
}

QPoint OriginForRegion(SelectionRegion region, const QSize &size)
{
	const int w = size.width(), h = size.height();
	switch (region) {
	case kRegionTop:
	case kRegionTopLeft:
		return QPoint(w, h);
	case kRegionLeft:
	case kRegionBottomLeft:
		return QPoint(w, 0);
	case kRegionTopRight:
		return QPoint(0, h);
	// Right, bottom and bottom-right keep the top-left corner; inside gets it too.
	default:
		return QPoint(0, 0);
	}
}

void PlaceSnapButtons(const QRect &selection, const QSize &button_size, int screen_height,
		      QPoint &cancel, QPoint &confirm)
{
	int y = selection.bottom();
	if (screen_height - selection.bottom() < 100)
		y = selection.top() - button_size.height();
	// With buttons 86 wide, cancel starts 182 left of the selection's right edge and confirm 86,
	// leaving a gap of 10.
	cancel = QPoint(selection.right() - 2 * button_size.width() - 10, y);
	confirm = QPoint(selection.right() - button_size.width(), y);
}

QPoint SnapRectPosition(int x, int y, const QSize &label, bool *inside)
{
	x = std::max(x, 0);
	y = std::max(y, 0);
	const int above = y - label.height() - 1;
	*inside = above < 0;
	return *inside ? QPoint(x, y) : QPoint(x, above);
}

QPoint SnapAmplifierPosition(int x, int y, int side, const QSize &overlay)
{
	QPoint at(x + 4, y + 26);
	// Flips to the cursor's other side when it would overrun: side 122, width 1920 and x 1800
	// would end at 1926, so it starts at 1674.
	if (at.x() + side > overlay.width())
		at.setX(x - side - 4);
	if (at.y() + side > overlay.height())
		at.setY(y - side - 26);
	return at;
}

bool SnapAmplifierShowsPicture(int x, int y, const QSize &overlay)
{
	return x >= 16 && y >= 12 && overlay.width() - x > 15 && overlay.height() - y > 11;
}
