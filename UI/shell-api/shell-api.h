/* The one door from plug-in modules to the main window: its menus, scenes, transitions,
 * profiles, outputs, saving and events.  The library keeps a single installed callbacks
 * object and forwards every call to it; with none installed each call writes one warning
 * ("Tried to call %s with no callbacks!") and returns its default (false, 0 or null).
 *
 * Calls may come from any thread; the library takes no lock, so the main window installs
 * its object before plug-ins call and never swaps it while calls may run.  Whatever the
 * operations need guarding is the main window's business. */
#pragma once

#include "zub.h"
#include "util/config-file.h"

#ifdef __cplusplus
#include <string>
#include <vector>
#endif

#ifdef SHELL_API_BUILD
#define SHELL_API EXPORT
#else
#define SHELL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Values handed to every event callback. */
enum zub_frontend_event {
	ZUB_FRONTEND_EVENT_STREAMING_STARTED = 1,
	ZUB_FRONTEND_EVENT_STREAMING_STOPPING = 2,
	ZUB_FRONTEND_EVENT_RECORDING_STARTED = 5,
	ZUB_FRONTEND_EVENT_RECORDING_STOPPING = 6,
	ZUB_FRONTEND_EVENT_SCENE_CHANGED = 8,
	ZUB_FRONTEND_EVENT_EXIT = 17,
	ZUB_FRONTEND_EVENT_STUDIO_MODE_ENABLED = 22,
	ZUB_FRONTEND_EVENT_STUDIO_MODE_DISABLED = 23,
	ZUB_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED = 24,
	ZUB_FRONTEND_EVENT_FINISHED_LOADING = 26,
	ZUB_FRONTEND_EVENT_RECORDING_PAUSED = 27,
	ZUB_FRONTEND_EVENT_RECORDING_UNPAUSED = 28,
};

/* Sources handed out by the main window: empty when handed in; each appended source is a new
 * reference.  Whoever handed the list in releases every source and frees array with bfree. */
struct zub_frontend_source_list {
	zub_source_t **array;
	size_t count;
	size_t capacity;
};

typedef void (*zub_frontend_event_callback_fn)(enum zub_frontend_event event, void *data);
/* saving: true when the main window saves, false when it loads. */
typedef void (*zub_frontend_save_callback_fn)(zub_data_t *settings, bool saving, void *data);
/* True when key was found; *out then holds its text. */
typedef bool (*zub_frontend_translate_fn)(const char *key, const char **out);
typedef void (*zub_frontend_menu_callback_fn)(void *data);

/* The main window widget, its native window handle and its tray icon object. */
SHELL_API void *zub_frontend_get_main_window(void);
SHELL_API void *zub_frontend_get_main_window_handle(void);
SHELL_API void *zub_frontend_get_system_tray(void);

/* Scenes.  get_current_scene returns a new reference (release it). */
SHELL_API void zub_frontend_get_scenes(struct zub_frontend_source_list *sources);
SHELL_API zub_source_t *zub_frontend_get_current_scene(void);
SHELL_API void zub_frontend_set_current_scene(zub_source_t *scene);

/* Transitions and the T-bar. */
SHELL_API void zub_frontend_get_transitions(struct zub_frontend_source_list *sources);
SHELL_API zub_source_t *zub_frontend_get_current_transition(void);
SHELL_API void zub_frontend_set_current_transition(zub_source_t *transition);
SHELL_API int zub_frontend_get_transition_duration(void);
SHELL_API void zub_frontend_set_transition_duration(int duration);
SHELL_API void zub_frontend_release_tbar(void);
SHELL_API int zub_frontend_get_tbar_position(void);
SHELL_API void zub_frontend_set_tbar_position(int position);

/* Name lists: a string-list block (see below) or null without a callbacks object. */
SHELL_API char **zub_frontend_get_scene_names(void);
SHELL_API char **zub_frontend_get_scene_collections(void);
SHELL_API const char *zub_frontend_get_current_scene_collection(void);
SHELL_API void zub_frontend_set_current_scene_collection(const char *collection);
SHELL_API bool zub_frontend_add_scene_collection(const char *name);

