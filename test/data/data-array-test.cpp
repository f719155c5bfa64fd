// Arrays of settings objects.
#include "data-test-util.h"

namespace
{

// The caller owns the returned reference and must release it.
zub_data_t *Tagged(int n)
{
	zub_data_t *d = zub_data_create();
	zub_data_set_int(d, "n", n);
	return d;
}

std::vector<int> Tags(zub_data_array_t *arr)
{
	std::vector<int> tags;
	// The lambda captures nothing, so it converts to a plain function pointer; the vector reaches
	// it through the void pointer.
	zub_data_array_enum(
	    arr,
	    [](zub_data_t *d, void *p) {
		    static_cast<std::vector<int> *>(p)->push_back((int)zub_data_get_int(d, "n"));
	    },
	    &tags);
	return tags;
}

// Releases its own reference after the push, so the element lives on through the array's reference
// alone.
void PushTagged(zub_data_array_t *arr, int n, size_t expect_index)
{
	zub_data_t *d = Tagged(n);
	EXPECT_EQ(zub_data_array_push_back(arr, d), expect_index);
	zub_data_release(d);
}

} // namespace

TEST_F(DataTest, ArrayPushItemErase)
{
	zub_data_array_t *arr = zub_data_array_create();
	EXPECT_EQ(zub_data_array_count(arr), 0u);
	PushTagged(arr, 10, 0);
	PushTagged(arr, 11, 1);
	PushTagged(arr, 12, 2);
	PushTagged(arr, 13, 3);
	zub_data_array_erase(arr, 3);
	EXPECT_EQ(zub_data_array_count(arr), 3u);

	// Index 3 is now equal to the count: reading it gives null, and erasing it changes nothing.
	EXPECT_EQ(zub_data_array_item(arr, 3), nullptr);
	zub_data_array_erase(arr, 3);
	EXPECT_EQ(Tags(arr), (std::vector<int>{10, 11, 12}));
	// A refused push returns 0, which is also the index of a first element, so the count below is
	// what shows that nothing was added.
	EXPECT_EQ(zub_data_array_push_back(arr, nullptr), 0u);
	EXPECT_EQ(zub_data_array_push_back(nullptr, nullptr), 0u);
	EXPECT_EQ(zub_data_array_count(arr), 3u);

	zub_data_array_erase(arr, 0);
	EXPECT_EQ(Tags(arr), (std::vector<int>{11, 12}));
	// The item comes with a reference of its own, released separately from the array.
	zub_data_t *first = zub_data_array_item(arr, 0);
	EXPECT_EQ(zub_data_get_int(first, "n"), 11);
	zub_data_release(first);
	zub_data_array_release(arr);
}

TEST_F(DataTest, ArrayInsertRefusesIndexPastTheEnd)
{
	zub_data_array_t *arr = zub_data_array_create();
	PushTagged(arr, 1, 0);
	PushTagged(arr, 3, 1);

	struct Case {
		size_t idx;
		int tag;
		std::vector<int> expect;
		bool logged;
	} cases[] = {
	    {1, 2, {1, 2, 3}, false},
	    {0, 0, {0, 1, 2, 3}, false},
	    {4, 4, {0, 1, 2, 3, 4}, false}, // index == count appends
	    {6, 9, {0, 1, 2, 3, 4}, true},  // past the end: refused
	    {(size_t)-1, 9, {0, 1, 2, 3, 4}, true},
	};
	// The cases run on one array and build on each other: inserting 2 at index 1 turns {1, 3} into
	// {1, 2, 3}, which the next case extends at the front. The refused ones leave five elements.
	// (size_t)-1 is the largest index, where adding one would wrap to 0.
	for (const Case &c : cases) {
		// A new recorder for each case, so the warning count belongs to this insert alone.
		LogRecorder log;
		zub_data_t *d = Tagged(c.tag);
		zub_data_array_insert(arr, c.idx, d);
		// Released whether the insert was accepted or refused, since the caller keeps its own
		// reference either way.
		zub_data_release(d);
		EXPECT_EQ(Tags(arr), c.expect) << c.idx;
		EXPECT_EQ(log.count_containing("zub_data_array_insert", LOG_WARNING),
			  c.logged ? 1u : 0u);
	}
	zub_data_array_insert(arr, 0, nullptr);
	zub_data_array_insert(nullptr, 0, nullptr);
	EXPECT_EQ(zub_data_array_count(arr), 5u);
	zub_data_array_release(arr);
}

TEST_F(DataTest, ArrayPushBackArrayAndEnum)
{
	zub_data_array_t *a = zub_data_array_create();
	zub_data_array_t *b = zub_data_array_create();
	PushTagged(a, 1, 0);
	PushTagged(b, 2, 0);
	PushTagged(b, 3, 1);
	zub_data_array_push_back_array(a, b);
	EXPECT_EQ(Tags(a), (std::vector<int>{1, 2, 3}));
	zub_data_array_release(b);
	EXPECT_EQ(Tags(a), (std::vector<int>{1, 2, 3})) << "elements hold their own references";

	// Appending an array to itself must copy the three original elements once, not chase the
	// growing end.
	zub_data_array_push_back_array(a, a);
	EXPECT_EQ(Tags(a), (std::vector<int>{1, 2, 3, 1, 2, 3}));
	zub_data_array_push_back_array(a, nullptr);
	zub_data_array_enum(a, nullptr, nullptr);
	zub_data_array_enum(nullptr, nullptr, nullptr);
	EXPECT_EQ(zub_data_array_count(nullptr), 0u);
	EXPECT_EQ(zub_data_array_item(nullptr, 0), nullptr);

	// The extra reference is dropped at once; the array must still be usable through the first
	// one.
	zub_data_array_addref(a);
	zub_data_array_release(a);
	EXPECT_EQ(zub_data_array_count(a), 6u);
	zub_data_array_release(a);
}
