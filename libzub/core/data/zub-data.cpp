// Settings objects and items: the sorted item list, the layered value storage, and the
// plain typed getters and setters.
#include "zub-data-internal.h"
#include "util/bmem.h"
#include "util/base.h"

#include <stdlib.h>
#include <string.h>

// Keeps named settings as a name-sorted linked list of reference-counted items, each with room for
// one value per layer, packed into a single byte block. Setters encode a C value, find or create
// the item, and end in write_layer, which swaps references, lays the block out again and copies
// the bytes in. Getters find the item, check its type and read one layer, or the first filled one.
// The list owns one reference to a linked item and a handle given out owns another, so an item can
// outlive its place in the list. No lock guards the list or the block.
static const char empty_string[] = "";

static inline size_t align32(size_t size)
{
	// Rounds up to a multiple of 32: 5 becomes 32, 32 stays 32, 33 becomes 64 and 0 stays 0, so an
	// empty layer takes no room.
	return (size + 31) & ~(size_t)31;
}

/* ---------------------------------------------------------------------------------- */
/* Value storage */

static inline size_t layer_offset(const zub_data_item_t *item, int layer)
{
	// Offsets are not stored but summed from the padded slots of the earlier layers, so they are
	// right only while slot[] matches the bytes in the block. Slots of 32, 0 and 9 put the layers
	// at 0, 32 and 32.
	size_t off = 0;
	for (int i = 0; i < layer; i++)
		off += item->slot[i];
	return off;
}

static void release_handle(enum zub_data_value_type type, const void *value)
{
	// The block holds the pointer itself as raw bytes, so it is copied out rather than read
	// through a cast. Other value types own nothing and pass through untouched.
	void *handle;
	memcpy(&handle, value, sizeof(handle));
	if (type == ZUB_DATA_VALUE_OBJECT)
		zub_data_release((zub_data_t *)handle);
	else if (type == ZUB_DATA_VALUE_ARRAY)
		zub_data_array_release((zub_data_array_t *)handle);
}

static void addref_handle(enum zub_data_value_type type, const void *value)
{
	// Counterpart of release_handle: the reference taken here belongs to the layer, and is given
	// back when that layer is overwritten, unset or destroyed.
	void *handle;
	memcpy(&handle, value, sizeof(handle));
	if (type == ZUB_DATA_VALUE_OBJECT)
		zub_data_addref((zub_data_t *)handle);
	else if (type == ZUB_DATA_VALUE_ARRAY)
		zub_data_array_addref((zub_data_array_t *)handle);
}

static inline bool holds_handles(enum zub_data_value_type type)
{
	return type == ZUB_DATA_VALUE_OBJECT || type == ZUB_DATA_VALUE_ARRAY;
}

static void release_layer_value(zub_data_item_t *item, int layer)
{
	// Size 0 marks an empty layer, whose bytes may be stale and must not be read as a handle. The
	// size is left as it was, so the caller has to overwrite or clear the layer next, or the same
	// reference would be released twice.
	if (item->size[layer] && holds_handles(item->type))
		release_handle(item->type, item->values + layer_offset(item, layer));
}

/* Resizes one layer to new_size (0 removes it) and lays the block out again: each slot
 * is padded to 32 bytes while a later layer has a value, and the other layers' bytes are
 * moved to their new places.  The value bytes of the layer itself are left for the
 * caller to write.  The old value of that layer must already be released. */
