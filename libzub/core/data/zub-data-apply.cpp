// Deep copies between settings objects: applying user values, building an object from
// the defaults, and whole snapshots.
#include "zub-data-internal.h"

#include <string.h>

static zub_data_array_t *copy_array(zub_data_array_t *src);

void zub_data_apply(zub_data_t *target, zub_data_t *apply_data)
{
	if (!target || !apply_data || target == apply_data)
		return;

	for (zub_data_item_t *item = apply_data->first_item; item; item = item->next) {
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

/* A new array of made(element) for each element of src (none for a null src). */
static zub_data_array_t *map_array(zub_data_array_t *src, zub_data_t *(*made)(zub_data_t *))
{
	zub_data_array_t *out = zub_data_array_create();
	const size_t count = src ? src->objects.num : 0;
	da_reserve(out->objects, count);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *element = made(src->objects.array[i]);
		zub_data_array_push_back(out, element);
		zub_data_release(element);
	}
	return out;
}

static zub_data_t *user_values_of(zub_data_t *data)
{
	zub_data_t *copy = zub_data_create();
	zub_data_apply(copy, data);
	return copy;
}

static zub_data_array_t *copy_array(zub_data_array_t *src)
{
	return map_array(src, user_values_of);
}

zub_data_t *data_snapshot(zub_data_t *data)
{
	zub_data_t *copy = zub_data_create();
	if (!data)
		return copy;

	for (zub_data_item_t *item = data->first_item; item; item = item->next) {
		for (int layer = 0; layer < LAYER_COUNT; layer++) {
			const void *val = item_value(item, (enum data_layer)layer, item->type);
			if (!val)
				continue;
			if (item->type == ZUB_DATA_VALUE_OBJECT ||
			    item->type == ZUB_DATA_VALUE_ARRAY) {
				/* Nested objects are copied too, never shared with the original. */
				const enum data_layer l = (enum data_layer)layer;
				zub_data_t *obj = NULL;
				zub_data_array_t *array = NULL;
				if (item->type == ZUB_DATA_VALUE_OBJECT && item_peek_obj(item, l))
					obj = data_snapshot(item_peek_obj(item, l));
				if (item->type == ZUB_DATA_VALUE_ARRAY && item_peek_array(item, l))
					array = map_array(item_peek_array(item, l), data_snapshot);
				void *nested = obj ? (void *)obj : (void *)array;
				data_set_layer(copy, item->name, l, item->type, &nested,
					       sizeof(nested));
				zub_data_release(obj);
				zub_data_array_release(array);
			} else {
				data_set_layer(copy, item->name, (enum data_layer)layer, item->type,
					       val, item->size[layer]);
			}
		}
	}
	return copy;
}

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
			zub_data_t *obj = zub_data_get_defaults(item_peek_obj(item, LAYER_DEFAULT));
			zub_data_set_obj(defaults, item->name, obj);
			zub_data_release(obj);
			break;
		}
		case ZUB_DATA_VALUE_ARRAY: {
			zub_data_array_t *arr =
			    map_array(item_peek_array(item, LAYER_DEFAULT), zub_data_get_defaults);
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
