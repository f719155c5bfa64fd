/* Dynamic arrays: a growable run of fixed-size elements.
 *
 * struct darray is a plain record (array, num, capacity); the element size is passed to
 * every operation.  A zero-filled darray is a valid empty list.  Capacity doubles on
 * growth (1, 2, 4, 8, ...) and never shrinks; growth allocates a new block, so element
 * addresses change on growth and callers never keep element pointers across an append.
 * No locking: the owner's lock protects the list.
 *
 * Typed use: DARRAY(struct foo) list; then the da_* macros, e.g.
 *     da_push_back(list, &item);  list.array[i];  list.num;  da_free(list); */
#pragma once

#include "c99defs.h"
#include "bmem.h"
#include <string.h>
#include <assert.h>

ZUB_EXTERN_C_BEGIN

struct darray {
	void *array;
	size_t num;
	size_t capacity;
};

/* Sets num to new_num; new elements are zero-filled; 0 keeps the storage. */
EXPORT void dyn_array_resize(const size_t element_size, struct darray *dst, const size_t new_num);

static inline void darray_init(struct darray *dst)
{
	dst->array = NULL;
	dst->num = 0;
	dst->capacity = 0;
}

static inline void darray_free(struct darray *dst)
{
	bfree(dst->array);
	darray_init(dst);
}

static inline size_t darray_alloc_size(const size_t element_size, const struct darray *da)
{
	return element_size * da->num;
}

static inline void *darray_item(const size_t element_size, const struct darray *da, size_t idx)
{
	return (void *)(((uint8_t *)da->array) + element_size * idx);
}

static inline void *darray_end(const size_t element_size, const struct darray *da)
{
	return da->num ? darray_item(element_size, da, da->num - 1) : NULL;
}

/* Exact reservation: capacity becomes at least capacity (no doubling). */
static inline void darray_reserve(const size_t element_size, struct darray *dst, const size_t capacity)
{
	void *ptr;
	if (capacity == 0 || capacity <= dst->capacity)
		return;
	ptr = bmalloc(element_size * capacity);
	if (dst->array) {
		if (dst->num)
			memcpy(ptr, dst->array, element_size * dst->num);
		bfree(dst->array);
	}
	dst->array = ptr;
	dst->capacity = capacity;
}

/* Makes room for at least new_size elements by the doubling rule. */
static inline void darray_reserve_grow(const size_t element_size, struct darray *dst,
				       const size_t new_size)
{
	size_t new_cap = dst->capacity;
	void *ptr;
	if (dst->capacity >= new_size)
		return;
	if (!new_cap || new_size > new_cap * 2)
		new_cap = new_size;
	else
		new_cap *= 2;

	ptr = bmalloc(element_size * new_cap);
	if (dst->array) {
		memcpy(ptr, dst->array, element_size * dst->capacity);
		bfree(dst->array);
	}
	dst->array = ptr;
	dst->capacity = new_cap;
}

static inline void darray_copy(const size_t element_size, struct darray *dst, const struct darray *da)
{
	if (da->num == 0) {
		darray_free(dst);
		return;
	}
	dyn_array_resize(element_size, dst, da->num);
	memcpy(dst->array, da->array, element_size * da->num);
}

static inline void darray_copy_array(const size_t element_size, struct darray *dst,
				     const void *array, const size_t num)
{
	dyn_array_resize(element_size, dst, num);
	if (num)
		memcpy(dst->array, array, element_size * num);
}

/* Moves the contents of src into dst (dst's old storage is released, src becomes empty). */
static inline void darray_move(struct darray *dst, struct darray *src)
{
	darray_free(dst);
	*dst = *src;
	darray_init(src);
}

static inline size_t darray_find(const size_t element_size, const struct darray *da,
				 const void *item, const size_t idx)
{
	for (size_t i = idx; i < da->num; i++) {
		if (memcmp(darray_item(element_size, da, i), item, element_size) == 0)
			return i;
	}
	return DARRAY_INVALID;
}

