/* The preview canvas's editing: hit tests against the current scene, handle picking,
 * click and rubber-band selection, moving with snapping, resizing and cropping. */
#include "basic-preview.h"

#include "preview-scene.h"
#include "studio-functions.h"

#include <zub.h>
#include <graphics/vec3.h>

#include <QCursor>

#include <algorithm>
#include <cmath>

using namespace preview;

namespace
{

// Turns pointer positions on the preview into selection, move, resize and crop operations on the
// current scene's items. PickHandle starts a handle drag by recording the item, its crop and size
// and the matrices between item and canvas; ResizeItem and CropItem work from that record on each
// pointer step, and EndDrag clears it. MoveSelection instead tracks how far the selection has
// moved since the press. Hit tests map points through item boxes and, for groups, through the
// group's transform as well. The rubber band works on raw item pointers, so ApplyRubberBand
// matches them against the scene before use.
constexpr float kDegreesToRadians = 0.017453292f;

matrix4 BoxTransform(zub_sceneitem_t *item)
{
	matrix4 box;
	zub_sceneitem_get_box_transform(item, &box);
	return box;
}

// Compares addresses only, so item may already be gone; it is returned only if a listed, live item
// has the same address.
zub_sceneitem_t *FindIn(const std::vector<ZUBSceneItem> &items, zub_sceneitem_t *item)
{
	for (const ZUBSceneItem &i : items)
		if (i.get() == item)
			return item;
	return nullptr;
}

// Grows bounds by the four corners of the unit square, mapped through box and then, if given,
// outer. All four are needed because under rotation any of them can be the extreme one.
void AddCorners(Box &bounds, const matrix4 &box, const matrix4 *outer)
{
	for (float u : {0.0f, 1.0f}) {
		for (float v : {0.0f, 1.0f}) {
			vec2 p;
			vec2_set(&p, u, v);
			p = TransformPoint(p, box);
			if (outer)
				p = TransformPoint(p, *outer);
			vec2_min(&bounds.tl, &bounds.tl, &p);
			vec2_max(&bounds.br, &bounds.br, &p);
		}
	}
}

// The inverted infinities let the first added point replace both corners; until then IsEmpty
// holds.
Box EmptyBounds()
{
	Box b;
	vec2_set(&b.tl, INFINITY, INFINITY);
	vec2_set(&b.br, -INFINITY, -INFINITY);
	return b;
}

bool IsEmpty(const Box &b)
{
	return b.tl.x > b.br.x || b.tl.y > b.br.y;
}

/* The bounds of the selected items among items (groups searched by the same rule). */
void SelectionBounds(const std::vector<ZUBSceneItem> &items, Box &bounds)
{
	for (const ZUBSceneItem &item : items) {
		if (zub_sceneitem_is_group(item)) {
			Box inner = EmptyBounds();
			SelectionBounds(SceneItems(nullptr, item), inner);
			// The inner bounds are in the group's space, so they are written as a box matrix and
			// sent through the group's draw transform. Bounds (10, 20) to (110, 70) give axes of
			// 100 and 50 and origin (10, 20), which takes unit corner (1, 1) to (110, 70). The
			// empty case must be skipped, as its infinities would spoil the result.
			if (!IsEmpty(inner)) {
				matrix4 draw, corners;
				zub_sceneitem_get_draw_transform(item, &draw);
				matrix4_identity(&corners);
				vec4_set(&corners.x, inner.br.x - inner.tl.x, 0.0f, 0.0f, 0.0f);
				vec4_set(&corners.y, 0.0f, inner.br.y - inner.tl.y, 0.0f, 0.0f);
				vec4_set(&corners.t, inner.tl.x, inner.tl.y, 0.0f, 1.0f);
				AddCorners(bounds, corners, &draw);
			}
		}
		if (zub_sceneitem_selected(item))
			AddCorners(bounds, BoxTransform(item), nullptr);
	}
}

// Tests pos in each selected item's unit square by inverting its full transform; a box that cannot
// be inverted counts as no hit. outer is the product of the enclosing groups' transforms, null at
// the top level, and is applied after the item's own. Members are searched whether or not their
// group is selected.
bool SelectedContains(const std::vector<ZUBSceneItem> &items, const vec2 &pos, const matrix4 *outer)
{
	for (const ZUBSceneItem &item : items) {
		if (!ItemHasVideo(item))
			continue;
		matrix4 box = BoxTransform(item);
		if (outer)
			matrix4_mul(&box, &box, outer);
		if (zub_sceneitem_selected(item)) {
			matrix4 inverse;
			if (matrix4_inv(&inverse, &box)) {
				const vec2 unit = TransformPoint(pos, inverse);
				if (unit.x >= 0.0f && unit.x <= 1.0f && unit.y >= 0.0f &&
				    unit.y <= 1.0f)
					return true;
			}
		}
		if (zub_sceneitem_is_group(item)) {
			matrix4 draw;
			zub_sceneitem_get_draw_transform(item, &draw);
			if (outer)
				matrix4_mul(&draw, &draw, outer);
			if (SelectedContains(SceneItems(nullptr, item), pos, &draw))
				return true;
		}
	}
	return false;
}

struct HandleHit {
	ZUBSceneItem item;
	uint32_t handle = kHandleNone;
};

// Searches selected items for a handle within radius of point, both in canvas units. An unselected
// group is searched through its members, while a selected one offers its own handles only. The
// search does not stop at a hit, so the last matching item in the list wins. hit stays untouched
// when nothing is near.
void FindHandle(const std::vector<ZUBSceneItem> &items, const vec2 &point, float radius,
		const matrix4 *outer, HandleHit &hit)
{
	for (const ZUBSceneItem &item : items) {
		const bool selected = zub_sceneitem_selected(item);
		if (!selected && zub_sceneitem_is_group(item)) {
			matrix4 draw;
			zub_sceneitem_get_draw_transform(item, &draw);
			if (outer)
				matrix4_mul(&draw, &draw, outer);
			FindHandle(SceneItems(nullptr, item), point, radius, &draw, hit);
			continue;
		}
		if (!selected)
			continue;
		const matrix4 box = BoxTransform(item);
		vec2 points[8];
		for (int i = 0; i < 8; i++) {
			vec2 p;
			vec2_set(&p, kHandles[i].x, kHandles[i].y);
			points[i] = TransformPoint(p, box);
			if (outer)
				points[i] = TransformPoint(points[i], *outer);
		}
		const int found = NearestHandle(points, point, radius);
		if (found >= 0) {
			hit.item = ZUBSceneItem::Ref(item);
			hit.handle = kHandles[found].code;
		}
	}
}

vec2 SceneSize()
{
	zub_video_info ovi = {};
	vec2 size;
	if (zub_get_video_info(&ovi))
		vec2_set(&size, (float)ovi.base_width, (float)ovi.base_height);
	else
		vec2_zero(&size);
	return size;
}

} // namespace

