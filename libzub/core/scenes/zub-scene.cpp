// The "scene" and "group" source types: the scene record's life, the per-frame pass and
// the draw loop, the active and full child enumerations, size and colour space.
#include "zub-scene-internal.h"
#include "zub-video-internal.h"
#include "zub-video.h"

#include <string.h>

// Declarations that scene_create registers on the signal handler of each new scene or group. The
// parameter names here have to match the keys set in the two functions below, and the null pointer
// ends the list.
static const char *scene_signals[] = {
    "void item_add(ptr scene, ptr item)",
    "void item_remove(ptr scene, ptr item)",
    "void reorder(ptr scene)",
    "void refresh(ptr scene)",
    "void item_visible(ptr scene, ptr item, bool visible)",
    "void item_select(ptr scene, ptr item)",
    "void item_deselect(ptr scene, ptr item)",
    "void item_transform(ptr scene, ptr item)",
    "void item_locked(ptr scene, ptr item, bool locked)",
    nullptr,
};

// Packs the parameters into a stack buffer, so sending allocates nothing. The buffer does not
// grow: a further parameter has to fit into its 128 bytes. Callers such as scene_clear_items send
// while holding the scene's locks, so handlers run inside them.
void scene_signal_item(zub_scene_t *scene, const char *signal, zub_sceneitem_t *item)
{
	uint8_t stack[128];
	calldata_t params;
	calldata_init_fixed(&params, stack, sizeof(stack));
	calldata_set_ptr(&params, "scene", scene);
	calldata_set_ptr(&params, "item", item);
	signal_handler_signal(scene->source->context.signals, signal, &params);
}

void scene_signal(zub_scene_t *scene, const char *signal)
{
	uint8_t stack[64];
	calldata_t params;
	calldata_init_fixed(&params, stack, sizeof(stack));
	calldata_set_ptr(&params, "scene", scene);
	signal_handler_signal(scene->source->context.signals, signal, &params);
}

// A recursive mutex lets a thread that already holds the lock take it again, as a signal handler
// does when it calls back into the scene. The attribute object can go right after use; the mutex
// does not depend on it.
static bool init_recursive(pthread_mutex_t *mutex)
{
	pthread_mutexattr_t attr;
	if (pthread_mutexattr_init(&attr) != 0)
		return false;
	bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
		  pthread_mutex_init(mutex, &attr) == 0;
	pthread_mutexattr_destroy(&attr);
	return ok;
}

static void *scene_create(zub_data_t *settings, zub_source_t *source)
{
	UNUSED_PARAMETER(settings);
	// The zeroed record is already a valid empty scene: no items, no custom size, not a group.
	// Only what differs is set below.
	auto *scene = static_cast<zub_scene_t *>(bzalloc(sizeof(zub_scene_t)));
	scene->source = source;
	// Both source types share this function, and the id is what tells them apart. A group reports
	// its own cx and cy from the start, which are 0 until something sets them.
	if (strcmp(source->info.id, "group") == 0) {
		scene->is_group = true;
		scene->custom_size = true;
	}

	signal_handler_add_array(source->context.signals, scene_signals);

	if (!init_recursive(&scene->audio_mutex)) {
		blog(LOG_ERROR, "scene_create: Couldn't initialize audio mutex");
		bfree(scene);
		return nullptr;
	}
	if (!init_recursive(&scene->video_mutex)) {
		blog(LOG_ERROR, "scene_create: Couldn't initialize video mutex");
		// The first mutex already exists at this point and has to be destroyed before its memory
		// is freed.
		pthread_mutex_destroy(&scene->audio_mutex);
		bfree(scene);
		return nullptr;
	}
	return scene;
}

// Works in two phases. Under both locks each item is marked, deactivated, announced and detached;
// the references are dropped only after unlocking, since a last release can destroy an item and
// run code that must not hold these locks.
void scene_clear_items(zub_scene_t *scene)
{
	std::vector<zub_sceneitem_t *> removed;
	full_lock(scene);
	zub_sceneitem_t *item = scene->first_item;
	while (item) {
		// Read first, because sceneitem_detach takes the item out of the list.
		zub_sceneitem_t *next = item->next;
		item->removed = true;
		sceneitem_deactivate(item);
		// Sent after the item is marked as removed but before it is detached, so handlers still
		// find it linked to its scene.
		scene_signal_item(scene, "item_remove", item);
		sceneitem_detach(item);
		removed.push_back(item);
		item = next;
	}
	full_unlock(scene);
	for (zub_sceneitem_t *r : removed)
		zub_sceneitem_release(r);
}

static void scene_destroy(void *data)
{
	auto *scene = static_cast<zub_scene_t *>(data);
	// Must come before the mutexes are destroyed, as clearing locks both.
	scene_clear_items(scene);
	pthread_mutex_destroy(&scene->video_mutex);
	pthread_mutex_destroy(&scene->audio_mutex);
	bfree(scene);
}

