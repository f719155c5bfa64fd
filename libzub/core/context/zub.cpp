// The core context's life cycle: start-up and shutdown in their fixed order, the version,
// locale, private settings, global handlers and the host UI callback lookups.
#include "zub-internal.h"
#include "util/base.h"

// Builds the one global core, hands out its parts and takes it apart again. zub_startup brings up
// COM and has zub_init fill the core step by step; when a step fails it calls zub_shutdown, so the
// teardown also runs on a partly filled core. The pointer doubles as the started flag that the
// accessors test before use. It is set at the very beginning of zub_init, so it is already
// non-null while start-up is still going on.
struct zub_core *zub = nullptr;

// Kept outside the core because zub_shutdown reads it after the core has been freed.
static bool com_initialized = false;

// signal_handler_add takes these texts at run time, so a malformed entry shows up only at
// start-up, where it makes zub_init_signals and with it zub_startup fail.
static const char *const global_signals[] = {
    "void source_create(ptr source)",
    "void source_destroy(ptr source)",
    "void source_remove(ptr source)",
    "void source_save(ptr source)",
    "void source_load(ptr source)",
    "void source_activate(ptr source)",
    "void source_deactivate(ptr source)",
    "void source_show(ptr source)",
    "void source_hide(ptr source)",
    "void source_audio_activate(ptr source)",
    "void source_audio_deactivate(ptr source)",
    "void source_rename(ptr source, string new_name, string prev_name)",
    "void source_volume(ptr source, in out float volume)",
    "void source_volume_level(ptr source, float level, float magnitude, float peak)",
    "void source_transition_start(ptr source)",
    "void source_transition_video_stop(ptr source)",
    "void source_transition_stop(ptr source)",
    "void channel_change(int channel, in out ptr source, ptr prev_source)",
    "void master_volume(in out float volume)",
    "void hotkey_layout_change()",
    "void hotkey_register(ptr hotkey)",
    "void hotkey_unregister(ptr hotkey)",
    "void hotkey_bindings_changed(ptr hotkey)",
    "void beauty_effect_init_error()",
};

// On failure, whatever was already created stays in the core for zub_shutdown to destroy.
bool zub_init_signals(void)
{
	zub->signals = signal_handler_create();
	if (!zub->signals)
		return false;
	zub->procs = proc_handler_create();
	if (!zub->procs)
		return false;

	/* Every declaration is tried, so that each bad one gets its own log line. */
	bool success = true;
	for (const char *decl : global_signals) {
		if (!signal_handler_add(zub->signals, decl))
			success = false;
	}
	return success;
}

// Returns at the first failed step without undoing the earlier ones; the caller has to run
// zub_shutdown.
static bool zub_init(const char *locale, const char *module_config_path,
		     profiler_name_store_t *store)
{
	// Zeroed memory leaves the fields of steps that were not reached null, so the teardown finds
	// no stale pointers.
	zub = static_cast<struct zub_core *>(bzalloc(sizeof(struct zub_core)));

	if (!zub_video_init_locks(&zub->video) || !zub_audio_init_locks(&zub->audio))
		return false;

	// Ownership is recorded here because the store may belong to the host; shutdown frees only one
	// that was created here.
	zub->name_store_owned = !store;
	zub->name_store = store ? store : profiler_name_store_create();
	if (!zub->name_store) {
		blog(LOG_ERROR, "Couldn't create profiler name store");
		return false;
	}

	log_platform_info();

	if (!zub_init_data())
		return false;
	if (!zub_init_signals())
		return false;
	if (!zub_hotkeys_init(zub))
		return false;

	zub->destruction_task_thread = os_task_queue_create();
	if (!zub->destruction_task_thread)
		return false;

	// The path is optional and stays null when not given. Both strings are copied, so the caller
	// keeps its own.
	if (module_config_path)
		zub->module_config_path = bstrdup(module_config_path);
	zub->locale = bstrdup(locale);

	zub_register_core_types();
	zub_add_default_module_paths();
	return true;
}

// Returns true only when every step succeeded. After a failed first attempt the core is gone
// again, so the host may simply try once more.
bool zub_startup(const char *locale, const char *module_config_path, profiler_name_store_t *store)
{
	profile_start("zub_startup");

	if (zub) {
		blog(LOG_WARNING, "Tried to call zub_startup more than once");
		profile_end("zub_startup");
		return false;
	}

	// Done after the repeat check, so that a second call cannot overwrite the flag that the
	// running core's shutdown depends on.
	com_initialized = zub_init_com();

	bool success = zub_init(locale, module_config_path, store);
	if (!success)
		zub_shutdown();

	profile_end("zub_startup");
	return success;
}

// Frees the data attached to both kinds of UI callbacks. Data registered without a free function
// is left to whoever supplied it.
static void free_ui_callbacks(void)
{
	for (size_t i = 0; i < zub->modal_ui_callbacks.num; i++) {
		struct zub_modal_ui &cb = zub->modal_ui_callbacks.array[i];
		if (cb.type_data && cb.free_type_data)
			cb.free_type_data(cb.type_data);
	}
	da_free(zub->modal_ui_callbacks);

	for (size_t i = 0; i < zub->modeless_ui_callbacks.num; i++) {
		struct zub_modeless_ui &cb = zub->modeless_ui_callbacks.array[i];
		if (cb.type_data && cb.free_type_data)
			cb.free_type_data(cb.type_data);
	}
	da_free(zub->modeless_ui_callbacks);
}

