/* The preview canvas's geometry without widgets or a scene: handle codes and their places,
 * pointer mapping, canvas and item-edge snapping, resize with the aspect clamp, crop
 * limits, the rubber band's touch tests and the layout-rescaling table.  Every function is
 * pure and may be called from any thread; the canvas feeds them what it reads from the
 * scene and the settings. */
#pragma once

#include "main-window-services.h"

#include <zub-scene.h>
#include <graphics/matrix4.h>
#include <graphics/vec2.h>

#include <cstdint>
#include <vector>

namespace preview
{

/* Handle codes are bit sets of these. */
enum : uint32_t {
	kHandleNone = 0,
	kHandleLeft = 1,
	kHandleRight = 2,
	kHandleTop = 4,
	kHandleBottom = 8,
};

/* One handle: its code and its place on the item's unit box. */
struct HandleSpot {
	uint32_t code;
	float x, y;
};
/* The eight handles in pick order: top left, top centre, top right, centre left, centre
 * right, bottom left, bottom centre, bottom right. */
extern const HandleSpot kHandles[8];

constexpr float kHandlePickRadius = 6.0f; /* widget pixels */
constexpr float kMatchTolerance = 0.01f;
constexpr float kSnapZero = 0.0001f;
constexpr double kWheelZoomBase = 1.125;

/* The [BasicWindow] snapping keys. */
struct SnapSettings {
	bool enabled = true;
	bool screen = true;
	bool center = false;
	bool source = true;
	double distance = 10.0; /* preview pixels */
};

/* An axis-aligned box in canvas units. */
struct Box {
	vec2 tl, br;
};

/* The point p mapped by m (as a row vector with z 0 and w 1). */
vec2 TransformPoint(const vec2 &p, const matrix4 &m);

/* A widget position (logical pixels) in canvas units for a placement. */
vec2 WidgetToCanvas(float x, float y, const CanvasPlacement &placement);

/* True when pos maps into the unit square of box (within [0, 1] on both axes) and back
 * onto itself within the match tolerance; false for a box that cannot be inverted. */
bool PointInBox(const matrix4 &box, const vec2 &pos);
/* True when box maps each unit corner there and back within the match tolerance. */
bool BoxInvertible(const matrix4 &box);
/* The axis-aligned bounds of box's four corners. */
Box BoxBounds(const matrix4 &box);

/* Whether two segments cross: the end points of each lie on different sides of the
 * other's line, a zero cross product counting as the negative side (so collinear
 * segments never cross). */
bool SegmentsCross(const vec2 &a1, const vec2 &a2, const vec2 &b1, const vec2 &b2);
/* Whether the item of box is touched by the rubber band from press to pos: pos inside
 * the item, a corner or the centre strictly inside the band, or an edge crossing one of
 * the band's edges. */
bool RubberBandTouches(const matrix4 &box, const vec2 &press, const vec2 &pos);

/* The handle (index into kHandles) of an item whose handles lie at points (in kHandles
 * order) nearest to point and closer than radius; -1 when none is. */
int NearestHandle(const vec2 points[8], const vec2 &point, float radius);

/* The offset that snaps the box tl..br to the canvas edges and centre lines of a width x
 * height canvas; zero when snapping is off.  scale: device pixels per canvas unit (the
 * snap distance is in preview pixels). */
vec2 CanvasSnapOffset(const vec2 &tl, const vec2 &br, float width, float height,
		      const SnapSettings &settings, float scale);
/* Snaps a move step of a selection with bounds `selection` to the canvas and, with item
 * snapping, to the edges of `others` (unselected items' bounds, bottom first). */
vec2 SnapMoveStep(const vec2 &step, const Box &selection, const std::vector<Box> &others,
		  float width, float height, const SnapSettings &settings, float scale);
/* Snaps the dragged edges of the item-space rectangle tl..br of a resize by handle to
 * the canvas; itemToCanvas and canvasToItem map between the item's space and the
 * canvas. */
void SnapResize(vec2 &tl, vec2 &br, uint32_t handle, const matrix4 &itemToCanvas,
		const matrix4 &canvasToItem, float width, float height,
		const SnapSettings &settings, float scale);

/* Clamps size to the aspect of base for handle, keeping the signs' relation, rounds it
 * and moves the dragged edges of tl..br to match. */
void ClampToAspect(vec2 &tl, vec2 &br, vec2 &size, const vec2 &base, uint32_t handle);

/* What a resize writes into the item. */
struct ResizeResult {
	vec2 tl, br; /* the new item-space rectangle */
	vec2 bounds; /* the new bounds (items with a bounds type) */
	vec2 scale;  /* the new scale (items without) */
};
/* The resize of an item by handle to the snapped rectangle tl..br.  source: the source's
 * size; crop: the item's crop; shift: Shift held.  False (the item is to stay as it is)
 * when the source has no size on an axis, its crop leaves nothing, or the result is not
 * finite. */
bool ResizeItem(const vec2 &tl, const vec2 &br, uint32_t handle, const vec2 &source,
		const zub_sceneitem_crop &crop, bool hasBounds, bool shift, ResizeResult &out);

/* The item-space point that alignment pins on tl..br (left/right/middle, top/bottom/
 * middle). */
vec2 AlignedPoint(const vec2 &tl, const vec2 &br, uint32_t alignment);

/* What a crop drag writes into the item. */
struct CropResult {
	zub_sceneitem_crop crop;
	vec2 pos; /* the new position in item space (before mapping to the canvas) */
};
/* The crop of an item by handle with the pointer at item-space point p.  size: the
 * item's size at pick time; start: its crop then; scale: its scale.  At least two source
 * pixels stay, and no edge goes past the uncropped source.  False (the item is to stay as
 * it is) when scale is 0 on an axis or the result is not finite. */
bool CropItem(vec2 p, const vec2 &size, const zub_sceneitem_crop &start, const vec2 &scale,
	      uint32_t handle, uint32_t alignment, CropResult &out);

/* The layout-rescaling table, in single precision, left to right. */
float ScaleIntoLayout(float v, const LayoutScaleRecord &r);
float PosXIntoLayout(float x, const LayoutScaleRecord &r);
float PosYIntoLayout(float y, const LayoutScaleRecord &r);
float ScaleOutOfLayout(float v, const LayoutScaleRecord &r);
float PosXOutOfLayout(float x, const LayoutScaleRecord &r);
float PosYOutOfLayout(float y, const LayoutScaleRecord &r);

} // namespace preview
