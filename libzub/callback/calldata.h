/* Call data: the named-parameter block passed with every signal emission and procedure call.
 *
 * The buffer layout is shared by every deliverable that fills or reads a block, so it is
 * fixed byte for byte.  Entries sit back to back, unpadded, in the order their names were
 * first stored:
 *
 *     name size (8 bytes, little-endian, strlen(name) + 1)
 *     name bytes and a terminating zero
 *     value size (8 bytes, little-endian, may be 0)
 *     value bytes
 *
 * followed by an end marker of eight zero bytes.  One entry takes 17 + strlen(name) + value
 * size bytes; a block with a buffer and no entries uses 8 bytes.
 *
 * Typed values use one convention everywhere: integers are int64_t (8 bytes), numbers are
 * double (8), booleans one byte 0/1, pointers the pointer value (8), strings their
 * characters plus the terminator (a null string is stored as an empty value).
 *
 * Two set-ups:
 *   - dynamic (calldata_init): all fields zero, the first store allocates with bmalloc and
 *     calldata_free releases the buffer;
 *   - fixed (calldata_init_fixed): the caller's array is the buffer and never grows; a store
 *     that would fill it completely is refused with an error log line.  Emitters use a
 *     128-byte stack array so the common path never allocates.
 *
 * A block has no lock: it belongs to the thread that builds it and is handed down
 * synchronously through emissions and calls. */
#pragma once

#include "util/c99defs.h"
#include "util/bmem.h"

ZUB_EXTERN_C_BEGIN

struct calldata {
	uint8_t *stack;  /* entry buffer; null in a fresh dynamic block */
	size_t size;     /* bytes in use, end marker included */
	size_t capacity; /* bytes available in stack */
	bool fixed;      /* stack belongs to the caller and never grows */
};

typedef struct calldata calldata_t;

/* Stores or replaces the value of name: size bytes copied from in (in is not read when size
 * is 0).  Does nothing for a null block, a null or empty name, or a fixed block whose
 * buffer would overflow (then logs "Tried to go above fixed calldata stack size!" and keeps
 * the block unchanged). */
EXPORT void calldata_set_data(calldata_t *data, const char *name, const void *in, size_t size);

/* Copies the value of name into out when the entry exists and holds exactly size bytes;
 * returns true then.  Otherwise returns false and leaves out untouched (also for a null or
 * empty block or name). */
EXPORT bool calldata_get_data(const calldata_t *data, const char *name, void *out, size_t size);

/* Points *str at the stored characters of name inside the buffer (null for an empty value)
 * and returns true; false with *str untouched when the name is missing.  The pointer is
 * valid until the next store into the block. */
EXPORT bool calldata_get_string(const calldata_t *data, const char *name, const char **str);

/* ----- set-up ---------------------------------------------------------------------- */

/* A dynamic block: the first store allocates. */
static inline void calldata_init(calldata_t *data)
{
	memset(data, 0, sizeof(*data));
}

/* A fixed block over the caller's array of size bytes (size must be at least 8). */
static inline void calldata_init_fixed(calldata_t *data, uint8_t *stack, size_t size)
{
	data->stack = stack;
	data->capacity = size;
	data->fixed = true;
	data->size = 8;
	memset(stack, 0, 8);
}

/* Releases a dynamic block's buffer; a fixed block owns nothing. */
static inline void calldata_free(calldata_t *data)
{
	if (!data->fixed)
		bfree(data->stack);
}

/* ----- typed stores ------------------------------------------------------------------ */

static inline void calldata_set_int(calldata_t *data, const char *name, long long val)
{
	int64_t v = (int64_t)val;
	calldata_set_data(data, name, &v, sizeof(v));
}

static inline void calldata_set_float(calldata_t *data, const char *name, double val)
{
	calldata_set_data(data, name, &val, sizeof(val));
}

static inline void calldata_set_bool(calldata_t *data, const char *name, bool val)
{
	uint8_t v = val ? 1 : 0;
	calldata_set_data(data, name, &v, sizeof(v));
}

static inline void calldata_set_ptr(calldata_t *data, const char *name, void *ptr)
{
	calldata_set_data(data, name, &ptr, sizeof(ptr));
}

static inline void calldata_set_string(calldata_t *data, const char *name, const char *str)
{
	if (str)
		calldata_set_data(data, name, str, strlen(str) + 1);
	else
		calldata_set_data(data, name, NULL, 0);
}

/* ----- typed reads: the result is 0 / false / null unless the entry has the type's size -- */

static inline bool calldata_get_int(const calldata_t *data, const char *name, long long *val)
{
	int64_t v = 0;
	bool found = calldata_get_data(data, name, &v, sizeof(v));
	*val = (long long)v;
	return found;
}

static inline bool calldata_get_float(const calldata_t *data, const char *name, double *val)
{
	*val = 0.0;
	return calldata_get_data(data, name, val, sizeof(*val));
}

static inline bool calldata_get_bool(const calldata_t *data, const char *name, bool *val)
{
	uint8_t v = 0;
	bool found = calldata_get_data(data, name, &v, sizeof(v));
	*val = v != 0;
	return found;
}

static inline bool calldata_get_ptr(const calldata_t *data, const char *name, void *p_ptr)
{
	void *ptr = NULL;
	bool found = calldata_get_data(data, name, &ptr, sizeof(ptr));
	memcpy(p_ptr, &ptr, sizeof(ptr));
	return found;
}

static inline long long calldata_int(const calldata_t *data, const char *name)
{
	long long val;
	calldata_get_int(data, name, &val);
	return val;
}

static inline double calldata_float(const calldata_t *data, const char *name)
{
	double val;
	calldata_get_float(data, name, &val);
	return val;
}

static inline bool calldata_bool(const calldata_t *data, const char *name)
{
	bool val;
	calldata_get_bool(data, name, &val);
	return val;
}

static inline void *calldata_ptr(const calldata_t *data, const char *name)
{
	void *ptr;
	calldata_get_ptr(data, name, &ptr);
	return ptr;
}

static inline const char *calldata_string(const calldata_t *data, const char *name)
{
	const char *str = NULL;
	calldata_get_string(data, name, &str);
	return str;
}

ZUB_EXTERN_C_END
