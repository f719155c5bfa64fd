// Reference-counted arrays of settings objects.
#include "zub-data-internal.h"
#include "util/bmem.h"
#include "util/base.h"

// Manages arrays whose elements are counted references to settings objects. Creation gives the
// caller the first reference, adding an element takes one on the object, and the last release of
// the array gives them all back. Null objects are refused on insertion, so elements can be used
// without a check.
zub_data_array_t *zub_data_array_create(void)
{
	zub_data_array_t *array = (zub_data_array_t *)bzalloc(sizeof(*array));
	array->ref = 1;
	return array;
}

void zub_data_array_addref(zub_data_array_t *array)
{
	if (array)
		data_ref_inc(&array->ref);
}

void zub_data_array_release(zub_data_array_t *array)
{
	// Only the caller that brings the count to zero goes on to free the elements and the storage.
	if (!array || data_ref_dec(&array->ref) != 0)
		return;
	for (size_t i = 0; i < array->objects.num; i++)
		zub_data_release(array->objects.array[i]);
	da_free(array->objects);
	bfree(array);
}

size_t zub_data_array_count(zub_data_array_t *array)
{
	return array ? array->objects.num : 0;
}

// Returns a new reference that the caller must release, or null when the index is out of range.
zub_data_t *zub_data_array_item(zub_data_array_t *array, size_t idx)
{
	if (!array || idx >= array->objects.num)
		return NULL;
	zub_data_t *data = array->objects.array[idx];
	zub_data_addref(data);
	return data;
}

size_t zub_data_array_push_back(zub_data_array_t *array, zub_data_t *obj)
{
	if (!array || !obj)
		return 0;
	zub_data_addref(obj);
	return da_push_back(array->objects, &obj);
}

void zub_data_array_insert(zub_data_array_t *array, size_t idx, zub_data_t *obj)
{
	if (!array || !obj)
		return;
	// An index equal to the count is allowed and appends: with 3 elements, 3 is accepted and 4 is
	// refused.
	if (idx > array->objects.num) {
		blog(LOG_WARNING,
		     "zub-data: [zub_data_array_insert] index %zu is past the end of the array "
		     "(%zu elements); nothing inserted",
		     idx, array->objects.num);
		return;
	}
	zub_data_addref(obj);
	da_insert(array->objects, idx, &obj);
}

void zub_data_array_push_back_array(zub_data_array_t *array, zub_data_array_t *array2)
{
	if (!array || !array2)
		return;

	// Counted first: array2 may be array itself.
	size_t old_num = array->objects.num;
	size_t add = array2->objects.num;
	// The resize may move the storage, so array2's elements are looked up afterwards, inside the
	// loop. Appending [a, b] to itself gives [a, b, a, b].
	da_resize(array->objects, old_num + add);
	for (size_t i = 0; i < add; i++) {
		zub_data_t *obj = array2->objects.array[i];
		zub_data_addref(obj);
		array->objects.array[old_num + i] = obj;
	}
}

void zub_data_array_erase(zub_data_array_t *array, size_t idx)
{
	if (!array || idx >= array->objects.num)
		return;
	zub_data_release(array->objects.array[idx]);
	da_erase(array->objects, idx);
}

// The callback borrows each element and must add a reference to keep it.
void zub_data_array_enum(zub_data_array_t *array, void (*cb)(zub_data_t *data, void *param),
			 void *param)
{
	if (!array || !cb)
		return;
	for (size_t i = 0; i < array->objects.num; i++)
		cb(array->objects.array[i], param);
}
