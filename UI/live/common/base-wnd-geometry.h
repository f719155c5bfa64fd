/* The frameless base dialog's geometry without a widget: the move area's shift, the eight
 * stretch bands and their hit order, one stretch step with the minimum-size freeze, the
 * shadow's outline alphas and the arrows' rectangles. */
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

#include <array>

namespace BaseWndGeometry
{

enum { kBandCount = 8 };

/* The move area after one UpdateMoveArea: (x + m, y + m, w - m, h) with m the band
 * thickness when the shadow is on, else 0; the width not below 0. */
QRect ShiftMoveArea(const QRect &area, bool shadow_on, int stretch_w);

/* The bands of types 0..7 (LeftTop, Top, RightTop, Right, RightBottom, Bottom, LeftBottom,
 * Left) of a widget of the given size; s is the shadow width when the shadow is on, else
 * 0; w the band thickness. */
std::array<QRect, kBandCount> StretchRects(const QSize &size, int s, int w);

/* The first band, in type order, that holds the point (edges included); -1 for none. */
int HitTest(const std::array<QRect, kBandCount> &bands, const QPoint &point);

/* The cursor of a band type (the arrow for -1 and unknown types). */
Qt::CursorShape StretchCursor(int type);

struct StretchResult {
	QPoint pos;
	QSize size;
};

/* One stretch step: the position and size built so far changed by (dx, dy) for the band
 * type; then the minimum-size freeze, which keeps the window's current x (y) when the
 * new width (height) is not above the minimum, and raises the size to the minimum. */
StretchResult StretchStep(int type, const QPoint &pos, const QSize &size, int dx, int dy,
			  const QPoint &current_pos, const QSize &minimum);

/* Alpha of shadow outline i (0 innermost): 150 - 50 sqrt(i), truncated, not below 0. */
int ShadowAlpha(int i);

/* The arrow rectangles; a layout space of 10 or less counts as 10. */
QRect TopArrowRect(unsigned arrow_x, unsigned space);
QRect BottomArrowRect(unsigned arrow_x, unsigned space, int height);
QRect LeftArrowRect(unsigned arrow_y, unsigned space);
QRect RightArrowRect(unsigned arrow_y, unsigned space, int width);

} // namespace BaseWndGeometry
