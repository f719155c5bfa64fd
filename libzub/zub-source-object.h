/* Source objects: creation by type id, release and the two-stage destruction, names,
 * settings and their update, flags, enabling, showing and active counts with the active
 * tree, size, duplication and the save and load hooks.
 *
 * Unless noted, every function takes the source first and checks it: a null source logs
 * "<function>: Null 'source' parameter" at debug level and the call returns 0, false or
 * null.  All functions may be called from any thread; the show, hide, activate and
 * deactivate callbacks and signals follow at the next tick on the graphics thread. */
#pragma once

#include "util/c99defs.h"
#include "zub-data.h"
#include "zub-source.h"
#include "zub-deinterlace.h"

ZUB_EXTERN_C_BEGIN

/* Flag of zub_source_set_flags: audio is mixed down to mono. */
#define ZUB_SOURCE_FORCE_MONO (1 << 1)

/* ---------------------------------------------------------------------------------------
 * Creation, references, removal */

/* Creates a public source of the type whose versioned id is id.  name may be null or
 * empty (a generated name is given); settings (kept, with a reference added; null makes
 * an empty object) and hotkey_data may be null.  Returns the creator's reference.  An
 * unregistered id or a failing create callback still gives a working source without
 * type data (error lines "Source ID '%s' not found" and "Failed to create source '%s'!"),
 * so that its settings survive a missing plug-in.  Null only when the record could not be
 * built ("zub_source_create failed"). */
EXPORT zub_source_t *zub_source_create(const char *id, const char *name, zub_data_t *settings,
				       zub_data_t *hotkey_data);
/* The same as a private source: no core-wide signals, no hotkeys, not found by name, not
 * enumerated or saved with the public sources.  Filter types are always private. */
EXPORT zub_source_t *zub_source_create_private(const char *id, const char *name,
					       zub_data_t *settings);
/* The loader's entry: as above with the saved version and the private flag given. */
EXPORT zub_source_t *source_create_with_last_version(const char *id, const char *name,
						     zub_data_t *settings, zub_data_t *hotkey_data,
						     uint32_t last_zub_ver, bool is_private);

/* Drops one strong reference.  The last one runs the first destruction stage on the
 * calling thread (unlinking, detaching filters) and queues the second (the type's destroy
 * callback, freeing) on the core's destruction queue.  Null does nothing; while shutdown
 * destroys the sources left it does nothing either (each is destroyed regardless); after
 * shutdown it logs "Tried to release a source when the ZUB core is shut down!" and leaks. */
EXPORT void zub_source_release(zub_source_t *source);

/* Marks the source removed (once) and emits "source_remove" (public) and "remove";
 * holders are expected to drop their references.  The source keeps working. */
EXPORT void zub_source_remove(zub_source_t *source);
/* Whether removed; true for null. */
EXPORT bool zub_source_removed(const zub_source_t *source);

/* ---------------------------------------------------------------------------------------
 * Identity and type */

/* Borrowed; valid until the source is freed (earlier names stay readable). */
EXPORT const char *zub_source_get_name(const zub_source_t *source);
/* Renames and emits "source_rename" (public) and "rename"; the same non-empty name does
 * nothing.  Empty, or null for a public source, gives a generated name. */
EXPORT void zub_source_set_name(zub_source_t *source, const char *name);

/* The source's own handlers; no reference, they live as long as the source. */
EXPORT signal_handler_t *zub_source_get_signal_handler(const zub_source_t *source);
EXPORT proc_handler_t *zub_source_get_proc_handler(const zub_source_t *source);

/* The versioned type id, the unversioned one (borrowed). */
EXPORT const char *zub_source_get_id(const zub_source_t *source);
EXPORT const char *zub_source_get_unversioned_id(const zub_source_t *source);
EXPORT enum zub_source_type zub_source_get_type(const zub_source_t *source);
EXPORT uint32_t zub_source_get_output_flags(const zub_source_t *source);
EXPORT void *zub_source_get_type_data(const zub_source_t *source);
/* The core version that last saved the source (0x1B020004 for new sources). */
EXPORT uint32_t zub_source_get_last_zub_version(const zub_source_t *source);

