// The saved settings of scenes and groups: the scene type's save and load callbacks, the
// saved object of one item with its member backups, and the items' show and hide
// transitions.
#include "zub-scene-internal.h"
#include "zub-source-saved-internal.h"

#include <strings.h>

/* ---------------------------------------------------------------------------------------
 * Names of the drawing options */

struct named_value {
	const char *name;
	int value;
};

// ZUB_SCALE_DISABLE has no row: saving writes it through name_of's fallback, "disable", and
// loading finds no match for that word and gets 0.
static const named_value scale_filters[] = {
    {"point", ZUB_SCALE_POINT},     {"bilinear", ZUB_SCALE_BILINEAR},
    {"bicubic", ZUB_SCALE_BICUBIC}, {"lanczos", ZUB_SCALE_LANCZOS},
    {"area", ZUB_SCALE_AREA},
};

// The normal type has no row either. Any value outside the table is saved as "normal", which
// value_of reads back as 0.
static const named_value blend_types[] = {
    {"additive", ZUB_BLEND_ADDITIVE}, {"subtract", ZUB_BLEND_SUBTRACT},
    {"screen", ZUB_BLEND_SCREEN},     {"multiply", ZUB_BLEND_MULTIPLY},
    {"lighten", ZUB_BLEND_LIGHTEN},   {"darken", ZUB_BLEND_DARKEN},
};

// Taking the table by reference lets the compiler deduce N, so the loop covers the whole array
// without a count or an end marker.
template <size_t N>
static const char *name_of(const named_value (&table)[N], int value, const char *otherwise)
{
	for (const named_value &entry : table) {
		if (entry.value == value)
			return entry.name;
	}
	return otherwise;
}

/* Names are compared without regard to case; anything else is the first value, 0. */
template <size_t N> static int value_of(const named_value (&table)[N], const char *name)
{
	for (const named_value &entry : table) {
		// The null test has to come first, because strcasecmp may not be given a null pointer.
		if (name && strcasecmp(entry.name, name) == 0)
			return entry.value;
	}
	return 0;
}

/* ---------------------------------------------------------------------------------------
 * Item transitions */

zub_data_t *zub_sceneitem_transition_save(zub_sceneitem_t *item, bool show)
{
	// Created before the null check, so the caller gets an object to release in either case; for a
	// null item it stays empty, without even a duration.
	zub_data_t *saved = zub_data_create();
	if (!item)
		return saved;

	zub_source_t *transition = show ? item->show_transition : item->hide_transition;
	// An item without a transition gets no "id". The loader takes the missing id as the order to
	// remove the transition, so the two functions must agree on this.
	if (transition) {
		zub_data_set_string(saved, "id", zub_source_get_unversioned_id(transition));
		// Written for information beside "id"; zub_sceneitem_transition_load creates the
		// transition from "id" and does not read this key.
		zub_data_set_string(saved, "versioned_id", zub_source_get_id(transition));
		zub_data_set_string(saved, "name", zub_source_get_name(transition));
		// The getter hands over a reference, which is given back once saved holds the settings.
		zub_data_t *settings = zub_source_get_settings(transition);
		zub_data_set_obj(saved, "transition", settings);
		zub_data_release(settings);
	}
	zub_data_set_int(saved, "duration", zub_sceneitem_get_transition_duration(item, show));
	return saved;
}

// The value types the loader below expects. The table is handed over before the first read, so a
// key newly read there needs a row here as well.
static const struct saved_key transition_keys[] = {
    {"id", ZUB_DATA_VALUE_STRING},
    {"name", ZUB_DATA_VALUE_STRING},
    {"transition", ZUB_DATA_VALUE_OBJECT},
    {"duration", ZUB_DATA_VALUE_NUMBER},
};

// Replaces the transition of one direction and sets its duration. A null item or saved object
// changes nothing, whereas a saved object without an id clears the transition.
void zub_sceneitem_transition_load(zub_sceneitem_t *item, zub_data_t *saved, bool show)
{
	if (!item || !saved)
		return;
	saved_drop_mistyped(saved, zub_source_get_name(item->source), transition_keys,
			    sizeof(transition_keys) / sizeof(transition_keys[0]));

	const char *id = zub_data_get_string(saved, "id");
	if (id && *id) {
		const char *name = zub_data_get_string(saved, "name");
		zub_data_t *settings = zub_data_get_obj(saved, "transition");
		zub_source_t *transition = zub_source_create_private(id, name, settings);
		zub_sceneitem_set_transition(item, show, transition);
		// Drops the creation reference; from here the transition lives on through what the item
		// took in zub_sceneitem_set_transition.
		zub_source_release(transition);
		zub_data_release(settings);
	} else {
		zub_sceneitem_set_transition(item, show, nullptr);
	}
	// Applied in both branches, since an item can carry a duration without having a transition.
	zub_sceneitem_set_transition_duration(item, show,
					      (uint32_t)zub_data_get_int(saved, "duration"));
}

