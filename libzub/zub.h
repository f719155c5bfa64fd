/* The core library's main header: the core context's life cycle, locale, command line,
 * private settings, data files, global handlers, task routing, object references,
 * lookups and enumerations.  It includes the headers of the type records and modules.
 *
 * Unless noted, functions here may be called from any thread while the core runs.
 * Start-up, shutdown, module loading and type registration belong to the host's start-up
 * thread, with no other core call running during them. */
#pragma once

#include "util/c99defs.h"
#include "util/bmem.h"
#include "util/profiler.h"
#include "util/text-lookup.h"
#include "callback/signal.h"
#include "callback/proc.h"
#include "zub-data.h"
#include "zub-source.h"
#include "zub-source-object.h"
#include "zub-source-filters.h"
#include "zub-source-media.h"
#include "zub-source-async.h"
#include "zub-missing-files.h"
#include "zub-output.h"
#include "zub-encoder.h"
#include "zub-service.h"
#include "zub-module.h"
#include "zub-properties.h"
#include "zub-hotkey.h"
#include "zub-stream-status.h"
#include "zub-video.h"
#include "zub-audio-monitoring.h"
#include "zub-display.h"
#include "zub-transition.h"

ZUB_EXTERN_C_BEGIN

/* Any core object: every source, output, encoder and service record starts with it. */
struct zub_context_data;
typedef struct zub_context_data zub_object_t;

/* The strong/weak reference control of a core object; one record type serves all kinds. */
struct zub_weak_object;
typedef struct zub_weak_object zub_weak_object_t;
typedef struct zub_weak_object zub_weak_source_t;
typedef struct zub_weak_object zub_weak_output_t;
typedef struct zub_weak_object zub_weak_encoder_t;
typedef struct zub_weak_object zub_weak_service_t;

/* The active video settings, defined with video reset. */
struct zub_video_info;

enum zub_obj_type {
	ZUB_OBJ_TYPE_INVALID,
	ZUB_OBJ_TYPE_SOURCE,
	ZUB_OBJ_TYPE_OUTPUT,
	ZUB_OBJ_TYPE_ENCODER,
	ZUB_OBJ_TYPE_SERVICE,
};

/* ---------------------------------------------------------------------------------------
 * Life cycle and version */

/* Starts the core.  locale ("en-US") and module_config_path (base folder of the modules'
 * configuration files) may be null; a null store makes the core create and own one.
 * False when a core already exists (warning, the running core untouched) or a start-up
 * step fails (the partial core is shut down again, so no core is left). */
EXPORT bool zub_startup(const char *locale, const char *module_config_path,
			profiler_name_store_t *store);

/* Destroys the core and everything it still holds.  Without a core it returns quietly. */
EXPORT void zub_shutdown(void);

/* Whether a core exists. */
EXPORT bool zub_initialized(void);

/* The core API version (LIBZUB_API_VER) and the version text "0.0.1.1" (static). */
EXPORT uint32_t zub_get_version(void);
EXPORT const char *zub_get_version_string(void);

/* Copies the settings of the last successful video reset (aligned output size included;
 * graphics_module is the caller's pointer) into *ovi; false, *ovi untouched, while no
 * graphics object exists. */
EXPORT bool zub_get_video_info(struct zub_video_info *ovi);

/* Installs the process-wide crash handler once; later calls do nothing. */
EXPORT void zub_init_win32_crash_handler(void);

/* ---------------------------------------------------------------------------------------
 * Locale, command line, private settings */

/* The core's copy of the locale (may be null); valid until the next zub_set_locale. */
EXPORT const char *zub_get_locale(void);
/* Stores a copy of locale (null allowed) and hands it to every module's
 * zub_module_set_locale, newest module first.  Start-up thread only. */
EXPORT void zub_set_locale(const char *locale);

struct zub_cmdline_args {
	int argc;
	char **argv; /* argc texts and a null */
};