static void resize_layer(zub_data_item_t *item, int layer, size_t new_size)
{
	size_t size[LAYER_COUNT], slot[LAYER_COUNT], old_off[LAYER_COUNT], new_off[LAYER_COUNT];

	// The old offsets have to be taken now, because layer_offset works from slot[], which is
	// replaced at the end.
	for (int i = 0; i < LAYER_COUNT; i++) {
		size[i] = item->size[i];
		old_off[i] = layer_offset(item, i);
	}
	size[layer] = new_size;

	// Only a layer with a filled layer after it is padded. Sizes 5, 0 and 9 give slots 32, 0 and
	// 9, offsets 0, 32 and 32, and a need of 41 bytes.
	for (int i = 0; i < LAYER_COUNT; i++) {
		bool later = false;
		for (int j = i + 1; j < LAYER_COUNT; j++)
			later = later || size[j] != 0;
		slot[i] = (size[i] && later) ? align32(size[i]) : size[i];
	}
	new_off[0] = 0;
	for (int i = 1; i < LAYER_COUNT; i++)
		new_off[i] = new_off[i - 1] + slot[i - 1];

	// The block only ever grows. Removing or shrinking a layer keeps the capacity, so a later
	// value of similar size needs no allocation.
	size_t needed = new_off[LAYER_COUNT - 1] + size[LAYER_COUNT - 1];
	if (needed > item->capacity) {
		// Inline values sit inside the item's own allocation and cannot be given to brealloc. They
		// move to a separate block once, and the inline room then stays unused until the item is
		// freed.
		if (item->values_inline) {
			uint8_t *block = (uint8_t *)bmalloc(needed);
			memcpy(block, item->values, item->capacity);
			item->values = block;
			item->values_inline = false;
		} else {
			item->values = (uint8_t *)brealloc(item->values, needed);
		}
		item->capacity = needed;
	}

	// Layers only ever shift together in one direction for a given change; moving the
	// right-movers from the back and the left-movers from the front never overwrites
	// bytes that still have to move.
	for (int i = LAYER_COUNT - 1; i >= 0; i--)
		if (i != layer && item->size[i] && new_off[i] > old_off[i])
			memmove(item->values + new_off[i], item->values + old_off[i], size[i]);
	for (int i = 0; i < LAYER_COUNT; i++)
		if (i != layer && item->size[i] && new_off[i] < old_off[i])
			memmove(item->values + new_off[i], item->values + old_off[i], size[i]);

	// From here on layer_offset returns the new places, which write_layer relies on when it copies
	// the value in.
	for (int i = 0; i < LAYER_COUNT; i++) {
		item->size[i] = size[i];
		item->slot[i] = slot[i];
	}
}

static void write_layer(zub_data_item_t *item, int layer, const void *val, size_t size)
{
	// A value read from this same item (a string getter's result, say) may move or be
	// overwritten by the layout change: take a private copy first.
	void *own_copy = NULL;
	const uint8_t *src = (const uint8_t *)val;
	if (item->values && src >= item->values && src < item->values + item->capacity) {
		own_copy = bmemdup(val, size);
		val = own_copy;
	}

	// Reference the new handle before the old one is released, so storing the handle
	// that is already there cannot free it.
	if (holds_handles(item->type))
		addref_handle(item->type, val);
	// The release must come before the resize, since it finds the old handle through the old
	// offsets and reads it from bytes the resize may move.
	release_layer_value(item, layer);
	resize_layer(item, layer, size);
	// The address is worked out afresh because the resize may have replaced the block or shifted
	// this layer.
	memcpy(item->values + layer_offset(item, layer), val, size);
	bfree(own_copy);
}

static void unset_layer(zub_data_item_t *item, int layer)
{
	// A null item is accepted so that callers can pass a lookup result straight in. The item stays
	// in the list with its name and type even when its last layer is removed.
	if (!item || !item->size[layer])
		return;
	release_layer_value(item, layer);
	resize_layer(item, layer, 0);
}

/* A value of another type cannot share the item: every layer of the old type goes. */
static void drop_all_layers(zub_data_item_t *item)
{
	// Two passes are needed: clearing a slot while handles are still being released would shift
	// the offsets of the layers behind it, and the wrong bytes would be taken for a handle.
	for (int i = 0; i < LAYER_COUNT; i++)
		release_layer_value(item, i);
	// The block and its capacity are kept for the value that follows.
	for (int i = 0; i < LAYER_COUNT; i++) {
		item->size[i] = 0;
		item->slot[i] = 0;
	}
}

void item_set_layer(zub_data_item_t *item, enum data_layer layer, enum zub_data_value_type type,
		    const void *val, size_t size)
{
	if (!item)
		return;
	// Changing the type affects the whole item, not just the layer being written: storing a user
	// number over an item with a default string drops that string, and only the number remains.
	if (item->type != type) {
		// Defaults never retype an item: the owner's declared type must not override
		// the value that is there.
		if (layer == LAYER_DEFAULT)
			return;
		drop_all_layers(item);
		item->type = type;
	}
	write_layer(item, layer, val, size);
}