// The order matters: pending destruction is drained, activity is stopped, modules and data go
// next, and the services they may still use go last.
void zub_shutdown(void)
{
	/* A host that failed before its start-up finished may still call this. */
	if (!zub)
		return;

	zub_wait_for_destroy_queue();
	/* The call above returns at once when video or audio never started; objects already
	 * released must still finish destroying (and releasing what they hold) before the
	 * remaining ones are destroyed under them. */
	os_task_queue_wait(zub->destruction_task_thread);

	zub_free_types();
	// A free function may live in a module, so these run before the modules are unloaded.
	free_ui_callbacks();

	/* A host should stop its outputs first; one left running is stopped while the media
	 * it reads from still exist, not later by a module's unload or the object sweep. */
	zub_stop_running_outputs();
	// Video and audio are only stopped here; their structures are freed after the modules and
	// data, which may still refer to them.
	zub_video_stop(&zub->video);
	zub_audio_stop(&zub->audio);
	zub_hotkeys_stop(zub);

	/* What the scenes' items held ends before the modules whose code destroys it go. */
	zub_scenes_release_items_at_shutdown();
	// Releasing the scene items can queue further destruction, which has to finish while the
	// module code is still loaded.
	os_task_queue_wait(zub->destruction_task_thread);

	zub_free_modules();
	zub_free_data();
	zub_audio_free(&zub->audio);
	zub_video_free(&zub->video);

	os_task_queue_destroy(zub->destruction_task_thread);
	zub->destruction_task_thread = nullptr;

	zub_hotkeys_free(zub);

	// The handlers outlive the objects because destroying a source may still raise a signal such
	// as source_destroy.
	proc_handler_destroy(zub->procs);
	signal_handler_destroy(zub->signals);
	zub->procs = nullptr;
	zub->signals = nullptr;

	zub_free_module_paths();

	if (zub->name_store_owned)
		profiler_name_store_free(zub->name_store);

	bfree(zub->module_config_path);
	bfree(zub->locale);
	bfree(zub);
	// From here zub_initialized reports false and zub_startup accepts a new start.
	zub = nullptr;
	zub_clear_cmdline_args();

	// The flag is cleared so that each successful COM start is undone once.
	if (com_initialized) {
		zub_uninit_com();
		com_initialized = false;
	}
}

bool zub_initialized(void)
{
	return zub != nullptr;
}

uint32_t zub_get_version(void)
{
	return LIBZUB_API_VER;
}

const char *zub_get_version_string(void)
{
	return "0.0.1.1";
}

// The string stays owned by the core; the next zub_set_locale or zub_shutdown frees it.
const char *zub_get_locale(void)
{
	return zub ? zub->locale : nullptr;
}

void zub_set_locale(const char *locale)
{
	if (!zub)
		return;

	bfree(zub->locale);
	zub->locale = bstrdup(locale);

	// The new locale is stored before the modules hear of it, so a module that asks the core
	// during its callback gets the new one.
	for (struct zub_module *mod = zub->first_module; mod; mod = mod->next) {
		if (mod->set_locale)
			mod->set_locale(locale);
	}
}

// The caller receives its own reference and must release it.
zub_data_t *zub_get_private_data(void)
{
	if (!zub)
		return nullptr;
	zub_data_t *data = zub->data.private_data;
	zub_data_addref(data);
	return data;
}

// Replaces the contents but keeps the same object, so references handed out by
// zub_get_private_data see the change. Null settings just empty it.
void zub_set_private_data(zub_data_t *settings)
{
	if (!zub)
		return;
	zub_data_clear(zub->data.private_data);
	if (settings)
		zub_data_apply(zub->data.private_data, settings);
}

// Merges instead of replacing: names that the given settings lack keep their present values.
void zub_apply_private_data(zub_data_t *settings)
{
	if (!zub || !settings)
		return;
	zub_data_apply(zub->data.private_data, settings);
}

signal_handler_t *zub_get_signal_handler(void)
{
	return zub ? zub->signals : nullptr;
}

proc_handler_t *zub_get_proc_handler(void)
{
	return zub ? zub->procs : nullptr;
}

profiler_name_store_t *zub_get_profiler_name_store(void)
{
	return zub ? zub->name_store : nullptr;
}

// Returns 0 when the callback reports success, -1 when it reports failure, and -2 for a missing
// argument or no match. The first entry matching all three names decides; later ones are not
// tried.
int zub_exec_ui(const char *id, const char *task, const char *target, void *data, void *ui_data)
{
	if (!zub || !id || !task || !target)
		return -2;

	for (size_t i = 0; i < zub->modal_ui_callbacks.num; i++) {
		struct zub_modal_ui &cb = zub->modal_ui_callbacks.array[i];
		if (strcmp(cb.id, id) == 0 && strcmp(cb.task, task) == 0 &&
		    strcmp(cb.target, target) == 0)
			return cb.exec(data, ui_data) ? 0 : -1;
	}
	return -2;
}

// The modeless counterpart of zub_exec_ui. Null can mean a missing argument, no match, or a create
// callback that itself returned null.
void *zub_create_ui(const char *id, const char *task, const char *target, void *data, void *ui_data)
{
	if (!zub || !id || !task || !target)
		return nullptr;

	for (size_t i = 0; i < zub->modeless_ui_callbacks.num; i++) {
		struct zub_modeless_ui &cb = zub->modeless_ui_callbacks.array[i];
		if (strcmp(cb.id, id) == 0 && strcmp(cb.task, task) == 0 &&
		    strcmp(cb.target, target) == 0)
			return cb.create(data, ui_data);
	}
	return nullptr;
}
