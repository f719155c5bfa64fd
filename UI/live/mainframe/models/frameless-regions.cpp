/* The frameless window's regions, cursors and drag geometry. */
#include "frameless-regions.h"

namespace frameless
{

// The list must follow the order of the Region codes, because HitRegion reads the rectangle of a
// code at index code - 1.
HitRects ComputeHitRects(int w, int h)
{
	return {QRect(0, 42, 3, 3),         QRect(3, 0, w - 6, 3),     QRect(w - 3, 42, 3, 3),
		QRect(w - 3, 42, 3, h - 6), QRect(w - 3, h - 3, 3, 3), QRect(3, h - 3, w - 6, 3),
		QRect(0, h - 3, 3, 3),      QRect(0, 3, 3, h - 6)};
}

int HitRegion(const HitRects &rects, const QPoint &point)
{
	// Corners must be tested first because they can overlap the border strips. In a tall enough
	// window the point (1, 43) lies in both the left-top square and the left border, and the
	// corner wins.
	static const int order[] = {kLeftTop,   kRightTop,    kRightBottom,  kLeftBottom,
				    kTopBorder, kRightBorder, kBottomBorder, kLeftBorder};
	for (int region : order)
		if (rects[region - 1].contains(point))
			return region;
	return kNone;
}

const char *RegionName(int region)
{
	static const char *const names[] = {"",
					    "LEFT_TOP_RECT",
					    "TOP_BORDER",
					    "RIGHT_TOP_RECT",
					    "RIGHT_BORDER",
					    "RIGHT_BOTTOM_RECT",
					    "BOTTOM_BORDER",
					    "LEFT_BOTTOM_RECT",
					    "LEFT_BORDER"};
	// The table is indexed by the code itself, with the empty name at 0 for kNone.
	return region >= kNone && region <= kLeftBorder ? names[region] : "";
}

Qt::CursorShape RegionCursor(int region)
{
	switch (region) {
	case kLeftTop:
	case kRightBottom:
		return Qt::SizeFDiagCursor;
	case kRightTop:
	case kLeftBottom:
		return Qt::SizeBDiagCursor;
	case kTopBorder:
	case kBottomBorder:
		return Qt::SizeVerCursor;
	case kRightBorder:
	case kLeftBorder:
		return Qt::SizeHorCursor;
	default:
		return Qt::ArrowCursor;
	}
}

QRect DragGeometry(int region, const QRect &pressGeometry, const QPoint &press,
		   const QPoint &current, const QRect &currentGeometry, const QSize &minimum)
{
	// Measured from the press, not from the last move, so it must be applied to pressGeometry;
	// adding it to the current geometry would count earlier moves again.
	const QPoint delta = current - press;
	QRect r = pressGeometry;
	switch (region) {
	case kLeftTop:
		// The QRect setters move only the named edges and keep the opposite ones, so the size
		// changes with the drag.
		r.setTopLeft(r.topLeft() + delta);
		break;
	case kTopBorder:
		r.setTop(r.top() + delta.y());
		break;
	case kRightTop:
		r.setTopRight(r.topRight() + delta);
		break;
	case kRightBorder:
		r.setRight(r.right() + delta.x());
		break;
	case kRightBottom:
		r.setBottomRight(r.bottomRight() + delta);
		break;
	case kBottomBorder:
		r.setBottom(r.bottom() + delta.y());
		break;
	case kLeftBottom:
		r.setBottomLeft(r.bottomLeft() + delta);
		break;
	case kLeftBorder:
		r.setLeft(r.left() + delta.x());
		break;
	default:
		// Without a region the geometry goes back untouched, skipping the minimum size too.
		return pressGeometry;
	}
	// Taking the left edge from the current geometry stops a left-edge drag from pushing the
	// window along. A width of 500 with the current left at 160 becomes x 160, width 534 under the
	// default minimum.
	if (r.width() < minimum.width())
		r = QRect(currentGeometry.left(), r.top(), minimum.width(), r.height());
	if (r.height() < minimum.height())
		r = QRect(r.left(), currentGeometry.top(), r.width(), minimum.height());
	return r;
}

} // namespace frameless
