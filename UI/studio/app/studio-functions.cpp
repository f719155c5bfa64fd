/* Profile housekeeping, the encoder-type test, the selection enumeration callbacks and
 * the multiview refresh of the studio. */
#include "studio-functions.h"

#include "main-window-services.h"
#include "zub-app.h"

#include <zub.h>
#include <graphics/matrix4.h>
#include <graphics/vec3.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

// Serves the studio with small helpers that keep no state besides the multiview flag. The profile
// functions write only when their key's state calls for it, so repeated calls are harmless. The
// item callbacks call themselves through the group enumeration to reach members, handing their
// parameter down, and return true so that the enumeration goes on.
void EnsurePanelCookieId(config_t *profile)
{
	if (!profile || config_has_user_value(profile, "Panels", "CookieId"))
		return;
	std::random_device device;
	std::mt19937_64 generator(device());
	std::uniform_int_distribution<unsigned long long> draw;
	char text[32];
	// The width pads with spaces, not zeros: 0xABC becomes 13 spaces and "ABC".
	snprintf(text, sizeof(text), "%16llX", draw(generator));
	config_set_string(profile, "Panels", "CookieId", text);
}

namespace Auth
{

void SaveToProfile(config_t *profile)
{
	if (!profile || !config_has_user_value(profile, "Auth", "Type"))
		return;
	config_remove_value(profile, "Auth", "Type");
	config_save_safe(profile, "tmp", nullptr);
}

// A missing application or window becomes a null config, which the other form ignores.
void SaveToProfile()
{
	ZUBApp *app = App();
	MainWindowServices *window = app ? app->MainWindow() : nullptr;
	SaveToProfile(window ? window->GetProfileConfig() : nullptr);
}

} // namespace Auth

bool HasEncoderType(const char *id)
{
	const char *type = nullptr;
	for (size_t i = 0; id && zub_enum_encoder_types(i, &type); i++)
		if (type && strcmp(type, id) == 0)
			return true;
	return false;
}

bool MoveSelectedItemsBy(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	const vec2 *offset = static_cast<const vec2 *>(param);
	// A locked group is left here too, so its members stay where they are.
	if (zub_sceneitem_locked(item))
		return true;

	// A selected group moves as a whole; its members are not visited, or they would move twice.
	if (zub_sceneitem_selected(item)) {
		vec2 pos;
		zub_sceneitem_get_pos(item, &pos);
		vec2_add(&pos, &pos, offset);
		zub_sceneitem_set_pos(item, &pos);
	} else if (zub_sceneitem_is_group(item)) {
		matrix4 transform;
		zub_sceneitem_get_draw_transform(item, &transform);
		// The offset is a direction, so the group's translation is dropped and only its scale and
		// rotation are undone. In an unrotated group scaled by 2, an offset of (10, 0) becomes (5,
		// 0) inside, which shows as 10 outside.
		vec4_set(&transform.t, 0.0f, 0.0f, 0.0f, 1.0f);
		matrix4 inverse;
		if (!matrix4_inv(&inverse, &transform))
			return true;
		vec3 step, mapped;
		vec3_set(&step, offset->x, offset->y, 0.0f);
		vec3_transform(&mapped, &step, &inverse);
		vec2 inner;
		vec2_set(&inner, mapped.x, mapped.y);
		zub_sceneitem_group_enum_items(item, MoveSelectedItemsBy, &inner);
	}
	return true;
}

bool CollectSelectedItems(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	auto *list = static_cast<std::vector<zub_sceneitem_t *> *>(param);
	if (zub_sceneitem_selected(item)) {
		// The reference keeps the item alive after the enumeration has ended.
		zub_sceneitem_addref(item);
		list->push_back(item);
	} else if (zub_sceneitem_is_group(item)) {
		zub_sceneitem_group_enum_items(item, CollectSelectedItems, param);
	}
	return true;
}

bool SelectOnlyItem(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	zub_sceneitem_t *keep = static_cast<zub_sceneitem_t *>(param);
	if (zub_sceneitem_is_group(item))
		zub_sceneitem_group_enum_items(item, SelectOnlyItem, param);
	// A null keep matches no item and so clears the selection.
	zub_sceneitem_select(item, item == keep);
	return true;
}

namespace
{
std::atomic<bool> updatingMultiview{false};
}

void ZUBProjector::RefreshAllMultiviews()
{
	zub_enter_graphics();
	updatingMultiview = true;
	zub_leave_graphics();

	/* No multiview projector is ever opened, so there is nothing to refresh between
	 * raising and lowering the flag. */

	zub_enter_graphics();
	updatingMultiview = false;
	zub_leave_graphics();
}

bool ZUBProjector::UpdatingMultiview()
{
	return updatingMultiview;
}
