// Snapshots of the placement and crop of a scene's items and of its groups' members, kept
// by the main program to undo item edits, and their application by item id.
#include "zub-scene-internal.h"
#include "zub-source-saved-internal.h"

/* ---------------------------------------------------------------------------------------
 * Saving */

static void save_item_state(zub_data_array_t *items, zub_sceneitem_t *item)
{
	// The keys differ from those of the saved scene ("alignment" for "align", "top" for
	// "crop_top"), so the two formats cannot be mixed; apply_item_state reads exactly these names.
	// Members are stored in their group's own coordinates, without the conversion that backups go
	// through.
	zub_data_t *state = zub_data_create();
	zub_data_set_int(state, "id", item->id);
	zub_data_set_vec2(state, "pos", &item->pos);
	zub_data_set_vec2(state, "scale", &item->scale);
	zub_data_set_double(state, "rot", item->rot);
	zub_data_set_int(state, "alignment", item->align);
	zub_data_set_int(state, "bounds_type", item->bounds_type);
	zub_data_set_vec2(state, "bounds", &item->bounds);
	zub_data_set_int(state, "bounds_alignment", item->bounds_align);
	zub_data_set_int(state, "top", item->crop.top);
	zub_data_set_int(state, "bottom", item->crop.bottom);
	zub_data_set_int(state, "left", item->crop.left);
	zub_data_set_int(state, "right", item->crop.right);
	zub_data_array_push_back(items, state);
	zub_data_release(state);
}

static zub_data_t *scene_entry(const char *name, bool is_group)
{
	zub_data_t *entry = zub_data_create();
	zub_data_set_string(entry, "scene_name", name);
	zub_data_set_bool(entry, "is_group", is_group);
	return entry;
}

static void put_and_release(zub_data_t *entry, zub_data_array_t *items)
{
	// Takes over the caller's reference: items must not be used after this call.
	zub_data_set_array(entry, "items", items);
	zub_data_array_release(items);
}

/* Adds the item's state to items when wanted, and for a group an entry of its own, with
 * its members, to scenes. */
static void save_item_states(zub_scene_t *scene, zub_sceneitem_t *item, zub_data_array_t *items,
			     zub_data_array_t *scenes, bool all)
{
	// The choice is made per item. A group that is not selected is left out of items, yet its
	// members are still visited below, so a selected member is not lost.
	if (all || zub_sceneitem_selected(item))
		save_item_state(items, item);

	zub_scene_t *group = zub_group_from_source(item->source);
	if (!group)
		return;

	zub_data_t *entry = scene_entry(zub_source_get_name(item->source), true);
	// entry_target needs this name, because a group is looked up inside its parent scene.
	zub_data_set_string(entry, "group_parent", zub_source_get_name(scene->source));
	zub_data_array_t *members = zub_data_array_create();
	full_lock(group);
	for (zub_sceneitem_t *member = group->first_item; member; member = member->next)
		save_item_states(group, member, members, scenes, all);
	full_unlock(group);
	put_and_release(entry, members);
	// The group's entry is added even when none of its members was wanted; its "items" array is
	// then empty.
	zub_data_array_push_back(scenes, entry);
	zub_data_release(entry);
}

zub_data_t *zub_scene_save_transform_states(zub_scene_t *scene, bool all)
{
	zub_data_t *result = zub_data_create();
	zub_data_array_t *scenes = zub_data_array_create();
	zub_data_t *entry = scene_entry(zub_source_get_name(zub_scene_get_source(scene)), false);
	zub_data_array_t *items = zub_data_array_create();

	// With a null scene the list stays empty, and the result still holds one entry for the scene.
	if (scene) {
		full_lock(scene);
		for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
			zub_sceneitem_addref(item);
			save_item_states(scene, item, items, scenes, all);
			zub_sceneitem_release(item);
		}
		full_unlock(scene);
	}

	put_and_release(entry, items);
	// The scene's own entry comes after those of its groups. Scene S with item A and group G
	// holding M gives the entries G (M) and then S (A, G), so loading sets the members before the
	// group that contains them.
	zub_data_array_push_back(scenes, entry);
	zub_data_release(entry);
	zub_data_set_array(result, "scenes_and_groups", scenes);
	zub_data_array_release(scenes);
	return result;
}

