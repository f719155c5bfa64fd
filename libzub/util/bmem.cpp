// Counted allocation over a replaceable allocator table (32-byte aligned by default).
#include "bmem.h"
#include "base.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <malloc.h>

#define ALIGNMENT 32

namespace {

void *a_malloc(size_t size)
{
	void *ptr = nullptr;
	if (posix_memalign(&ptr, ALIGNMENT, size) != 0)
		return nullptr;
	return ptr;
}

// There is no aligned realloc on glibc: allocate, copy what the old block held, release.
void *a_realloc(void *ptr, size_t size)
{
	if (!ptr)
		return a_malloc(size);
	void *fresh = a_malloc(size);
	if (!fresh) {
		if (size == 0)
			free(ptr);
		return nullptr;
	}
	size_t old_size = malloc_usable_size(ptr);
	memcpy(fresh, ptr, old_size < size ? old_size : size);
	free(ptr);
	return fresh;
}

void a_free(void *ptr)
{
	free(ptr);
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
