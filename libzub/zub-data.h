/* The settings tree: reference-counted settings objects made of named items, each with
 * up to three values of one type (user, default and autoselect), plus arrays of
 * settings objects, and their JSON text and file forms.
 *
 * Ownership: every handle returned by a create function or a getter of an object,
 * array or item is a new reference that the caller releases.  Null handles are accepted
 * everywhere and give the neutral result listed per function.  Reference counts are
 * atomic, so handles may be released on any thread; everything else is unsynchronised:
 * one object must not be changed while another thread reads or changes it.
 *
 * Item handles stay valid while they are held, across every setter and unset on the
 * item (the item itself never moves; only its value storage does).  An item handle holds
 * no reference on its object: release item handles before the object's last release. */
#pragma once

#include "util/c99defs.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"
#include "graphics/vec4.h"
#include "graphics/quat.h"

ZUB_EXTERN_C_BEGIN

struct zub_data;
struct zub_data_item;
struct zub_data_array;
typedef struct zub_data zub_data_t;
typedef struct zub_data_item zub_data_item_t;
typedef struct zub_data_array zub_data_array_t;

enum zub_data_value_type {
	ZUB_DATA_VALUE_NONE = 0,
	ZUB_DATA_VALUE_STRING = 1,
	ZUB_DATA_VALUE_NUMBER = 2,
	ZUB_DATA_VALUE_BOOL = 3,
	ZUB_DATA_VALUE_OBJECT = 4,
	ZUB_DATA_VALUE_ARRAY = 5,
};

enum zub_data_number_kind {
	ZUB_DATA_NUMBER_INVALID = 0,
	ZUB_DATA_NUMBER_INT = 1,
	ZUB_DATA_NUMBER_DOUBLE = 2,
};

/* A frame rate; passed by value. */
struct zub_frames_per_second {
	uint32_t numerator;
	uint32_t denominator;
};

/* ---------------------------------------------------------------------------------- */
/* Objects */

/* A new empty object with one reference. */
EXPORT zub_data_t *zub_data_create(void);

/* A new object holding the members of a JSON text (top level object; a top-level array
 * gives an empty object) as user values.  Null, with an error line, when the text is
 * not valid JSON or repeats a member name within one object. */
EXPORT zub_data_t *zub_data_create_from_json(const char *json_string);

/* The same for a UTF-8 file; null when it cannot be read or does not parse. */
EXPORT zub_data_t *zub_data_create_from_json_file(const char *json_file);

/* Loads json_file; when that fails and backup_ext is not empty, tries the backup file
 * (json_file + "." + backup_ext, the dot optional in backup_ext).  The backup is parsed
 * first and put in place of json_file only when it parses; otherwise both files stay as
 * they were and the result is null. */
EXPORT zub_data_t *zub_data_create_from_json_file_safe(const char *json_file,
						       const char *backup_ext);

EXPORT void zub_data_addref(zub_data_t *data);
/* Drops one reference; the last one releases every item's list reference, the stored
 * JSON text and the object. */
EXPORT void zub_data_release(zub_data_t *data);

/* Produces the compact JSON text of the user values (members in item order), stores it
 * in the object and returns it.  Valid until the next text production for the object or
 * its release; not freed by the caller.  Null for a null object.  A member that cannot
 * be written (not valid UTF-8, a NaN or infinite double) is left out and logged. */
EXPORT const char *zub_data_get_json(zub_data_t *data);
/* The text stored by the last production, or null. */
EXPORT const char *zub_data_get_last_json(zub_data_t *data);

/* Produces the text and writes it to file (no byte-order mark).  False when the object
 * is null, the text is empty or the write fails. */
EXPORT bool zub_data_save_json(zub_data_t *data, const char *file);
/* The same through a temporary file (file + temp_ext) that replaces file only after it
 * is completely written and synced; the old file is kept as file + backup_ext when
 * backup_ext is not empty.  A failed write leaves the old file untouched. */
EXPORT bool zub_data_save_json_safe(zub_data_t *data, const char *file, const char *temp_ext,
				    const char *backup_ext);

/* Copies the user values of apply_data into target (nested objects and arrays as deep
 * copies); defaults and autoselect values are not copied. */