const void *item_value(const zub_data_item_t *item, enum data_layer layer,
		       enum zub_data_value_type type)
{
	// A type mismatch reads the same as no value; nothing is converted between types here. The
	// pointer returned leads into the item's block, so it holds only until the item is next
	// changed or freed.
	if (!item || item->type != type)
		return NULL;
	if (layer == LAYER_FIRST) {
		// Layers are tried in index order, so a lower-numbered layer hides the ones after it.
		for (int i = 0; i < LAYER_COUNT; i++)
			if (item->size[i])
				return item->values + layer_offset(item, i);
		return NULL;
	}
	if (!item->size[layer])
		return NULL;
	return item->values + layer_offset(item, layer);
}

/* ---------------------------------------------------------------------------------- */
/* Items and the sorted list */

/* One allocation holds the header, the name and room for the first value, which
 * begins 32-byte aligned. */
static zub_data_item_t *item_create(zub_data_t *parent, const char *name, size_t value_size)
{
	size_t name_len = strlen(name);
	// With a header of, say, 104 bytes and the name "width", 104 + 5 + 1 = 110 is rounded up to
	// 128, where the value begins.
	size_t values_offset = align32(sizeof(zub_data_item_t) + name_len + 1);
	uint8_t *block = (uint8_t *)bmalloc(values_offset + value_size);
	// Zeroing stops short of the value bytes, which the first write fills. The zero sizes and
	// slots are what make the new item count as empty in write_layer.
	memset(block, 0, values_offset);

	zub_data_item_t *item = (zub_data_item_t *)block;
	char *name_copy = (char *)(item + 1);
	memcpy(name_copy, name, name_len + 1);
	// This first reference becomes the list's own once the item is linked.
	item->ref = 1;
	// A plain back pointer that holds no reference, so it has to be cleared before the object goes
	// away.
	item->parent = parent;
	item->name = name_copy;
	item->values = block + values_offset;
	item->values_inline = true;
	// Empty layers take no room, so the first value fits exactly, whichever layer it is written
	// to.
	item->capacity = value_size;
	return item;
}

static void item_destroy(zub_data_item_t *item)
{
	// Handles are released while the block is still there to read them from.
	for (int i = 0; i < LAYER_COUNT; i++)
		release_layer_value(item, i);
	// Inline values and the name are part of the item's block and go with it; only values that
	// were moved out need freeing separately.
	if (!item->values_inline)
		bfree(item->values);
	bfree(item);
}

static void item_addref(zub_data_item_t *item)
{
	data_ref_inc(&item->ref);
}

/* Takes the item out of its parent's list; the caller drops the list's reference. */
static bool item_detach(zub_data_item_t *item)
{
	// A null parent means the item has already left its list. The result tells the caller whether
	// there is a list reference to drop, so removing an item twice does not drop it twice.
	zub_data_t *parent = item->parent;
	if (!parent)
		return false;

	// Following the address of each link, rather than the items, lets the head and a middle item
	// be unlinked by the same assignment.
	zub_data_item_t **link = &parent->first_item;
	while (*link && *link != item)
		link = &(*link)->next;
	if (*link)
		*link = item->next;
	item->parent = NULL;
	// With the link cleared, stepping on from a handle to a removed item ends the walk instead of
	// entering the old list.
	item->next = NULL;
	return true;
}

static void item_release_ref(zub_data_item_t *item)
{
	// Detaching comes before destroying so that no list is left pointing at freed memory; it does
	// nothing if the item was already taken out.
	if (data_ref_dec(&item->ref) == 0) {
		item_detach(item);
		item_destroy(item);
	}
}

static inline int name_cmp(const char *a, const char *b)
{
	return strcmp(a, b); // unsigned byte order
}

zub_data_item_t *data_find_item(zub_data_t *data, const char *name)
{
	// The item comes back without a reference of its own, so it is good only while the list keeps
	// it. Public functions that hand it out add one.
	if (!data || !name)
		return NULL;
	for (zub_data_item_t *item = data->first_item; item; item = item->next) {
		int cmp = name_cmp(item->name, name);
		if (cmp == 0)
			return item;
		if (cmp > 0)
			break; // sorted: the name cannot come later
	}
	return NULL;
}