SHELL_API char **zub_frontend_get_profiles(void);
SHELL_API const char *zub_frontend_get_current_profile(void);
SHELL_API const char *zub_frontend_get_current_profile_path(void);
SHELL_API void zub_frontend_set_current_profile(const char *profile);
SHELL_API void zub_frontend_create_profile(const char *name);
SHELL_API void zub_frontend_duplicate_profile(const char *name);
SHELL_API void zub_frontend_delete_profile(const char *profile);

/* Outputs.  The get_*_output functions return a new reference. */
SHELL_API void zub_frontend_streaming_start(void);
SHELL_API void zub_frontend_streaming_stop(void);
SHELL_API bool zub_frontend_streaming_active(void);
SHELL_API void zub_frontend_recording_start(void);
SHELL_API void zub_frontend_recording_stop(void);
SHELL_API bool zub_frontend_recording_active(void);
SHELL_API void zub_frontend_recording_pause(bool pause);
SHELL_API bool zub_frontend_recording_paused(void);
SHELL_API void zub_frontend_replay_buffer_start(void);
SHELL_API void zub_frontend_replay_buffer_save(void);
SHELL_API void zub_frontend_replay_buffer_stop(void);
SHELL_API bool zub_frontend_replay_buffer_active(void);

/* A new Tools-menu action (a QAction) named name; null without a callbacks object. */
SHELL_API void *zub_frontend_add_tools_menu_qaction(const char *name);
SHELL_API void zub_frontend_add_tools_menu_item(const char *name,
						zub_frontend_menu_callback_fn callback, void *data);
/* dock: a dock widget; returns the main window's handle for it. */
SHELL_API void *zub_frontend_add_dock(void *dock);

SHELL_API void zub_frontend_add_event_callback(zub_frontend_event_callback_fn callback, void *data);
SHELL_API void zub_frontend_remove_event_callback(zub_frontend_event_callback_fn callback,
						  void *data);

SHELL_API zub_output_t *zub_frontend_get_streaming_output(void);
SHELL_API zub_output_t *zub_frontend_get_recording_output(void);
SHELL_API zub_output_t *zub_frontend_get_replay_buffer_output(void);

SHELL_API config_t *zub_frontend_get_profile_config(void);
SHELL_API config_t *zub_frontend_get_global_config(void);

SHELL_API void zub_frontend_open_projector(const char *type, int monitor, const char *geometry,
					   const char *name);

/* Saving of the scene collection, and the callbacks that take part in it. */
SHELL_API void zub_frontend_save(void);
SHELL_API void zub_frontend_defer_save_begin(void);
SHELL_API void zub_frontend_defer_save_end(void);
SHELL_API void zub_frontend_add_save_callback(zub_frontend_save_callback_fn callback, void *data);
SHELL_API void zub_frontend_remove_save_callback(zub_frontend_save_callback_fn callback,
						 void *data);
SHELL_API void zub_frontend_add_preload_callback(zub_frontend_save_callback_fn callback,
						 void *data);
SHELL_API void zub_frontend_remove_preload_callback(zub_frontend_save_callback_fn callback,
						    void *data);

/* Texts of widgets built between push and pop are looked up through translate. */
SHELL_API void zub_frontend_push_ui_translation(zub_frontend_translate_fn translate);
SHELL_API void zub_frontend_pop_ui_translation(void);

SHELL_API zub_service_t *zub_frontend_get_streaming_service(void);
SHELL_API void zub_frontend_set_streaming_service(zub_service_t *service);
SHELL_API void zub_frontend_save_streaming_service(void);

/* Studio mode.  get_current_preview_scene returns a new reference. */
SHELL_API bool zub_frontend_preview_program_mode_active(void);
SHELL_API void zub_frontend_set_preview_program_mode(bool enable);
SHELL_API void zub_frontend_preview_program_trigger_transition(void);
SHELL_API bool zub_frontend_preview_enabled(void);
SHELL_API void zub_frontend_set_preview_enabled(bool enable);
SHELL_API zub_source_t *zub_frontend_get_current_preview_scene(void);
SHELL_API void zub_frontend_set_current_preview_scene(zub_source_t *scene);

