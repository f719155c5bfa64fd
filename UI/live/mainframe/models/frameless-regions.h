/* The frameless main window's resize regions: the eight edge and corner rectangles of a
 * window of a given size, which of them holds a point, the cursor each shows and the
 * geometry a drag from one of them gives.  Widget-free (QtCore geometry only). */
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

namespace frameless
{

/* Region codes: 0 none, then the eight regions in the order of their rectangles. */
enum Region {
	kNone = 0,
	kLeftTop = 1,
	kTopBorder = 2,
	kRightTop = 3,
	kRightBorder = 4,
	kRightBottom = 5,
	kBottomBorder = 6,
	kLeftBottom = 7,
	kLeftBorder = 8,
};

/* The smallest size a drag can give. */
constexpr int kMinimumWidth = 534;
constexpr int kMinimumHeight = 346;

/* Rectangle of region code i + 1 at index i, in window coordinates of a w x h window.
 * The two top corners and the right border start at y 42, below the title bar's
 * buttons. */
using HitRects = std::array<QRect, 8>;
HitRects ComputeHitRects(int w, int h);

/* The region holding point (corners before borders), 0 for none. */
int HitRegion(const HitRects &rects, const QPoint &point);

/* "LEFT_TOP_RECT" ... "LEFT_BORDER"; empty for 0 or an unknown code. */
const char *RegionName(int region);

/* The resize cursor of a region; the arrow for 0 or an unknown code. */
Qt::CursorShape RegionCursor(int region);

/* The geometry while dragging region: pressGeometry with the region's edges moved by
 * current - press; narrower than minimum keeps currentGeometry's left edge at the
 * minimum width, lower keeps its top edge at the minimum height. */
QRect DragGeometry(int region, const QRect &pressGeometry, const QPoint &press,
		   const QPoint &current, const QRect &currentGeometry,
		   const QSize &minimum = QSize(kMinimumWidth, kMinimumHeight));

} // namespace frameless