EXPORT void zub_data_apply(zub_data_t *target, zub_data_t *apply_data);

/* Removes the named item from the list (held handles keep it alive). */
EXPORT void zub_data_erase(zub_data_t *data, const char *name);
/* Removes the user value of every item; defaults and autoselect values stay. */
EXPORT void zub_data_clear(zub_data_t *data);

/* A new object whose user values are data's default values; never null. */
EXPORT zub_data_t *zub_data_get_defaults(zub_data_t *data);

/* ---------------------------------------------------------------------------------- */
/* Arrays of objects */

EXPORT zub_data_array_t *zub_data_array_create(void);
EXPORT void zub_data_array_addref(zub_data_array_t *array);
EXPORT void zub_data_array_release(zub_data_array_t *array);

EXPORT size_t zub_data_array_count(zub_data_array_t *array);
/* The element at idx with a new reference; null past the end. */
EXPORT zub_data_t *zub_data_array_item(zub_data_array_t *array, size_t idx);
/* Appends obj (taking a reference) and returns its index; 0 when array or obj is null. */
EXPORT size_t zub_data_array_push_back(zub_data_array_t *array, zub_data_t *obj);
/* Inserts obj (taking a reference) before idx; idx equal to the count appends.  An idx
 * beyond the count is refused with a log line. */
EXPORT void zub_data_array_insert(zub_data_array_t *array, size_t idx, zub_data_t *obj);
/* Appends every element of array2 (new references), in order. */
EXPORT void zub_data_array_push_back_array(zub_data_array_t *array, zub_data_array_t *array2);
/* Releases and removes the element at idx; nothing past the end. */
EXPORT void zub_data_array_erase(zub_data_array_t *array, size_t idx);
/* Calls cb for each element in order (no references taken). */
EXPORT void zub_data_array_enum(zub_data_array_t *array, void (*cb)(zub_data_t *data, void *param),
				void *param);

/* ---------------------------------------------------------------------------------- */
/* Setters by name.  User and autoselect setters create the item or give it their type
 * (dropping every value of another type); default setters create the item but change
 * nothing when it exists with another type.  Strings are copied (null stores ""); object
 * and array setters take their own reference. */

EXPORT void zub_data_set_string(zub_data_t *data, const char *name, const char *val);
EXPORT void zub_data_set_int(zub_data_t *data, const char *name, long long val);
EXPORT void zub_data_set_double(zub_data_t *data, const char *name, double val);
EXPORT void zub_data_set_bool(zub_data_t *data, const char *name, bool val);
EXPORT void zub_data_set_obj(zub_data_t *data, const char *name, zub_data_t *obj);
EXPORT void zub_data_set_array(zub_data_t *data, const char *name, zub_data_array_t *array);

EXPORT void zub_data_set_default_string(zub_data_t *data, const char *name, const char *val);
EXPORT void zub_data_set_default_int(zub_data_t *data, const char *name, long long val);
EXPORT void zub_data_set_default_double(zub_data_t *data, const char *name, double val);
EXPORT void zub_data_set_default_bool(zub_data_t *data, const char *name, bool val);
EXPORT void zub_data_set_default_obj(zub_data_t *data, const char *name, zub_data_t *obj);
EXPORT void zub_data_set_default_array(zub_data_t *data, const char *name, zub_data_array_t *arr);

EXPORT void zub_data_set_autoselect_string(zub_data_t *data, const char *name, const char *val);
EXPORT void zub_data_set_autoselect_int(zub_data_t *data, const char *name, long long val);
EXPORT void zub_data_set_autoselect_double(zub_data_t *data, const char *name, double val);
EXPORT void zub_data_set_autoselect_bool(zub_data_t *data, const char *name, bool val);
EXPORT void zub_data_set_autoselect_obj(zub_data_t *data, const char *name, zub_data_t *obj);

/* ---------------------------------------------------------------------------------- */
/* Getters by name.  The plain getters read the user value, else the default, else the
 * autoselect value; the default and autoselect getters read only their layer.  An item
 * of another type reads as absent: "" (never null), 0, 0.0, false or null.  Strings stay
 * owned by the item until it is changed or freed; objects and arrays are new
 * references.  Integers read from doubles are truncated toward zero. */