SHELL_API void zub_frontend_take_screenshot(void);
SHELL_API void zub_frontend_take_source_screenshot(zub_source_t *source);

SHELL_API zub_output_t *zub_frontend_get_virtualcam_output(void);
SHELL_API void zub_frontend_start_virtualcam(void);
SHELL_API void zub_frontend_stop_virtualcam(void);
SHELL_API bool zub_frontend_virtualcam_active(void);

SHELL_API void zub_frontend_reset_video(void);

SHELL_API void zub_frontend_open_source_properties(zub_source_t *source);
SHELL_API void zub_frontend_open_source_filters(zub_source_t *source);
SHELL_API void zub_frontend_open_source_interaction(zub_source_t *source);

SHELL_API const char *zub_frontend_get_current_record_output_path(void);
SHELL_API const char *zub_frontend_get_locale_string(const char *key);

#ifdef __cplusplus
}

/* What the main window implements.  The slot order is part of the binary interface: do not
 * reorder.  Each operation is reached by the export of the same name with the same
 * arguments, except the two name lists, which append to a list the library owns and packs
 * (one bmalloc block: n + 1 pointers, the last null, then the zero-terminated strings). */
struct zub_frontend_callbacks {
	virtual ~zub_frontend_callbacks() = default;

	virtual void *zub_frontend_get_main_window(void) = 0;
	virtual void *zub_frontend_get_main_window_handle(void) = 0;
	virtual void *zub_frontend_get_system_tray(void) = 0;

	virtual void zub_frontend_get_scenes(struct zub_frontend_source_list *sources) = 0;
	virtual zub_source_t *zub_frontend_get_current_scene(void) = 0;
	virtual void zub_frontend_set_current_scene(zub_source_t *scene) = 0;

	virtual void zub_frontend_get_transitions(struct zub_frontend_source_list *sources) = 0;
	virtual zub_source_t *zub_frontend_get_current_transition(void) = 0;
	virtual void zub_frontend_set_current_transition(zub_source_t *transition) = 0;
	virtual int zub_frontend_get_transition_duration(void) = 0;
	virtual void zub_frontend_set_transition_duration(int duration) = 0;
	virtual void zub_frontend_release_tbar(void) = 0;
	virtual int zub_frontend_get_tbar_position(void) = 0;
	virtual void zub_frontend_set_tbar_position(int position) = 0;

	virtual void zub_frontend_get_scene_collections(std::vector<std::string> &strings) = 0;
	virtual const char *zub_frontend_get_current_scene_collection(void) = 0;
	virtual void zub_frontend_set_current_scene_collection(const char *collection) = 0;
	virtual bool zub_frontend_add_scene_collection(const char *name) = 0;

	virtual void zub_frontend_get_profiles(std::vector<std::string> &strings) = 0;
	virtual const char *zub_frontend_get_current_profile(void) = 0;
	virtual const char *zub_frontend_get_current_profile_path(void) = 0;
	virtual void zub_frontend_set_current_profile(const char *profile) = 0;
	virtual void zub_frontend_create_profile(const char *name) = 0;
	virtual void zub_frontend_duplicate_profile(const char *name) = 0;
	virtual void zub_frontend_delete_profile(const char *profile) = 0;

	virtual void zub_frontend_streaming_start(void) = 0;
	virtual void zub_frontend_streaming_stop(void) = 0;
	virtual bool zub_frontend_streaming_active(void) = 0;

	virtual void zub_frontend_recording_start(void) = 0;
	virtual void zub_frontend_recording_stop(void) = 0;
	virtual bool zub_frontend_recording_active(void) = 0;
	virtual void zub_frontend_recording_pause(bool pause) = 0;
	virtual bool zub_frontend_recording_paused(void) = 0;

	virtual void zub_frontend_replay_buffer_start(void) = 0;
	virtual void zub_frontend_replay_buffer_save(void) = 0;
	virtual void zub_frontend_replay_buffer_stop(void) = 0;
	virtual bool zub_frontend_replay_buffer_active(void) = 0;