// Returns the last listed item under pos, or null. With preferBelowSelected it returns the one
// before the selected item instead, so repeated clicks walk through a stack. For A, B, C all under
// pos: C selected gives B, B gives A, and A, having nothing before it, clears the flag and gives
// C. The result is a raw pointer, so holder receives the scene and should outlive its use.
zub_sceneitem_t *ZUBBasicPreview::ItemAt(const vec2 &pos, bool preferBelowSelected,
					 ZUBScene &holder)
{
	holder = CurrentScene();
	zub_sceneitem_t *result = nullptr;
	for (const ZUBSceneItem &item : SceneItems(holder)) {
		if (!ItemHasVideo(item) || zub_sceneitem_locked(item))
			continue;
		if (!PointInBox(BoxTransform(item), pos))
			continue;
		const bool selected = zub_sceneitem_selected(item);
		if (preferBelowSelected && selected && result)
			return result;
		result = item;
		if (preferBelowSelected && selected)
			preferBelowSelected = false;
	}
	return result;
}

// Collects top-level items touching the rectangle between pressPos and pos. The pointers hold no
// references.
std::vector<zub_sceneitem_t *> ZUBBasicPreview::RubberBandItems(const vec2 &pos)
{
	std::vector<zub_sceneitem_t *> touched;
	ZUBScene scene = CurrentScene();
	for (const ZUBSceneItem &item : SceneItems(scene)) {
		if (!ItemHasVideo(item) || zub_sceneitem_locked(item) ||
		    !zub_sceneitem_visible(item))
			continue;
		if (RubberBandTouches(BoxTransform(item), pressPos, pos))
			touched.push_back(item);
	}
	return touched;
}