/* Appends a copy of one element; returns its index. */
static inline size_t darray_push_back(const size_t element_size, struct darray *dst, const void *item)
{
	darray_reserve_grow(element_size, dst, dst->num + 1);
	memcpy(darray_item(element_size, dst, dst->num), item, element_size);
	return dst->num++;
}

/* Same as darray_push_back, under its specified name. */
static inline size_t darray_push_back_copy(const size_t element_size, struct darray *dst,
					   const void *item)
{
	return darray_push_back(element_size, dst, item);
}

/* Appends one zero-filled element and returns a pointer to it. */
static inline void *darray_push_back_new(const size_t element_size, struct darray *dst)
{
	void *last;
	darray_reserve_grow(element_size, dst, dst->num + 1);
	last = darray_item(element_size, dst, dst->num++);
	memset(last, 0, element_size);
	return last;
}

/* Appends num elements; returns the index of the first one. */
static inline size_t darray_push_back_array(const size_t element_size, struct darray *dst,
					    const void *array, const size_t num)
{
	size_t old_num;
	if (!array || !num)
		return dst->num;
	old_num = dst->num;
	darray_reserve_grow(element_size, dst, dst->num + num);
	memcpy(darray_item(element_size, dst, old_num), array, element_size * num);
	dst->num += num;
	return old_num;
}

static inline void darray_push_back_darray(const size_t element_size, struct darray *dst,
					   const struct darray *da)
{
	darray_push_back_array(element_size, dst, da->array, da->num);
}

/* Inserts a copy of item before idx (idx == num appends). */
static inline void darray_insert(const size_t element_size, struct darray *dst, const size_t idx,
				 const void *item)
{
	assert(idx <= dst->num);
	if (idx == dst->num) {
		darray_push_back(element_size, dst, item);
		return;
	}
	darray_reserve_grow(element_size, dst, dst->num + 1);
	memmove(darray_item(element_size, dst, idx + 1), darray_item(element_size, dst, idx),
		element_size * (dst->num - idx));
	memcpy(darray_item(element_size, dst, idx), item, element_size);
	dst->num++;
}

static inline void *darray_insert_new(const size_t element_size, struct darray *dst, const size_t idx)
{
	void *item;
	assert(idx <= dst->num);
	if (idx == dst->num)
		return darray_push_back_new(element_size, dst);
	darray_reserve_grow(element_size, dst, dst->num + 1);
	item = darray_item(element_size, dst, idx);
	memmove(darray_item(element_size, dst, idx + 1), item, element_size * (dst->num - idx));
	memset(item, 0, element_size);
	dst->num++;
	return item;
}

static inline void darray_insert_array(const size_t element_size, struct darray *dst,
				       const size_t idx, const void *array, const size_t num)
{
	assert(idx <= dst->num);
	if (!array || !num)
		return;
	darray_reserve_grow(element_size, dst, dst->num + num);
	memmove(darray_item(element_size, dst, idx + num), darray_item(element_size, dst, idx),
		element_size * (dst->num - idx));
	memcpy(darray_item(element_size, dst, idx), array, element_size * num);
	dst->num += num;
}

/* Erases the element at idx; an index past the end is ignored. */
static inline void darray_erase(const size_t element_size, struct darray *dst, const size_t idx)
{
	if (idx >= dst->num)
		return;
	if (!--dst->num)
		return;
	memmove(darray_item(element_size, dst, idx), darray_item(element_size, dst, idx + 1),
		element_size * (dst->num - idx));
}

/* Erases the first element whose bytes equal item. */
static inline void darray_erase_item(const size_t element_size, struct darray *dst, const void *item)
{
	darray_erase(element_size, dst, darray_find(element_size, dst, item, 0));
}

static inline void darray_erase_range(const size_t element_size, struct darray *dst,
				      const size_t start, const size_t end)
{
	size_t count, move_count;
	assert(start <= dst->num && end <= dst->num && end > start);
	count = end - start;
	if (count == 1) {
		darray_erase(element_size, dst, start);
		return;
	}
	if (count == dst->num) {
		dst->num = 0;
		return;
	}
	move_count = dst->num - end;
	if (move_count)
		memmove(darray_item(element_size, dst, start), darray_item(element_size, dst, end),
			move_count * element_size);
	dst->num -= count;
}

