/* Editing the current scene's items from the preview menu and the keys: rotation, flips,
 * fit and stretch, centring and reset of every selected item (inside groups too), the
 * order of the selected row's item, removal with its confirmation, the arrow-key nudges,
 * the filters dialog (one at a time), the advanced audio dialog and the camera's own
 * configuration dialog.  Interface thread. */
#include "mainframe.h"
#include "models/item-transforms.h"
#include "seams/source-dialogs-seam.h"

#include "basic-adv-audio.h"
#include "basic-filters.h"
#include "basic-preview.h"
#include "studio-functions.h"
#include "ui-locale.h"

#include <zub.h>

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using ItemCallback = bool (*)(zub_scene_t *, zub_sceneitem_t *, void *);

/* The smallest and largest corner of the item's transformed box. */
void ItemBounds(zub_sceneitem_t *item, vec2 &lo, vec2 &hi)
{
	matrix4 box;
	zub_sceneitem_get_box_transform(item, &box);
	// Starting from the infinities lets the first corner set both results without a special case.
	vec2_set(&lo, INFINITY, INFINITY);
	vec2_set(&hi, -INFINITY, -INFINITY);
	// All four corners of the unit square are transformed, because after a rotation or a flip any
	// of them may be the outermost. An item of 200 x 100 turned by 90 degrees clockwise about its
	// top left at (0, 0) gets lo (-100, 0) and hi (0, 200).
	for (float u : {0.0f, 1.0f}) {
		for (float v : {0.0f, 1.0f}) {
			vec3 corner, out;
			vec3_set(&corner, u, v, 0.0f);
			vec3_transform(&out, &corner, &box);
			lo.x = std::min(lo.x, out.x);
			lo.y = std::min(lo.y, out.y);
			hi.x = std::max(hi.x, out.x);
			hi.y = std::max(hi.y, out.y);
		}
	}
}

vec2 ItemTopLeft(zub_sceneitem_t *item)
{
	vec2 lo, hi;
	// This is the corner of the box as seen on the canvas, which differs from the item's position
	// once it is turned, mirrored or aligned otherwise.
	ItemBounds(item, lo, hi);
	return lo;
}

/* Runs callback over a group's members before the group itself; true when the item is
 * selected and the caller acts on it. */
bool VisitMembersFirst(zub_sceneitem_t *item, ItemCallback callback, void *param)
{
	// The callback reaches the members even when the group itself is not selected, so a selected
	// item inside an unselected group is still edited.
	if (zub_sceneitem_is_group(item))
		zub_sceneitem_group_enum_items(item, callback, param);
	return zub_sceneitem_selected(item);
}

bool RotateItems(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	if (!VisitMembersFirst(item, RotateItems, param))
		return true;
	const float angle = *static_cast<float *>(param);
	// The corner is measured before the turn so that the item can be moved back to it; a turn
	// alone would make the item wander.
	const vec2 before = ItemTopLeft(item);
	zub_sceneitem_set_rot(item, StepRotation(zub_sceneitem_get_rot(item), angle));
	// The second measurement reads the box transform, which must therefore be brought up to date
	// first.
	zub_sceneitem_force_update_transform(item);
	const vec2 after = ItemTopLeft(item);
	vec2 pos;
	zub_sceneitem_get_pos(item, &pos);
	// The position shifts by the distance the corner moved. In the 200 x 100 example the corner
	// went from (0, 0) to (-100, 0), so 100 is added to x and the box starts at (0, 0) again.
	vec2_set(&pos, pos.x + before.x - after.x, pos.y + before.y - after.y);
	zub_sceneitem_set_pos(item, &pos);
	return true;
}

bool FlipItems(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	if (!VisitMembersFirst(item, FlipItems, param))
		return true;
	const vec2 *factors = static_cast<vec2 *>(param);
	const vec2 topLeft = ItemTopLeft(item);
	vec2 scale;
	zub_sceneitem_get_scale(item, &scale);
	// Multiplying the scale by -1 mirrors that axis and keeps the size, so flipping twice restores
	// the item.
	vec2_set(&scale, scale.x * factors->x, scale.y * factors->y);
	zub_sceneitem_set_scale(item, &scale);
	// SetSceneItemTopLeft measures the current box, so the new scale has to be in effect before it
	// runs.
	zub_sceneitem_force_update_transform(item);
	SetSceneItemTopLeft(item, topLeft);
	return true;
}

bool FitItems(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	if (!VisitMembersFirst(item, FitItems, param))
		return true;
	zub_video_info ovi;
	// Without video information there is no canvas size to fit to, and the item stays as it is.
	if (!zub_get_video_info(&ovi))
		return true;
	// The fit is computed against the base canvas, not the output size, and the item's present
	// rotation is handed in.
	const zub_transform_info info =
	    FitTransform(zub_sceneitem_get_rot(item), *static_cast<zub_bounds_type *>(param),
			 (int)ovi.base_width, (int)ovi.base_height);
	zub_sceneitem_set_info(item, &info);
	return true;
}