bool ZUBBasicPreview::SelectionAt(const vec2 &pos)
{
	ZUBScene scene = CurrentScene();
	return SelectedContains(SceneItems(scene), pos, nullptr);
}

void ZUBBasicPreview::PickHandle(const vec2 &point, bool ignoreGroup)
{
	// Ends the previous drag first, so its deferred group resize is closed and no old item stays
	// behind if the search below finds nothing.
	EndDrag();
	ZUBScene scene = CurrentScene();
	if (!scene)
		return;

	const CanvasPlacement pl = Placement();
	// Converts the pointer position and the pick radius to canvas units. At canvas scale 0.5 and
	// pixel ratio 2, k is 0.25, so point 100 becomes 400 and the radius grows fourfold, keeping
	// its size on screen.
	const float k = pl.canvasScale / (float)pl.pixelRatio;
	vec2 search;
	vec2_divf(&search, &point, k);
	HandleHit hit;
	FindHandle(SceneItems(scene), search, kHandlePickRadius / k, nullptr, hit);
	if (!hit.item)
		return;

	dragItem = hit.item;
	dragHandle = hit.handle;

	zub_sceneitem_t *item = dragItem;
	zub_source_t *source = zub_sceneitem_get_source(item);
	zub_sceneitem_get_crop(item, &dragStartCrop);
	if (zub_sceneitem_get_bounds_type(item) != ZUB_BOUNDS_NONE) {
		zub_sceneitem_get_bounds(item, &dragItemSize);
	} else {
		vec2 scale;
		zub_sceneitem_get_scale(item, &scale);
		// Without bounds the size is the cropped source times its scale: width 1920, crops 100 and
		// 20 and scale 0.5 give 900.
		vec2_set(&dragItemSize,
			 ((float)zub_source_get_width(source) -
			  (float)(dragStartCrop.left + dragStartCrop.right)) *
			     scale.x,
			 ((float)zub_source_get_height(source) -
			  (float)(dragStartCrop.top + dragStartCrop.bottom)) *
			     scale.y);
	}

	// The matrix holds rotation and the box origin but no scale, so item space starts at the box's
	// origin and is measured in scaled units, like dragItemSize. At 90 degrees, item point (10, 0)
	// lands 10 units along y from the origin. For a group member the target is the group's space,
	// which groupInverse reaches from the canvas.
	const float angle = zub_sceneitem_get_rot(item) * kDegreesToRadians;
	const matrix4 box = BoxTransform(item);
	matrix4_identity(&itemToCanvas);
	vec4_set(&itemToCanvas.x, std::cos(angle), std::sin(angle), 0.0f, 0.0f);
	vec4_set(&itemToCanvas.y, -std::sin(angle), std::cos(angle), 0.0f, 0.0f);
	vec4_set(&itemToCanvas.t, box.t.x, box.t.y, 0.0f, 1.0f);
	matrix4_inv(&canvasToItem, &itemToCanvas);

	/* A hover pick only shapes the cursor: it neither maps through the group nor holds
	 * the group's size, so only a press pick keeps dragGroup (whose deferred resize the
	 * release ends). */
	if (ignoreGroup)
		return;
	ZUBSceneItem group = ZUBSceneItem::Ref(zub_sceneitem_get_group(scene, item));
	if (group) {
		matrix4 draw;
		zub_sceneitem_get_draw_transform(group, &draw);
		matrix4_inv(&groupInverse, &draw);
		// Each begin needs the matching end in EndDrag, which finds the group through dragGroup.
		zub_sceneitem_defer_group_resize_begin(group);
		dragGroup = group;
	}
}

void ZUBBasicPreview::EndDrag()
{
	// The deferred resize must end before dragGroup is cleared. A second call finds no group and
	// changes nothing.
	if (dragGroup)
		zub_sceneitem_defer_group_resize_end(dragGroup);
	dragGroup = ZUBSceneItem();
	dragItem = ZUBSceneItem();
	dragHandle = kHandleNone;
}