/* ---------------------------------------------------------------------------------------
 * One item */

static void put_transition(zub_data_t *object, const char *key, zub_sceneitem_t *item, bool show)
{
	// The object is stored even when the item has no transition; it then holds just the duration,
	// and loading it clears that direction.
	zub_data_t *saved = zub_sceneitem_transition_save(item, show);
	zub_data_set_obj(object, key, saved);
	zub_data_release(saved);
}

/* Appends the item's object to array; a group's members come first, as backups in the
 * coordinates of the group's scene.  group is the group item that holds item, or null. */
static void scene_save_item(zub_data_array_t *array, zub_sceneitem_t *item, zub_sceneitem_t *group)
{
	// Working on copies keeps the conversion to the parent's coordinates out of the item itself,
	// which goes on being drawn with its own values.
	struct vec2 pos = item->pos, scale = item->scale;
	float rot = item->rot;
	if (group)
		group_transform_to_parent(group, &pos, &scale, &rot);

	zub_data_t *object = zub_data_create();
	zub_data_set_string(object, "name", zub_source_get_name(item->source));
	zub_data_set_bool(object, "visible", zub_sceneitem_visible(item));
	zub_data_set_bool(object, "locked", zub_sceneitem_locked(item));
	zub_data_set_double(object, "rot", rot);
	zub_data_set_vec2(object, "pos", &pos);
	zub_data_set_vec2(object, "scale", &scale);
	zub_data_set_int(object, "align", item->align);
	zub_data_set_int(object, "bounds_type", item->bounds_type);
	zub_data_set_int(object, "bounds_align", item->bounds_align);
	zub_data_set_vec2(object, "bounds", &item->bounds);
	zub_data_set_int(object, "crop_left", item->crop.left);
	zub_data_set_int(object, "crop_top", item->crop.top);
	zub_data_set_int(object, "crop_right", item->crop.right);
	zub_data_set_int(object, "crop_bottom", item->crop.bottom);
	zub_data_set_int(object, "id", item->id);
	// The mark scene_load_item looks for. It is true just for members reached through their group
	// item; when the group saves its own settings, the same members arrive with a null group and
	// are stored as ordinary items.
	zub_data_set_bool(object, "group_item_backup", group != nullptr);

	// Members are appended before the group's own object, which is pushed at the end. A scene with
	// item A and group G holding M1 and M2 gives A, M1, M2, G; loading skips the two backups and
	// adds A and G in their old order. The lock on the group's scene is taken inside the one on
	// the outer scene, the same order the per-frame pass uses.
	if (zub_scene_t *members = sceneitem_group_scene(item)) {
		full_lock(members);
		for (zub_sceneitem_t *member = members->first_item; member; member = member->next)
			scene_save_item(array, member, item);
		full_unlock(members);
	}

	zub_data_set_string(object, "scale_filter",
			    name_of(scale_filters, item->scale_filter, "disable"));
	zub_data_set_string(object, "blend_method",
			    item->blend_method == ZUB_BLEND_METHOD_SRGB_OFF ? "srgb_off"
									    : "default");
	zub_data_set_string(object, "blend_type", name_of(blend_types, item->blend_type, "normal"));
	put_transition(object, "show_transition", item, true);
	put_transition(object, "hide_transition", item, false);
	zub_data_set_obj(object, "private_settings", item->private_settings);

	zub_data_array_push_back(array, object);
	zub_data_release(object);
}

/* Placement, crop and drawing options as saved; the transform is rebuilt by the caller.
 * Runs under the scene's video mutex, which the graphics thread holds while drawing. */