/* Stores one copy of the command line; later calls do nothing once a non-zero argc is
 * stored.  May be called before start-up; not locked, so set it before other threads
 * read it. */
EXPORT void zub_set_cmdline_args(int argc, const char *const *argv);
/* The stored copy (argc 0 and argv null before any call); owned by the core. */
EXPORT struct zub_cmdline_args zub_get_cmdline_args(void);

/* A new reference to the core's private settings (release it); null without a core. */
EXPORT zub_data_t *zub_get_private_data(void);
/* Clears the private settings, then copies every value of settings (null: none). */
EXPORT void zub_set_private_data(zub_data_t *settings);
/* Copies the values of settings into the private settings without clearing; null is
 * ignored. */
EXPORT void zub_apply_private_data(zub_data_t *settings);

/* ---------------------------------------------------------------------------------------
 * Data files */

/* Appends a folder prefix, joined directly (without a separator) with file names.  The
 * list is process-wide, may be filled before start-up and is not locked. */
EXPORT void zub_add_data_path(const char *path);
/* Removes the first entry equal to path; false when there is none. */
EXPORT bool zub_remove_data_path(const char *path);
/* The first existing path of file: "../../data/libzub/" first, then each data path in
 * order.  A new text (bfree), or null. */
EXPORT char *zub_find_data_file(const char *file);

/* ---------------------------------------------------------------------------------------
 * Global handlers; they live until shutdown, no reference is given */

EXPORT signal_handler_t *zub_get_signal_handler(void);
EXPORT proc_handler_t *zub_get_proc_handler(void);
EXPORT profiler_name_store_t *zub_get_profiler_name_store(void);

/* ---------------------------------------------------------------------------------------
 * Tasks on the interface, graphics, audio and destruction threads */

enum zub_task_type {
	ZUB_TASK_UI,       /* the interface thread, through the UI task handler */
	ZUB_TASK_GRAPHICS, /* the graphics thread, between two frames */
	ZUB_TASK_AUDIO,    /* the audio thread, after a mix period */
	ZUB_TASK_DESTROY,  /* the destruction task queue's worker */
};

typedef void (*zub_task_t)(void *param);
/* Must run task(param) on the interface thread; with wait, return only after it ran. */
typedef void (*zub_task_handler_t)(zub_task_t task, void *param, bool wait);

/* Installs the host's UI task handler (null allowed) and marks the thread it runs tasks
 * on as the interface thread. */
EXPORT void zub_set_ui_task_handler(zub_task_handler_t handler);

/* Runs task(param) on the thread of type; inline when the caller already is that thread.
 * With wait the call returns after the task ran.  A waiting call of an unknown type, or a
 * UI task without a handler, returns at once with a log line and the task dropped.  A
 * waiting call for the graphics or audio thread blocks until that thread runs. */
EXPORT void zub_queue_task(enum zub_task_type type, zub_task_t task, void *param, bool wait);

/* Whether the calling thread is the thread of type; false for unknown types. */
EXPORT bool zub_in_task_thread(enum zub_task_type type);

/* Waits until the graphics and audio threads finished their current cycle and the
 * destruction queue ran everything queued before; false at once before the first video
 * and audio reset. */
EXPORT bool zub_wait_for_destroy_queue(void);

/* ---------------------------------------------------------------------------------------
 * Host UI callbacks (nothing registers any; the lookups find none) */

struct zub_modal_ui {
	const char *id;
	const char *task;
	const char *target;
	bool (*exec)(void *data, void *ui_data);
	void *type_data;
	void (*free_type_data)(void *type_data);
};

struct zub_modeless_ui {
	const char *id;
	const char *task;
	const char *target;
	void *(*create)(void *data, void *ui_data);
	void *type_data;
	void (*free_type_data)(void *type_data);
};

/* 0 when the matching exec returned true, -1 when false, -2 without a match or core. */
EXPORT int zub_exec_ui(const char *id, const char *task, const char *target, void *data,
		       void *ui_data);
