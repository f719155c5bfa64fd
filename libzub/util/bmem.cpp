// Counted allocation over a replaceable allocator table (32-byte aligned by default).
#include "bmem.h"
#include "bmem-internal.h"
#include "base.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#define ALIGNMENT 32

namespace {

// glibc's aligned allocator is several times slower than plain malloc, so blocks are
// over-allocated by ALIGNMENT bytes and aligned by hand.  The byte just before the
// aligned address holds its distance from the real block (1..ALIGNMENT).
uint8_t *align_block(uint8_t *raw)
{
	size_t offset = ALIGNMENT - ((uintptr_t)raw & (ALIGNMENT - 1));
	uint8_t *ptr = raw + offset;
	ptr[-1] = (uint8_t)offset;
	return ptr;
}

inline uint8_t *raw_block(void *ptr)
{
	uint8_t *p = (uint8_t *)ptr;
	return p - p[-1];
}

void *a_malloc(size_t size)
{
	if (size > SIZE_MAX - ALIGNMENT)
		return nullptr;
	uint8_t *raw = (uint8_t *)malloc(size + ALIGNMENT);
	return raw ? align_block(raw) : nullptr;
}

void *a_realloc(void *ptr, size_t size)
{
	if (!ptr)
		return a_malloc(size);
	if (size > SIZE_MAX - ALIGNMENT)
		return nullptr;

	uint8_t *old_raw = raw_block(ptr);
	size_t old_offset = (size_t)((uint8_t *)ptr - old_raw);
	uint8_t *raw = (uint8_t *)realloc(old_raw, size + ALIGNMENT);
	if (!raw)
		return nullptr;

	// The new block may sit at another alignment: move the contents to the new offset.
	size_t offset = ALIGNMENT - ((uintptr_t)raw & (ALIGNMENT - 1));
	if (offset != old_offset)
		memmove(raw + offset, raw + old_offset, size);
	return align_block(raw);
}

void a_free(void *ptr)
{
	if (ptr)
		free(raw_block(ptr));
}

base_allocator alloc = {a_malloc, a_realloc, a_free};
std::atomic<long> num_allocs{0};

[[noreturn]] void out_of_memory(size_t size)
{
	os_breakpoint();
	bcrash("Out of memory while trying to allocate %lu bytes", (unsigned long)size);
}

} // namespace

void base_set_allocator(struct base_allocator *defs)
{
	alloc = *defs;
}

void *bmalloc(size_t size)
{
	void *ptr = alloc.malloc(size);
	if (!ptr && !size)
		ptr = alloc.malloc(1);
	if (!ptr)
		out_of_memory(size);
	num_allocs.fetch_add(1, std::memory_order_relaxed);
	return ptr;
}

void *bmalloc_reserve(size_t size)
{
	void *ptr = alloc.malloc(size ? size : 1);
	if (!ptr)
		out_of_memory(size);
	return ptr;
}

void *brealloc(void *ptr, size_t size)
{
	if (!ptr)
		num_allocs.fetch_add(1, std::memory_order_relaxed);

	ptr = alloc.realloc(ptr, size);
	if (!ptr && !size)
		ptr = alloc.realloc(nullptr, 1);
	if (!ptr)
		out_of_memory(size);
	return ptr;
}

void bfree(void *ptr)
{
	if (ptr) {
		num_allocs.fetch_sub(1, std::memory_order_relaxed);
		alloc.free(ptr);
	}
}

void *bmemdup(const void *ptr, size_t size)
{
	void *out = bmalloc(size);
	if (size)
		memcpy(out, ptr, size);
	return out;
}

long bnum_allocs(void)
{
	return num_allocs.load(std::memory_order_relaxed);
}

int base_get_alignment(void)
{
	return ALIGNMENT;
}

void os_breakpoint(void)
{
	raise(SIGTRAP);
}