static void load_placement(zub_sceneitem_t *item, zub_data_t *object)
{
	// Applies to objects that carry no "align" of their own; a saved value takes precedence.
	zub_data_set_default_int(object, "align", ZUB_ALIGN_LEFT | ZUB_ALIGN_TOP);

	item->rot = (float)zub_data_get_double(object, "rot");
	item->align = (uint32_t)zub_data_get_int(object, "align");
	zub_data_get_vec2(object, "pos", &item->pos);
	zub_data_get_vec2(object, "scale", &item->scale);

	long long bounds_type = zub_data_get_int(object, "bounds_type");
	// A number outside the enum is not cast: the item then keeps the bounds type it already had.
	if (saved_in_range(zub_source_get_name(item->source), "bounds_type", bounds_type,
			   ZUB_BOUNDS_MAX_ONLY))
		item->bounds_type = (enum zub_bounds_type)bounds_type;
	item->bounds_align = (uint32_t)zub_data_get_int(object, "bounds_align");
	zub_data_get_vec2(object, "bounds", &item->bounds);

	/* The setter's rule: a negative side is no crop. */
	struct zub_sceneitem_crop crop = {
	    (int)zub_data_get_int(object, "crop_left"),
	    (int)zub_data_get_int(object, "crop_top"),
	    (int)zub_data_get_int(object, "crop_right"),
	    (int)zub_data_get_int(object, "crop_bottom"),
	};
	// The struct above is filled by position, in the order left, top, right, bottom, so the four
	// reads must stay in that order.
	sceneitem_store_crop(item, &crop);

	// A missing or unknown name gives 0, just as the saved word "disable" does.
	item->scale_filter = (enum zub_scale_type)value_of(
	    scale_filters, zub_data_get_string(object, "scale_filter"));
	const char *method = zub_data_get_string(object, "blend_method");
	// Only "srgb_off", in any case of letters, selects that method; a missing or unknown name
	// falls back to the default.
	item->blend_method = method && strcasecmp(method, "srgb_off") == 0
				 ? ZUB_BLEND_METHOD_SRGB_OFF
				 : ZUB_BLEND_METHOD_DEFAULT;
	item->blend_type = (enum zub_blending_type)value_of(
	    blend_types, zub_data_get_string(object, "blend_type"));
}

static void load_transition(zub_sceneitem_t *item, zub_data_t *object, const char *key, bool show)
{
	zub_data_t *saved = zub_data_get_obj(object, key);
	// Without an object under this key the item's transition and duration stay untouched, unlike
	// an object without an id, which clears the transition.
	if (saved) {
		zub_sceneitem_transition_load(item, saved, show);
		zub_data_release(saved);
	}
}

/* Adds the item an object describes to scene; backups of group members are skipped,
 * since the group's own settings hold its members. */
static const struct saved_key item_keys[] = {
    {"name", ZUB_DATA_VALUE_STRING},
    {"visible", ZUB_DATA_VALUE_BOOL},
    {"locked", ZUB_DATA_VALUE_BOOL},
    {"rot", ZUB_DATA_VALUE_NUMBER},
    {"pos", ZUB_DATA_VALUE_OBJECT},
    {"scale", ZUB_DATA_VALUE_OBJECT},
    {"align", ZUB_DATA_VALUE_NUMBER},
    {"bounds_type", ZUB_DATA_VALUE_NUMBER},
    {"bounds_align", ZUB_DATA_VALUE_NUMBER},
    {"bounds", ZUB_DATA_VALUE_OBJECT},
    {"crop_left", ZUB_DATA_VALUE_NUMBER},
    {"crop_top", ZUB_DATA_VALUE_NUMBER},
    {"crop_right", ZUB_DATA_VALUE_NUMBER},
    {"crop_bottom", ZUB_DATA_VALUE_NUMBER},
    {"id", ZUB_DATA_VALUE_NUMBER},
    {"group_item_backup", ZUB_DATA_VALUE_BOOL},
    {"scale_filter", ZUB_DATA_VALUE_STRING},
    {"blend_method", ZUB_DATA_VALUE_STRING},
    {"blend_type", ZUB_DATA_VALUE_STRING},
    {"show_transition", ZUB_DATA_VALUE_OBJECT},
    {"hide_transition", ZUB_DATA_VALUE_OBJECT},
    {"private_settings", ZUB_DATA_VALUE_OBJECT},
};

// Finds the source by name, adds it as a new item, then overwrites the new item's id, settings,
// visibility, lock, placement and transitions. An object whose source is gone or cannot be added
// is logged and skipped, and load_items carries on with the next one.
static void scene_load_item(zub_scene_t *scene, zub_data_t *object)
{
	saved_drop_mistyped(object, zub_source_get_name(scene->source), item_keys,
			    sizeof(item_keys) / sizeof(item_keys[0]));
	const char *name = zub_data_get_string(object, "name");
	if (zub_data_get_bool(object, "group_item_backup"))
		return;

	// The lookup returns a reference, held until the item is set up; each way out after this point
	// has to release it.
	zub_source_t *source = zub_get_source_by_name(name);
	if (!source) {
		blog(LOG_WARNING, "[scene_load_item] Source %s not found!", name);
		return;
	}

	zub_sceneitem_t *item = zub_scene_add(scene, source);
	if (!item) {
		blog(LOG_WARNING, "[scene_load_item] Could not add source '%s' to scene '%s'!",
		     name, zub_source_get_name(scene->source));
		zub_source_release(source);
		return;
	}

	// The saved id replaces the one zub_scene_add gave, because the transform states find their
	// items by id. An object without an id keeps the fresh one.
	if (zub_data_has_user_value(object, "id"))
		item->id = zub_data_get_int(object, "id");

	// The new item already owns a settings object, so that one is released before the pointer is
	// replaced. A fresh empty object stands in when none was saved, so the field is not left null.
	zub_data_release(item->private_settings);
	item->private_settings = zub_data_get_obj(object, "private_settings");
	if (!item->private_settings)
		item->private_settings = zub_data_create();

	sceneitem_apply_visibility(item, zub_data_get_bool(object, "visible"));
	zub_sceneitem_set_locked(item, zub_data_get_bool(object, "locked"));

	// The lock covers the placement alone and is dropped before the transitions are loaded, so
	// creating their sources does not hold up drawing.
	pthread_mutex_lock(&scene->video_mutex);
	load_placement(item, object);
	pthread_mutex_unlock(&scene->video_mutex);

	load_transition(item, object, "show_transition", true);
	load_transition(item, object, "hide_transition", false);

	zub_source_release(source);

	pthread_mutex_lock(&scene->video_mutex);
	// load_placement only stored values; without this step the item would keep the matrix built
	// before them.
	sceneitem_update_transform(item, false);
	pthread_mutex_unlock(&scene->video_mutex);
}

