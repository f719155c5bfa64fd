/* Property lists: the description of a settings form.  A list holds named, typed
 * properties in insertion order; each property's name is the key of the instance's
 * settings object it edits.  Group properties nest a whole list inside another.
 *
 * Ownership: a list owns its properties, a group property owns its content list, and
 * destroying a list frees everything below it.  Every text handed in is copied.
 *
 * Threads: lists are plain data without a lock.  One thread at a time may build, read or
 * destroy a list.
 *
 * Null handles are accepted everywhere and give nothing or the neutral result (0, 0.0,
 * false, null); a property of another type than the accessor expects is treated the same
 * way, silently. */
#pragma once

#include "util/c99defs.h"
#include "zub-data.h"

ZUB_EXTERN_C_BEGIN

/* Flag: the settings form applies changes only when the user confirms them. */
#define ZUB_PROPERTIES_DEFER_UPDATE (1 << 0)

enum zub_property_type {
	ZUB_PROPERTY_INVALID = 0,
	ZUB_PROPERTY_BOOL = 1,
	ZUB_PROPERTY_INT = 2,
	ZUB_PROPERTY_FLOAT = 3,
	ZUB_PROPERTY_TEXT = 4,
	ZUB_PROPERTY_PATH = 5,
	ZUB_PROPERTY_LIST = 6,
	ZUB_PROPERTY_COLOR = 7,
	ZUB_PROPERTY_BUTTON = 8,
	ZUB_PROPERTY_FONT = 9,
	ZUB_PROPERTY_EDITABLE_LIST = 10,
	ZUB_PROPERTY_FRAME_RATE = 11,
	ZUB_PROPERTY_GROUP = 12,
	ZUB_PROPERTY_COLOR_ALPHA = 13,
};

/* How the form shows a number. */
enum zub_number_type {
	ZUB_NUMBER_SCROLLER = 0,
	ZUB_NUMBER_SLIDER = 1,
};

enum zub_text_type {
	ZUB_TEXT_DEFAULT = 0,  /* one line */
	ZUB_TEXT_PASSWORD = 1, /* hidden input */
	ZUB_TEXT_MULTILINE = 2,
};

enum zub_path_type {
	ZUB_PATH_FILE = 0,      /* open a file */
	ZUB_PATH_FILE_SAVE = 1, /* save a file */
	ZUB_PATH_DIRECTORY = 2,
};

enum zub_combo_type {
	ZUB_COMBO_TYPE_INVALID = 0,
	ZUB_COMBO_TYPE_EDITABLE = 1, /* free text with suggestions; string format only */
	ZUB_COMBO_TYPE_LIST = 2,     /* choose one item */
};

/* The type of a list's item values. */
enum zub_combo_format {
	ZUB_COMBO_FORMAT_INVALID = 0,
	ZUB_COMBO_FORMAT_INT = 1,    /* 64-bit integers */
	ZUB_COMBO_FORMAT_FLOAT = 2,  /* 64-bit floating point */
	ZUB_COMBO_FORMAT_STRING = 3, /* texts */
};

enum zub_editable_list_type {
	ZUB_EDITABLE_LIST_TYPE_STRINGS = 0,
	ZUB_EDITABLE_LIST_TYPE_FILES = 1,
	ZUB_EDITABLE_LIST_TYPE_FILES_AND_URLS = 2,
};

enum zub_group_type {
	ZUB_GROUP_INVALID = 0,
	ZUB_GROUP_NORMAL = 1,
	/* The group's own name is a bool setting that switches the whole group. */
	ZUB_GROUP_CHECKABLE = 2,
};

enum zub_button_type {
	ZUB_BUTTON_DEFAULT = 0,
	ZUB_BUTTON_URL = 1, /* the form opens the button's URL */
};

struct zub_properties;
struct zub_property;
typedef struct zub_properties zub_properties_t;
typedef struct zub_property zub_property_t;

/* Callbacks.  props is always the topmost list (the one no group holds).  A modified
 * callback returns true when the form must be rebuilt from the properties; a click
 * callback likewise. */
typedef bool (*zub_property_clicked_t)(zub_properties_t *props, zub_property_t *property,
				       void *data);
typedef bool (*zub_property_modified_t)(zub_properties_t *props, zub_property_t *property,
					zub_data_t *settings);
typedef bool (*zub_property_modified2_t)(void *priv, zub_properties_t *props,
					 zub_property_t *property, zub_data_t *settings);

/* ---------------------------------------------------------------------------------- */
/* Lists */

/* A new empty list: no owner parameter, flags 0.  Freed with zub_properties_destroy. */
EXPORT zub_properties_t *zub_properties_create(void);

/* A new empty list carrying an owner parameter; destroy(param) runs once, when the list is
 * destroyed or the parameter replaced.  Either may be null. */
