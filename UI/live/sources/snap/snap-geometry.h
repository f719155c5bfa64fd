/* The screen-region selector's rules without widgets: the scale of its magnifier and size
 * label, the selection from its fixed corner, the selection's edge and corner bands and the
 * corner each one keeps, where the buttons, the label and the magnifier go, and when the
 * magnifier has a picture to show.  Coordinates are the overlay's (the desktop's). */
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

/* Parts of the selection under the cursor. */
enum SelectionRegion {
	kRegionTop = 0,
	kRegionBottom = 1,
	kRegionLeft = 2,
	kRegionRight = 3,
	kRegionTopLeft = 4,
	kRegionBottomLeft = 5,
	kRegionBottomRight = 6,
	kRegionTopRight = 7,
	kRegionInside = 8,
};

/* Side of the selection's edge and corner bands, in pixels. */
inline constexpr int kSnapHandleMargin = 6;

/* Desktop height / 1080. */
double SnapScaleOf(int desktop_height);
/* The magnifier's side, its picture height and the size label's size at scale s. */
int SnapAmplifierSide(double s);
int SnapAmplifierPictureHeight(double s);
QSize SnapRectSize(double s);

/* The rectangle from the fixed corner origin to (x, y): left and top the smaller values,
 * width and height the distances. */
QRect SelectionFromOrigin(const QPoint &origin, int x, int y);

/* The region of a size-sized selection under point (selection coordinates), tested in the
 * order top-left, bottom-right, bottom-left, top-right, left, right, top, inside, bottom. */
SelectionRegion HitTestSelection(const QSize &size, const QPoint &point);
/* The corner (selection coordinates) that stays while the region is dragged. */
QPoint OriginForRegion(SelectionRegion region, const QSize &size);

/* The cancel and confirm buttons' top-left corners (each button_size) for a selection:
 * at its bottom-right corner, or above its top when its bottom lies within 100 pixels of
 * screen_height. */
void PlaceSnapButtons(const QRect &selection, const QSize &button_size, int screen_height,
		      QPoint &cancel, QPoint &confirm);

/* The size label's top-left corner for a selection at (x, y): just above it, or inside it
 * when that would be above the screen; *inside tells which. */
QPoint SnapRectPosition(int x, int y, const QSize &label, bool *inside);

/* The magnifier's top-left corner for the cursor at (x, y) in an overlay of that size. */
QPoint SnapAmplifierPosition(int x, int y, int side, const QSize &overlay);
/* Whether the 30 x 22 area around the cursor lies far enough inside the overlay to show. */
bool SnapAmplifierShowsPicture(int x, int y, const QSize &overlay);