/* ---------------------------------------------------------------------------------------
 * Loading */

static void apply_item_state(zub_data_t *state, zub_scene_t *scene)
{
	// Items are matched by id and not by list position, so a state still reaches its item after a
	// reorder.
	zub_sceneitem_t *item =
	    scene ? zub_scene_find_sceneitem_by_id(scene, zub_data_get_int(state, "id")) : nullptr;
	zub_sceneitem_addref(item);

	struct zub_transform_info info = {};
	zub_data_get_vec2(state, "pos", &info.pos);
	info.rot = (float)zub_data_get_double(state, "rot");
	zub_data_get_vec2(state, "scale", &info.scale);
	info.alignment = (uint32_t)zub_data_get_int(state, "alignment");
	long long bounds_type = zub_data_get_int(state, "bounds_type");
	// An unknown number keeps the item's present bounds type, so that the zub_sceneitem_set_info
	// call below does not change it.
	info.bounds_type = saved_in_range(zub_source_get_name(zub_sceneitem_get_source(item)),
					  "bounds_type", bounds_type, ZUB_BOUNDS_MAX_ONLY)
			       ? (enum zub_bounds_type)bounds_type
			       : zub_sceneitem_get_bounds_type(item);
	info.bounds_alignment = (uint32_t)zub_data_get_int(state, "bounds_alignment");
	zub_data_get_vec2(state, "bounds", &info.bounds);

	struct zub_sceneitem_crop crop = {
	    (int)zub_data_get_int(state, "left"),
	    (int)zub_data_get_int(state, "top"),
	    (int)zub_data_get_int(state, "right"),
	    (int)zub_data_get_int(state, "bottom"),
	};

	// Brackets both setters, so the transform is rebuilt for the new placement and crop together
	// and not once for each. Begin and end must stay paired.
	zub_sceneitem_defer_update_begin(item);
	if (item)
		zub_sceneitem_set_info(item, &info);
	zub_sceneitem_set_crop(item, &crop);
	zub_sceneitem_defer_update_end(item);
	zub_sceneitem_release(item);
}

/* The scene record an entry names: a scene by its name, or a group by its name inside the
 * scene named "group_parent". */
static zub_scene_t *entry_target(zub_data_t *entry, zub_source_t *source)
{
	if (!zub_data_get_bool(entry, "is_group"))
		return zub_scene_from_source(source);

	// A group entry goes through the parent scene and leaves source unused. The parent's reference
	// ends before the return, so the caller gets a plain pointer that it must not release.
	zub_source_t *parent = zub_get_source_by_name(zub_data_get_string(entry, "group_parent"));
	zub_sceneitem_t *group = zub_scene_get_group(zub_scene_from_source(parent),
						     zub_data_get_string(entry, "scene_name"));
	zub_scene_t *target = sceneitem_group_scene(group);
	zub_source_release(parent);
	return target;
}

static void load_scene_states(zub_data_t *entry)
{
	// Held until the states are applied, since the target of a scene entry is a bare pointer that
	// does not keep the scene alive.
	zub_source_t *source = zub_get_source_by_name(zub_data_get_string(entry, "scene_name"));
	zub_scene_t *target = entry_target(entry, source);

	zub_data_array_t *items = zub_data_get_array(entry, "items");
	size_t count = zub_data_array_count(items);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *state = zub_data_array_item(items, i);
		if (state)
			apply_item_state(state, target);
		zub_data_release(state);
	}
	zub_data_array_release(items);
	zub_source_release(source);
}

void zub_scene_load_transform_states(const char *data)
{
	// Text that cannot be parsed as JSON yields no object, and nothing is changed.
	zub_data_t *states = zub_data_create_from_json(data);
	if (!states)
		return;

	zub_data_array_t *scenes = zub_data_get_array(states, "scenes_and_groups");
	size_t count = zub_data_array_count(scenes);
	// Entries are applied one by one in saved order; a null entry is passed over without stopping
	// the rest.
	for (size_t i = 0; i < count; i++) {
		zub_data_t *entry = zub_data_array_item(scenes, i);
		if (entry)
			load_scene_states(entry);
		zub_data_release(entry);
	}
	zub_data_array_release(scenes);
	zub_data_release(states);
}