void ZUBBasicPreview::ClickSelection(const vec2 &pos, bool ctrl)
{
	ZUBScene holder;
	// Ctrl toggles the topmost item and leaves the selection alone when nothing is hit. A plain
	// click passes its item to SelectOnlyItem for each scene item, null included when it hits
	// nothing.
	if (ctrl) {
		zub_sceneitem_t *item = ItemAt(pos, false, holder);
		if (item)
			zub_sceneitem_select(item, !zub_sceneitem_selected(item));
		return;
	}
	zub_sceneitem_t *item = ItemAt(pos, true, holder);
	zub_scene_enum_items(holder, SelectOnlyItem, item);
}

void ZUBBasicPreview::UpdateHandleCursor()
{
	if (zub_sceneitem_locked(dragItem)) {
		unsetCursor();
		return;
	}
	// Without a handle the cursor is reset, except for the open hand. Past the next test only an
	// arrow is replaced, so a shape set earlier stays.
	if (dragHandle == kHandleNone && cursor().shape() != Qt::OpenHandCursor)
		unsetCursor();
	if (cursor().shape() != Qt::ArrowCursor)
		return;
	switch (dragHandle) {
	case kHandleTop | kHandleLeft:
	case kHandleBottom | kHandleRight:
		setCursor(Qt::SizeFDiagCursor);
		break;
	case kHandleBottom | kHandleLeft:
	case kHandleTop | kHandleRight:
		setCursor(Qt::SizeBDiagCursor);
		break;
	case kHandleLeft:
	case kHandleRight:
		setCursor(Qt::SizeHorCursor);
		break;
	case kHandleTop:
	case kHandleBottom:
		setCursor(Qt::SizeVerCursor);
		break;
	default:
		break;
	}
}

void ZUBBasicPreview::MoveSelection(const vec2 &pos, bool ctrl)
{
	ZUBScene scene = CurrentScene();
	vec2 offset, step;
	// The step is the total pointer offset less what was already moved, so snapping corrections do
	// not pile up. If the pointer is 30 from the press but snapping moved the items 33, the next
	// event at 31 starts from a step of -2.
	vec2_sub(&offset, &pos, &pressPos);
	vec2_sub(&step, &offset, &movedSoFar);

	if (!ctrl) {
		const std::vector<ZUBSceneItem> items = SceneItems(scene);
		Box selection = EmptyBounds();
		SelectionBounds(items, selection);
		std::vector<Box> others;
		for (const ZUBSceneItem &item : items)
			if (!zub_sceneitem_selected(item))
				others.push_back(BoxBounds(BoxTransform(item)));
		// With nothing selected the bounds are infinite and give snapping nothing to work with.
		if (!IsEmpty(selection)) {
			const vec2 size = SceneSize();
			step = SnapMoveStep(step, selection, others, size.x, size.y,
					    ReadSnapSettings(), Placement().canvasScale);
		}
	}
	// Must add the snapped step, the same one the items move by, or the next step would start from
	// a wrong total.
	vec2_add(&movedSoFar, &movedSoFar, &step);
	zub_scene_enum_items(scene, MoveSelectedItemsBy, &step);
}