static uint32_t scene_get_width(void *data)
{
	auto *scene = static_cast<zub_scene_t *>(data);
	// Read from the canvas on each call, so a scene without its own size follows a change of the
	// base resolution.
	return scene->custom_size ? scene->cx : zub->video.base_width;
}

static uint32_t scene_get_height(void *data)
{
	auto *scene = static_cast<zub_scene_t *>(data);
	return scene->custom_size ? scene->cy : zub->video.base_height;
}

static const char *scene_get_name(void *type_data)
{
	UNUSED_PARAMETER(type_data);
	return "Scene";
}

static const char *group_get_name(void *type_data)
{
	UNUSED_PARAMETER(type_data);
	return "Group";
}

/* ---------------------------------------------------------------------------------------
 * Per-frame pass, tick and render (graphics thread) */

void scene_update_and_prune(zub_scene_t *scene, std::vector<zub_sceneitem_t *> &removed,
			    zub_sceneitem_t *group_item)
{
	// Both mutexes are not needed on entry, but the caller must hold this scene's video mutex. The
	// flag lets a group be refitted even when none of its members has changed.
	bool rebuild =
	    group_item && __atomic_load_n(&group_item->update_group_resize, __ATOMIC_ACQUIRE);

	zub_sceneitem_t *item = scene->first_item;
	while (item) {
		zub_sceneitem_t *next = item->next;

		if (zub_source_removed(item->source)) {
			// The video mutex is already held, so adding the audio mutex shuts out both threads
			// while the list changes. The item is only collected here, for the outermost caller to
			// release after unlocking.
			pthread_mutex_lock(&scene->audio_mutex);
			item->removed = true;
			sceneitem_deactivate(item);
			scene_signal_item(scene, "item_remove", item);
			sceneitem_detach(item);
			pthread_mutex_unlock(&scene->audio_mutex);
			removed.push_back(item);
			rebuild = true;
			item = next;
			continue;
		}

		// Members are handled first. If that refits the group and changes its size, the size test
		// below notices it in the same pass, and the change travels up through nested groups.
		if (item->is_group) {
			zub_scene_t *group = sceneitem_group_scene(item);
			pthread_mutex_lock(&group->video_mutex);
			scene_update_and_prune(group, removed, item);
			pthread_mutex_unlock(&group->video_mutex);
		}

		// Besides an explicit request, a source that changed size triggers a rebuild: with
		// last_width at 640 and the source now 800 wide, the matrix no longer fits.
		if (__atomic_load_n(&item->update_transform, __ATOMIC_ACQUIRE) ||
		    zub_source_get_width(item->source) != item->last_width ||
		    zub_source_get_height(item->source) != item->last_height) {
			sceneitem_update_transform(item, true);
			rebuild = true;
		}
		item = next;
	}

	// One refit after the loop covers all changes among the members; a plain scene has no group
	// item and skips it.
	if (rebuild && group_item)
		group_resize(group_item);
}

static void release_all(std::vector<zub_sceneitem_t *> &removed)
{
	for (zub_sceneitem_t *item : removed)
		zub_sceneitem_release(item);
}

static void scene_video_tick(void *data, float seconds)
{
	UNUSED_PARAMETER(seconds);
	auto *scene = static_cast<zub_scene_t *>(data);
	pthread_mutex_lock(&scene->video_mutex);
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		// The reset lets render_into_texture fill the texture again for the next frame. Items
		// without one draw directly and need nothing here.
		if (item->item_render)
			gs_texrender_reset(item->item_render);
	}
	pthread_mutex_unlock(&scene->video_mutex);
}

static void scene_video_render(void *data, gs_effect_t *effect)
{
	UNUSED_PARAMETER(effect);
	auto *scene = static_cast<zub_scene_t *>(data);
	std::vector<zub_sceneitem_t *> removed;

	pthread_mutex_lock(&scene->video_mutex);
	// A group is left out because the scene that contains it has already gone through its members,
	// passing the group item that refitting needs.
	if (!scene->is_group)
		scene_update_and_prune(scene, removed, nullptr);

	// Items start from the default blend state whatever the caller had set; the matching pop gives
	// the caller's state back.
	gs_blend_state_push();
	gs_reset_blend_state();
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		/* A hidden item still draws while its hide transition runs. */
		if (__atomic_load_n(&item->user_visible, __ATOMIC_ACQUIRE) ||
		    sceneitem_running_transition(item, false))
			sceneitem_render(item);
	}
	gs_blend_state_pop();
	pthread_mutex_unlock(&scene->video_mutex);

	// Runs after the unlock, for the same reason as in scene_clear_items.
	release_all(removed);
}

// Does the same pass as a render without drawing. It passes no group item, so the scene given is
// treated as a top-level one.
void zub_scene_prune_sources(zub_scene_t *scene)
{
	if (!scene)
		return;
	std::vector<zub_sceneitem_t *> removed;
	pthread_mutex_lock(&scene->video_mutex);
	scene_update_and_prune(scene, removed, nullptr);
	pthread_mutex_unlock(&scene->video_mutex);
	release_all(removed);
}

/* ---------------------------------------------------------------------------------------
 * Children */

