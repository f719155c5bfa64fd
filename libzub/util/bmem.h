/* Counted memory.
 *
 * All heap blocks of the core, and every block that crosses a deliverable boundary,
 * come from bmalloc/brealloc/bmemdup and go back through bfree.  The live-block count
 * (bnum_allocs) is the program's leak count.  Running out of memory is fatal: the
 * functions never return null (breakpoint trap, then bcrash).  Blocks are 32-byte
 * aligned with the default allocator.  All functions are thread-safe. */
#pragma once

#include "c99defs.h"
#include <string.h>

ZUB_EXTERN_C_BEGIN

struct base_allocator {
	void *(*malloc)(size_t);
	void *(*realloc)(void *, size_t);
	void (*free)(void *);
};

/* Copies the caller's three operations (all non-null) into the core's table.
 * Call once, before the first allocation and before other threads start. */
EXPORT void base_set_allocator(struct base_allocator *defs);

/* A new block of at least size bytes (size 0 gives a usable 1-byte block). */
EXPORT void *bmalloc(size_t size);
/* Resizes (possibly moves) a block; null ptr allocates; size 0 gives a 1-byte block. */
EXPORT void *brealloc(void *ptr, size_t size);
/* Releases a block; null is ignored. */
EXPORT void bfree(void *ptr);
/* A new block holding a copy of size bytes of ptr (size 0 reads nothing). */
EXPORT void *bmemdup(const void *ptr, size_t size);

/* Number of live blocks. */
EXPORT long bnum_allocs(void);

/* 32: the alignment the core guarantees and the settings tree relies on. */
EXPORT int base_get_alignment(void);

/* Raises a debugger breakpoint trap (SIGTRAP). */
EXPORT void os_breakpoint(void);

static inline void *bzalloc(size_t size)
{
	void *mem = bmalloc(size);
	memset(mem, 0, size);
	return mem;
}

/* Copy of the first len bytes of str plus a terminator; null for a null str. */
static inline char *bstrdup_n(const char *str, size_t len)
{
	char *dup;
	if (!str)
		return NULL;
	/* Only len bytes are read: str need not be terminated there. */
	dup = (char *)bmalloc(len + 1);
	memcpy(dup, str, len);
	dup[len] = 0;
	return dup;
}

static inline wchar_t *bwstrdup_n(const wchar_t *str, size_t len)
{
	wchar_t *dup;
	if (!str)
		return NULL;
	dup = (wchar_t *)bmalloc((len + 1) * sizeof(wchar_t));
	memcpy(dup, str, len * sizeof(wchar_t));
	dup[len] = 0;
	return dup;
}

static inline char *bstrdup(const char *str)
{
	return str ? bstrdup_n(str, strlen(str)) : NULL;
}

static inline wchar_t *bwstrdup(const wchar_t *str)
{
	size_t len = 0;
	if (!str)
		return NULL;
	while (str[len])
		len++;
	return bwstrdup_n(str, len);
}

ZUB_EXTERN_C_END
