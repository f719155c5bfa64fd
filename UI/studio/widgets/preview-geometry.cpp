/* The preview canvas's pure geometry: mapping, snapping, resize, crop, touch tests and
 * the layout-rescaling table. */
#include "preview-geometry.h"

#include <graphics/vec3.h>

#include <algorithm>
#include <cmath>

namespace preview
{

// NearestHandle returns an index into this table and keeps the lower index on a tie, so the row
// order is part of the behaviour. Each place is a fraction of the item's box, with y growing
// downwards.
const HandleSpot kHandles[8] = {
    {kHandleTop | kHandleLeft, 0.0f, 0.0f},
    {kHandleTop, 0.5f, 0.0f},
    {kHandleTop | kHandleRight, 1.0f, 0.0f},
    {kHandleLeft, 0.0f, 0.5f},
    {kHandleRight, 1.0f, 0.5f},
    {kHandleBottom | kHandleLeft, 0.0f, 1.0f},
    {kHandleBottom, 0.5f, 1.0f},
    {kHandleBottom | kHandleRight, 1.0f, 1.0f},
};

namespace
{

// The tolerance applies to each axis separately. A NaN coordinate fails the comparison, so a
// degenerate mapping counts as no match.
bool Close(const vec2 &a, const vec2 &b)
{
	return std::fabs(a.x - b.x) <= kMatchTolerance && std::fabs(a.y - b.y) <= kMatchTolerance;
}

// The limits must come ordered, x1 <= x2 and y1 <= y2. A band with no width or no height contains
// no point.
bool StrictlyInside(const vec2 &p, float x1, float y1, float x2, float y2)
{
	return x1 < p.x && p.x < x2 && y1 < p.y && p.y < y2;
}

/* The side of p against the line a..b: true only for a positive cross product. */
bool PositiveSide(const vec2 &a, const vec2 &b, const vec2 &p)
{
	return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0.0f;
}

bool Finite(const vec2 &v)
{
	return std::isfinite(v.x) && std::isfinite(v.y);
}

vec2 Make(float x, float y)
{
	vec2 v;
	vec2_set(&v, x, y);
	return v;
}

/* Moves x by the limits of the crop rules, with min and max swapped for a negative
 * scale. */
float AtMost(float v, float limit, bool flipped)
{
	// On a mirrored axis the item extends towards negative coordinates, so the upper limit becomes
	// the numerically lowest value.
	return flipped ? std::max(v, limit) : std::min(v, limit);
}
float AtLeast(float v, float limit, bool flipped)
{
	return flipped ? std::min(v, limit) : std::max(v, limit);
}

/* The crop drag on one axis: p is the pointer, size the item size, lowBit/highBit the
 * handle's bits for the low (left/top) and high (right/bottom) edge. */
void CropAxis(float &p, float size, int &cropLow, int &cropHigh, float scale, uint32_t handle,
	      uint32_t alignment, uint32_t lowBit, uint32_t highBit, float &pos)
{
	// The limits below work on a mirrored axis when size carries the sign of scale: size -100 with
	// scale -1 keeps a dragged low edge at or above -98. CropItem has already refused a scale of
	// 0, which the divisions at the end rely on.
	const bool flipped = scale < 0.0f;
	// The pointer first stays within the uncropped source. With size 100, scale 2, cropLow 10 and
	// cropHigh 20, p is held between -20 and 140.
	p = AtMost(p, size + (float)cropHigh * scale, flipped);
	p = AtLeast(p, -(float)cropLow * scale, flipped);

	// The dragged edge then stops two source pixels short of the opposite one: with size 100 and
	// scale 2 the low edge stops at 96 and the high edge at 4.
	float lo = 0.0f, hi = size;
	if (handle & lowBit)
		p = lo = AtMost(p, size - 2.0f * scale, flipped);
	else if (handle & highBit)
		p = hi = AtLeast(p, 2.0f * scale, flipped);

	// The alignment is tested with the handle's bits, so the alignment flags and handle codes must
	// share their values. When the dragged edge is the one the item is aligned to, the position
	// follows it; otherwise it is the aligned point of the pick-time size.
	const uint32_t axisBits = lowBit | highBit;
	if ((alignment & axisBits) == (handle & axisBits) && (handle & axisBits))
		pos = p;
	else if (alignment & highBit)
		pos = size;
	else if (!(alignment & lowBit))
		pos = size * 0.5f;
	else
		pos = 0.0f;

	// Item units become whole source pixels, with halves rounded away from zero. At scale 2, a low
	// edge dragged to 31 adds 16 to the crop, while one dragged to -10 takes 5 off and uncovers
	// source again.
	if (handle & lowBit)
		cropLow += (int)std::lround(lo / scale);
	else if (handle & highBit)
		cropHigh += (int)std::lround((size - hi) / scale);
}

} // namespace

vec2 TransformPoint(const vec2 &p, const matrix4 &m)
{
	vec3 v, out;
	vec3_set(&v, p.x, p.y, 0.0f);
	vec3_transform(&out, &v, &m);
	vec2 r;
	vec2_set(&r, out.x, out.y);
	return r;
}

vec2 WidgetToCanvas(float x, float y, const CanvasPlacement &pl)
{
	// The origin is in device pixels and x, y are logical, so the origin is divided by the ratio
	// before subtracting. With ratio 2, origin 100 and scale 0.5, x = 150 gives (150 - 50) * 2 /
	// 0.5 = 400.
	const float r = (float)pl.pixelRatio;
	return Make((x - pl.canvasOriginX / r) * r / pl.canvasScale,
		    (y - pl.canvasOriginY / r) * r / pl.canvasScale);
}

bool PointInBox(const matrix4 &box, const vec2 &pos)
{
	matrix4 inverse;
	if (!matrix4_inv(&inverse, &box))
		return false;
	// Mapping back rejects a nearly flat box whose inverse exists but is too imprecise to trust
	// for a hit.
	const vec2 unit = TransformPoint(pos, inverse);
	const vec2 back = TransformPoint(unit, box);
	return Close(back, pos) && unit.x >= 0.0f && unit.x <= 1.0f && unit.y >= 0.0f &&
	       unit.y <= 1.0f;
}

bool BoxInvertible(const matrix4 &box)
{
	matrix4 inverse;
	if (!matrix4_inv(&inverse, &box))
		return false;
	static const vec2 corners[4] = {
	    {{{0.0f, 0.0f}}}, {{{1.0f, 0.0f}}}, {{{0.0f, 1.0f}}}, {{{1.0f, 1.0f}}}};
	// The comparison happens in unit space, so the tolerance is a hundredth of the box's side,
	// whereas PointInBox compares in the units of pos.
	for (const vec2 &c : corners)
		if (!Close(TransformPoint(TransformPoint(c, box), inverse), c))
			return false;
	return true;
}

Box BoxBounds(const matrix4 &box)
{
	Box b;
	// Starting from inverted infinities lets the first corner set both limits. All four corners
	// are needed because rotation or mirroring can make any of them the extreme one.
	b.tl = Make(INFINITY, INFINITY);
	b.br = Make(-INFINITY, -INFINITY);
	for (float u : {0.0f, 1.0f}) {
		for (float v : {0.0f, 1.0f}) {
			const vec2 p = TransformPoint(Make(u, v), box);
			vec2_min(&b.tl, &b.tl, &p);
			vec2_max(&b.br, &b.br, &p);
		}
	}
	return b;
}

bool SegmentsCross(const vec2 &a1, const vec2 &a2, const vec2 &b1, const vec2 &b2)
{
	// Both tests are needed, since one alone only shows that a segment meets the other's endless
	// line. For (0,0)-(10,0) and (5,-5)-(5,5) the products are -50 and 50, then 50 and -50, so
	// they cross.
	return PositiveSide(a1, a2, b1) != PositiveSide(a1, a2, b2) &&
	       PositiveSide(b1, b2, a1) != PositiveSide(b1, b2, a2);
}

bool RubberBandTouches(const matrix4 &box, const vec2 &press, const vec2 &pos)
{
	const float x1 = std::min(press.x, pos.x), x2 = std::max(press.x, pos.x);
	const float y1 = std::min(press.y, pos.y), y2 = std::max(press.y, pos.y);

	// This catches a band drawn wholly inside a large item, where no edges cross and no corner
	// lies in the band.
	if (PointInBox(box, pos))
		return true;

	// The matrix rows give the corners directly: t is the image of (0,0), and X and Y are the
	// box's sides as vectors, so t + X + Y is the image of (1,1).
	const vec2 t = Make(box.t.x, box.t.y);
	const vec2 X = Make(box.x.x, box.x.y);
	const vec2 Y = Make(box.y.x, box.y.y);
	const vec2 tX = Make(t.x + X.x, t.y + X.y);
	const vec2 tY = Make(t.x + Y.x, t.y + Y.y);
	const vec2 tXY = Make(tX.x + Y.x, tX.y + Y.y);
	const vec2 centre = Make(t.x + (X.x + Y.x) / 2.0f, t.y + (X.y + Y.y) / 2.0f);
	for (const vec2 &p : {t, tX, tY, tXY, centre})
		if (StrictlyInside(p, x1, y1, x2, y2))
			return true;

	// Edge crossings find a band that cuts through an item without holding a corner or the centre,
	// such as a thin strip across a wide item.
	const vec2 edges[4][2] = {{t, tX}, {t, tY}, {tX, tXY}, {tY, tXY}};
	const vec2 a = Make(x1, y1), b = Make(x2, y1), c = Make(x2, y2), d = Make(x1, y2);
	const vec2 band[4][2] = {{a, d}, {a, b}, {b, c}, {d, c}};
	for (const auto &e : edges)
		for (const auto &r : band)
			if (SegmentsCross(e[0], e[1], r[0], r[1]))
				return true;
	return false;
}

int NearestHandle(const vec2 points[8], const vec2 &point, float radius)
{
	int found = -1;
	// The points, the pointer and the radius must share one unit. Both comparisons are strict, so
	// a handle exactly at the radius is not picked.
	float nearest = radius;
	for (int i = 0; i < 8; i++) {
		const float dist = vec2_dist(&points[i], &point);
		if (dist < radius && dist < nearest) {
			nearest = dist;
			found = i;
		}
	}
	return found;
}

vec2 CanvasSnapOffset(const vec2 &tl, const vec2 &br, float width, float height,
		      const SnapSettings &settings, float scale)
{
	vec2 offset = Make(0.0f, 0.0f);
	if (!settings.enabled)
		return offset;
	// The distance becomes canvas units: 10 preview pixels at scale 0.5 reach 20 units. The scale
	// must not be 0.
	const float d = (float)(settings.distance / scale);
	const float size[2] = {width, height};
	for (int axis = 0; axis < 2; axis++) {
		const float lo = tl.ptr[axis], hi = br.ptr[axis], full = size[axis];
		float &o = offset.ptr[axis];
		if (settings.screen && std::fabs(lo) < d)
			o = -lo;
		// The high edge is tried only while the low edge has left no offset, so the low edge wins
		// when both are in reach.
		if (settings.screen && std::fabs(o) < kSnapZero && std::fabs(full - hi) < d)
			o = full - hi;
		const float centre = hi - (hi - lo) / 2.0f;
		// A centre snap replaces an edge snap. It is skipped for a box about as large as the
		// canvas. With d 10 and a canvas 1920 wide, a box from 855 to 1055 has its centre at 955
		// and moves by 5.
		if (settings.center && std::fabs(full - (hi - lo)) > d &&
		    std::fabs(full / 2.0f - centre) < d)
			o = full / 2.0f - centre;
	}
	return offset;
}

vec2 SnapMoveStep(const vec2 &step, const Box &selection, const std::vector<Box> &others,
		  float width, float height, const SnapSettings &settings, float scale)
{
	// Snapping is judged on the box where the step would put it, not where it is now.
	vec2 tl, br;
	vec2_add(&tl, &selection.tl, &step);
	vec2_add(&br, &selection.br, &step);
	const vec2 canvasOffset = CanvasSnapOffset(tl, br, width, height, settings, scale);

	vec2 result = step;
	if (!settings.enabled)
		return result;
	if (!settings.source) {
		vec2_add(&result, &result, &canvasOffset);
		return result;
	}

	const float d = (float)(settings.distance / scale);
	// Starting from the canvas offset gives the canvas priority on each axis. After that the first
	// matching item in the list wins, because a set offset blocks later matches.
	vec2 offset = canvasOffset;
	for (const Box &o : others) {
		// Only facing edges snap, and only when the boxes overlap on the other axis; boxes that
		// merely touch there do not count. A right edge at 195 near an item starting at 200 gives
		// an x offset of 5.
		const bool overlapY = tl.y < o.br.y && br.y > o.tl.y;
		const bool overlapX = tl.x < o.br.x && br.x > o.tl.x;
		if (std::fabs(o.tl.x - br.x) < d && std::fabs(offset.x) < kSnapZero && overlapY)
			offset.x = o.tl.x - br.x;
		if (std::fabs(o.tl.y - br.y) < d && std::fabs(offset.y) < kSnapZero && overlapX)
			offset.y = o.tl.y - br.y;
		if (std::fabs(o.br.x - tl.x) < d && std::fabs(offset.x) < kSnapZero && overlapY)
			offset.x = o.br.x - tl.x;
		if (std::fabs(o.br.y - tl.y) < d && std::fabs(offset.y) < kSnapZero && overlapX)
			offset.y = o.br.y - tl.y;
	}
	if (std::fabs(offset.x) > kSnapZero || std::fabs(offset.y) > kSnapZero)
		vec2_add(&result, &result, &offset);
	else
		vec2_add(&result, &result, &canvasOffset);
	return result;
}

void SnapResize(vec2 &tl, vec2 &br, uint32_t handle, const matrix4 &itemToCanvas,
		const matrix4 &canvasToItem, float width, float height,
		const SnapSettings &settings, float scale)
{
	// The item may be rotated, so its canvas bounds come from all four mapped corners.
	Box bounds;
	bounds.tl = Make(INFINITY, INFINITY);
	bounds.br = Make(-INFINITY, -INFINITY);
	for (const vec2 &corner : {tl, Make(br.x, tl.y), Make(tl.x, br.y), br}) {
		const vec2 p = TransformPoint(corner, itemToCanvas);
		vec2_min(&bounds.tl, &bounds.tl, &p);
		vec2_max(&bounds.br, &bounds.br, &p);
	}
	vec2 canvasOffset = CanvasSnapOffset(bounds.tl, bounds.br, width, height, settings, scale);
	// The offset is a displacement, not a point. Adding it to the mapped tl, mapping back and
	// subtracting tl cancels the translation and leaves the same displacement in item space.
	const vec2 origin = TransformPoint(tl, itemToCanvas);
	vec2_add(&canvasOffset, &canvasOffset, &origin);
	vec2 offset = TransformPoint(canvasOffset, canvasToItem);
	vec2_sub(&offset, &offset, &tl);

	if (handle & kHandleLeft)
		tl.x += offset.x;
	else if (handle & kHandleRight)
		br.x += offset.x;
	if (handle & kHandleTop)
		tl.y += offset.y;
	else if (handle & kHandleBottom)
		br.y += offset.y;
}

void ClampToAspect(vec2 &tl, vec2 &br, vec2 &size, const vec2 &base, uint32_t handle)
{
	const float aspect = base.x / base.y;
	// A mirrored item has sizes of opposite signs; the factor keeps that relation when one size is
	// derived from the other. The base must be positive on both axes, which ResizeItem checks
	// before calling.
	const bool oppositeSigns = (size.x < 0.0f) != (size.y < 0.0f);
	const float sign = oppositeSigns ? -1.0f : 1.0f;
	const bool horizontal = handle & (kHandleLeft | kHandleRight);
	const bool vertical = handle & (kHandleTop | kHandleBottom);

	if (horizontal && vertical) {
		// A corner drag enlarges the side that is too short when the signs agree. For an aspect of
		// 2, 300 x 100 becomes 300 x 150 and 100 x 100 becomes 200 x 100.
		if (size.x / size.y < aspect)
			size.x = size.y * aspect * sign;
		else
			size.y = size.x / aspect * sign;
	} else if (vertical) {
		size.x = size.y * aspect * sign;
	} else if (horizontal) {
		size.y = size.x / aspect * sign;
	}
	size.x = std::round(size.x);
	size.y = std::round(size.y);

	// The edge opposite the handle stays fixed. For a single edge handle the other axis changes
	// only in size, and tl..br keeps its extent there.
	if (handle & kHandleLeft)
		tl.x = br.x - size.x;
	else if (handle & kHandleRight)
		br.x = tl.x + size.x;
	if (handle & kHandleTop)
		tl.y = br.y - size.y;
	else if (handle & kHandleBottom)
		br.y = tl.y + size.y;
}

bool ResizeItem(const vec2 &tl_in, const vec2 &br_in, uint32_t handle, const vec2 &source,
		const zub_sceneitem_crop &crop, bool hasBounds, bool shift, ResizeResult &out)
{
	// The negated comparison also refuses NaN.
	if (!(source.x > 0.0f) || !(source.y > 0.0f))
		return false;
	vec2 tl = tl_in, br = br_in, size;
	vec2_sub(&size, &br, &tl);
	vec2 base = source;

	// Shift has opposite meanings: with bounds it keeps the aspect, here that of the uncropped
	// source, and without bounds it releases it. Swapping crossed edges keeps tl the lower corner.
	if (hasBounds) {
		if (shift)
			ClampToAspect(tl, br, size, base, handle);
		if (tl.x > br.x)
			std::swap(tl.x, br.x);
		if (tl.y > br.y)
			std::swap(tl.y, br.y);
		out.bounds = Make(std::fabs(br.x - tl.x), std::fabs(br.y - tl.y));
		out.scale = Make(1.0f, 1.0f);
	} else {
		base.x -= (float)(crop.left + crop.right);
		base.y -= (float)(crop.top + crop.bottom);
		if (!(base.x > 0.0f) || !(base.y > 0.0f))
			return false;
		if (!shift)
			ClampToAspect(tl, br, size, base, handle);
		// The scale relates to the cropped source: 1920 wide with 120 cropped leaves 1800, so a
		// width of 900 gives 0.5. A negative size gives a negative scale, which mirrors the item.
		vec2_div(&out.scale, &size, &base);
		out.bounds = Make(0.0f, 0.0f);
	}
	out.tl = tl;
	out.br = br;
	// The result is already filled in when this check fails, so callers may use it only on true.
	return Finite(out.tl) && Finite(out.br) && Finite(out.scale) && Finite(out.bounds);
}

vec2 AlignedPoint(const vec2 &tl, const vec2 &br, uint32_t alignment)
{
	// Left wins over right and top over bottom if both bits are set; neither bit means the middle.
	vec2 p;
	if (alignment & ZUB_ALIGN_LEFT)
		p.x = tl.x;
	else if (alignment & ZUB_ALIGN_RIGHT)
		p.x = br.x;
	else
		p.x = (br.x - tl.x) * 0.5f + tl.x;
	if (alignment & ZUB_ALIGN_TOP)
		p.y = tl.y;
	else if (alignment & ZUB_ALIGN_BOTTOM)
		p.y = br.y;
	else
		p.y = (br.y - tl.y) * 0.5f + tl.y;
	return p;
}

bool CropItem(vec2 p, const vec2 &size, const zub_sceneitem_crop &start, const vec2 &scale,
	      uint32_t handle, uint32_t alignment, CropResult &out)
{
	if (scale.x == 0.0f || scale.y == 0.0f || !Finite(scale) || !Finite(p))
		return false;
	// Each call starts from the crop at pick time, so repeated calls during a drag do not add up.
	out.crop = start;
	CropAxis(p.x, size.x, out.crop.left, out.crop.right, scale.x, handle, alignment,
		 kHandleLeft, kHandleRight, out.pos.x);
	CropAxis(p.y, size.y, out.crop.top, out.crop.bottom, scale.y, handle, alignment, kHandleTop,
		 kHandleBottom, out.pos.y);
	return Finite(out.pos);
}

float ScaleIntoLayout(float v, const LayoutScaleRecord &r)
{
	return v / r.sourceScale * r.targetScale / r.heightFactor;
}

float PosXIntoLayout(float x, const LayoutScaleRecord &r)
{
	// The offset is removed before scaling. With offsetX 100, sourceScale 2, targetScale 1 and
	// heightFactor 1, x = 500 becomes 200.
	return std::round((x - (float)r.offsetX) / r.sourceScale * r.targetScale / r.heightFactor);
}

float PosYIntoLayout(float y, const LayoutScaleRecord &r)
{
	// Only x has an offset; y is purely scaled.
	return std::round(y / r.sourceScale * r.targetScale / r.heightFactor);
}

float ScaleOutOfLayout(float v, const LayoutScaleRecord &r)
{
	// Scales stay unrounded, unlike positions, as rounding would destroy fractional factors.
	return r.sourceScale * v / r.targetScale * r.heightFactor;
}

float PosXOutOfLayout(float x, const LayoutScaleRecord &r)
{
	// This reverses PosXIntoLayout, so the offset is added last: 2 * 200 / 1 * 1 + 100 gives 500
	// again. Rounding in both directions means a round trip may not restore the exact position.
	return std::round(r.sourceScale * x / r.targetScale * r.heightFactor + (float)r.offsetX);
}

float PosYOutOfLayout(float y, const LayoutScaleRecord &r)
{
	return std::round(r.sourceScale * y / r.targetScale * r.heightFactor);
}

} // namespace preview