/* The matching create's result, or null. */
EXPORT void *zub_create_ui(const char *id, const char *task, const char *target, void *data,
			   void *ui_data);

/* ---------------------------------------------------------------------------------------
 * References.  A strong reference keeps the object; a weak one keeps only its control
 * record.  Lock-free; any thread.  Null arguments are ignored (null results). */

/* A new strong reference, or null once the object is being destroyed. */
EXPORT zub_source_t *zub_source_get_ref(zub_source_t *source);
EXPORT zub_output_t *zub_output_get_ref(zub_output_t *output);
EXPORT zub_encoder_t *zub_encoder_get_ref(zub_encoder_t *encoder);
EXPORT zub_service_t *zub_service_get_ref(zub_service_t *service);
EXPORT zub_object_t *zub_object_get_ref(zub_object_t *object);

/* Adds a strong reference; only for callers that already hold one. */
EXPORT void zub_source_addref(zub_source_t *source);
EXPORT void zub_output_addref(zub_output_t *output);
EXPORT void zub_encoder_addref(zub_encoder_t *encoder);
EXPORT void zub_service_addref(zub_service_t *service);

/* Drops a strong reference; the last one destroys the object on the calling thread.
 * After shutdown it logs a warning and does nothing. */
EXPORT void zub_object_release(zub_object_t *object);

/* A new weak reference (the control record). */
EXPORT zub_weak_source_t *zub_source_get_weak_source(zub_source_t *source);
EXPORT zub_weak_output_t *zub_output_get_weak_output(zub_output_t *output);
EXPORT zub_weak_encoder_t *zub_encoder_get_weak_encoder(zub_encoder_t *encoder);
EXPORT zub_weak_service_t *zub_service_get_weak_service(zub_service_t *service);
EXPORT zub_weak_object_t *zub_object_get_weak_object(zub_object_t *object);

/* Adds / drops a weak reference; the last drop frees the control record. */
EXPORT void zub_weak_source_addref(zub_weak_source_t *weak);
EXPORT void zub_weak_output_addref(zub_weak_output_t *weak);
EXPORT void zub_weak_encoder_addref(zub_weak_encoder_t *weak);
EXPORT void zub_weak_service_addref(zub_weak_service_t *weak);
EXPORT void zub_weak_object_addref(zub_weak_object_t *weak);
EXPORT void zub_weak_source_release(zub_weak_source_t *weak);
EXPORT void zub_weak_output_release(zub_weak_output_t *weak);
EXPORT void zub_weak_encoder_release(zub_weak_encoder_t *weak);
EXPORT void zub_weak_service_release(zub_weak_service_t *weak);
EXPORT void zub_weak_object_release(zub_weak_object_t *weak);

/* A strong reference from a weak one, or null once the object is being destroyed. */
EXPORT zub_source_t *zub_weak_source_get_source(zub_weak_source_t *weak);
EXPORT zub_output_t *zub_weak_output_get_output(zub_weak_output_t *weak);
EXPORT zub_encoder_t *zub_weak_encoder_get_encoder(zub_weak_encoder_t *weak);
EXPORT zub_service_t *zub_weak_service_get_service(zub_weak_service_t *weak);
EXPORT zub_object_t *zub_weak_object_get_object(zub_weak_object_t *weak);

/* Whether the weak reference belongs to the object (both non-null). */
EXPORT bool zub_weak_source_references_source(zub_weak_source_t *weak, zub_source_t *source);
EXPORT bool zub_weak_output_references_output(zub_weak_output_t *weak, zub_output_t *output);
EXPORT bool zub_weak_encoder_references_encoder(zub_weak_encoder_t *weak, zub_encoder_t *encoder);
EXPORT bool zub_weak_service_references_service(zub_weak_service_t *weak, zub_service_t *service);
EXPORT bool zub_weak_object_references_object(zub_weak_object_t *weak, zub_object_t *object);

/* True for null or once the object is being destroyed. */
EXPORT bool zub_weak_source_expired(zub_weak_source_t *weak);
EXPORT bool zub_weak_object_expired(zub_weak_object_t *weak);

