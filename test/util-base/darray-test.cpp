// Dynamic arrays: growth, resizing, erasing and moving elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/darray.h"

namespace {

using List = DARRAY(int);

// Tests the dynamic array through its macros on a list of int, comparing whole contents through
// items(), which copies the elements in use into a vector. The fixture frees its own list; further
// lists made inside a test are freed there. Capacity is checked apart from the element count,
// since shrinking keeps the storage.
std::vector<int> items(const List &l)
{
	return std::vector<int>(l.array, l.array + l.num);
}

struct ListFixture : testing::Test {
	List list = {};
	~ListFixture() override { da_free(list); }
	void fill(std::initializer_list<int> values)
	{
		for (int v : values)
			da_push_back(list, &v);
	}
};

TEST_F(ListFixture, PushBackDoublesCapacity)
{
	std::vector<size_t> caps;
	for (int i = 0; i < 5; i++) {
		// Calls the function directly with the element size, as list.da does not carry the element
		// type.
		size_t idx = darray_push_back_copy(sizeof(int), &list.da, &i);
		EXPECT_EQ(idx, (size_t)i);
		caps.push_back(list.capacity);
	}
	// Capacity doubles only when full: the fourth element still fits in 4, the fifth forces 8.
	EXPECT_EQ(caps, (std::vector<size_t>{1, 2, 4, 4, 8}));
	EXPECT_EQ(items(list), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ListFixture, ResizeZeroFillsAndKeepsStorage)
{
	fill({7, 8});
	da_resize(list, 5);
	EXPECT_EQ(items(list), (std::vector<int>{7, 8, 0, 0, 0}));
	size_t cap = list.capacity;
	// Drops the elements but not the allocation, so the list must still be freed.
	da_resize(list, 0);
	EXPECT_EQ(list.num, 0u);
	EXPECT_EQ(list.capacity, cap);
	EXPECT_NE(list.array, nullptr);
	// Growing again after shrinking zero-fills what was there before.
	da_resize(list, 2);
	EXPECT_EQ(items(list), (std::vector<int>{0, 0}));
}

TEST_F(ListFixture, EraseItemRemovesFirstOccurrenceOnly)
{
	fill({1, 2, 3, 2});
	int two = 2;
	// Searches by value: the 2 at index 1 goes, the one at index 3 moves down to 2.
	da_erase_item(list, &two);
	EXPECT_EQ(items(list), (std::vector<int>{1, 3, 2}));
	int missing = 9;
	da_erase_item(list, &missing);
	EXPECT_EQ(items(list), (std::vector<int>{1, 3, 2}));
	da_erase(list, 17); // out of range is ignored
	EXPECT_EQ(list.num, 3u);

	List single = {};
	int one = 1;
	da_push_back(single, &one);
	da_erase_item(single, &one);
	EXPECT_EQ(single.num, 0u);
	da_free(single);
}

TEST_F(ListFixture, MoveItemShiftsTheElementsBetween)
{
	fill({'a', 'b', 'c', 'd'});
	// The target is the element's final index: 'a' ends up at 3 and the other three move down by
	// one.
	da_move_item(list, 0, 3);
	EXPECT_EQ(items(list), (std::vector<int>{'b', 'c', 'd', 'a'}));
	da_move_item(list, 3, 0);
	EXPECT_EQ(items(list), (std::vector<int>{'a', 'b', 'c', 'd'}));
	da_move_item(list, 3, 0);
	EXPECT_EQ(items(list), (std::vector<int>{'d', 'a', 'b', 'c'}));
	da_move_item(list, 1, 1);
	EXPECT_EQ(items(list), (std::vector<int>{'d', 'a', 'b', 'c'}));
}

TEST_F(ListFixture, InsertFindAndRanges)
{
	fill({1, 4});
	int two_three[] = {2, 3};
	da_insert_array(list, 1, two_three, 2);
	int zero = 0;
	da_insert(list, 0, &zero);
	// Inserting at num appends. The slot is filled through the returned pointer, which is good
	// only until the array is reallocated.
	int *five = (int *)da_insert_new(list, list.num);
	*five = 5;
	EXPECT_EQ(items(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));

	int three = 3;
	EXPECT_EQ(da_find(list, &three, 0), 3u);
	// The last argument is where the search starts; the 3 sits at index 3, so starting at 4 misses
	// it.
	EXPECT_EQ(da_find(list, &three, 4), DARRAY_INVALID);

	// The end is exclusive: indices 1 and 2 go, index 3 stays.
	da_erase_range(list, 1, 3);
	EXPECT_EQ(items(list), (std::vector<int>{0, 3, 4, 5}));
	da_pop_back(list);
	da_swap(list, 0, 2);
	EXPECT_EQ(items(list), (std::vector<int>{4, 3, 0}));

	List copy = {};
	da_copy(copy, list);
	EXPECT_EQ(items(copy), items(list));
	List moved = {};
	// Hands the storage over and leaves copy null, so only moved is freed.
	da_move(moved, copy);
	EXPECT_EQ(copy.array, nullptr);
	EXPECT_EQ(items(moved), items(list));
	da_free(moved);
}

} // namespace