static void list_insert_sorted(zub_data_t *data, zub_data_item_t *item)
{
	zub_data_item_t **link = &data->first_item;
	// The search for a name stops at the first greater one, so this order must hold after each
	// insert. Names stay unique because data_set_layer inserts only those it did not find.
	while (*link && name_cmp((*link)->name, item->name) <= 0)
		link = &(*link)->next;
	item->next = *link;
	*link = item;
}

void data_set_layer(zub_data_t *data, const char *name, enum data_layer layer,
		    enum zub_data_value_type type, const void *val, size_t size)
{
	if (!data || !name)
		return;

	zub_data_item_t *item = data_find_item(data, name);
	if (item) {
		item_set_layer(item, layer, type, val, size);
		return;
	}

	// The item is filled before it is linked. write_layer is called directly since the type has
	// just been set; item_set_layer would turn down a default for an item of a different type.
	item = item_create(data, name, size);
	item->type = type;
	write_layer(item, layer, val, size);
	list_insert_sorted(data, item);
}

/* ---------------------------------------------------------------------------------- */
/* Objects */

zub_data_t *zub_data_create(void)
{
	// Zeroed memory already stands for an empty list, so only the count needs setting, and that
	// reference belongs to the caller.
	zub_data_t *data = (zub_data_t *)bzalloc(sizeof(*data));
	data->ref = 1;
	return data;
}

void zub_data_addref(zub_data_t *data)
{
	if (data)
		data_ref_inc(&data->ref);
}

void zub_data_release(zub_data_t *data)
{
	// Only the release that brings the count to zero goes on to tear the object down.
	if (!data || data_ref_dec(&data->ref) != 0)
		return;

	zub_data_item_t *item = data->first_item;
	while (item) {
		// The next link is read first, because it is cleared below and the item itself may be
		// freed.
		zub_data_item_t *next = item->next;
		// Held handles may outlive the object: cut them loose first so a later release
		// never walks a freed list.
		item->parent = NULL;
		item->next = NULL;
		item_release_ref(item);
		item = next;
	}
	free(data->json);
	bfree(data);
}

void zub_data_erase(zub_data_t *data, const char *name)
{
	zub_data_item_t *item = data_find_item(data, name);
	// Detaching hands over the list's reference, which is then dropped. If a handle is still held,
	// the item lives on outside the list until that handle is released.
	if (item && item_detach(item))
		item_release_ref(item);
}

void zub_data_clear(zub_data_t *data)
{
	if (!data)
		return;
	// Only user values go. The items stay linked, so their default and autoselect values show
	// through again, and the loop can step on because unset_layer does not unlink anything.
	for (zub_data_item_t *item = data->first_item; item; item = item->next)
		unset_layer(item, LAYER_USER);
}

/* ---------------------------------------------------------------------------------- */
/* Item handles */

zub_data_item_t *zub_data_first(zub_data_t *data)
{
	if (!data || !data->first_item)
		return NULL;
	// The caller gets a reference of its own, to be given back through zub_data_item_release or
	// passed along by zub_data_item_next.
	item_addref(data->first_item);
	return data->first_item;
}

zub_data_item_t *zub_data_item_byname(zub_data_t *data, const char *name)
{
	// Unlike data_find_item, this returns a counted handle, which stays valid even if the name is
	// erased afterwards.
	zub_data_item_t *item = data_find_item(data, name);
	if (item)
		item_addref(item);
	return item;
}

bool zub_data_item_next(zub_data_item_t **item)
{
	if (!item || !*item)
		return false;

	// The next item is read and referenced before the current one is released, since that release
	// may free the current item and its link with it.
	zub_data_item_t *next = (*item)->next;
	if (next)
		item_addref(next);
	// The caller's single reference thus moves along the list. At the end the handle becomes null,
	// so a loop that runs to completion has nothing left to release.
	zub_data_item_release(item);
	*item = next;
	return next != NULL;
}