/* By type id, without a source; an unregistered id gives 0 or null. */
EXPORT uint32_t zub_get_source_output_flags(const char *id);
/* A new settings object (release it) filled by the type's defaults callbacks. */
EXPORT zub_data_t *zub_get_source_defaults(const char *id);
EXPORT bool zub_is_source_configurable(const char *id);
/* The type's settings form built without an instance (the type-data callback preferred),
 * put into the state the type's defaults imply; the caller destroys it.  Null for an
 * unregistered id or a type without a properties callback. */
EXPORT zub_properties_t *zub_get_source_properties(const char *id);
/* The type's display name (borrowed from the type). */
EXPORT const char *zub_source_get_display_name(const char *id);
EXPORT uint32_t zub_source_get_icon_type(const char *id);
/* Clears (enable) or sets ZUB_SOURCE_CAP_DISABLED on the registered type. */
EXPORT void zub_enable_source_type(const char *id, bool enable);

/* ---------------------------------------------------------------------------------------
 * Settings */

/* The settings object with a reference added (release it). */
EXPORT zub_data_t *zub_source_get_settings(const zub_source_t *source);
/* Merges settings (null allowed) into the source's settings.  Video types apply it at the
 * next tick on the graphics thread (many updates between two ticks run the type's update
 * once); other types run their update callback now, on the calling thread. */
EXPORT void zub_source_update(zub_source_t *source, zub_data_t *settings);
/* Clears the settings first, then as zub_source_update. */
EXPORT void zub_source_reset_settings(zub_source_t *source, zub_data_t *settings);
/* The private settings with a reference added (release it). */
EXPORT zub_data_t *zub_source_get_private_settings(zub_source_t *source);
/* The source's settings form, put into the state its current settings imply; the caller
 * destroys it.  Null without type data or a properties callback. */
EXPORT zub_properties_t *zub_source_properties(const zub_source_t *source);
/* Whether the source has type data and a properties callback. */
EXPORT bool zub_source_configurable(const zub_source_t *source);
/* Emits "update_properties" (types call it when their property list changed). */
EXPORT void zub_source_update_properties(zub_source_t *source);

/* ---------------------------------------------------------------------------------------
 * Flags and state */

EXPORT uint32_t zub_source_get_flags(const zub_source_t *source);
/* Stores the flags and emits "update_flags" with "flags" when they changed. */
EXPORT void zub_source_set_flags(zub_source_t *source, uint32_t flags);
/* The flags a new source starts with (types call it from create); no signal. */
EXPORT void zub_source_set_default_flags(zub_source_t *source, uint32_t flags);

/* Stores the flag and always emits "enable" with "enabled". */
EXPORT void zub_source_set_enabled(zub_source_t *source, bool enabled);
EXPORT bool zub_source_enabled(const zub_source_t *source);

/* Hidden sources are not saved with the others.  No null check. */
EXPORT void zub_source_set_hidden(zub_source_t *source, bool hidden);
EXPORT bool zub_source_is_hidden(zub_source_t *source);

/* Render hint set by the scene item for items at whole-pixel positions.  No null check. */
EXPORT bool zub_source_get_texcoords_centered(zub_source_t *source);

/* ---------------------------------------------------------------------------------------
 * Showing and activity.  Counts change now; the tick turns them into callbacks. */

/* A view starts (activate) or stops (deactivate) showing the source and its active tree;
 * view 0 is the main view and also counts as active. */
EXPORT void zub_source_activate(zub_source_t *source, int view);
EXPORT void zub_source_deactivate(zub_source_t *source, int view);

/* The same counting for windows that show one source outside the views; the active pair
 * changes both counts. */
EXPORT void zub_source_inc_showing(zub_source_t *source);
EXPORT void zub_source_dec_showing(zub_source_t *source);
EXPORT void zub_source_inc_active(zub_source_t *source);
EXPORT void zub_source_dec_active(zub_source_t *source);

EXPORT bool zub_source_showing(const zub_source_t *source);
EXPORT bool zub_source_active(const zub_source_t *source);

/* Makes child inherit the parent's current show and active counts; false (and nothing
 * changed) when child is parent (warning) or adding it would close a cycle. */
EXPORT bool zub_source_add_active_child(zub_source_t *parent, zub_source_t *child);
/* Undoes zub_source_add_active_child with the parent's current counts. */
EXPORT void zub_source_remove_active_child(zub_source_t *parent, zub_source_t *child);

/* Reports the children of a transition or of a type with enum_active_sources:
 * one level, the shown tree (descendants before ancestors) or the full tree (children
 * present but not shown included).  The source is held by a reference during the walk. */
