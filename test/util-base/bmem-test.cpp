// Counted allocation: live-block count, zero sizes, alignment and replaced tables.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "util/bmem.h"

namespace
{

// Pins down the counted allocator: its live-block counter, 32-byte alignment, replaceable function
// table and how far the duplicating calls read. Counter checks are relative to a base taken at the
// start, because other code in the process may hold blocks. The table is replaced in a death-test
// child, so neither the new table nor the fatal exit reaches the other tests.
TEST(Bmem, CountFollowsEveryKindOfAllocation)
{
	long base = bnum_allocs();

	void *zero = bmalloc(0);
	ASSERT_NE(zero, nullptr);
	EXPECT_EQ(bnum_allocs(), base + 1);
	bfree(zero);
	EXPECT_EQ(bnum_allocs(), base);

	bfree(nullptr);
	EXPECT_EQ(bnum_allocs(), base);

	void *p = brealloc(nullptr, 16);
	EXPECT_EQ(bnum_allocs(), base + 1);
	p = brealloc(p, 4096);
	EXPECT_EQ(bnum_allocs(), base + 1);
	// Size 0 does not free: the result is still a live block that needs its own bfree().
	p = brealloc(p, 0);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(bnum_allocs(), base + 1);
	bfree(p);

	// A duplicate is one live block, not two.
	const char src[] = "abc";
	void *dup = bmemdup(src, sizeof(src));
	EXPECT_EQ(bnum_allocs(), base + 1);
	EXPECT_STREQ(static_cast<char *>(dup), "abc");
	bfree(dup);

	void *empty_dup = bmemdup(nullptr, 0);
	EXPECT_NE(empty_dup, nullptr);
	bfree(empty_dup);
	EXPECT_EQ(bnum_allocs(), base);
}

TEST(Bmem, ReallocKeepsContentsAndAlignment)
{
	EXPECT_EQ(base_get_alignment(), 32);
	unsigned char *p = static_cast<unsigned char *>(bmalloc(3));
	p[0] = 1, p[1] = 2, p[2] = 3;
	// Grows and then shrinks, but never below the three marked bytes, whose sum must stay 1 + 2 +
	// 3 = 6.
	for (size_t size : {7u, 64u, 100000u, 5u}) {
		p = static_cast<unsigned char *>(brealloc(p, size));
		EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << size;
		EXPECT_EQ(p[0] + p[1] + p[2], 6) << size;
	}
	bfree(p);

	for (size_t size : {1u, 3u, 33u, 4096u}) {
		void *q = bmalloc(size);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u) << size;
		bfree(q);
	}
}

std::atomic<int> table_calls{0};

void *counting_malloc(size_t size)
{
	table_calls++;
	// Refusing anything above 1 GiB brings about the out-of-memory case without using up the
	// machine's memory.
	return size > (size_t(1) << 30) ? nullptr : malloc(size);
}

void *counting_realloc(void *ptr, size_t size)
{
	table_calls++;
	return realloc(ptr, size);
}

void counting_free(void *ptr)
{
	table_calls++;
	free(ptr);
}

// Runs in a child: the allocator table may only be replaced before other threads start.
void use_counting_table_then_exhaust()
{
	base_allocator table = {counting_malloc, counting_realloc, counting_free};
	base_set_allocator(&table);
	bfree(bmalloc(8));
	// One call for the allocation and one for the free. Exit code 3 sets a bypassed table apart
	// from the expected code 1.
	if (table_calls != 2)
		exit(3);
	// A SIGTRAP raised on the fatal path would otherwise end the child by signal instead of by
	// exit code.
	signal(SIGTRAP, SIG_IGN);
	// 2^31 is the 2147483648 in the expected message.
	bmalloc(size_t(1) << 31);
}

TEST(BmemDeathTest, ReplacedTableIsUsedAndOutOfMemoryIsFatal)
{
	EXPECT_EXIT(use_counting_table_then_exhaust(), testing::ExitedWithCode(1),
		    "Out of memory while trying to allocate 2147483648 bytes");
}

} // namespace

/* The copies read only the bytes asked for: the source ends right before a page that
 * cannot be read. */
TEST(Bmem, DupOfLengthReadsNoFurther)
{
	long page = sysconf(_SC_PAGESIZE);
	void *map = mmap(nullptr, (size_t)page * 2, PROT_READ | PROT_WRITE,
			 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(map, MAP_FAILED);
	char *guard = static_cast<char *>(map) + page;
	// Reading even one byte past the source now faults instead of going unnoticed.
	ASSERT_EQ(mprotect(guard, (size_t)page, PROT_NONE), 0);

	memcpy(guard - 3, "abc", 3);
	char *copy = bstrdup_n(guard - 3, 3);
	EXPECT_STREQ(copy, "abc");
	bfree(copy);

	// Two wide characters fill the space up to the guard page with no terminator, so a search for
	// one would fault.
	wchar_t *wide_src = reinterpret_cast<wchar_t *>(guard) - 2;
	wide_src[0] = L'x';
	wide_src[1] = L'y';
	wchar_t *wide = bwstrdup_n(wide_src, 2);
	EXPECT_EQ(std::wstring(wide), L"xy");
	bfree(wide);
	munmap(map, (size_t)page * 2);
}
