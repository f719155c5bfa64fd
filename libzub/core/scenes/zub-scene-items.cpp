// Scene handles and the item life cycle: creating scenes, adding, linking, removing and
// destroying items, lookups, visibility with its hotkeys, and the rename handler.
#include "zub-scene-internal.h"
#include "zub-video.h"
#include "zub-hotkey-internal.h"
#include "zub-source-audio-internal.h"
#include "util/platform.h"

#include <string.h>

/* ---------------------------------------------------------------------------------------
 * Scene handles */

static bool has_id(const zub_source_t *source, const char *id)
{
	return source && source->info.id && strcmp(source->info.id, id) == 0;
}

// A scene has no reference count of its own: the record is the context data of a source, and
// addref, release and get_ref below all count on that source.
zub_scene_t *zub_scene_create(const char *name)
{
	zub_source_t *source = zub_source_create("scene", name, nullptr, nullptr);
	return source ? static_cast<zub_scene_t *>(source->context.data) : nullptr;
}

zub_scene_t *zub_scene_create_private(const char *name)
{
	zub_source_t *source = zub_source_create_private("scene", name, nullptr);
	return source ? static_cast<zub_scene_t *>(source->context.data) : nullptr;
}

zub_source_t *zub_scene_get_source(const zub_scene_t *scene)
{
	return scene ? scene->source : nullptr;
}

void zub_scene_addref(zub_scene_t *scene)
{
	if (scene)
		zub_source_addref(scene->source);
}

void zub_scene_release(zub_scene_t *scene)
{
	if (scene)
		zub_source_release(scene->source);
}

// The pointer comes back only when a reference on the source could be taken, so a non-null result
// must be paired with zub_scene_release.
zub_scene_t *zub_scene_get_ref(zub_scene_t *scene)
{
	if (!scene)
		return nullptr;
	return zub_source_get_ref(scene->source) ? scene : nullptr;
}

zub_scene_t *zub_scene_from_source(const zub_source_t *source)
{
	return has_id(source, "scene") ? static_cast<zub_scene_t *>(source->context.data) : nullptr;
}

// Groups keep the same record type as scenes, but the id is compared exactly: a group's source
// gives null from zub_scene_from_source, and a scene's source gives null here.
zub_scene_t *zub_group_from_source(const zub_source_t *source)
{
	return has_id(source, "group") ? static_cast<zub_scene_t *>(source->context.data) : nullptr;
}

bool zub_source_is_scene(const zub_source_t *source)
{
	return has_id(source, "scene");
}

bool zub_source_is_group(const zub_source_t *source)
{
	return has_id(source, "group");
}

bool zub_scene_is_group(const zub_scene_t *scene)
{
	return scene && scene->is_group;
}

/* ---------------------------------------------------------------------------------------
 * Linking */

zub_sceneitem_t *scene_last_item(zub_scene_t *scene)
{
	// The list keeps no tail pointer, so the top item is found by walking up from the bottom one;
	// an empty list gives null.
	zub_sceneitem_t *item = scene->first_item;
	while (item && item->next)
		item = item->next;
	return item;
}

// Reads the parent before clearing it, because the list head must move on when the item was the
// first one. The cleared links let sceneitem_attach_after place the item again.
void sceneitem_detach(zub_sceneitem_t *item)
{
	zub_scene_t *parent = item->parent;
	if (item->prev)
		item->prev->next = item->next;
	if (item->next)
		item->next->prev = item->prev;
	if (parent && parent->first_item == item)
		parent->first_item = item->next;
	item->prev = nullptr;
	item->next = nullptr;
	item->parent = nullptr;
}

// The item must be detached already, since its old neighbours are not touched here. With a list A,
// B, attaching X after A sets X.prev = A, X.next = B, B.prev = X and then A.next = X.
void sceneitem_attach_after(zub_scene_t *scene, zub_sceneitem_t *item, zub_sceneitem_t *after)
{
	item->parent = scene;
	if (!after) {
		item->prev = nullptr;
		item->next = scene->first_item;
		if (scene->first_item)
			scene->first_item->prev = item;
		scene->first_item = item;
		return;
	}
	item->prev = after;
	// Must be read before after->next is overwritten below, or the rest of the list would be lost.
	item->next = after->next;
	if (after->next)
		after->next->prev = item;
	after->next = item;
}

/* ---------------------------------------------------------------------------------------
 * Visibility hotkeys and renaming */