EXPORT void zub_source_enum_active_sources(zub_source_t *source,
					   zub_source_enum_proc_t enum_callback, void *param);
EXPORT void zub_source_enum_active_tree(zub_source_t *source, zub_source_enum_proc_t enum_callback,
					void *param);
EXPORT void zub_source_enum_full_tree(zub_source_t *source, zub_source_enum_proc_t enum_callback,
				      void *param);

/* ---------------------------------------------------------------------------------------
 * Size */

/* The size after filters (a filter: its own base size). */
EXPORT uint32_t zub_source_get_width(zub_source_t *source);
EXPORT uint32_t zub_source_get_height(zub_source_t *source);
/* The source's own size; a disabled filter reports its target's. */
EXPORT uint32_t zub_source_get_base_width(zub_source_t *source);
EXPORT uint32_t zub_source_get_base_height(zub_source_t *source);

/* ---------------------------------------------------------------------------------------
 * Duplication and the save and load hooks */

/* A copy with new_name (private when create_private), with the caller's reference: same
 * type, settings, private settings, flags and filters.  Public scenes and types with
 * ZUB_SOURCE_DO_NOT_DUPLICATE give a new reference to the same source.  Groups, and scenes
 * asked for a private copy, are copied as zub_scene_duplicate does, sharing the items'
 * sources. */
EXPORT zub_source_t *zub_source_duplicate(zub_source_t *source, const char *new_name,
					  bool create_private);

/* Emits "source_save" (public) and "save", then the type's save callback.  Nothing
 * without type data. */
EXPORT void zub_source_save(zub_source_t *source);
/* The type's load callback, then "source_load" (public) and "load".  Nothing without type
 * data. */
EXPORT void zub_source_load(zub_source_t *source);
/* zub_source_load on the source, then on its filters from the last to the first. */
EXPORT void zub_source_load2(zub_source_t *source);

/* The saved object of a source (release it): version, name, ids, settings (after the
 * save hook), audio state, flags, enabled, hotkey bindings, deinterlacing, monitoring,
 * private settings and its filters from the last to the first.  The fresh hotkey
 * bindings also become the source's stored hotkey data.  Null for a null source. */
EXPORT zub_data_t *zub_save_source(zub_source_t *source);
/* Creates a public (or private) source from a saved object, with the caller's reference;
 * audio state, flags, deinterlacing, monitoring and private settings are applied and its
 * filters created and attached.  Missing keys take their defaults (volume 1, balance 0.5,
 * all six mixes, enabled, the type's default flags); objects older than 23.2.2 of a type
 * that monitors by default are set to monitor only on all mixes.  A source of an
 * unregistered type keeps the saved id.  The type's load callback is not run (see
 * zub_source_load2).  Values of the wrong kind are dropped from the object with a
 * warning and read as missing; saved deinterlace and monitoring choices outside their
 * range are refused with a warning (the source keeps its default).  Null when the object
 * is null or no source could be made.  The object gets the defaults of the keys it
 * lacked. */
EXPORT zub_source_t *zub_load_source(zub_data_t *data);
EXPORT zub_source_t *zub_load_private_source(zub_data_t *data);

/* Whether a listed source is to be saved. */
typedef bool (*zub_save_source_filter_cb)(void *param, zub_source_t *source);
/* Told of every source zub_load_sources completed. */
typedef void (*zub_load_source_cb)(void *param, zub_source_t *source);

/* A new array (release it) with the saved object of every listed source that the
 * callback accepts, in list order.  Filters, private, removed and hidden sources are
 * never saved.  Holds the core's sources lock throughout, callbacks included. */
EXPORT zub_data_array_t *zub_save_sources_filtered(zub_save_source_filter_cb callback, void *param);
/* zub_save_sources_filtered accepting every source. */
EXPORT zub_data_array_t *zub_save_sources(void);
/* Creates a public source from every element of array first, then, in array order,
 * completes each one created (transition state, the load callbacks of it and its
 * filters) and reports it to callback (may be null).  Elements that give no source are
 * skipped.  The sources keep only the references their owners take: a source that
 * nothing holds afterwards is destroyed.  Holds the core's sources lock throughout. */
EXPORT void zub_load_sources(zub_data_array_t *array, zub_load_source_cb callback, void *param);

ZUB_EXTERN_C_END