EXPORT const char *zub_data_get_string(zub_data_t *data, const char *name);
EXPORT long long zub_data_get_int(zub_data_t *data, const char *name);
EXPORT double zub_data_get_double(zub_data_t *data, const char *name);
EXPORT bool zub_data_get_bool(zub_data_t *data, const char *name);
EXPORT zub_data_t *zub_data_get_obj(zub_data_t *data, const char *name);
EXPORT zub_data_array_t *zub_data_get_array(zub_data_t *data, const char *name);

EXPORT const char *zub_data_get_default_string(zub_data_t *data, const char *name);
EXPORT long long zub_data_get_default_int(zub_data_t *data, const char *name);
EXPORT double zub_data_get_default_double(zub_data_t *data, const char *name);
EXPORT bool zub_data_get_default_bool(zub_data_t *data, const char *name);
EXPORT zub_data_t *zub_data_get_default_obj(zub_data_t *data, const char *name);
EXPORT zub_data_array_t *zub_data_get_default_array(zub_data_t *data, const char *name);

EXPORT const char *zub_data_get_autoselect_string(zub_data_t *data, const char *name);
EXPORT long long zub_data_get_autoselect_int(zub_data_t *data, const char *name);
EXPORT double zub_data_get_autoselect_double(zub_data_t *data, const char *name);
EXPORT bool zub_data_get_autoselect_bool(zub_data_t *data, const char *name);
EXPORT zub_data_t *zub_data_get_autoselect_obj(zub_data_t *data, const char *name);
EXPORT zub_data_array_t *zub_data_get_autoselect_array(zub_data_t *data, const char *name);

/* ---------------------------------------------------------------------------------- */
/* Layer queries and removal by name. */

EXPORT bool zub_data_has_user_value(zub_data_t *data, const char *name);
EXPORT bool zub_data_has_default_value(zub_data_t *data, const char *name);
EXPORT bool zub_data_has_autoselect_value(zub_data_t *data, const char *name);

EXPORT void zub_data_unset_user_value(zub_data_t *data, const char *name);
EXPORT void zub_data_unset_default_value(zub_data_t *data, const char *name);
EXPORT void zub_data_unset_autoselect_value(zub_data_t *data, const char *name);

/* ---------------------------------------------------------------------------------- */
/* Items and iteration.  Item handles are references: release each with
 * zub_data_item_release (zub_data_item_next releases the current one itself). */

/* The first item in name order, or null. */
EXPORT zub_data_item_t *zub_data_first(zub_data_t *data);
/* The named item, or null. */
EXPORT zub_data_item_t *zub_data_item_byname(zub_data_t *data, const char *name);
/* Replaces *item by the next item (releasing the current one); false, with *item null,
 * at the end of the list. */
EXPORT bool zub_data_item_next(zub_data_item_t **item);
/* Drops the caller's reference; sets *item to null when that freed the item. */
EXPORT void zub_data_item_release(zub_data_item_t **item);
/* Takes the item out of its object's list (dropping the list's reference) and releases
 * the caller's handle. */
EXPORT void zub_data_item_remove(zub_data_item_t **item);

EXPORT bool zub_data_item_has_user_value(zub_data_item_t *item);
EXPORT bool zub_data_item_has_default_value(zub_data_item_t *item);
EXPORT bool zub_data_item_has_autoselect_value(zub_data_item_t *item);

EXPORT void zub_data_item_unset_user_value(zub_data_item_t *item);
EXPORT void zub_data_item_unset_default_value(zub_data_item_t *item);
EXPORT void zub_data_item_unset_autoselect_value(zub_data_item_t *item);

EXPORT enum zub_data_value_type zub_data_item_gettype(zub_data_item_t *item);
/* Number kind of the first value when the item is a number with a value, else 0. */
EXPORT enum zub_data_number_kind zub_data_item_numtype(zub_data_item_t *item);
EXPORT const char *zub_data_item_get_name(zub_data_item_t *item);

/* Setters on a held item take the handle's address for compatibility with callers that
 * expect a moved item; the handle keeps its value because items never move. */