void zub_data_item_release(zub_data_item_t **item)
{
	if (!item || !*item)
		return;
	zub_data_item_t *it = *item;
	// The caller's variable is set to null only when this was the last reference. Otherwise it
	// keeps its old value, although the reference behind it has been given up.
	if (data_ref_dec(&it->ref) == 0) {
		item_detach(it);
		item_destroy(it);
		*item = NULL;
	}
}

void zub_data_item_remove(zub_data_item_t **item)
{
	if (!item || !*item)
		return;
	// The list's reference goes with the link, so the item is freed once the last
	// handle is released instead of leaking.
	if (item_detach(*item))
		item_release_ref(*item);
	// The caller's own reference goes last, which keeps the item alive while it is being unlinked.
	zub_data_item_release(item);
}

const char *zub_data_item_get_name(zub_data_item_t *item)
{
	// The name lies in the item's own allocation, so the pointer lasts no longer than the item and
	// is not for the caller to free.
	return item ? item->name : NULL;
}

enum zub_data_value_type zub_data_item_gettype(zub_data_item_t *item)
{
	// The type outlives the values: an item whose layers were all unset still reports the type it
	// last held.
	return item ? item->type : ZUB_DATA_VALUE_NONE;
}

enum zub_data_number_kind zub_data_item_numtype(zub_data_item_t *item)
{
	// Looks at the first filled layer, the same one the plain getters read. An item of another
	// type, or one without values, ends up as invalid.
	const void *val = item_value(item, LAYER_FIRST, ZUB_DATA_VALUE_NUMBER);
	if (!val)
		return ZUB_DATA_NUMBER_INVALID;
	struct data_number num;
	memcpy(&num, val, sizeof(num));
	return (enum zub_data_number_kind)num.kind;
}

/* ---------------------------------------------------------------------------------- */
/* Layer queries */

static bool item_has(const zub_data_item_t *item, int layer)
{
	// Presence is judged by size, not content, so a stored null object, an empty string or a false
	// all count as values.
	return item && item->size[layer] != 0;
}

bool zub_data_item_has_user_value(zub_data_item_t *item)
{
	return item_has(item, LAYER_USER);
}

bool zub_data_item_has_default_value(zub_data_item_t *item)
{
	return item_has(item, LAYER_DEFAULT);
}

bool zub_data_item_has_autoselect_value(zub_data_item_t *item)
{
	return item_has(item, LAYER_AUTOSELECT);
}

bool zub_data_has_user_value(zub_data_t *data, const char *name)
{
	return item_has(data_find_item(data, name), LAYER_USER);
}

bool zub_data_has_default_value(zub_data_t *data, const char *name)
{
	return item_has(data_find_item(data, name), LAYER_DEFAULT);
}

bool zub_data_has_autoselect_value(zub_data_t *data, const char *name)
{
	return item_has(data_find_item(data, name), LAYER_AUTOSELECT);
}

void zub_data_item_unset_user_value(zub_data_item_t *item)
{
	unset_layer(item, LAYER_USER);
}

void zub_data_item_unset_default_value(zub_data_item_t *item)
{
	unset_layer(item, LAYER_DEFAULT);
}

void zub_data_item_unset_autoselect_value(zub_data_item_t *item)
{
	unset_layer(item, LAYER_AUTOSELECT);
}

void zub_data_unset_user_value(zub_data_t *data, const char *name)
{
	unset_layer(data_find_item(data, name), LAYER_USER);
}

void zub_data_unset_default_value(zub_data_t *data, const char *name)
{
	unset_layer(data_find_item(data, name), LAYER_DEFAULT);
}

void zub_data_unset_autoselect_value(zub_data_t *data, const char *name)
{
	unset_layer(data_find_item(data, name), LAYER_AUTOSELECT);
}

/* ---------------------------------------------------------------------------------- */
/* Typed readers */

const char *item_read_string(const zub_data_item_t *item, enum data_layer layer)
{
	// A missing item, another type and an empty layer all give the shared empty string, so the
	// result is never null. A real value points into the item's block and must be copied if it is
	// to survive the next change to the item.
	const char *str = (const char *)item_value(item, layer, ZUB_DATA_VALUE_STRING);
	return str ? str : empty_string;
}