/* ---------------------------------------------------------------------------------------
 * Generic object queries (any kind; null gives 0, null or false) */

EXPORT enum zub_obj_type zub_obj_get_type(void *obj);
/* The registered type id of the object. */
EXPORT const char *zub_obj_get_id(void *obj);
/* The type instance data. */
EXPORT void *zub_obj_get_data(void *obj);
/* True for null or when the type's create gave nothing. */
EXPORT bool zub_obj_invalid(void *obj);
EXPORT bool zub_obj_is_private(void *obj);

/* ---------------------------------------------------------------------------------------
 * Lookups by name: a new strong reference to the newest public object with exactly that
 * name, or null (also when that object is being destroyed). */

EXPORT zub_source_t *zub_get_source_by_name(const char *name);
/* Transitions only, private ones included. */
EXPORT zub_source_t *zub_get_transition_by_name(const char *name);
EXPORT zub_output_t *zub_get_output_by_name(const char *name);
EXPORT zub_encoder_t *zub_get_encoder_by_name(const char *name);
EXPORT zub_service_t *zub_get_service_by_name(const char *name);

/* ---------------------------------------------------------------------------------------
 * Enumerations, newest first, under the list's lock; a callback returning false stops
 * the walk.  A callback must not drop the last reference of the object it was given
 * (except in the source walks, which hold their own) nor wait on threads that need the
 * same list. */

/* Public inputs and all groups, each held by a temporary reference during its call. */
EXPORT void zub_enum_sources(bool (*enum_proc)(void *param, zub_source_t *source), void *param);
/* Public scenes (groups included), each held during its call. */
EXPORT void zub_enum_scenes(bool (*enum_proc)(void *param, zub_source_t *source), void *param);
/* Every source of every kind, private ones included, without references. */
EXPORT void zub_enum_all_sources(bool (*enum_proc)(void *param, zub_source_t *source), void *param);
EXPORT void zub_enum_outputs(bool (*enum_proc)(void *param, zub_output_t *output), void *param);
EXPORT void zub_enum_encoders(bool (*enum_proc)(void *param, zub_encoder_t *encoder), void *param);
EXPORT void zub_enum_services(bool (*enum_proc)(void *param, zub_service_t *service), void *param);

/* Registered types: true with *id set to the id at idx, false (id untouched) past the
 * end.  Source types give versioned ids. */
EXPORT bool zub_enum_source_types(size_t idx, const char **id);
EXPORT bool zub_enum_input_types(size_t idx, const char **id);
EXPORT bool zub_enum_input_types2(size_t idx, const char **id, const char **unversioned_id);
EXPORT bool zub_enum_filter_types(size_t idx, const char **id);
EXPORT bool zub_enum_transition_types(size_t idx, const char **id);
EXPORT bool zub_enum_output_types(size_t idx, const char **id);
EXPORT bool zub_enum_encoder_types(size_t idx, const char **id);
EXPORT bool zub_enum_service_types(size_t idx, const char **id);

/* Among all source types with that unversioned id, the id of the highest version (the
 * first registered on a tie); null when none or for null. */
EXPORT const char *zub_get_latest_input_type_id(const char *unversioned_id);

/* ---------------------------------------------------------------------------------------
 * Per-frame callbacks of the graphics thread; the one added first is called first.
 * The same pair may be added twice; removing takes out the first equal pair. */

EXPORT void zub_add_main_render_callback(void (*draw)(void *param, uint32_t cx, uint32_t cy),
					 void *param);
EXPORT void zub_remove_main_render_callback(void (*draw)(void *param, uint32_t cx, uint32_t cy),
					    void *param);
EXPORT void zub_add_tick_callback(void (*tick)(void *param, float seconds), void *param);
EXPORT void zub_remove_tick_callback(void (*tick)(void *param, float seconds), void *param);


ZUB_EXTERN_C_END