EXPORT void zub_data_item_set_string(zub_data_item_t **item, const char *val);
EXPORT void zub_data_item_set_int(zub_data_item_t **item, long long val);
EXPORT void zub_data_item_set_double(zub_data_item_t **item, double val);
EXPORT void zub_data_item_set_bool(zub_data_item_t **item, bool val);
EXPORT void zub_data_item_set_obj(zub_data_item_t **item, zub_data_t *val);
EXPORT void zub_data_item_set_array(zub_data_item_t **item, zub_data_array_t *val);

EXPORT void zub_data_item_set_default_string(zub_data_item_t **item, const char *val);
EXPORT void zub_data_item_set_default_int(zub_data_item_t **item, long long val);
EXPORT void zub_data_item_set_default_double(zub_data_item_t **item, double val);
EXPORT void zub_data_item_set_default_bool(zub_data_item_t **item, bool val);
EXPORT void zub_data_item_set_default_obj(zub_data_item_t **item, zub_data_t *val);
EXPORT void zub_data_item_set_default_array(zub_data_item_t **item, zub_data_array_t *val);

EXPORT void zub_data_item_set_autoselect_string(zub_data_item_t **item, const char *val);
EXPORT void zub_data_item_set_autoselect_int(zub_data_item_t **item, long long val);
EXPORT void zub_data_item_set_autoselect_double(zub_data_item_t **item, double val);
EXPORT void zub_data_item_set_autoselect_bool(zub_data_item_t **item, bool val);
EXPORT void zub_data_item_set_autoselect_obj(zub_data_item_t **item, zub_data_t *val);
EXPORT void zub_data_item_set_autoselect_array(zub_data_item_t **item, zub_data_array_t *val);

EXPORT const char *zub_data_item_get_string(zub_data_item_t *item);
EXPORT long long zub_data_item_get_int(zub_data_item_t *item);
EXPORT double zub_data_item_get_double(zub_data_item_t *item);
EXPORT bool zub_data_item_get_bool(zub_data_item_t *item);
EXPORT zub_data_t *zub_data_item_get_obj(zub_data_item_t *item);
EXPORT zub_data_array_t *zub_data_item_get_array(zub_data_item_t *item);

EXPORT const char *zub_data_item_get_default_string(zub_data_item_t *item);
EXPORT long long zub_data_item_get_default_int(zub_data_item_t *item);
EXPORT double zub_data_item_get_default_double(zub_data_item_t *item);
EXPORT bool zub_data_item_get_default_bool(zub_data_item_t *item);
EXPORT zub_data_t *zub_data_item_get_default_obj(zub_data_item_t *item);
EXPORT zub_data_array_t *zub_data_item_get_default_array(zub_data_item_t *item);

EXPORT const char *zub_data_item_get_autoselect_string(zub_data_item_t *item);
EXPORT long long zub_data_item_get_autoselect_int(zub_data_item_t *item);
EXPORT double zub_data_item_get_autoselect_double(zub_data_item_t *item);
EXPORT bool zub_data_item_get_autoselect_bool(zub_data_item_t *item);
EXPORT zub_data_t *zub_data_item_get_autoselect_obj(zub_data_item_t *item);
EXPORT zub_data_array_t *zub_data_item_get_autoselect_array(zub_data_item_t *item);

/* ---------------------------------------------------------------------------------- */
/* Vectors, quaternions and frame rates, stored as nested objects ("x", "y", "z", "w" as
 * doubles; "numerator" and "denominator" as doubles, or only "option").  The vector
 * getters leave the output untouched when the value is absent; a missing component
 * reads as 0. */

EXPORT void zub_data_set_vec2(zub_data_t *data, const char *name, const struct vec2 *val);
EXPORT void zub_data_set_vec3(zub_data_t *data, const char *name, const struct vec3 *val);
EXPORT void zub_data_set_vec4(zub_data_t *data, const char *name, const struct vec4 *val);
EXPORT void zub_data_set_quat(zub_data_t *data, const char *name, const struct quat *val);