EXPORT zub_properties_t *zub_properties_create_param(void *param, void (*destroy)(void *param));

/* Replaces the owner parameter.  When the list has both a parameter and a destroy
 * callback, destroy(old parameter) runs first. */
EXPORT void zub_properties_set_param(zub_properties_t *props, void *param,
				     void (*destroy)(void *param));
EXPORT void *zub_properties_get_param(zub_properties_t *props);

EXPORT void zub_properties_set_flags(zub_properties_t *props, uint32_t flags);
EXPORT uint32_t zub_properties_get_flags(zub_properties_t *props);

/* Runs the owner parameter's destroy callback (when both are set), then frees every
 * property, group contents included, and the list. */
EXPORT void zub_properties_destroy(zub_properties_t *props);

/* The first property of the list, or null. */
EXPORT zub_property_t *zub_properties_first(zub_properties_t *props);

/* Moves *p to the property after it in the same list.  True when there is one; false at
 * the end (*p is then null), and when p or *p is null. */
EXPORT bool zub_property_next(zub_property_t **p);

/* The property named name (exact, case-sensitive): each property in order and, right
 * after a group property, that group's content, depth first.  Null when absent. */
EXPORT zub_property_t *zub_properties_get(zub_properties_t *props, const char *name);

/* The list holding the group property whose content props is; null for a top-level list
 * (and for a null list). */
EXPORT zub_properties_t *zub_properties_get_parent(zub_properties_t *props);

/* Unlinks and frees the first property named name, found as zub_properties_get finds it.
 * A group property goes with its content. */
EXPORT void zub_properties_remove_by_name(zub_properties_t *props, const char *name);

/* Runs every property's modified callback, in order, with the topmost list and
 * settings; a group's content goes before the group property itself.  Results are
 * ignored.  Used to put a freshly built form into the state its settings imply. */
EXPORT void zub_properties_apply_settings(zub_properties_t *props, zub_data_t *settings);

/* ---------------------------------------------------------------------------------- */
/* Adding properties.  Each copies name and description, appends the new property to
 * props and returns it.  Null, with the warning "Property '<name>' exists", when any list
 * of the tree that props belongs to (from its topmost list down through every group)
 * already has a property of that name; null too for a null list or name. */

EXPORT zub_property_t *zub_properties_add_bool(zub_properties_t *props, const char *name,
					       const char *description);
/* Integer with limits; shown as a spin box (_add_int) or a slider (_add_int_slider). */
EXPORT zub_property_t *zub_properties_add_int(zub_properties_t *props, const char *name,
					      const char *description, int min, int max, int step);
EXPORT zub_property_t *zub_properties_add_int_slider(zub_properties_t *props, const char *name,
						     const char *description, int min, int max,
						     int step);
EXPORT zub_property_t *zub_properties_add_float(zub_properties_t *props, const char *name,
						const char *description, double min, double max,
						double step);
EXPORT zub_property_t *zub_properties_add_float_slider(zub_properties_t *props, const char *name,
						       const char *description, double min,
						       double max, double step);
EXPORT zub_property_t *zub_properties_add_text(zub_properties_t *props, const char *name,
					       const char *description, enum zub_text_type type);
/* A path chooser.  default_path is copied; filter (e.g. "Images (*.png *.jpg)") is kept
 * only for ZUB_PATH_FILE and dropped for the other path types. */
EXPORT zub_property_t *zub_properties_add_path(zub_properties_t *props, const char *name,
					       const char *description, enum zub_path_type type,
					       const char *filter, const char *default_path);
/* A list of choices with values of one format.  An editable combo takes only the string
 * format: any other is refused (null) with the warning "List '<name>', error: Editable
 * combo boxes must be of the 'string' type". */
EXPORT zub_property_t *zub_properties_add_list(zub_properties_t *props, const char *name,
					       const char *description, enum zub_combo_type type,
					       enum zub_combo_format format);
EXPORT zub_property_t *zub_properties_add_color(zub_properties_t *props, const char *name,
						const char *description);
EXPORT zub_property_t *zub_properties_add_color_alpha(zub_properties_t *props, const char *name,
						      const char *description);
/* A button labelled text; callback runs on zub_property_button_clicked. */
EXPORT zub_property_t *zub_properties_add_button(zub_properties_t *props, const char *name,
						 const char *text, zub_property_clicked_t callback);
/* The same with a private parameter, which the click callback receives as its data. */
EXPORT zub_property_t *zub_properties_add_button2(zub_properties_t *props, const char *name,
						  const char *text, zub_property_clicked_t callback,
						  void *priv);
EXPORT zub_property_t *zub_properties_add_font(zub_properties_t *props, const char *name,
					       const char *description);
