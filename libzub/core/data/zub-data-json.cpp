// JSON text and file forms of settings objects (user values only).
#include "zub-data-internal.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"
#include "util/text-convert.h"

#include <jansson.h>
#include <stdlib.h>
#include <string.h>

/* ---------------------------------------------------------------------------------- */
/* Settings to JSON */

static json_t *zub_data_to_json_object(zub_data_t *data);

/* A member the JSON library refused would silently vanish from the saved file; say which
 * one.  A name that is not valid UTF-8 is shown with its bytes escaped. */
static void log_unwritable_member(const char *name, const char *reason)
{
	struct dstr shown = {0};
	if (utf8_is_valid(name, strlen(name))) {
		dstr_copy(&shown, name);
	} else {
		// Printable ASCII is kept and other bytes become hex, so the letter a followed by byte 255
		// is shown as a\xFF. The bytes are read as unsigned so that high values do not turn
		// negative.
		for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
			if (*p >= 0x20 && *p < 0x7F)
				dstr_catf(&shown, "%c", *p);
			else
				dstr_catf(&shown, "\\x%02X", *p);
		}
	}
	blog(LOG_WARNING, "zub-data: [zub_data_to_json_object] Could not write member \"%s\": %s",
	     shown.array ? shown.array : "", reason);
	dstr_free(&shown);
}

// A null array gives an empty JSON array.
static json_t *array_to_json(zub_data_array_t *array)
{
	json_t *json = json_array();
	size_t count = zub_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *element = zub_data_array_item(array, i);
		// The append takes over the new JSON value, so it needs no json_decref here.
		json_array_append_new(json, zub_data_to_json_object(element));
		zub_data_release(element);
	}
	return json;
}

/* The JSON value of an item's user value; null with *reason set when the library
 * cannot represent it. */
static json_t *item_to_json(zub_data_item_t *item, const char **reason)
{
	switch (item->type) {
	case ZUB_DATA_VALUE_STRING: {
		const char *str = item_read_string(item, LAYER_USER);
		json_t *json = json_string(str);
		if (!json)
			*reason = "the text is not valid UTF-8";
		return json;
	}
	case ZUB_DATA_VALUE_NUMBER: {
		// Integers and doubles stay distinct in the text: 5 is written as 5 and 5.0 as 5.0, and
		// the parser restores the same kinds.
		if (zub_data_item_numtype(item) == ZUB_DATA_NUMBER_INT)
			return json_integer(item_read_int(item, LAYER_USER));
		// Jansson refuses NaN and infinity, which JSON has no form for.
		json_t *json = json_real(item_read_double(item, LAYER_USER));
		if (!json)
			*reason = "the number is not finite";
		return json;
	}
	case ZUB_DATA_VALUE_BOOL:
		return json_boolean(item_read_bool(item, LAYER_USER));
	case ZUB_DATA_VALUE_OBJECT: {
		zub_data_t *obj = zub_data_item_get_obj(item);
		json_t *json = zub_data_to_json_object(obj);
		zub_data_release(obj);
		return json;
	}
	case ZUB_DATA_VALUE_ARRAY: {
		zub_data_array_t *array = zub_data_item_get_array(item);
		json_t *json = array_to_json(array);
		zub_data_array_release(array);
		return json;
	}
	default:
		*reason = "the value has no type";
		return NULL;
	}
}

// Builds the tree recursively through item_to_json. A member that cannot be written is logged and
// left out, and the rest are still saved.
static json_t *zub_data_to_json_object(zub_data_t *data)
{
	json_t *json = json_object();
	zub_data_item_t *item = zub_data_first(data);

	while (item) {
		// Default and autoselect values are not written, so code that loads the text has to set
		// its defaults again.
		if (zub_data_item_has_user_value(item)) {
			// Stays in use when a nested object or array fails, since those cases set no reason of
			// their own.
			const char *reason = "the value could not be built";
			json_t *value = item_to_json(item, &reason);
			if (!value) {
				log_unwritable_member(item->name, reason);
			} else if (json_object_set_new(json, item->name, value) != 0) {
				// json_object_set_new has released the value.
				log_unwritable_member(item->name, "the name is not valid UTF-8");
			}
		}
		zub_data_item_next(&item);
	}
	return json;
}

static const char *produce_json(zub_data_t *data)
{
	// This invalidates any pointer that an earlier zub_data_get_json or zub_data_get_last_json
	// call returned for this object.
	free(data->json);
	data->json = NULL;

	json_t *root = zub_data_to_json_object(data);
	// Compact output has no spaces, and members keep the order in which they were added.
	data->json = json_dumps(root, JSON_COMPACT | JSON_PRESERVE_ORDER);
	json_decref(root);
	return data->json;
}

// Builds the text afresh on each call. It belongs to the settings object, so the caller must not
// free it.
const char *zub_data_get_json(zub_data_t *data)
{
	return data ? produce_json(data) : NULL;
}

// Returns the stored text without rebuilding it, so it may lag behind later changes; it is null
// when none has been produced.
const char *zub_data_get_last_json(zub_data_t *data)
{
	return data ? data->json : NULL;
}

