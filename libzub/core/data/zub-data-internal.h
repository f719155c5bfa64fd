/* Private layout of settings objects, items and arrays, shared by the zub-data*.cpp
 * files. */
#pragma once

#include "zub-data.h"
#include "util/darray.h"

/* The three value layers of an item, in the order they sit in its value block. */
enum data_layer {
	LAYER_USER = 0,
	LAYER_DEFAULT = 1,
	LAYER_AUTOSELECT = 2,
	LAYER_COUNT = 3,
	/* Getter selector: the user value, else the default, else the autoselect value. */
	LAYER_FIRST = 3,
};

struct zub_data {
	volatile int32_t ref;
	/* Last produced JSON text: allocated by the JSON library, freed with free(). */
	char *json;
	struct zub_data_item *first_item;
};

/* The item header never moves once allocated, so every held handle stays valid.  The
 * values start out in the same allocation, right behind the header and the name, sized
 * for the first value; when a later value needs more room they move to a block of
 * their own that grows from then on.  The value area holds the user, default and
 * autoselect values one after another; a slot is padded to a multiple of 32 while a
 * later layer follows it, so every value starts 32-byte aligned. */
struct zub_data_item {
	volatile int32_t ref;
	/* The object whose list holds the item; null once it has been taken out. */
	struct zub_data *parent;
	struct zub_data_item *next;
	enum zub_data_value_type type;
	size_t size[LAYER_COUNT]; /* bytes of each value; 0: no value in that layer */
	size_t slot[LAYER_COUNT]; /* bytes reserved for each value in the block */
	size_t capacity;          /* bytes of the value area */
	uint8_t *values;          /* the value area: inline, or a block of its own */
	bool values_inline;
	const char *name; /* stored right behind the header, in the same allocation */
};

struct zub_data_array {
	volatile int32_t ref;
	DARRAY(zub_data_t *) objects;
};

/* The stored form of a number value. */
struct data_number {
	int32_t kind; /* enum zub_data_number_kind */
	int32_t reserved;
	union {
		int64_t int_val;
		double double_val;
	};
};

static inline int32_t data_ref_inc(volatile int32_t *ref)
{
	return __atomic_add_fetch(ref, 1, __ATOMIC_ACQ_REL);
}

static inline int32_t data_ref_dec(volatile int32_t *ref)
{
	return __atomic_sub_fetch(ref, 1, __ATOMIC_ACQ_REL);
}

/* Item lookup without taking a reference. */
zub_data_item_t *data_find_item(zub_data_t *data, const char *name);

/* Writes a value of the given type into one layer of the named item, creating it when
 * absent (user, default and autoselect rules of the by-name setters). */
void data_set_layer(zub_data_t *data, const char *name, enum data_layer layer,
		    enum zub_data_value_type type, const void *val, size_t size);

/* The same for a held item. */
void item_set_layer(zub_data_item_t *item, enum data_layer layer, enum zub_data_value_type type,
		    const void *val, size_t size);

/* Pointer to the value read by a getter of that layer selector, when the item has the
 * given type and a value there; else null. */
const void *item_value(const zub_data_item_t *item, enum data_layer layer,
		       enum zub_data_value_type type);

/* Typed readers over item_value (absent results as for the public getters). */
const char *item_read_string(const zub_data_item_t *item, enum data_layer layer);
long long item_read_int(const zub_data_item_t *item, enum data_layer layer);
double item_read_double(const zub_data_item_t *item, enum data_layer layer);
bool item_read_bool(const zub_data_item_t *item, enum data_layer layer);
/* Handles without a new reference. */
zub_data_t *item_peek_obj(const zub_data_item_t *item, enum data_layer layer);
zub_data_array_t *item_peek_array(const zub_data_item_t *item, enum data_layer layer);