void ZUBBasicPreview::ResizeItem(const vec2 &pos, Qt::KeyboardModifiers modifiers)
{
	zub_sceneitem_t *item = dragItem;
	zub_source_t *source = zub_sceneitem_get_source(item);

	// The rectangle starts as the size at the press, and only the dragged edges follow the
	// pointer: 400 x 200 with the right handle at x = 450 becomes 450 x 200. Starting from the
	// press each time keeps rounding from adding up.
	vec2 tl, br;
	vec2_zero(&tl);
	br = dragItemSize;
	const vec2 p = TransformPoint(pos, canvasToItem);
	if (dragHandle & kHandleLeft)
		tl.x = p.x;
	else if (dragHandle & kHandleRight)
		br.x = p.x;
	if (dragHandle & kHandleTop)
		tl.y = p.y;
	else if (dragHandle & kHandleBottom)
		br.y = p.y;

	if (!(modifiers & Qt::ControlModifier)) {
		const vec2 size = SceneSize();
		SnapResize(tl, br, dragHandle, itemToCanvas, canvasToItem, size.x, size.y,
			   ReadSnapSettings(), Placement().canvasScale);
	}

	vec2 base, scale;
	vec2_set(&base, (float)zub_source_get_width(source), (float)zub_source_get_height(source));
	zub_sceneitem_get_scale(item, &scale);
	zub_sceneitem_crop crop;
	zub_sceneitem_get_crop(item, &crop);
	const bool hasBounds = zub_sceneitem_get_bounds_type(item) != ZUB_BOUNDS_NONE;
	ResizeResult result;
	/* An item without size or with a flat scale has no aspect to keep and no scale to
	 * derive: it stays as it is instead of taking infinite or NaN values. */
	if (scale.x == 0.0f || scale.y == 0.0f ||
	    !preview::ResizeItem(tl, br, dragHandle, base, crop, hasBounds,
				 modifiers & Qt::ShiftModifier, result))
		return;

	if (hasBounds)
		zub_sceneitem_set_bounds(item, &result.bounds);
	else
		zub_sceneitem_set_scale(item, &result.scale);

	// The position belongs to the item's alignment point, so that point of the new rectangle is
	// mapped back and rounded to whole units.
	vec2 anchor = TransformPoint(
	    AlignedPoint(result.tl, result.br, zub_sceneitem_get_alignment(item)), itemToCanvas);
	vec2_set(&anchor, std::round(anchor.x), std::round(anchor.y));
	zub_sceneitem_set_pos(item, &anchor);
}

void ZUBBasicPreview::CropItem(const vec2 &pos)
{
	zub_sceneitem_t *item = dragItem;
	vec2 scale;
	zub_sceneitem_get_scale(item, &scale);
	CropResult result;
	// Crop and size come from the press, so each pointer step recomputes the whole crop rather
	// than adding to the last one.
	if (!preview::CropItem(TransformPoint(pos, canvasToItem), dragItemSize, dragStartCrop,
			       scale, dragHandle, zub_sceneitem_get_alignment(item), result))
		return;

	vec2 anchor = TransformPoint(result.pos, itemToCanvas);
	vec2_set(&anchor, std::round(anchor.x), std::round(anchor.y));
	// The deferred update brackets crop and position so that both take effect together. With
	// bounds the position is left alone.
	zub_sceneitem_defer_update_begin(item);
	zub_sceneitem_set_crop(item, &result.crop);
	if (zub_sceneitem_get_bounds_type(item) == ZUB_BOUNDS_NONE)
		zub_sceneitem_set_pos(item, &anchor);
	zub_sceneitem_defer_update_end(item);
}

void ZUBBasicPreview::ApplyRubberBand(Qt::KeyboardModifiers modifiers)
{
	std::vector<zub_sceneitem_t *> hovered, previous;
	{
		// The lists are copied so that the mutex is free again before the scene is called.
		std::lock_guard<std::mutex> lock(selectionMutex);
		hovered = hoverItems;
		previous = pressSelection;
	}
	/* The lists hold no references: an item removed meanwhile (by a hotkey or a layout
	 * change) may be gone, so only items still in the current scene are touched. */
	ZUBScene scene = CurrentScene();
	const std::vector<ZUBSceneItem> items = SceneItems(scene);

	// With a modifier the selection from the press is restored before the band is applied. Ctrl
	// depends on this order: an item selected at the press is selected again and then toggled off,
	// giving the same result however often this runs during the drag.
	if (modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier))
		for (zub_sceneitem_t *listed : previous)
			if (zub_sceneitem_t *item = FindIn(items, listed))
				zub_sceneitem_select(item, true);

	for (zub_sceneitem_t *listed : hovered) {
		zub_sceneitem_t *item = FindIn(items, listed);
		if (!item)
			continue;
		// Alt is tested first and so wins over Ctrl when both are held; Shift alone adds to the
		// restored selection.
		if (modifiers & Qt::AltModifier)
			zub_sceneitem_select(item, false);
		else if (modifiers & Qt::ControlModifier)
			zub_sceneitem_select(item, !zub_sceneitem_selected(item));
		else
			zub_sceneitem_select(item, true);
	}
}