EXPORT void zub_data_set_default_vec2(zub_data_t *data, const char *name, const struct vec2 *val);
EXPORT void zub_data_set_default_vec3(zub_data_t *data, const char *name, const struct vec3 *val);
EXPORT void zub_data_set_default_vec4(zub_data_t *data, const char *name, const struct vec4 *val);
EXPORT void zub_data_set_default_quat(zub_data_t *data, const char *name, const struct quat *val);

EXPORT void zub_data_set_autoselect_vec2(zub_data_t *data, const char *name,
					 const struct vec2 *val);
EXPORT void zub_data_set_autoselect_vec3(zub_data_t *data, const char *name,
					 const struct vec3 *val);
EXPORT void zub_data_set_autoselect_vec4(zub_data_t *data, const char *name,
					 const struct vec4 *val);
EXPORT void zub_data_set_autoselect_quat(zub_data_t *data, const char *name,
					 const struct quat *val);

EXPORT void zub_data_get_vec2(zub_data_t *data, const char *name, struct vec2 *val);
EXPORT void zub_data_get_vec3(zub_data_t *data, const char *name, struct vec3 *val);
EXPORT void zub_data_get_vec4(zub_data_t *data, const char *name, struct vec4 *val);
EXPORT void zub_data_get_quat(zub_data_t *data, const char *name, struct quat *val);

EXPORT void zub_data_get_default_vec2(zub_data_t *data, const char *name, struct vec2 *val);
EXPORT void zub_data_get_default_vec3(zub_data_t *data, const char *name, struct vec3 *val);
EXPORT void zub_data_get_default_vec4(zub_data_t *data, const char *name, struct vec4 *val);
EXPORT void zub_data_get_default_quat(zub_data_t *data, const char *name, struct quat *val);

EXPORT void zub_data_get_autoselect_vec2(zub_data_t *data, const char *name, struct vec2 *val);
EXPORT void zub_data_get_autoselect_vec3(zub_data_t *data, const char *name, struct vec3 *val);
EXPORT void zub_data_get_autoselect_vec4(zub_data_t *data, const char *name, struct vec4 *val);
EXPORT void zub_data_get_autoselect_quat(zub_data_t *data, const char *name, struct quat *val);

/* With an option text only "option" is stored (the fraction is not). */
EXPORT void zub_data_set_frames_per_second(zub_data_t *data, const char *name,
					   struct zub_frames_per_second fps, const char *option);
EXPORT void zub_data_set_default_frames_per_second(zub_data_t *data, const char *name,
						   struct zub_frames_per_second fps,
						   const char *option);
EXPORT void zub_data_set_autoselect_frames_per_second(zub_data_t *data, const char *name,
						      struct zub_frames_per_second fps,
						      const char *option);

/* True with *option set when option is given and an option text is stored; otherwise
 * true when both parts are stored and non-zero (each clamped to 0 ... 4294967295). */
EXPORT bool zub_data_get_frames_per_second(zub_data_t *data, const char *name,
					   struct zub_frames_per_second *fps, const char **option);
EXPORT bool zub_data_get_default_frames_per_second(zub_data_t *data, const char *name,
						   struct zub_frames_per_second *fps,
						   const char **option);
EXPORT bool zub_data_get_autoselect_frames_per_second(zub_data_t *data, const char *name,
						      struct zub_frames_per_second *fps,
						      const char **option);

EXPORT void zub_data_item_set_frames_per_second(zub_data_item_t **item,
						struct zub_frames_per_second fps,
						const char *option);
EXPORT void zub_data_item_set_default_frames_per_second(zub_data_item_t **item,
							struct zub_frames_per_second fps,
							const char *option);
EXPORT void zub_data_item_set_autoselect_frames_per_second(zub_data_item_t **item,
							   struct zub_frames_per_second fps,
							   const char *option);

EXPORT bool zub_data_item_get_frames_per_second(zub_data_item_t *item,
						struct zub_frames_per_second *fps,
						const char **option);
EXPORT bool zub_data_item_get_default_frames_per_second(zub_data_item_t *item,
							struct zub_frames_per_second *fps,
							const char **option);
EXPORT bool zub_data_item_get_autoselect_frames_per_second(zub_data_item_t *item,
							   struct zub_frames_per_second *fps,
							   const char **option);

ZUB_EXTERN_C_END
