/* The frameless base dialog's geometry without a widget. */
#include "base-wnd-geometry.h"

#include <algorithm>
#include <cmath>

namespace BaseWndGeometry
{

// Plain arithmetic for a frameless window: nothing here keeps state, so the caller passes in the
// stored rectangles, position and size and stores the results. A band's type number is its index
// in the array from StretchRects, in the cursor list and in the table of StretchStep, so a change
// of order must be made in all three.
QRect ShiftMoveArea(const QRect &area, bool shadow_on, int stretch_w)
{
	int m = shadow_on ? stretch_w : 0;
	return QRect(area.x() + m, area.y() + m, std::max(0, area.width() - m), area.height());
}

std::array<QRect, kBandCount> StretchRects(const QSize &size, int s, int w)
{
	int W = size.width(), H = size.height();
	// For 400 x 300 with s and w both 10, the top band is (20, 10, 360, 10) and the right one
	// (380, 20, 10, 260).
	return {QRect(s, s, w, w),
		QRect(s + w, s, W - 2 * (s + w), w),
		QRect(W - w - s, s, w, w),
		QRect(W - w - s, s + w, w, H - 2 * (s + w)),
		QRect(W - w - s, H - w - s, w, w),
		QRect(s + w, H - w - s, W - 2 * (s + w), w),
		QRect(s, H - w - s, w, w),
		QRect(s, s + w, w, H - 2 * (s + w))};
}

int HitTest(const std::array<QRect, kBandCount> &bands, const QPoint &point)
{
	for (int type = 0; type < kBandCount; type++)
		if (bands[type].contains(point))
			return type;
	return -1;
}

Qt::CursorShape StretchCursor(int type)
{
	static const Qt::CursorShape cursors[kBandCount] = {
	    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
	    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
	return type >= 0 && type < kBandCount ? cursors[type] : Qt::ArrowCursor;
}

StretchResult StretchStep(int type, const QPoint &pos, const QSize &size, int dx, int dy,
			  const QPoint &current_pos, const QSize &minimum)
{
	/* Position and size changes per band: (pos dx, pos dy, size dx, size dy) factors. */
	static const int table[kBandCount][4] = {{1, 1, -1, -1}, {0, 1, 0, -1}, {0, 1, 1, -1},
						 {0, 0, 1, 0},   {0, 0, 1, 1},  {0, 0, 0, 1},
						 {1, 0, -1, 1},  {1, 0, -1, 0}};
	StretchResult r{pos, size};
	if (type < 0 || type >= kBandCount)
		return r;
	// Dragging the left top band by (5, 3) moves the position by (5, 3) and shrinks the size by
	// the same, so the opposite corner stands still.
	const int *t = table[type];
	r.pos += QPoint(t[0] * dx, t[1] * dy);
	r.size += QSize(t[2] * dx, t[3] * dy);
	// Without this, dragging the left or top edge past the minimum would push the window along. At
	// width 205 and minimum 200, a left drag of 10 gives 195: x stays and the width becomes 200.
	if (r.size.width() <= minimum.width())
		r.pos.setX(current_pos.x());
	if (r.size.height() <= minimum.height())
		r.pos.setY(current_pos.y());
	r.size = r.size.expandedTo(minimum);
	return r;
}

int ShadowAlpha(int i)
{
	// Gives 150, 100 and 50 for i = 0, 1 and 4, and 0 from i = 9 on.
	int alpha = (int)(150 - 50 * std::sqrt((double)i));
	return alpha < 0 ? 0 : alpha;
}

// The arrows are 10 px deep, so a smaller space would push them over the window's edge. With space
// 30 the top arrow covers y 20 to 29, touching the content.
static int inner_space(unsigned space)
{
	return (int)std::max(space, 10u);
}

QRect TopArrowRect(unsigned arrow_x, unsigned space)
{
	return QRect((int)arrow_x, inner_space(space) - 10, 20, 10);
}

QRect BottomArrowRect(unsigned arrow_x, unsigned space, int height)
{
	return QRect((int)arrow_x, height - inner_space(space), 20, 10);
}

QRect LeftArrowRect(unsigned arrow_y, unsigned space)
{
	return QRect(inner_space(space) - 10, (int)arrow_y, 10, 20);
}

QRect RightArrowRect(unsigned arrow_y, unsigned space, int width)
{
	return QRect(width - inner_space(space), (int)arrow_y, 10, 20);
}

} // namespace BaseWndGeometry