/* An editable list of strings, files or files and URLs; filter and default path copied. */
EXPORT zub_property_t *zub_properties_add_editable_list(zub_properties_t *props, const char *name,
							const char *description,
							enum zub_editable_list_type type,
							const char *filter,
							const char *default_path);
/* A frame-rate chooser, with no options and no ranges yet. */
EXPORT zub_property_t *zub_properties_add_frame_rate(zub_properties_t *props, const char *name,
						     const char *description);
/* A group showing the properties of content.  Refused (null, content stays the caller's)
 * when name exists in props' tree, when content is null, is props itself, holds props at
 * any depth of its groups, already belongs to another group, or has a property directly
 * in it whose name exists in props' tree (each name clash is logged as above).  On
 * success the group owns content, and content's parent is props. */
EXPORT zub_property_t *zub_properties_add_group(zub_properties_t *props, const char *name,
						const char *description, enum zub_group_type type,
						zub_properties_t *content);

/* ---------------------------------------------------------------------------------- */
/* Every property */

EXPORT const char *zub_property_name(zub_property_t *p);
EXPORT const char *zub_property_description(zub_property_t *p);
EXPORT const char *zub_property_long_description(zub_property_t *p);
/* ZUB_PROPERTY_INVALID (0) for a null property. */
EXPORT enum zub_property_type zub_property_get_type(zub_property_t *p);
/* Both true on creation. */
EXPORT bool zub_property_enabled(zub_property_t *p);
EXPORT bool zub_property_visible(zub_property_t *p);

EXPORT void zub_property_set_visible(zub_property_t *p, bool visible);
EXPORT void zub_property_set_enabled(zub_property_t *p, bool enabled);
/* Copy the label or tooltip; a null or empty text clears it to null. */
EXPORT void zub_property_set_description(zub_property_t *p, const char *description);
EXPORT void zub_property_set_long_description(zub_property_t *p, const char *long_description);

/* The callback run when the property's value changes in the form.  Setting one kind
 * leaves the other in place; the first kind wins when both are set.  The second kind
 * also stores priv, which a button's click callback receives as well. */
EXPORT void zub_property_set_modified_callback(zub_property_t *p, zub_property_modified_t modified);
EXPORT void zub_property_set_modified_callback2(zub_property_t *p,
						zub_property_modified2_t modified2, void *priv);

/* Runs the modified callback (first kind, else second) with the topmost list and
 * settings; its result, or false when neither is set. */
EXPORT bool zub_property_modified(zub_property_t *p, zub_data_t *settings);

/* Runs a button's click callback with the topmost list, the property and as data: the
 * property's private parameter when set, else the instance data of the core object obj
 * (source, output, encoder or service) when obj is given, else null.  The callback's
 * result; false for other types or a button without callback. */
EXPORT bool zub_property_button_clicked(zub_property_t *p, void *obj);

/* ---------------------------------------------------------------------------------- */
/* Per type */

EXPORT int zub_property_int_min(zub_property_t *p);
EXPORT int zub_property_int_max(zub_property_t *p);
EXPORT int zub_property_int_step(zub_property_t *p);
EXPORT enum zub_number_type zub_property_int_type(zub_property_t *p);
EXPORT const char *zub_property_int_suffix(zub_property_t *p);
EXPORT void zub_property_int_set_limits(zub_property_t *p, int min, int max, int step);
/* Copies suffix (shown after the number, e.g. " ms"); null clears it. */
EXPORT void zub_property_int_set_suffix(zub_property_t *p, const char *suffix);

EXPORT double zub_property_float_min(zub_property_t *p);
EXPORT double zub_property_float_max(zub_property_t *p);
EXPORT double zub_property_float_step(zub_property_t *p);
EXPORT enum zub_number_type zub_property_float_type(zub_property_t *p);
EXPORT const char *zub_property_float_suffix(zub_property_t *p);
EXPORT void zub_property_float_set_limits(zub_property_t *p, double min, double max, double step);
EXPORT void zub_property_float_set_suffix(zub_property_t *p, const char *suffix);

EXPORT enum zub_text_type zub_property_text_type(zub_property_t *p);
/* The same as zub_property_text_type, under the name older callers use. */
EXPORT enum zub_text_type zub_proprety_text_type(zub_property_t *p);
/* False on creation. */
EXPORT bool zub_property_text_monospace(zub_property_t *p);
EXPORT void zub_property_text_set_monospace(zub_property_t *p, bool monospace);

/* ZUB_PATH_DIRECTORY for a null or non-path property. */
EXPORT enum zub_path_type zub_property_path_type(zub_property_t *p);
EXPORT const char *zub_property_path_filter(zub_property_t *p);
EXPORT const char *zub_property_path_default_path(zub_property_t *p);

