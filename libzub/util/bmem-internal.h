/* Storage of the counted allocator's kind that bnum_allocs() does not count: for blocks
 * held until the process ends by design (the crash report's reserve), which are no
 * leaks.  Such a block may grow with brealloc but must never be freed. */
#pragma once

#include <cstddef>

/* A block of size bytes (aborts through bcrash when memory is out). */
void *bmalloc_reserve(size_t size);
