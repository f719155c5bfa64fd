/* The core context record and the object context at the head of every core object, with
 * the internal functions that the core's parts share.  Not for plug-ins. */
#pragma once

#include "zub.h"
#include "util/base.h"
#include "util/darray.h"
#include "util/dstr.h"
#include "util/task.h"
#include "util/threading.h"
#include "zub-video-internal.h"
#include "zub-audio-internal.h"
#include "zub-hotkey-internal.h"
#include "zub-display-internal.h"

#include <pthread.h>

/* ---------------------------------------------------------------------------------------
 * References and the object context */

/* Strong count: strong owners minus one; below 0 the object is destroyed.  Weak count:
 * weak owners minus one, where the strong owners together hold one share; below 0 the
 * record is freed.  Both change only through atomic operations. */
struct zub_weak_object {
	int32_t refs;
	int32_t weak_refs;
	void *object;
};

struct zub_context_data {
	char *name;
	void *data;
	zub_data_t *settings;
	signal_handler_t *signals;
	proc_handler_t *procs;
	enum zub_obj_type type;

	struct zub_weak_object *control;
	void (*destroy)(void *obj);

	DARRAY(size_t) hotkeys;
	DARRAY(size_t) hotkey_pairs;
	zub_data_t *hotkey_data;

	DARRAY(char *) rename_cache;
	pthread_mutex_t rename_cache_mutex;

	pthread_mutex_t *mutex;
	struct zub_context_data *next;
	struct zub_context_data **prev_next;

	bool private_;
};

/* Clears the context and sets it up: kind, private flag, rename lock, signal and
 * procedure handlers, the name by the naming rule, a reference to settings (or new empty
 * settings) and the same for hotkey_data.  False, with everything freed, on failure. */
EXPORT bool zub_context_init(struct zub_context_data *context, enum zub_obj_type type,
			     zub_data_t *settings, const char *name, zub_data_t *hotkey_data,
			     bool private_);
/* Makes the reference control (both counts 0) and stores the destroy function. */
EXPORT void zub_context_init_control(struct zub_context_data *context, void *object,
				     void (*destroy)(void *obj));
/* Links the context at the head of a core list under that list's lock. */
EXPORT void zub_context_link(struct zub_context_data *context, pthread_mutex_t *mutex,
			     struct zub_context_data **first);
/* Unlinks the context under its list lock; null or unlinked contexts are ignored. */
EXPORT void zub_context_unlink(struct zub_context_data *context);
/* Locks and unlocks the list lock, so that every walk under way has ended. */
EXPORT void zub_context_sync_mutex(struct zub_context_data *context);
/* Renames: the current name goes to the rename history, the new one by the naming rule. */
EXPORT void zub_context_set_name(struct zub_context_data *context, const char *name);
/* Frees everything the context holds, unlinks it and clears it to zero. */
EXPORT void zub_context_free(struct zub_context_data *context);

/* Drops a strong reference of any kind (the one implementation behind every release):
 * destroys the object on the last one, frees the control record with the last weak one.
 * No core check. */
void zub_ref_release(struct zub_context_data *context);

/* Destroys the object whatever its count (shutdown): its weak references expire, the
 * destroy function runs and the strong side's weak share is given up. */
void zub_ref_destroy_now(struct zub_context_data *context);

/* ---------------------------------------------------------------------------------------
 * Modules and registered types */

struct zub_module {
	char *mod_name;
	const char *file;
	char *bin_path;
	char *data_path;
	void *module;
	bool loaded;

	bool (*load)(void);
	void (*unload)(void);
	void (*post_load)(void);
	void (*set_locale)(const char *locale);
	bool (*get_string)(const char *key, const char **translated);
	void (*free_locale)(void);
	uint32_t (*ver)(void);
	void (*set_pointer)(zub_module_t *module);
	const char *(*name)(void);
	const char *(*description)(void);
	const char *(*author)(void);

	struct zub_module *next;
};

/* Calls the module's free_locale and (when loaded) unload exports, unlinks it from the
 * module list and frees the record.  The library stays loaded. */
void free_module(struct zub_module *mod);

struct zub_module_path {
	char *bin;
	char *data;
};

/* Finds a registered type by exact id; null when none. */
const struct zub_source_info *get_source_info(const char *id);
const struct zub_output_info *find_output(const char *id);
const struct zub_encoder_info *find_encoder(const char *id);
const struct zub_service_info *find_service(const char *id);

/* Frees every registered type (free_type_data, owned ids) and the type lists. */
void zub_free_types(void);

/* ---------------------------------------------------------------------------------------
 * The core context */

/* Object lists, their locks and per-frame callbacks. */
struct zub_display;
struct draw_callback {
	void (*draw)(void *param, uint32_t cx, uint32_t cy);
	void *param;
};

struct tick_callback {
	void (*tick)(void *param, float seconds);
	void *param;
};

struct zub_core_data {
	struct zub_context_data *first_source;
	struct zub_context_data *first_audio_source;
	struct zub_display *first_display;
	struct zub_context_data *first_output;
	struct zub_context_data *first_encoder;
	struct zub_context_data *first_service;