static inline void darray_pop_back(const size_t element_size, struct darray *dst)
{
	if (dst->num)
		darray_erase(element_size, dst, dst->num - 1);
}

/* Takes the element at from out and puts it at to, shifting those between. */
EXPORT void darray_move_item(const size_t element_size, struct darray *dst, const size_t from,
			     const size_t to);

static inline void darray_swap(const size_t element_size, struct darray *dst, const size_t a,
			       const size_t b)
{
	uint8_t tmp[256];
	void *p_a, *p_b;
	assert(a < dst->num && b < dst->num);
	if (a == b)
		return;
	p_a = darray_item(element_size, dst, a);
	p_b = darray_item(element_size, dst, b);
	if (element_size <= sizeof(tmp)) {
		memcpy(tmp, p_a, element_size);
		memcpy(p_a, p_b, element_size);
		memcpy(p_b, tmp, element_size);
	} else {
		void *big = bmemdup(p_a, element_size);
		memcpy(p_a, p_b, element_size);
		memcpy(p_b, big, element_size);
		bfree(big);
	}
}

/* Typed view: the union lets code use list.array[i] with its real element type while the
 * untyped functions work on list.da. */
#define DARRAY(type)                       \
	union {                            \
		struct darray da;          \
		struct {                   \
			type *array;       \
			size_t num;        \
			size_t capacity;   \
		};                         \
	}

#define da_element_size(v) sizeof(*(v).array)

#define da_init(v) darray_init(&(v).da)
#define da_free(v) darray_free(&(v).da)
#define da_alloc_size(v) (sizeof(*(v).array) * (v).num)
#define da_end(v) darray_end(da_element_size(v), &(v).da)
#define da_reserve(v, capacity) darray_reserve(da_element_size(v), &(v).da, capacity)
#define da_resize(v, size) dyn_array_resize(da_element_size(v), &(v).da, size)
#define da_copy(dst, src) darray_copy(da_element_size(dst), &(dst).da, &(src).da)
#define da_copy_array(dst, src_array, n) darray_copy_array(da_element_size(dst), &(dst).da, src_array, n)
#define da_move(dst, src) darray_move(&(dst).da, &(src).da)
#define da_find(v, item, idx) darray_find(da_element_size(v), &(v).da, item, idx)
#define da_push_back(v, item) darray_push_back(da_element_size(v), &(v).da, item)
#define da_push_back_new(v) darray_push_back_new(da_element_size(v), &(v).da)
#define da_push_back_array(dst, src_array, n) \
	darray_push_back_array(da_element_size(dst), &(dst).da, src_array, n)
#define da_push_back_da(dst, src) darray_push_back_darray(da_element_size(dst), &(dst).da, &(src).da)
#define da_insert(v, idx, item) darray_insert(da_element_size(v), &(v).da, idx, item)
#define da_insert_new(v, idx) darray_insert_new(da_element_size(v), &(v).da, idx)
#define da_insert_array(dst, idx, src_array, n) \
	darray_insert_array(da_element_size(dst), &(dst).da, idx, src_array, n)
#define da_erase(dst, idx) darray_erase(da_element_size(dst), &(dst).da, idx)
#define da_erase_item(dst, item) darray_erase_item(da_element_size(dst), &(dst).da, item)
#define da_erase_range(dst, from, to) darray_erase_range(da_element_size(dst), &(dst).da, from, to)
#define da_pop_back(dst) darray_pop_back(da_element_size(dst), &(dst).da)
#define da_move_item(v, from, to) darray_move_item(da_element_size(v), &(v).da, from, to)
#define da_swap(v, a, b) darray_swap(da_element_size(v), &(v).da, a, b)

ZUB_EXTERN_C_END
