/* Free functions of the studio that the main window, the live push and the preview call:
 * profile housekeeping, the encoder-type test, three scene-item enumeration callbacks and
 * the multiview refresh.  Interface thread. */
#pragma once

#include <zub-scene.h>
#include <util/config-file.h>

#include <vector>

/* Gives the profile settings a [Panels] "CookieId" (16 upper-case hexadecimal characters,
 * right-aligned with spaces) when they have no user value for it; does not save.  Null
 * config: nothing. */
void EnsurePanelCookieId(config_t *profile);

namespace Auth
{
/* Removes the stale [Auth] "Type" from the profile settings and saves them at once
 * (temporary file, no backup) when it is there; otherwise changes and saves nothing.
 * The one-argument form works on the given settings, the other on the main window's. */
void SaveToProfile(config_t *profile);
void SaveToProfile();
} // namespace Auth

/* True when an encoder type of exactly this id is registered. */
bool HasEncoderType(const char *id);

/* Enumeration callbacks (scene, item, parameter); each returns true.  They run under the
 * scene's lock: they must not add or remove items of that scene. */

/* param: vec2 * offset.  Adds the offset to every selected unlocked item's position;
 * an unselected group passes it on to its members mapped into the group's space. */
bool MoveSelectedItemsBy(zub_scene_t *scene, zub_sceneitem_t *item, void *param);
/* param: std::vector<zub_sceneitem_t *> *.  Appends each selected item with a new
 * reference (the caller releases them); unselected groups are searched, selected groups'
 * members are not. */
bool CollectSelectedItems(zub_scene_t *scene, zub_sceneitem_t *item, void *param);
/* param: the item to keep selected.  Selects that item and deselects every other, group
 * items and their members included. */
bool SelectOnlyItem(zub_scene_t *scene, zub_sceneitem_t *item, void *param);

class ZUBProjector
{
      public:
	/* Refreshes the open multiview projectors; none are ever opened here, so the list
	 * stays empty and only the process-wide update flag is raised and lowered. */
	static void RefreshAllMultiviews();

	/* True only inside RefreshAllMultiviews (the graphics thread reads it). */
	static bool UpdatingMultiview();
};