static bool read_number(const zub_data_item_t *item, enum data_layer layer, struct data_number *num)
{
	// On failure num is left unset, so callers must check the result before looking at its kind.
	const void *val = item_value(item, layer, ZUB_DATA_VALUE_NUMBER);
	if (!val)
		return false;
	memcpy(num, val, sizeof(*num));
	return true;
}

long long item_read_int(const zub_data_item_t *item, enum data_layer layer)
{
	struct data_number num;
	if (!read_number(item, layer, &num))
		return 0;
	if (num.kind == ZUB_DATA_NUMBER_INT)
		return num.int_val;
	if (num.kind == ZUB_DATA_NUMBER_DOUBLE) {
		// Truncation toward zero; values outside the integer range saturate instead of
		// invoking an undefined conversion.
		double d = num.double_val;
		// NaN is the one value that does not equal itself, and it reads as 0.
		if (!(d == d))
			return 0;
		// As a double this literal rounds up to 2^63, the first value too large for the integer,
		// so the test has to include equality.
		if (d >= 9223372036854775807.0)
			return INT64_MAX;
		if (d <= -9223372036854775808.0)
			return INT64_MIN;
		// In range by now, so the cast just drops the fraction: 2.9 gives 2 and -2.9 gives -2.
		return (long long)d;
	}
	return 0;
}

double item_read_double(const zub_data_item_t *item, enum data_layer layer)
{
	struct data_number num;
	if (!read_number(item, layer, &num))
		return 0.0;
	// Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992.
	if (num.kind == ZUB_DATA_NUMBER_INT)
		return (double)num.int_val;
	if (num.kind == ZUB_DATA_NUMBER_DOUBLE)
		return num.double_val;
	return 0.0;
}

bool item_read_bool(const zub_data_item_t *item, enum data_layer layer)
{
	const uint8_t *val = (const uint8_t *)item_value(item, layer, ZUB_DATA_VALUE_BOOL);
	return val && *val != 0;
}

zub_data_t *item_peek_obj(const zub_data_item_t *item, enum data_layer layer)
{
	// No reference is added here, so the object is borrowed from the layer and may go away once
	// that layer changes. A null result can mean no value or a stored null.
	const void *val = item_value(item, layer, ZUB_DATA_VALUE_OBJECT);
	zub_data_t *obj = NULL;
	if (val)
		memcpy(&obj, val, sizeof(obj));
	return obj;
}

zub_data_array_t *item_peek_array(const zub_data_item_t *item, enum data_layer layer)
{
	const void *val = item_value(item, layer, ZUB_DATA_VALUE_ARRAY);
	zub_data_array_t *arr = NULL;
	if (val)
		memcpy(&arr, val, sizeof(arr));
	return arr;
}

static zub_data_t *item_get_obj_ref(const zub_data_item_t *item, enum data_layer layer)
{
	// Adds a reference on top of the borrowed pointer, so the caller must release the object but
	// may keep it after the item changes.
	zub_data_t *obj = item_peek_obj(item, layer);
	zub_data_addref(obj);
	return obj;
}

static zub_data_array_t *item_get_array_ref(const zub_data_item_t *item, enum data_layer layer)
{
	zub_data_array_t *arr = item_peek_array(item, layer);
	zub_data_array_addref(arr);
	return arr;
}

/* ---------------------------------------------------------------------------------- */
/* Typed writers.  Each family is one value encoding written into a chosen layer. */