static bool take_conditional_ref(zub_sceneitem_t *item)
{
	// A count of 0 means the last release has happened and destruction is under way, so the count
	// may only be raised from a value above 0.
	int32_t count = __atomic_load_n(&item->ref, __ATOMIC_ACQUIRE);
	while (count > 0) {
		// A failed exchange loads the current count into count, so the loop tests the fresh value
		// against 0 before it tries again.
		if (__atomic_compare_exchange_n(&item->ref, &count, count + 1, false,
						__ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
			return true;
	}
	return false;
}

// Shared by both hotkey callbacks. The hotkey pair holds the item without a reference, so one is
// taken for the length of the change. The result is true only when the visibility really changed;
// a key release gives false.
static bool hotkey_set_visible(zub_sceneitem_t *item, bool pressed, bool show)
{
	if (!pressed || !take_conditional_ref(item))
		return false;
	bool changed = false;
	if (zub_sceneitem_visible(item) != show)
		changed = zub_sceneitem_set_visible(item, show);
	zub_sceneitem_release(item);
	return changed;
}

static bool sceneitem_hotkey_show(void *data, zub_hotkey_pair_id id, zub_hotkey_t *hotkey,
				  bool pressed)
{
	UNUSED_PARAMETER(id);
	UNUSED_PARAMETER(hotkey);
	return hotkey_set_visible(static_cast<zub_sceneitem_t *>(data), pressed, true);
}

static bool sceneitem_hotkey_hide(void *data, zub_hotkey_pair_id id, zub_hotkey_t *hotkey,
				  bool pressed)
{
	UNUSED_PARAMETER(id);
	UNUSED_PARAMETER(hotkey);
	return hotkey_set_visible(static_cast<zub_sceneitem_t *>(data), pressed, false);
}

/* The four hotkey texts with "%1" replaced by name. */
struct hotkey_texts {
	struct dstr show_name = {}, hide_name = {}, show_desc = {}, hide_desc = {};

	// The four strings are owned by this object and freed in its destructor, so their arrays may
	// be passed on only while it is in scope. The name "Cam" gives "libzub.show_scene_item.Cam" as
	// show_name.
	explicit hotkey_texts(const char *name)
	{
		fill(show_name, "libzub.show_scene_item.%1", name);
		fill(hide_name, "libzub.hide_scene_item.%1", name);
		fill(show_desc, zub->hotkeys.sceneitem_show, name);
		fill(hide_desc, zub->hotkeys.sceneitem_hide, name);
	}
	~hotkey_texts()
	{
		dstr_free(&show_name);
		dstr_free(&hide_name);
		dstr_free(&show_desc);
		dstr_free(&hide_desc);
	}
	static void fill(struct dstr &text, const char *format, const char *name)
	{
		// A null format becomes an empty text and a null name just removes the placeholder.
		dstr_copy(&text, format ? format : "");
		dstr_replace(&text, "%1", name ? name : "");
	}
};

// The pair is registered on the scene's source, not the item's, with the item as data of both
// callbacks. sceneitem_destroy unregisters it before the record is freed.
static void sceneitem_init_hotkeys(zub_sceneitem_t *item, zub_scene_t *scene)
{
	hotkey_texts texts(zub_source_get_name(item->source));
	item->toggle_visibility = zub_hotkey_pair_register_source(
	    scene->source, texts.show_name.array, texts.show_desc.array, texts.hide_name.array,
	    texts.hide_desc.array, sceneitem_hotkey_show, sceneitem_hotkey_hide, item, item);
}

// Names and descriptions contain the source's name, so both are rebuilt from the new name carried
// by the signal.
static void sceneitem_source_renamed(void *param, calldata_t *data)
{
	auto *item = static_cast<zub_sceneitem_t *>(param);
	hotkey_texts texts(calldata_string(data, "new_name"));
	zub_hotkey_pair_set_names(item->toggle_visibility, texts.show_name.array,
				  texts.hide_name.array);
	zub_hotkey_pair_set_descriptions(item->toggle_visibility, texts.show_desc.array,
					 texts.hide_desc.array);
}

/* ---------------------------------------------------------------------------------------
 * Adding */

static bool has_audio_path(const zub_source_t *source)
{
	return (source->info.output_flags & (ZUB_SOURCE_AUDIO | ZUB_SOURCE_COMPOSITE)) != 0;
}

// The reference taken on the source belongs to the item until sceneitem_destroy, and each failure
// path gives back what was acquired so far. The item's own first reference belongs to the scene
// and is dropped by zub_sceneitem_remove, so a caller that keeps the result needs one of its own.
zub_sceneitem_t *scene_add_item(zub_scene_t *scene, zub_source_t *source, zub_sceneitem_t *after)
{
	// Taken before any other work, so the queued show below is dated at the call and not after the
	// setup.
	uint64_t now = zub_audio_clock();
	if (!scene)
		return nullptr;

	if (!zub_source_get_ref(source)) {
		blog(LOG_ERROR, "Tried to add a NULL source to a scene");
		return nullptr;
	}
	if (zub_source_removed(source)) {
		blog(LOG_WARNING, "Tried to add a removed source to a scene");
		zub_source_release(source);
		return nullptr;
	}

	/* The actions mutex lives in the record from the start: a mutex must not be copied. */
	auto *item = static_cast<zub_sceneitem_t *>(bzalloc(sizeof(zub_sceneitem_t)));
	if (pthread_mutex_init(&item->actions_mutex, nullptr) != 0) {
		blog(LOG_WARNING, "Failed to create scene item mutex");
		bfree(item);
		zub_source_release(source);
		return nullptr;
	}
	// Done before the item is linked, so a source refused for recursion never becomes reachable
	// through the scene's list.
	if (!zub_source_add_active_child(scene->source, source)) {
		blog(LOG_WARNING, "Failed to add source to scene due to infinite source recursion");
		pthread_mutex_destroy(&item->actions_mutex);
		bfree(item);
		zub_source_release(source);
		return nullptr;
	}

	/* Callers may add from several threads; ids must still be unique. */
	item->id = __atomic_add_fetch(&scene->id_counter, 1, __ATOMIC_ACQ_REL);
	item->parent = scene;
	item->source = source;
	item->ref = 1;
	// Stands for the active child added above; sceneitem_deactivate or an applied hide gives it
	// back.
	item->active_refs = 1;
	item->align = ZUB_ALIGN_TOP | ZUB_ALIGN_LEFT;
	item->user_visible = true;
	item->is_group = strcmp(source->info.id, "group") == 0;
	item->private_settings = zub_data_create();
	item->toggle_visibility = ZUB_INVALID_HOTKEY_PAIR_ID;
	vec2_set(&item->scale, 1.0f, 1.0f);
	matrix4_identity(&item->draw_transform);
	matrix4_identity(&item->box_transform);

	// For a source that can carry audio, user_visible is already true while visible waits for the
	// queued show to be applied. The actions mutex is not needed for the push, since no other
	// thread can reach the unlinked item.
	if (has_audio_path(source)) {
		item->visible = false;
		struct sceneitem_visibility_action action = {true, now};
		da_push_back(item->audio_actions, &action);
	} else {
		item->visible = true;
	}

	full_lock(scene);
	// A null position means the top here but the bottom in sceneitem_attach_after, so the last
	// item is looked up. In an empty scene that is null too, and the item becomes the first.
	sceneitem_attach_after(scene, item, after ? after : scene_last_item(scene));
	full_unlock(scene);

	if (!scene->source->context.private_)
		sceneitem_init_hotkeys(item, scene);

	signal_handler_connect(source->context.signals, "rename", sceneitem_source_renamed, item);
	return item;
}

// The signal goes out after the item is linked and the scene unlocked, so handlers find it
// complete in the list.
zub_sceneitem_t *zub_scene_add(zub_scene_t *scene, zub_source_t *source)
{
	zub_sceneitem_t *item = scene_add_item(scene, source, nullptr);
	if (item)
		scene_signal_item(scene, "item_add", item);
	return item;
}

/* ---------------------------------------------------------------------------------------
 * References and removal */

void zub_sceneitem_addref(zub_sceneitem_t *item)
{
	if (item)
		__atomic_add_fetch(&item->ref, 1, __ATOMIC_ACQ_REL);
}

// Runs once the last reference is gone. The render texture must be freed inside the graphics
// context, and the rename handler must be disconnected while the item still holds its source,
// which owns the signals.
static void sceneitem_destroy(zub_sceneitem_t *item)
{
	if (item->item_render) {
		zub_enter_graphics();
		gs_texrender_destroy(item->item_render);
		zub_leave_graphics();
	}
	zub_data_release(item->private_settings);
	zub_hotkey_pair_unregister(item->toggle_visibility);
	pthread_mutex_destroy(&item->actions_mutex);
	signal_handler_disconnect(item->source->context.signals, "rename", sceneitem_source_renamed,
				  item);
	zub_source_release(item->show_transition);
	zub_source_release(item->hide_transition);
	zub_source_release(item->source);
	da_free(item->audio_actions);
	bfree(item);
}

void zub_sceneitem_release(zub_sceneitem_t *item)
{
	if (item && __atomic_sub_fetch(&item->ref, 1, __ATOMIC_ACQ_REL) == 0)
		sceneitem_destroy(item);
}

void sceneitem_deactivate(zub_sceneitem_t *item)
{
	pthread_mutex_lock(&item->actions_mutex);
	da_resize(item->audio_actions, 0);
	pthread_mutex_unlock(&item->actions_mutex);

	// The exchange takes the whole count at once. Even a count of 2 stands for one active child,
	// because one is added only when the count leaves 0. The parent is needed here, so this must
	// run before sceneitem_detach.
	if (__atomic_exchange_n(&item->active_refs, 0, __ATOMIC_ACQ_REL) > 0)
		zub_source_remove_active_child(item->parent->source, item->source);
	__atomic_store_n(&item->user_visible, false, __ATOMIC_RELEASE);
	__atomic_store_n(&item->visible, false, __ATOMIC_RELEASE);
}

void zub_sceneitem_remove(zub_sceneitem_t *item)
{
	if (!item)
		return;
	zub_scene_t *scene = item->parent;
	if (!scene)
		return;

	full_lock(scene);
	// Tested under the lock, so of two racing calls only one goes on. The mutexes are recursive,
	// so a handler of "item_remove" that removes the item again also ends here.
	if (item->removed) {
		full_unlock(scene);
		return;
	}
	item->removed = true;
	sceneitem_deactivate(item);
	// Emitted before the detach, so handlers still see the item with its parent and its place in
	// the list.
	scene_signal_item(scene, "item_remove", item);
	sceneitem_detach(item);
	full_unlock(scene);

	zub_sceneitem_set_show_transition(item, nullptr);
	zub_sceneitem_set_hide_transition(item, nullptr);
	// Drops the scene's reference and may destroy the item, so it has to come last.
	zub_sceneitem_release(item);
}

/* ---------------------------------------------------------------------------------------
 * Identity */

zub_scene_t *zub_sceneitem_get_scene(const zub_sceneitem_t *item)
{
	return item ? item->parent : nullptr;
}

zub_source_t *zub_sceneitem_get_source(const zub_sceneitem_t *item)
{
	return item ? item->source : nullptr;
}

int64_t zub_sceneitem_get_id(const zub_sceneitem_t *item)
{
	if (!zub_source_valid(item, "zub_sceneitem_get_id", "item"))
		return 0;
	return item->id;
}

void zub_sceneitem_set_id(zub_sceneitem_t *item, int64_t id)
{
	if (item)
		item->id = id;
}

bool zub_sceneitem_is_group(zub_sceneitem_t *item)
{
	return item && item->is_group;
}

// The settings come with an added reference that the caller must release.
zub_data_t *zub_sceneitem_get_private_settings(zub_sceneitem_t *item)
{
	if (!zub_source_valid(item, "zub_sceneitem_get_private_settings", "item"))
		return nullptr;
	zub_data_addref(item->private_settings);
	return item->private_settings;
}

/* ---------------------------------------------------------------------------------------
 * Lookups */

void zub_scene_enum_items(zub_scene_t *scene, zub_scene_enum_items_proc callback, void *param)
{
	if (!scene || !callback)
		return;
	full_lock(scene);
	zub_sceneitem_t *item = scene->first_item;
	while (item) {
		// Saved before the callback, because removing the item there clears its links. The
		// reference below keeps the record alive until the callback returns.
		zub_sceneitem_t *next = item->next;
		zub_sceneitem_addref(item);
		bool more = callback(scene, item, param);
		zub_sceneitem_release(item);
		if (!more)
			break;
		item = next;
	}
	full_unlock(scene);
}

static bool named(const zub_sceneitem_t *item, const char *name)
{
	const char *source_name = zub_source_get_name(item->source);
	return source_name && strcmp(source_name, name) == 0;
}

// Searches from bottom to top and stops at the first match. A group's members are searched when
// the walk reaches the group, so a member can win over a scene item above it. The result carries
// no reference.
static zub_sceneitem_t *find_named(zub_scene_t *scene, const char *name, bool in_groups)
{
	if (!scene || !name)
		return nullptr;
	zub_sceneitem_t *found = nullptr;
	full_lock(scene);
	for (zub_sceneitem_t *item = scene->first_item; item && !found; item = item->next) {
		if (named(item, name)) {
			found = item;
		} else if (in_groups && item->is_group) {
			// Passing false limits the search to one level: groups inside this group are not
			// entered.
			found = find_named(sceneitem_group_scene(item), name, false);
		}
	}
	full_unlock(scene);
	return found;
}

zub_sceneitem_t *zub_scene_find_source(zub_scene_t *scene, const char *name)
{
	return find_named(scene, name, false);
}

zub_sceneitem_t *zub_scene_find_source_recursive(zub_scene_t *scene, const char *name)
{
	return find_named(scene, name, true);
}

zub_sceneitem_t *zub_scene_find_sceneitem_by_id(zub_scene_t *scene, int64_t id)
{
	if (!scene)
		return nullptr;
	zub_sceneitem_t *found = nullptr;
	full_lock(scene);
	for (zub_sceneitem_t *item = scene->first_item; item && !found; item = item->next) {
		if (item->id == id)
			found = item;
	}
	full_unlock(scene);
	return found;
}

zub_sceneitem_t *zub_scene_sceneitem_from_source(zub_scene_t *scene, zub_source_t *source)
{
	if (!scene || !source)
		return nullptr;
	zub_sceneitem_t *found = nullptr;
	full_lock(scene);
	for (zub_sceneitem_t *item = scene->first_item; item && !found; item = item->next) {
		if (item->source == source) {
			found = item;
			// Unlike the lookups by name and id, this one returns a reference, taken under the
			// lock, which the caller must release.
			zub_sceneitem_addref(found);
		}
	}
	full_unlock(scene);
	return found;
}

/* ---------------------------------------------------------------------------------------
 * Visibility */

void sceneitem_apply_visibility(zub_sceneitem_t *item, bool visible)
{
	// Queued moments go first, or an older one could later override the state set here.
	pthread_mutex_lock(&item->actions_mutex);
	da_resize(item->audio_actions, 0);
	pthread_mutex_unlock(&item->actions_mutex);

	// Any count above 0 already means one active child, so the source is added or removed only
	// when that changes, and the count is then reset to 1 or 0.
	int32_t refs = __atomic_load_n(&item->active_refs, __ATOMIC_ACQUIRE);
	if (refs < 1 && visible)
		zub_source_add_active_child(item->parent->source, item->source);
	else if (refs >= 1 && !visible)
		zub_source_remove_active_child(item->parent->source, item->source);
	__atomic_store_n(&item->active_refs, visible ? 1 : 0, __ATOMIC_RELEASE);
	__atomic_store_n(&item->visible, visible, __ATOMIC_RELEASE);
	__atomic_store_n(&item->user_visible, visible, __ATOMIC_RELEASE);
}

bool zub_sceneitem_set_visible(zub_sceneitem_t *item, bool visible)
{
	/* The audio clock dates the moment, so it compares with the sources' audio times. */
	uint64_t now = zub_audio_clock();
	if (!item || zub_sceneitem_visible(item) == visible || !item->parent)
		return false;

	zub_sceneitem_do_transition(item, visible);
	zub_scene_t *group = item->is_group ? zub_group_from_source(item->source) : nullptr;
	if (group) {
		full_lock(group);
		for (zub_sceneitem_t *child = group->first_item; child; child = child->next) {
			zub_sceneitem_addref(child);
			// Only members that are visible themselves play the transition; their own visibility
			// flags stay as they are.
			if (zub_sceneitem_visible(child))
				zub_sceneitem_do_transition(child, visible);
			zub_sceneitem_release(child);
		}
		full_unlock(group);
	}

	__atomic_store_n(&item->user_visible, visible, __ATOMIC_RELEASE);

	// Showing raises the count at once, while a hide lowers it only when it is applied. For a
	// visible audio item that is hidden and quickly shown again, the count goes 1, 1, 2, and the
	// late hide brings it back to 1, so the source stays active.
	if (visible && __atomic_fetch_add(&item->active_refs, 1, __ATOMIC_ACQ_REL) == 0) {
		if (!zub_source_add_active_child(item->parent->source, item->source)) {
			__atomic_sub_fetch(&item->active_refs, 1, __ATOMIC_ACQ_REL);
			return false;
		}
	}

	uint8_t stack[256];
	calldata_t params;
	calldata_init_fixed(&params, stack, sizeof(stack));
	calldata_set_ptr(&params, "item", item);
	calldata_set_bool(&params, "visible", visible);
	calldata_set_ptr(&params, "scene", item->parent);
	signal_handler_signal(item->parent->source->context.signals, "item_visible", &params);

	// Sources with audio switch when the audio tick reaches the dated moment; the others have
	// nothing to line up with and switch here.
	if (has_audio_path(item->source)) {
		struct sceneitem_visibility_action action = {visible, now};
		pthread_mutex_lock(&item->actions_mutex);
		da_push_back(item->audio_actions, &action);
		pthread_mutex_unlock(&item->actions_mutex);
	} else {
		sceneitem_apply_visibility(item, visible);
	}
	return true;
}

bool zub_sceneitem_visible(const zub_sceneitem_t *item)
{
	return item && __atomic_load_n(&item->user_visible, __ATOMIC_ACQUIRE);
}