	pthread_mutex_t sources_mutex;
	pthread_mutex_t displays_mutex;
	pthread_mutex_t outputs_mutex;
	pthread_mutex_t encoders_mutex;
	pthread_mutex_t services_mutex;
	pthread_mutex_t audio_sources_mutex;
	pthread_mutex_t draw_callbacks_mutex;
	/* Which of the seven locks exist, so that a partial start-up frees only those. */
	int mutexes_made;

	DARRAY(struct draw_callback) draw_callbacks;
	DARRAY(struct tick_callback) tick_callbacks;

	/* The view that feeds the program output. */
	struct zub_view main_view;
	bool main_view_valid;

	int64_t unnamed_index;

	zub_data_t *private_data;

	volatile bool valid;
};

struct zub_core {
	struct zub_module *first_module;
	DARRAY(struct zub_module_path) module_paths;

	DARRAY(struct zub_source_info) source_types;
	DARRAY(struct zub_source_info) input_types;
	DARRAY(struct zub_source_info) filter_types;
	DARRAY(struct zub_source_info) transition_types;
	DARRAY(struct zub_output_info) output_types;
	DARRAY(struct zub_encoder_info) encoder_types;
	DARRAY(struct zub_service_info) service_types;
	DARRAY(struct zub_modal_ui) modal_ui_callbacks;
	DARRAY(struct zub_modeless_ui) modeless_ui_callbacks;

	signal_handler_t *signals;
	proc_handler_t *procs;

	char *locale;
	char *module_config_path;
	bool name_store_owned;
	profiler_name_store_t *name_store;

	struct zub_core_video video;
	struct zub_core_audio audio;
	struct zub_core_data data;
	struct zub_core_hotkeys hotkeys;

	os_task_queue_t *destruction_task_thread;

	zub_task_handler_t ui_task_handler;
};

/* The current core; null while none exists.  Set by start-up before any other core
 * thread exists and cleared by shutdown after they have all ended. */
EXPORT extern struct zub_core *zub;

/* Per-thread flags: the calling thread is the interface, graphics or audio thread. */
extern thread_local bool is_ui_thread;
extern thread_local bool is_graphics_thread;
extern thread_local bool is_audio_thread;

/* Object data: locks, private settings, valid flag; false on failure (start-up step). */
bool zub_init_data(void);
/* Destroys the objects that remain, kind by kind, and frees the object data. */
void zub_free_data(void);
/* Stops every output a host left running and waits for each to end, while the video and
 * audio they are connected to still exist (shutdown step). */
void zub_stop_running_outputs(void);

/* Global signal declarations; false when one could not be added. */
bool zub_init_signals(void);

/* Registers the built-in types "scene", "group" and "audio_line". */
void zub_register_core_types(void);
/* Registers "scene" and "group" (the scene code's own part of the above). */
void zub_register_scene_types(void);
/* Shutdown step, before the remaining sources are destroyed whatever their counts: every
 * scene and group still held lets go of its items while releases still count, so the
 * sources they hold end by their own counts instead of being freed under the items that
 * still point at them. */
void zub_scenes_release_items_at_shutdown(void);

/* Platform hooks. */
void zub_add_default_module_paths(void);
char *find_libzub_data_file(const char *file);
bool zub_init_com(void);
void zub_uninit_com(void);
void log_platform_info(void);

/* The module file extension (the design's ".dll" as the platform layer maps it); module
 * names are the file names cut by its length. */
#define ZUB_MODULE_EXTENSION ".so"

/* Frees every module record, newest first, and the search locations. */
void zub_free_modules(void);
void zub_free_module_paths(void);

/* Frees the command-line copy; the record reads argc 0 and argv null again. */
void zub_clear_cmdline_args(void);

/* Logs "%s: Null '%s' parameter" at debug level for a null pointer and returns false. */
static inline bool zub_ptr_valid(const void *ptr, const char *func, const char *name)
{
	if (!ptr) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", func, name);
		return false;
	}
	return true;
}
#define zub_encoder_valid(encoder, func) zub_ptr_valid(encoder, func, "encoder")
#define zub_output_valid(output, func) zub_ptr_valid(output, func, "output")
#define zub_service_valid(service, func) zub_ptr_valid(service, func, "service")

/* Type queries shared by the kinds whose info has get_defaults(settings),
 * get_properties(data) and get_name(type_data) (outputs, services).  info is the registered
 * type, null when the id is unknown. */

/* A new settings object (caller releases) filled by the type's defaults; null for no type. */
template <typename Info> zub_data_t *zub_type_defaults(const Info *info)
{
	if (!info)
		return nullptr;
	zub_data_t *settings = zub_data_create();
	if (info->get_defaults)
		info->get_defaults(settings);
	return settings;
}

/* The type's properties (caller destroys) with its defaults applied; null for no type or
 * a type without properties. */
template <typename Info> zub_properties_t *zub_type_properties(const Info *info)
{
	if (!info || !info->get_properties)
		return nullptr;
	zub_properties_t *props = info->get_properties(nullptr);
	zub_data_t *defaults = zub_type_defaults(info);
	zub_properties_apply_settings(props, defaults);
	zub_data_release(defaults);
	return props;
}

/* The type's display name; null for no type. */
template <typename Info> const char *zub_type_display_name(const Info *info)
{
	return info ? info->get_name(info->type_data) : nullptr;
}