static void scene_enum_active_sources(void *data, zub_source_enum_proc_t enum_callback, void *param)
{
	auto *scene = static_cast<zub_scene_t *>(data);
	full_lock(scene);
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		// The reference keeps the item in memory while the callback runs.
		zub_sceneitem_addref(item);
		bool audible = __atomic_load_n(&item->visible, __ATOMIC_ACQUIRE);
		zub_source_t *transition = sceneitem_running_transition(item, audible);
		// A running transition is reported in place of the item's source, not beside it. Without
		// one, the source counts only while the item holds active references.
		if (transition)
			enum_callback(scene->source, transition, param);
		else if (__atomic_load_n(&item->active_refs, __ATOMIC_ACQUIRE) > 0)
			enum_callback(scene->source, item->source, param);
		zub_sceneitem_release(item);
	}
	full_unlock(scene);
}

static void scene_enum_all_sources(void *data, zub_source_enum_proc_t enum_callback, void *param)
{
	auto *scene = static_cast<zub_scene_t *>(data);
	full_lock(scene);
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		zub_sceneitem_addref(item);
		// Here both transitions count even when idle, and the item's source is reported whether or
		// not it is visible.
		if (item->show_transition)
			enum_callback(scene->source, item->show_transition, param);
		if (item->hide_transition)
			enum_callback(scene->source, item->hide_transition, param);
		enum_callback(scene->source, item->source, param);
		zub_sceneitem_release(item);
	}
	full_unlock(scene);
}

static enum gs_color_space scene_video_get_color_space(void *data, size_t count,
						       const enum gs_color_space *preferred)
{
	UNUSED_PARAMETER(data);
	enum gs_color_space space = GS_CS_SRGB;
	struct zub_video_info ovi;
	if (zub_get_video_info(&ovi) &&
	    (ovi.colorspace == VIDEO_CS_2100_PQ || ovi.colorspace == VIDEO_CS_2100_HLG))
		space = GS_CS_709_EXTENDED;

	// Returning here also protects the last line, which indexes count - 1.
	if (count == 0)
		return space;
	for (size_t i = 0; i < count; i++) {
		if (preferred[i] == space)
			return space;
	}
	// No match means the caller's last choice. On an HLG or PQ canvas, a list holding only
	// GS_CS_SRGB gives GS_CS_SRGB, while a list that contains GS_CS_709_EXTENDED gives that one.
	return preferred[count - 1];
}

// The two types differ only in id, flags and display name; all the other callbacks are shared, and
// those that need the difference look at is_group or custom_size.
static struct zub_source_info scene_type_info(const char *id, uint32_t flags,
					      const char *(*get_name)(void *))
{
	struct zub_source_info info = {};
	info.id = id;
	info.type = ZUB_SOURCE_TYPE_SCENE;
	info.output_flags = flags;
	info.get_name = get_name;
	info.create = scene_create;
	info.destroy = scene_destroy;
	info.get_width = scene_get_width;
	info.get_height = scene_get_height;
	info.video_tick = scene_video_tick;
	info.video_render = scene_video_render;
	info.enum_active_sources = scene_enum_active_sources;
	info.enum_all_sources = scene_enum_all_sources;
	info.audio_render = scene_audio_render;
	info.video_get_color_space = scene_video_get_color_space;
	info.save = scene_save;
	info.load = scene_load;
	return info;
}

void zub_scenes_release_items_at_shutdown(void)
{
	std::vector<zub_source_t *> held;
	pthread_mutex_lock(&zub->data.sources_mutex);
	for (struct zub_context_data *context = zub->data.first_source; context;
	     context = context->next) {
		// The cast is valid only as long as the context is the first member of the source.
		auto *source = reinterpret_cast<zub_source_t *>(context);
		if (!zub_scene_from_source(source) && !zub_group_from_source(source))
			continue;
		// The reference keeps the source alive once the mutex is released; a source that yields
		// none is skipped.
		if (zub_source_t *ref = zub_source_get_ref(source))
			held.push_back(ref);
	}
	pthread_mutex_unlock(&zub->data.sources_mutex);

	// Clearing happens outside the sources mutex because it releases items, which can in turn
	// destroy sources. All scenes are emptied before any held reference is dropped, so a scene
	// nested in another stays valid throughout the loop. The data is null if creating the scene
	// failed.
	for (zub_source_t *source : held)
		if (source->context.data)
			scene_clear_items(static_cast<zub_scene_t *>(source->context.data));
	for (zub_source_t *source : held)
		zub_source_release(source);
}

void zub_register_scene_types(void)
{
	static const uint32_t group_flags =
	    ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW | ZUB_SOURCE_COMPOSITE | ZUB_SOURCE_SRGB;
	static const struct zub_source_info scene_info =
	    scene_type_info("scene", group_flags | ZUB_SOURCE_DO_NOT_DUPLICATE, scene_get_name);
	static const struct zub_source_info group_info =
	    scene_type_info("group", group_flags, group_get_name);
	zub_register_source(&scene_info);
	zub_register_source(&group_info);
}