	virtual void *zub_frontend_add_tools_menu_qaction(const char *name) = 0;
	virtual void zub_frontend_add_tools_menu_item(const char *name,
						      zub_frontend_menu_callback_fn callback,
						      void *data) = 0;

	virtual void *zub_frontend_add_dock(void *dock) = 0;

	virtual void zub_frontend_add_event_callback(zub_frontend_event_callback_fn callback,
						     void *data) = 0;
	virtual void zub_frontend_remove_event_callback(zub_frontend_event_callback_fn callback,
							void *data) = 0;

	virtual zub_output_t *zub_frontend_get_streaming_output(void) = 0;
	virtual zub_output_t *zub_frontend_get_recording_output(void) = 0;
	virtual zub_output_t *zub_frontend_get_replay_buffer_output(void) = 0;

	virtual config_t *zub_frontend_get_profile_config(void) = 0;
	virtual config_t *zub_frontend_get_global_config(void) = 0;

	virtual void zub_frontend_open_projector(const char *type, int monitor,
						 const char *geometry, const char *name) = 0;

	virtual void zub_frontend_save(void) = 0;
	virtual void zub_frontend_defer_save_begin(void) = 0;
	virtual void zub_frontend_defer_save_end(void) = 0;

	virtual void zub_frontend_add_save_callback(zub_frontend_save_callback_fn callback,
						    void *data) = 0;
	virtual void zub_frontend_remove_save_callback(zub_frontend_save_callback_fn callback,
						       void *data) = 0;
	virtual void zub_frontend_add_preload_callback(zub_frontend_save_callback_fn callback,
						       void *data) = 0;
	virtual void zub_frontend_remove_preload_callback(zub_frontend_save_callback_fn callback,
							  void *data) = 0;

	virtual void zub_frontend_push_ui_translation(zub_frontend_translate_fn translate) = 0;
	virtual void zub_frontend_pop_ui_translation(void) = 0;

	virtual zub_service_t *zub_frontend_get_streaming_service(void) = 0;
	virtual void zub_frontend_set_streaming_service(zub_service_t *service) = 0;
	virtual void zub_frontend_save_streaming_service(void) = 0;

	virtual bool zub_frontend_preview_program_mode_active(void) = 0;
	virtual void zub_frontend_set_preview_program_mode(bool enable) = 0;
	virtual void zub_frontend_preview_program_trigger_transition(void) = 0;
	virtual bool zub_frontend_preview_enabled(void) = 0;
	virtual void zub_frontend_set_preview_enabled(bool enable) = 0;
	virtual zub_source_t *zub_frontend_get_current_preview_scene(void) = 0;
	virtual void zub_frontend_set_current_preview_scene(zub_source_t *scene) = 0;

	/* Four slots the library never calls; they keep the later slots in place. */
	virtual void reserved_slot_1(void) = 0;
	virtual void reserved_slot_2(void) = 0;
	virtual void reserved_slot_3(void) = 0;
	virtual void reserved_slot_4(void) = 0;

	virtual void zub_frontend_take_screenshot(void) = 0;
	virtual void zub_frontend_take_source_screenshot(zub_source_t *source) = 0;

	virtual zub_output_t *zub_frontend_get_virtualcam_output(void) = 0;
	virtual void zub_frontend_start_virtualcam(void) = 0;
	virtual void zub_frontend_stop_virtualcam(void) = 0;
	virtual bool zub_frontend_virtualcam_active(void) = 0;

	virtual void zub_frontend_reset_video(void) = 0;

	virtual void zub_frontend_open_source_properties(zub_source_t *source) = 0;
	virtual void zub_frontend_open_source_filters(zub_source_t *source) = 0;
	virtual void zub_frontend_open_source_interaction(zub_source_t *source) = 0;

	virtual const char *zub_frontend_get_current_record_output_path(void) = 0;
	virtual const char *zub_frontend_get_locale_string(const char *key) = 0;
};

/* Installs callbacks; the library owns it from now on.  The object held before (if any) is
 * destroyed after the new pointer is in place; the one still held when the library unloads
 * is destroyed then.  Main window start-up, before plug-ins call. */
SHELL_API void zub_frontend_set_callbacks_internal(zub_frontend_callbacks *callbacks);
#endif