namespace
{

// Carries one value from an encoder to the layer code. Strings are only pointed at through ptr,
// while numbers, bools and handles are kept inside the struct; type decides which member counts.
struct encoded {
	enum zub_data_value_type type;
	const void *ptr;
	size_t size;
	struct data_number num;
	uint8_t byte;
	void *handle;
};

encoded enc_string(const char *val)
{
	encoded e = {};
	e.type = ZUB_DATA_VALUE_STRING;
	// A null string is stored as an empty one. The terminator is included in the size, so even ""
	// takes 1 byte and its layer counts as filled.
	e.ptr = val ? val : empty_string;
	e.size = strlen((const char *)e.ptr) + 1;
	return e;
}

encoded enc_int(long long val)
{
	encoded e = {};
	e.type = ZUB_DATA_VALUE_NUMBER;
	e.num.kind = ZUB_DATA_NUMBER_INT;
	e.num.int_val = val;
	e.size = sizeof(e.num);
	return e;
}

encoded enc_double(double val)
{
	encoded e = {};
	e.type = ZUB_DATA_VALUE_NUMBER;
	e.num.kind = ZUB_DATA_NUMBER_DOUBLE;
	e.num.double_val = val;
	e.size = sizeof(e.num);
	return e;
}

encoded enc_bool(bool val)
{
	encoded e = {};
	e.type = ZUB_DATA_VALUE_BOOL;
	e.byte = val ? 1 : 0;
	e.size = 1;
	return e;
}

encoded enc_handle(enum zub_data_value_type type, void *handle)
{
	encoded e = {};
	e.type = type;
	e.handle = handle;
	// The size is that of the pointer even when the handle is null, so setting a null object fills
	// the layer rather than unsetting it.
	e.size = sizeof(void *);
	return e;
}

const void *enc_bytes(const encoded &e)
{
	// The address is taken from the struct in use now, not stored by the encoder, because a
	// pointer to its own member would go stale when the struct is copied. It is valid only as long
	// as e is.
	switch (e.type) {
	case ZUB_DATA_VALUE_NUMBER:
		return &e.num;
	case ZUB_DATA_VALUE_BOOL:
		return &e.byte;
	case ZUB_DATA_VALUE_OBJECT:
	case ZUB_DATA_VALUE_ARRAY:
		return &e.handle;
	default:
		return e.ptr;
	}
}

void set_named(zub_data_t *data, const char *name, enum data_layer layer, const encoded &e)
{
	// The encoded temporary lives until the setter's full statement ends, by which time
	// write_layer has copied its bytes into the item.
	data_set_layer(data, name, layer, e.type, enc_bytes(e), e.size);
}

void set_item(zub_data_item_t **item, enum data_layer layer, const encoded &e)
{
	if (item)
		item_set_layer(*item, layer, e.type, enc_bytes(e), e.size);
}

} // namespace

// The infix is pasted into the names: _ yields zub_data_set_string and _default_ yields
// zub_data_set_default_string. Array setters by name are left out here and written by hand further
// down.
#define DATA_LAYER_SETTERS(infix, layer)                                                           \
	void zub_data_set##infix##string(zub_data_t *data, const char *name, const char *val)      \
	{                                                                                          \
		set_named(data, name, layer, enc_string(val));                                     \
	}                                                                                          \
	void zub_data_set##infix##int(zub_data_t * data, const char *name, long long val)          \
	{                                                                                          \
		set_named(data, name, layer, enc_int(val));                                        \
	}                                                                                          \
	void zub_data_set##infix##double(zub_data_t * data, const char *name, double val)          \
	{                                                                                          \
		set_named(data, name, layer, enc_double(val));                                     \
	}                                                                                          \
	void zub_data_set##infix##bool(zub_data_t * data, const char *name, bool val)              \
	{                                                                                          \
		set_named(data, name, layer, enc_bool(val));                                       \
	}                                                                                          \
	void zub_data_set##infix##obj(zub_data_t *data, const char *name, zub_data_t *obj)         \
	{                                                                                          \
		set_named(data, name, layer, enc_handle(ZUB_DATA_VALUE_OBJECT, obj));              \
	}                                                                                          \
	void zub_data_item_set##infix##string(zub_data_item_t **item, const char *val)             \
	{                                                                                          \
		set_item(item, layer, enc_string(val));                                            \
	}                                                                                          \
	void zub_data_item_set##infix##int(zub_data_item_t * *item, long long val)                 \
	{                                                                                          \
		set_item(item, layer, enc_int(val));                                               \
	}                                                                                          \
	void zub_data_item_set##infix##double(zub_data_item_t * *item, double val)                 \
	{                                                                                          \
		set_item(item, layer, enc_double(val));                                            \
	}                                                                                          \
	void zub_data_item_set##infix##bool(zub_data_item_t * *item, bool val)                     \
	{                                                                                          \
		set_item(item, layer, enc_bool(val));                                              \
	}                                                                                          \
	void zub_data_item_set##infix##obj(zub_data_item_t **item, zub_data_t *val)                \
	{                                                                                          \
		set_item(item, layer, enc_handle(ZUB_DATA_VALUE_OBJECT, val));                     \
	}                                                                                          \
	void zub_data_item_set##infix##array(zub_data_item_t **item, zub_data_array_t *val)        \
	{                                                                                          \
		set_item(item, layer, enc_handle(ZUB_DATA_VALUE_ARRAY, val));                      \
	}

