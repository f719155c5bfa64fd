// Item order (single moves, positions, complete orders), selection, the lock flag and
// atomic updates of a scene.
#include "zub-scene-internal.h"

#include <cstring>
#include <vector>

/* Runs move under the scene's full lock with a reference of its source held, then emits
 * "reorder"; nothing for an item without scene or a scene being destroyed. */
template <typename F> static void reorder_item(zub_sceneitem_t *item, F move)
{
	if (!item || !item->parent)
		return;
	zub_scene_t *scene = zub_scene_get_ref(item->parent);
	if (!scene)
		return;

	full_lock(scene);
	move(scene);
	full_unlock(scene);

	scene_signal(scene, "reorder");
	zub_scene_release(scene);
}

void zub_sceneitem_set_order(zub_sceneitem_t *item, enum zub_order_movement movement)
{
	/* A C caller may pass any int, and C++ may not load an enum outside its range: the
	 * bytes are read as the int they are. */
	int how;
	memcpy(&how, &movement, sizeof(how));
	reorder_item(item, [&](zub_scene_t *scene) {
		zub_sceneitem_t *prev = item->prev;
		zub_sceneitem_t *next = item->next;
		sceneitem_detach(item);

		switch (how) {
		case ZUB_MOVE_UP:
			sceneitem_attach_after(scene, item, next ? next : prev);
			break;
		case ZUB_MOVE_DOWN:
			sceneitem_attach_after(scene, item, prev ? prev->prev : nullptr);
			break;
		case ZUB_MOVE_TO_TOP:
			sceneitem_attach_after(scene, item, scene_last_item(scene));
			break;
		case ZUB_MOVE_TO_BOTTOM:
			sceneitem_attach_after(scene, item, nullptr);
			break;
		default:
			sceneitem_attach_after(scene, item, prev);
			break;
		}
	});
}

void zub_sceneitem_set_order_position(zub_sceneitem_t *item, int position)
{
	reorder_item(item, [&](zub_scene_t *scene) {
		sceneitem_detach(item);
		zub_sceneitem_t *after = nullptr;
		if (position != 0 && scene->first_item) {
			after = scene->first_item;
			for (int i = 1; i < position && after->next; i++)
				after = after->next;
		}
		sceneitem_attach_after(scene, item, after);
	});
}

int zub_sceneitem_get_order_position(zub_sceneitem_t *item)
{
	if (!item || !item->parent)
		return -1;
	zub_scene_t *scene = item->parent;
	int position = 0;
	full_lock(scene);
	for (zub_sceneitem_t *i = scene->first_item; i && i != item; i = i->next)
		position++;
	full_unlock(scene);
	return position;
}

bool zub_scene_reorder_items(zub_scene_t *scene, zub_sceneitem_t *const *items, size_t count)
{
	if (!scene || !items || !count || !zub_scene_get_ref(scene))
		return false;

	full_lock(scene);
	bool all_in_place = true;
	size_t j = 0;
	bool valid = true;
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next, j++) {
		size_t found = count;
		for (size_t i = 0; i < count; i++) {
			if (items[i] == item) {
				found = i;
				break;
			}
		}
		if (found == count) {
			valid = false;
			break;
		}
		if (found != j)
			all_in_place = false;
	}
	if (!valid || j != count || all_in_place) {
		full_unlock(scene);
		zub_scene_release(scene);
		return false;
	}

	scene->first_item = nullptr;
	zub_sceneitem_t *previous = nullptr;
	for (size_t i = 0; i < count; i++) {
		zub_sceneitem_t *item = items[i];
		item->prev = item->next = nullptr;
		sceneitem_attach_after(scene, item, previous);
		previous = item;
	}
	full_unlock(scene);

	scene_signal(items[0]->parent, "reorder");
	zub_scene_release(scene);
	return true;
}

/* ---------------------------------------------------------------------------------------
 * Selection and lock */

static void signal_item_flag(zub_sceneitem_t *item, const char *signal, const char *flag,
			     bool value)
{
	uint8_t stack[256];
	calldata_t params;
	calldata_init_fixed(&params, stack, sizeof(stack));
	calldata_set_ptr(&params, "item", item);
	if (flag)
		calldata_set_bool(&params, flag, value);
	calldata_set_ptr(&params, "scene", item->parent);
	signal_handler_signal(item->parent->source->context.signals, signal, &params);
}

void zub_sceneitem_select(zub_sceneitem_t *item, bool select)
{
	if (!item || zub_sceneitem_selected(item) == select || !item->parent)
		return;
	/* The preview's overlay reads it on the graphics thread. */
	__atomic_store_n(&item->selected, select, __ATOMIC_RELEASE);
	signal_item_flag(item, select ? "item_select" : "item_deselect", nullptr, false);
}

bool zub_sceneitem_selected(const zub_sceneitem_t *item)
{
	return item && __atomic_load_n(&item->selected, __ATOMIC_ACQUIRE);
}

bool zub_sceneitem_set_locked(zub_sceneitem_t *item, bool locked)
{
	if (!item || zub_sceneitem_locked(item) == locked || !item->parent)
		return false;
	/* The preview's overlay reads it on the graphics thread. */
	__atomic_store_n(&item->locked, locked, __ATOMIC_RELEASE);
	signal_item_flag(item, "item_locked", "locked", locked);
	return true;
}

bool zub_sceneitem_locked(const zub_sceneitem_t *item)
{
	return item && __atomic_load_n(&item->locked, __ATOMIC_ACQUIRE);
}

void zub_scene_atomic_update(zub_scene_t *scene, void (*func)(void *param, zub_scene_t *scene),
			     void *param)
{
	if (!scene || !func || !zub_scene_get_ref(scene))
		return;
	full_lock(scene);
	func(param, scene);
	full_unlock(scene);
	zub_scene_release(scene);
}