bool CenterItems(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	if (!VisitMembersFirst(item, CenterItems, param))
		return true;
	zub_video_info ovi;
	if (!zub_get_video_info(&ovi))
		return true;
	zub_transform_info info;
	zub_sceneitem_get_info(item, &info);
	// The target corner is worked out from the visible box rather than from the position, so
	// turned and mirrored items are measured as they appear.
	vec2 lo, hi;
	ItemBounds(item, lo, hi);
	SetSceneItemTopLeft(item,
			    CenteredTopLeft(*static_cast<int *>(param), (int)ovi.base_width,
					    (int)ovi.base_height, info.bounds, lo, hi, info.pos));
	return true;
}

bool ResetItems(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	if (!VisitMembersFirst(item, ResetItems, param))
		return true;
	const zub_transform_info info = ResetTransform();
	const zub_sceneitem_crop crop = {};
	// Transform and crop change inside one deferred update, so the item is not updated with only
	// one of them reset.
	zub_sceneitem_defer_update_begin(item);
	zub_sceneitem_set_info(item, &info);
	zub_sceneitem_set_crop(item, &crop);
	zub_sceneitem_defer_update_end(item);
	return true;
}

/* Keeps (with a reference) the source of every camera item: the walk goes bottom to
 * top, so the top-most one stays. */
bool FindCameraItem(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	zub_source_t *source = zub_sceneitem_get_source(item);
	const char *kind = zub_source_get_id(source);
	// The id may be null, which strcmp must not be given. Each match replaces the one kept before
	// it.
	if (kind && strcmp(kind, "dshow_input") == 0)
		*static_cast<ZUBSource *>(param) = ZUBSource::Ref(source);
	return true;
}

QString UiText(const char *key)
{
	return QString::fromUtf8(LookupUiText(key));
}

} // namespace

void SetSceneItemTopLeft(zub_sceneitem_t *item, const vec2 &point)
{
	const vec2 current = ItemTopLeft(item);
	vec2 pos;
	zub_sceneitem_get_pos(item, &pos);
	// The item moves by the difference between the wanted and the present corner, since its
	// position need not be that corner. With the position at (50, 50), the corner at (30, 50) and
	// a target of (0, 0), the new position is (20, 0).
	vec2_set(&pos, pos.x + point.x - current.x, pos.y + point.y - current.y);
	zub_sceneitem_set_pos(item, &pos);
}

void CMainFrame::EnumCurrentScene(ItemCallback callback, void *param)
{
	ZUBScene scene;
	{
		// The mutex covers only the reading of m_currentScene. The walk runs after its release, so
		// a callback that needs the same mutex does not deadlock.
		std::lock_guard<std::mutex> lock(m_currentSceneMutex);
		scene = m_currentScene;
	}
	if (scene)
		zub_scene_enum_items(scene, callback, param);
}

void CMainFrame::on_actionRotate90CW_triggered()
{
	float angle = 90.0f;
	// The callback gets the address of a local variable, which is valid because the walk ends
	// before this method returns. The type behind the pointer must be the one the callback casts
	// to, here a float.
	EnumCurrentScene(RotateItems, &angle);
}

void CMainFrame::on_actionRotate90CCW_triggered()
{
	float angle = -90.0f;
	EnumCurrentScene(RotateItems, &angle);
}

void CMainFrame::on_actionFlipHorizontal_triggered()
{
	vec2 factors;
	vec2_set(&factors, -1.0f, 1.0f);
	EnumCurrentScene(FlipItems, &factors);
}

void CMainFrame::on_actionFlipVertical_triggered()
{
	vec2 factors;
	vec2_set(&factors, 1.0f, -1.0f);
	EnumCurrentScene(FlipItems, &factors);
}

void CMainFrame::on_actionFitToScreen_triggered()
{
	// Fit and stretch share FitItems and differ only in this bounds type.
	zub_bounds_type type = ZUB_BOUNDS_SCALE_INNER;
	EnumCurrentScene(FitItems, &type);
}

void CMainFrame::on_actionStretchToScreen_triggered()
{
	zub_bounds_type type = ZUB_BOUNDS_STRETCH;
	EnumCurrentScene(FitItems, &type);
}

void CMainFrame::on_actionCenterToScreen_triggered()
{
	// The kind is 0 for both directions, 1 for vertical and 2 for horizontal centring; CenterItems
	// hands it to CenteredTopLeft.
	int kind = 0;
	EnumCurrentScene(CenterItems, &kind);
}

void CMainFrame::on_actionVerticalCenter_triggered()
{
	int kind = 1;
	EnumCurrentScene(CenterItems, &kind);
}

void CMainFrame::on_actionHorizontalCenter_triggered()
{
	int kind = 2;
	EnumCurrentScene(CenterItems, &kind);
}

void CMainFrame::on_actionResetTransform_triggered()
{
	EnumCurrentScene(ResetItems, nullptr);
}

void CMainFrame::SetSelectedOrder(int movement)
{
	// Unlike the transforms, which visit every selected item, the order change applies to one
	// item, and to none when nothing is selected.
	ZUBSceneItem item = GetSelectedSceneItem();
	if (item)
		zub_sceneitem_set_order(item, (zub_order_movement)movement);
}