// Also refreshes the text that zub_data_get_last_json returns. An object without user values is
// still written, as {}.
bool zub_data_save_json(zub_data_t *data, const char *file)
{
	if (!data)
		return false;
	const char *json = produce_json(data);
	if (!json || !*json)
		return false;
	return os_quick_write_utf8_file(file, json, strlen(json), false);
}

bool zub_data_save_json_safe(zub_data_t *data, const char *file, const char *temp_ext,
			     const char *backup_ext)
{
	if (!data)
		return false;
	const char *json = produce_json(data);
	if (!json || !*json)
		return false;
	return os_quick_write_utf8_file_safe(file, json, strlen(json), false, temp_ext, backup_ext);
}

/* ---------------------------------------------------------------------------------- */
/* JSON to settings */

static void zub_data_from_json_object(zub_data_t *data, json_t *json);

static zub_data_array_t *zub_data_array_from_json(json_t *json)
{
	zub_data_array_t *array = zub_data_array_create();
	size_t idx;
	json_t *element;
	json_array_foreach(json, idx, element)
	{
		// Settings arrays hold only objects, so other elements are dropped and later ones move up:
		// [1, {"a": 2}, "x"] gives a single element at index 0.
		if (!json_is_object(element))
			continue;
		zub_data_t *obj = zub_data_create();
		zub_data_from_json_object(obj, element);
		zub_data_array_push_back(array, obj);
		zub_data_release(obj);
	}
	return array;
}

// Every value is stored through the plain setters, and nested objects and arrays are built
// completely before they are attached.
static void zub_data_from_json_object(zub_data_t *data, json_t *json)
{
	const char *key;
	json_t *value;
	json_object_foreach(json, key, value)
	{
		switch (json_typeof(value)) {
		case JSON_OBJECT: {
			zub_data_t *obj = zub_data_create();
			zub_data_from_json_object(obj, value);
			zub_data_set_obj(data, key, obj);
			zub_data_release(obj);
			break;
		}
		case JSON_ARRAY: {
			zub_data_array_t *array = zub_data_array_from_json(value);
			zub_data_set_array(data, key, array);
			zub_data_array_release(array);
			break;
		}
		case JSON_STRING:
			zub_data_set_string(data, key, json_string_value(value));
			break;
		case JSON_INTEGER:
			zub_data_set_int(data, key, json_integer_value(value));
			break;
		case JSON_REAL:
			zub_data_set_double(data, key, json_real_value(value));
			break;
		case JSON_TRUE:
			zub_data_set_bool(data, key, true);
			break;
		case JSON_FALSE:
			zub_data_set_bool(data, key, false);
			break;
		// A null member creates no item, so reading that name behaves as if it were absent from
		// the text.
		case JSON_NULL:
			break;
		}
	}
}

zub_data_t *zub_data_create_from_json(const char *json_string)
{
	json_error_t error;
	// A repeated name within one object is a parse error: {"a": 1, "a": 2} is refused instead of
	// keeping the last value.
	json_t *root = json_loads(json_string ? json_string : "", JSON_REJECT_DUPLICATES, &error);
	if (!root) {
		blog(LOG_ERROR,
		     "zub-data: [zub_data_create_from_json] Failed reading json string (%d): %s",
		     error.line, error.text);
		return NULL;
	}

	zub_data_t *data = zub_data_create();
	// Valid JSON with an array at the top gives an empty settings object, not null.
	if (json_is_object(root))
		zub_data_from_json_object(data, root);
	json_decref(root);
	return data;
}

// Null means that the file could not be read or did not parse; the caller owns any other result.
zub_data_t *zub_data_create_from_json_file(const char *json_file)
{
	if (!json_file)
		return NULL;
	char *text = os_quick_read_utf8_file(json_file);
	if (!text)
		return NULL;
	zub_data_t *data = zub_data_create_from_json(text);
	bfree(text);
	return data;
}

zub_data_t *zub_data_create_from_json_file_safe(const char *json_file, const char *backup_ext)
{
	zub_data_t *data = zub_data_create_from_json_file(json_file);
	// A main file that parses is returned as it is, and the backup is not looked at.
	if (data || !backup_ext || !*backup_ext)
		return data;

	struct dstr backup = {0};
	dstr_copy(&backup, json_file);
	// The extension works with or without its dot: for scene.json, both bak and .bak lead to
	// scene.json.bak.
	if (*backup_ext != '.')
		dstr_cat(&backup, ".");
	dstr_cat(&backup, backup_ext);

	if (os_file_exists(backup.array)) {
		blog(LOG_WARNING, "zub-data: [zub_data_create_from_json_file_safe] "
				  "attempting backup file");

		// The backup replaces the damaged file only once it is known to parse; a
		// damaged backup leaves both files as they were.
		data = zub_data_create_from_json_file(backup.array);
		// The data is already in memory, so it is returned whether or not the rename succeeds.
		if (data)
			os_rename(backup.array, json_file);
	}

	dstr_free(&backup);
	return data;
}
