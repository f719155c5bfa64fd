/* Circular byte buffer: a growable ring used for audio buffering, task and packet queues.
 *
 * Fields: data (owned, from brealloc), size (bytes stored), start (head offset), end (one
 * past the tail) and capacity.  The stored bytes run from start to end, wrapping at
 * capacity; when size drops to 0, start and end return to 0.  Growth doubles the
 * capacity in place and keeps ring order.  No locking: the owner's lock protects it. */
#pragma once

#include "c99defs.h"
#include "bmem.h"
#include <string.h>
#include <assert.h>

ZUB_EXTERN_C_BEGIN

struct circular_buffer {
	void *data;
	size_t size;
	size_t start;
	size_t end;
	size_t capacity;
};

static inline void circular_buffer_init(struct circular_buffer *cb)
{
	memset(cb, 0, sizeof(*cb));
}

static inline void circular_buffer_free(struct circular_buffer *cb)
{
	bfree(cb->data);
	memset(cb, 0, sizeof(*cb));
}

/* After size has been raised: makes capacity hold size bytes, keeping ring order. */
static inline void circular_buffer_grow(struct circular_buffer *cb)
{
	size_t old_capacity = cb->capacity;
	size_t new_capacity;
	if (cb->capacity >= cb->size)
		return;
	new_capacity = old_capacity * 2;
	if (cb->size > new_capacity)
		new_capacity = cb->size;
	cb->data = brealloc(cb->data, new_capacity);

	/* Wrapped (or previously full) contents: slide the head part up to the new end. */
	if (cb->size && cb->start && cb->start >= cb->end) {
		size_t head_len = old_capacity - cb->start;
		size_t growth = new_capacity - old_capacity;
		memmove((uint8_t *)cb->data + cb->start + growth, (uint8_t *)cb->data + cb->start,
			head_len);
		cb->start += growth;
	}
	cb->capacity = new_capacity;
}

/* Reserves capacity for at least capacity bytes without storing anything. */
static inline void circular_buffer_reserve(struct circular_buffer *cb, size_t capacity)
{
	size_t saved_size = cb->size;
	if (capacity <= cb->capacity)
		return;
	cb->size = capacity;
	circular_buffer_grow(cb);
	cb->size = saved_size;
}

/* Appends size bytes at the tail. */
static inline void circular_buffer_push_back(struct circular_buffer *cb, const void *data, size_t size)
{
	size_t old_end = cb->end;
	cb->size += size;
	circular_buffer_grow(cb);

	if (old_end + size > cb->capacity) {
		size_t first = cb->capacity - old_end;
		if (first)
			memcpy((uint8_t *)cb->data + old_end, data, first);
		memcpy(cb->data, (const uint8_t *)data + first, size - first);
		cb->end = old_end + size - cb->capacity;
	} else {
		memcpy((uint8_t *)cb->data + old_end, data, size);
		cb->end = old_end + size;
	}
}

/* Appends size zero bytes at the tail. */
static inline void circular_buffer_push_back_zero(struct circular_buffer *cb, size_t size)
{
	size_t old_end = cb->end;
	cb->size += size;
	circular_buffer_grow(cb);

	if (old_end + size > cb->capacity) {
		size_t first = cb->capacity - old_end;
		if (first)
			memset((uint8_t *)cb->data + old_end, 0, first);
		memset(cb->data, 0, size - first);
		cb->end = old_end + size - cb->capacity;
	} else {
		memset((uint8_t *)cb->data + old_end, 0, size);
		cb->end = old_end + size;
	}
}

/* Copies size bytes (size <= cb->size) from the head without removing them. */
static inline void circular_buffer_peek_front(const struct circular_buffer *cb, void *data, size_t size)
{
	size_t start_size;
	assert(size <= cb->size);
	start_size = cb->capacity - cb->start;
	if (start_size < size) {
		memcpy(data, (uint8_t *)cb->data + cb->start, start_size);
		memcpy((uint8_t *)data + start_size, cb->data, size - start_size);
	} else {
		memcpy(data, (uint8_t *)cb->data + cb->start, size);
	}
}

/* Copies size bytes (size <= cb->size) ending at the tail without removing them. */
static inline void circular_buffer_peek_back(const struct circular_buffer *cb, void *data, size_t size)
{
	assert(size <= cb->size);
	if (cb->end >= size) {
		memcpy(data, (uint8_t *)cb->data + cb->end - size, size);
	} else {
		size_t back_size = cb->end;
		size_t front_size = size - back_size;
		memcpy(data, (uint8_t *)cb->data + cb->capacity - front_size, front_size);
		memcpy((uint8_t *)data + front_size, cb->data, back_size);
	}
}

/* Removes size bytes from the head (never more than stored), copying them to data when
 * data is non-null. */
static inline void circular_buffer_pop_front(struct circular_buffer *cb, void *data, size_t size)
{
	if (size > cb->size)
		size = cb->size;
	if (data)
		circular_buffer_peek_front(cb, data, size);
	cb->size -= size;
	if (!cb->size) {
		cb->start = cb->end = 0;
		return;
	}
	cb->start += size;
	if (cb->start >= cb->capacity)
		cb->start -= cb->capacity;
}

/* Removes size bytes from the tail, copying them to data when data is non-null. */
static inline void circular_buffer_pop_back(struct circular_buffer *cb, void *data, size_t size)
{
	if (size > cb->size)
		size = cb->size;
	if (data)
		circular_buffer_peek_back(cb, data, size);
	cb->size -= size;
	if (!cb->size) {
		cb->start = cb->end = 0;
		return;
	}
	if (cb->end >= size)
		cb->end -= size;
	else
		cb->end = cb->capacity - (size - cb->end);
}

/* Address of the byte idx places after the head. */
static inline void *circular_buffer_data(struct circular_buffer *cb, size_t idx)
{
	size_t pos = cb->start + idx;
	if (pos >= cb->capacity)
		pos -= cb->capacity;
	return (uint8_t *)cb->data + pos;
}

ZUB_EXTERN_C_END