void CMainFrame::on_actionSourceUp_triggered()
{
	SetSelectedOrder(ZUB_MOVE_UP);
}

void CMainFrame::on_actionMoveUp_triggered()
{
	SetSelectedOrder(ZUB_MOVE_UP);
}

void CMainFrame::on_actionSourceDown_triggered()
{
	SetSelectedOrder(ZUB_MOVE_DOWN);
}

void CMainFrame::on_actionMoveDown_triggered()
{
	SetSelectedOrder(ZUB_MOVE_DOWN);
}

void CMainFrame::on_actionMoveToTop_triggered()
{
	SetSelectedOrder(ZUB_MOVE_TO_TOP);
}

void CMainFrame::on_actionMoveToBottom_triggered()
{
	SetSelectedOrder(ZUB_MOVE_TO_BOTTOM);
}

void CMainFrame::Nudge(float dx, float dy)
{
	// A locked preview blocks the arrow keys too.
	if (m_preview && m_preview->locked)
		return;
	vec2 offset;
	vec2_set(&offset, dx, dy);
	EnumCurrentScene(MoveSelectedItemsBy, &offset);
}

void CMainFrame::NudgeUp()
{
	// The canvas's y axis points down, so up is negative; each key press moves the selection by
	// one canvas unit.
	Nudge(0.0f, -1.0f);
}

void CMainFrame::NudgeDown()
{
	Nudge(0.0f, 1.0f);
}

void CMainFrame::NudgeLeft()
{
	Nudge(-1.0f, 0.0f);
}

void CMainFrame::NudgeRight()
{
	Nudge(1.0f, 0.0f);
}

void CMainFrame::on_actionRemoveSource_triggered()
{
	std::vector<zub_sceneitem_t *> items;
	// The items are collected first and removed afterwards, so the scene is not changed while it
	// is being walked.
	EnumCurrentScene(CollectSelectedItems, &items);
	// A single item is left to CanRemoveSource, while several are covered by one question that
	// names their number. An empty selection falls through both branches.
	if (items.size() == 1) {
		if (CanRemoveSource(zub_sceneitem_get_source(items[0])))
			zub_sceneitem_remove(items[0]);
	} else if (items.size() > 1 && ConfirmRemoveItems((int)items.size())) {
		for (zub_sceneitem_t *item : items)
			zub_sceneitem_remove(item);
	}
	// The collected items come with references, which are given back here whether the items were
	// removed or the host declined.
	for (zub_sceneitem_t *item : items)
		zub_sceneitem_release(item);
}

bool CMainFrame::ConfirmRemoveItems(int count)
{
	QMessageBox box(this);
	box.setText(UiText("ConfirmRemove.TextMultiple").arg(count));
	QPushButton *yes = box.addButton(UiText("Yes"), QMessageBox::YesRole);
	box.addButton(UiText("No"), QMessageBox::NoRole);
	box.setIcon(QMessageBox::Question);
	box.setWindowTitle(UiText("ConfirmRemove.Title"));
	box.exec();
	// Only a click on the Yes button counts; closing the box in another way keeps the items.
	return box.clickedButton() == yes;
}

void CMainFrame::OpenFilters()
{
	ZUBSceneItem item = GetSelectedSceneItem();
	// With nothing selected a null source is passed on, and ShowFiltersWindow then leaves an open
	// filters dialog alone.
	ShowFiltersWindow(item ? zub_sceneitem_get_source(item) : nullptr);
}

void CMainFrame::OpenFilters(ZUBSource source)
{
	ShowFiltersWindow(source);
}

void CMainFrame::ShowFiltersWindow(zub_source_t *source)
{
	if (!source)
		return;
	// The previous dialog is closed before the pointer is replaced, as it could not be reached
	// from here afterwards.
	if (m_filtersDialog)
		m_filtersDialog->close();
	auto *dialog = new ZUBBasicFilters(this, source);
	m_filtersDialog = dialog;
	dialog->show();
	dialog->setAttribute(Qt::WA_DeleteOnClose, true);
}

void CMainFrame::on_actionAdvAudioProperties_triggered()
{
	auto *dialog = new ZUBBasicAdvAudio(this);
	dialog->show();
	// No pointer to the dialog is kept, so this attribute is what frees it on closing rather than
	// when the main window goes.
	dialog->setAttribute(Qt::WA_DeleteOnClose, true);
}

bool CMainFrame::HasCameraItem()
{
	return GetCameraItemSource().get() != nullptr;
}

ZUBSource CMainFrame::GetCameraItemSource()
{
	ZUBSource camera;
	EnumCurrentScene(FindCameraItem, &camera);
	// The returned object carries the reference taken by FindCameraItem; it is empty when the
	// scene has no camera or there is no current scene.
	return camera;
}

void CMainFrame::on_action_openCameraConfig_triggered()
{
	if (!HasCameraItem())
		return;
	ZUBSource camera = GetCameraItemSource();
	// The scene was searched a second time for the source, so the result is tested again before
	// the dialog is opened.
	if (camera)
		SourceDialogsSeamSlot::Get().OpenCameraConfigDialog(camera);
}