/* Lists and their items.  Item indices below the count are valid; others give the
 * neutral result and change nothing.  A value getter answers only for its own format. */
EXPORT enum zub_combo_type zub_property_list_type(zub_property_t *p);
EXPORT enum zub_combo_format zub_property_list_format(zub_property_t *p);
EXPORT size_t zub_property_list_item_count(zub_property_t *p);
EXPORT const char *zub_property_list_item_name(zub_property_t *p, size_t idx);
EXPORT long long zub_property_list_item_int(zub_property_t *p, size_t idx);
EXPORT double zub_property_list_item_float(zub_property_t *p, size_t idx);
EXPORT const char *zub_property_list_item_string(zub_property_t *p, size_t idx);
/* Disabled items are shown but cannot be chosen; false when added. */
EXPORT bool zub_property_list_item_disabled(zub_property_t *p, size_t idx);
EXPORT void zub_property_list_item_disable(zub_property_t *p, size_t idx, bool disabled);
/* Append an item (name and text value copied) and return its index; only for a list of
 * the matching format, otherwise nothing is added and the result is 0. */
EXPORT size_t zub_property_list_add_int(zub_property_t *p, const char *name, long long val);
EXPORT size_t zub_property_list_add_float(zub_property_t *p, const char *name, double val);
EXPORT size_t zub_property_list_add_string(zub_property_t *p, const char *name, const char *val);
/* Insert an item before idx (idx equal to the count appends; beyond it nothing
 * happens); only for the matching format. */
EXPORT void zub_property_list_insert_int(zub_property_t *p, size_t idx, const char *name,
					 long long val);
EXPORT void zub_property_list_insert_float(zub_property_t *p, size_t idx, const char *name,
					   double val);
EXPORT void zub_property_list_insert_string(zub_property_t *p, size_t idx, const char *name,
					    const char *val);
/* Frees the item at idx and moves the later ones down. */
EXPORT void zub_property_list_item_remove(zub_property_t *p, size_t idx);
EXPORT void zub_property_list_clear(zub_property_t *p);

EXPORT enum zub_button_type zub_property_button_type(zub_property_t *p);
EXPORT void zub_property_button_set_type(zub_property_t *p, enum zub_button_type type);
/* The URL of a URL button; "" for a null or non-button property, null when none is set. */
EXPORT const char *zub_property_button_url(zub_property_t *p);
/* Copies url (null clears it). */
EXPORT void zub_property_button_set_url(zub_property_t *p, const char *url);

EXPORT enum zub_editable_list_type zub_property_editable_list_type(zub_property_t *p);
EXPORT const char *zub_property_editable_list_filter(zub_property_t *p);
EXPORT const char *zub_property_editable_list_default_path(zub_property_t *p);

/* Frame-rate choosers: named options ({name, description}, both copied) and ranges of
 * frame rates.  The add functions return the new index, or DARRAY_INVALID for a null or
 * non-frame-rate property; the insert functions take an index at most the count. */
EXPORT size_t zub_property_frame_rate_option_add(zub_property_t *p, const char *name,
						 const char *description);
EXPORT void zub_property_frame_rate_option_insert(zub_property_t *p, size_t idx, const char *name,
						  const char *description);
EXPORT size_t zub_property_frame_rate_options_count(zub_property_t *p);
/* Null past the end. */
EXPORT const char *zub_property_frame_rate_option_name(zub_property_t *p, size_t idx);
EXPORT const char *zub_property_frame_rate_option_description(zub_property_t *p, size_t idx);
EXPORT void zub_property_frame_rate_options_clear(zub_property_t *p);

EXPORT size_t zub_property_frame_rate_fps_range_add(zub_property_t *p,
						    struct zub_frames_per_second min,
						    struct zub_frames_per_second max);
EXPORT void zub_property_frame_rate_fps_range_insert(zub_property_t *p, size_t idx,
						     struct zub_frames_per_second min,
						     struct zub_frames_per_second max);
EXPORT size_t zub_property_frame_rate_fps_ranges_count(zub_property_t *p);
/* A zero frame rate past the end. */
EXPORT struct zub_frames_per_second zub_property_frame_rate_fps_range_min(zub_property_t *p,
									  size_t idx);
EXPORT struct zub_frames_per_second zub_property_frame_rate_fps_range_max(zub_property_t *p,
									  size_t idx);
EXPORT void zub_property_frame_rate_fps_ranges_clear(zub_property_t *p);
/* Clears both options and ranges. */
EXPORT void zub_property_frame_rate_clear(zub_property_t *p);

EXPORT enum zub_group_type zub_property_group_type(zub_property_t *p);
/* The group's content list, owned by the group. */
EXPORT zub_properties_t *zub_property_group_content(zub_property_t *p);

ZUB_EXTERN_C_END