void zub_sceneitem_save(zub_sceneitem_t *item, zub_data_array_t *array)
{
	if (!item || !array)
		return;
	zub_scene_t *parent = item->parent;
	if (parent)
		full_lock(parent);
	// Passing no group means the object is not marked as a backup and keeps the item's own
	// coordinates, even if the item sits in a group.
	scene_save_item(array, item, nullptr);
	if (parent)
		full_unlock(parent);
}

static void load_items(zub_scene_t *scene, zub_data_array_t *items)
{
	size_t count = zub_data_array_count(items);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *object = zub_data_array_item(items, i);
		if (object)
			scene_load_item(scene, object);
		zub_data_release(object);
	}
}

// Appends to what the scene already holds. Unlike scene_load it neither clears the items nor
// touches the id counter or the size.
void zub_sceneitems_add(zub_scene_t *scene, zub_data_array_t *items)
{
	if (!scene || !items)
		return;
	load_items(scene, items);
}

/* ---------------------------------------------------------------------------------------
 * The scene type's callbacks */

void scene_save(void *data, zub_data_t *settings)
{
	auto *scene = static_cast<zub_scene_t *>(data);
	zub_data_array_t *items = zub_data_array_create();

	// One lock spans the items and the counter, so both describe the same moment. The array can be
	// stored after unlocking, as it is local to this call.
	full_lock(scene);
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next)
		scene_save_item(items, item, nullptr);
	zub_data_set_int(settings, "id_counter",
			 __atomic_load_n(&scene->id_counter, __ATOMIC_ACQUIRE));
	zub_data_set_bool(settings, "custom_size", scene->custom_size);
	// The size is written only when it is the scene's own; otherwise the scene follows the canvas
	// and has no size to keep.
	if (scene->custom_size) {
		zub_data_set_int(settings, "cx", scene->cx);
		zub_data_set_int(settings, "cy", scene->cy);
	}
	full_unlock(scene);

	zub_data_set_array(settings, "items", items);
	zub_data_array_release(items);
}

static const struct saved_key scene_keys[] = {
    {"items", ZUB_DATA_VALUE_ARRAY},      {"id_counter", ZUB_DATA_VALUE_NUMBER},
    {"custom_size", ZUB_DATA_VALUE_BOOL}, {"cx", ZUB_DATA_VALUE_NUMBER},
    {"cy", ZUB_DATA_VALUE_NUMBER},
};

void scene_load(void *data, zub_data_t *settings)
{
	auto *scene = static_cast<zub_scene_t *>(data);
	saved_drop_mistyped(settings, zub_source_get_name(scene->source), scene_keys,
			    sizeof(scene_keys) / sizeof(scene_keys[0]));
	zub_data_array_t *items = zub_data_get_array(settings, "items");

	// The old items go even when the settings have no "items"; in that case the counter and the
	// size are left as they were.
	scene_clear_items(scene);
	if (!items)
		return;

	load_items(scene, items);

	// Stored after the items, so the saved counter is the last value written, whatever adding them
	// did to it. Without a saved one it stays where the adds left it.
	if (zub_data_has_user_value(settings, "id_counter"))
		__atomic_store_n(&scene->id_counter, zub_data_get_int(settings, "id_counter"),
				 __ATOMIC_RELEASE);
	// This can switch a custom size on but not off, so a group keeps the flag scene_create gave it
	// even if the key is missing.
	if (zub_data_get_bool(settings, "custom_size")) {
		scene->cx = (uint32_t)zub_data_get_int(settings, "cx");
		scene->cy = (uint32_t)zub_data_get_int(settings, "cy");
		scene->custom_size = true;
	}
	zub_data_array_release(items);
}
