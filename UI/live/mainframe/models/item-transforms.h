/* The preview menu's transform rules on plain numbers: the rotation step kept within a
 * turn, the fit and stretch record by quarter turn, the centring target and its top-left
 * corner, the reset record, and the battle layout of the preview with the gift banner's
 * place beside it.  Widget-free; the main window applies them to the scene's items. */
#pragma once

#include "preview-fit.h"

#include <zub-scene.h>

/* rotation + step, less 360 at 360 or more, plus 360 at -360 or less. */
float StepRotation(float rotation, float step);

/* Fit (bounds type 2) or stretch (1) over a base: position 0, rotation kept, scale 1,
 * and by quarter turns k = int(|rotation| / 90) the alignment 5, 9, 10, 6 with the
 * bounds (base) for even k and (base height, base width) for odd k. */
zub_transform_info FitTransform(float rotation, zub_bounds_type boundsType, int baseCX, int baseCY);

/* The transform of a reset item: position 0, rotation 0, scale 1, left-top alignment, no
 * bounds. */
zub_transform_info ResetTransform();

/* Centring: kind 0 both ways, 1 vertical, 2 horizontal.  The target is half of (base
 * width, base height), (bounds width, base height) or (base width, bounds height); the
 * box (its smallest and largest corner) moves its top-left by target - its centre, and
 * kind 1 keeps x = position x, kind 2 y = position y.  Returns the new top-left. */
vec2 CenteredTopLeft(int kind, int baseCX, int baseCY, const vec2 &bounds, const vec2 &boxMin,
		     const vec2 &boxMax, const vec2 &position);

/* The preview's placement while a battle splits it (preview size in device pixels): the
 * local canvas ends at the middle; the remote rectangle beside it starts at y 0 at the
 * least (its height grows by a negative y). */
struct PkResize {
	PreviewGeometry geometry;
	IntRect remoteRect;
};
PkResize FitPreviewForPkResize(int baseCX, int baseCY, int previewCX, int previewCY);

/* Where the gift banner window goes: x = window x + preview x + canvas x, y = window y +
 * preview y + (preview height - banner height) / 2 (positions in their parents). */
void GiftBannerPosition(int windowX, int windowY, int previewX, int previewY, int canvasX,
			int previewHeight, int bannerHeight, int &x, int &y);