// Object and array getters return a reference the caller must release, whereas string getters
// return a pointer borrowed from the item.
#define DATA_LAYER_GETTERS(infix, layer)                                                           \
	const char *zub_data_get##infix##string(zub_data_t *data, const char *name)                \
	{                                                                                          \
		return item_read_string(data_find_item(data, name), layer);                        \
	}                                                                                          \
	long long zub_data_get##infix##int(zub_data_t * data, const char *name)                    \
	{                                                                                          \
		return item_read_int(data_find_item(data, name), layer);                           \
	}                                                                                          \
	double zub_data_get##infix##double(zub_data_t * data, const char *name)                    \
	{                                                                                          \
		return item_read_double(data_find_item(data, name), layer);                        \
	}                                                                                          \
	bool zub_data_get##infix##bool(zub_data_t * data, const char *name)                        \
	{                                                                                          \
		return item_read_bool(data_find_item(data, name), layer);                          \
	}                                                                                          \
	zub_data_t *zub_data_get##infix##obj(zub_data_t *data, const char *name)                   \
	{                                                                                          \
		return item_get_obj_ref(data_find_item(data, name), layer);                        \
	}                                                                                          \
	zub_data_array_t *zub_data_get##infix##array(zub_data_t *data, const char *name)           \
	{                                                                                          \
		return item_get_array_ref(data_find_item(data, name), layer);                      \
	}                                                                                          \
	const char *zub_data_item_get##infix##string(zub_data_item_t *item)                        \
	{                                                                                          \
		return item_read_string(item, layer);                                              \
	}                                                                                          \
	long long zub_data_item_get##infix##int(zub_data_item_t * item)                            \
	{                                                                                          \
		return item_read_int(item, layer);                                                 \
	}                                                                                          \
	double zub_data_item_get##infix##double(zub_data_item_t * item)                            \
	{                                                                                          \
		return item_read_double(item, layer);                                              \
	}                                                                                          \
	bool zub_data_item_get##infix##bool(zub_data_item_t * item)                                \
	{                                                                                          \
		return item_read_bool(item, layer);                                                \
	}                                                                                          \
	zub_data_t *zub_data_item_get##infix##obj(zub_data_item_t *item)                           \
	{                                                                                          \
		return item_get_obj_ref(item, layer);                                              \
	}                                                                                          \
	zub_data_array_t *zub_data_item_get##infix##array(zub_data_item_t *item)                   \
	{                                                                                          \
		return item_get_array_ref(item, layer);                                            \
	}

// The plain setters write the user layer, but the plain getters below read the first filled layer,
// so they can still return a default after the user value is unset.
DATA_LAYER_SETTERS(_, LAYER_USER)
DATA_LAYER_SETTERS(_default_, LAYER_DEFAULT)
DATA_LAYER_SETTERS(_autoselect_, LAYER_AUTOSELECT)

DATA_LAYER_GETTERS(_, LAYER_FIRST)
DATA_LAYER_GETTERS(_default_, LAYER_DEFAULT)
DATA_LAYER_GETTERS(_autoselect_, LAYER_AUTOSELECT)

// Arrays by name exist for the user and default layers only.
void zub_data_set_array(zub_data_t *data, const char *name, zub_data_array_t *array)
{
	// The layer takes its own reference to the array, so the caller keeps the one it had and still
	// has to release it.
	set_named(data, name, LAYER_USER, enc_handle(ZUB_DATA_VALUE_ARRAY, array));
}

void zub_data_set_default_array(zub_data_t *data, const char *name, zub_data_array_t *arr)
{
	set_named(data, name, LAYER_DEFAULT, enc_handle(ZUB_DATA_VALUE_ARRAY, arr));
}
