// Deep copies between settings objects: applying user values, and building an object
// from the defaults.
#include "zub-data-internal.h"

#include <string.h>

// Copies settings trees so that source and result share no nested object or array. zub_data_apply
// walks the user values and calls itself for objects and copy_array for arrays, which in turn
// applies each element to a fresh object. zub_data_get_defaults and defaults_of_array recurse in
// the same way but read the default layer. Each nested copy is released once its container holds
// it.
static zub_data_array_t *copy_array(zub_data_array_t *src);

// A nested object is replaced as a whole, not merged: applying pos {x: 5} over pos {x: 1, y: 2}
// leaves pos {x: 5}.
void zub_data_apply(zub_data_t *target, zub_data_t *apply_data)
{
	// Applying an object to itself would hand the setter a pointer into the very value it is
	// overwriting.
	if (!target || !apply_data || target == apply_data)
		return;

	for (zub_data_item_t *item = apply_data->first_item; item; item = item->next) {
		// Items holding only a default or autoselect value are skipped, so the target's own value
		// for that name survives.
		const void *val = item_value(item, LAYER_USER, item->type);
		if (!val)
			continue;

		switch (item->type) {
		case ZUB_DATA_VALUE_STRING:
		case ZUB_DATA_VALUE_NUMBER:
		case ZUB_DATA_VALUE_BOOL:
			data_set_layer(target, item->name, LAYER_USER, item->type, val,
				       item->size[LAYER_USER]);
			break;
		case ZUB_DATA_VALUE_OBJECT: {
			zub_data_t *src = item_peek_obj(item, LAYER_USER);
			if (!src)
				break;
			// The target gets its own copy, never the source's nested object.
			zub_data_t *copy = zub_data_create();
			zub_data_apply(copy, src);
			zub_data_set_obj(target, item->name, copy);
			zub_data_release(copy);
			break;
		}
		case ZUB_DATA_VALUE_ARRAY: {
			zub_data_array_t *src = item_peek_array(item, LAYER_USER);
			if (!src)
				break;
			zub_data_array_t *copy = copy_array(src);
			zub_data_set_array(target, item->name, copy);
			zub_data_array_release(copy);
			break;
		}
		default:
			break;
		}
	}
}

static zub_data_array_t *copy_array(zub_data_array_t *src)
{
	zub_data_array_t *copy = zub_data_array_create();
	da_reserve(copy->objects, src->objects.num);
	for (size_t i = 0; i < src->objects.num; i++) {
		zub_data_t *element = zub_data_create();
		zub_data_apply(element, src->objects.array[i]);
		zub_data_array_push_back(copy, element);
		zub_data_release(element);
	}
	return copy;
}

// A null source gives an empty array. Elements are built from their own defaults, not from their
// user values.
static zub_data_array_t *defaults_of_array(zub_data_array_t *src)
{
	zub_data_array_t *out = zub_data_array_create();
	size_t count = zub_data_array_count(src);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *element = zub_data_get_defaults(src->objects.array[i]);
		zub_data_array_push_back(out, element);
		zub_data_release(element);
	}
	return out;
}

// The caller owns the result, which is a new object even for null input.
zub_data_t *zub_data_get_defaults(zub_data_t *data)
{
	zub_data_t *defaults = zub_data_create();
	if (!data)
		return defaults;

	for (zub_data_item_t *item = data->first_item; item; item = item->next) {
		switch (item->type) {
		case ZUB_DATA_VALUE_STRING:
			zub_data_set_string(defaults, item->name,
					    item_read_string(item, LAYER_DEFAULT));
			break;
		case ZUB_DATA_VALUE_NUMBER:
			switch (zub_data_item_numtype(item)) {
			case ZUB_DATA_NUMBER_INT:
				zub_data_set_int(defaults, item->name,
						 item_read_int(item, LAYER_DEFAULT));
				break;
			case ZUB_DATA_NUMBER_DOUBLE:
				zub_data_set_double(defaults, item->name,
						    item_read_double(item, LAYER_DEFAULT));
				break;
			default:
				break;
			}
			break;
		case ZUB_DATA_VALUE_BOOL:
			zub_data_set_bool(defaults, item->name,
					  item_read_bool(item, LAYER_DEFAULT));
			break;
		case ZUB_DATA_VALUE_OBJECT: {
			// Without a default object the peek yields null, and the recursive call turns that
			// into an empty object.
			zub_data_t *obj = zub_data_get_defaults(item_peek_obj(item, LAYER_DEFAULT));
			zub_data_set_obj(defaults, item->name, obj);
			zub_data_release(obj);
			break;
		}
		case ZUB_DATA_VALUE_ARRAY: {
			zub_data_array_t *arr =
			    defaults_of_array(item_peek_array(item, LAYER_DEFAULT));
			zub_data_set_array(defaults, item->name, arr);
			zub_data_array_release(arr);
			break;
		}
		default:
			break;
		}
	}
	return defaults;
}
