// Settings objects: item order, iteration, item handles and reference counting.
#include "data-test-util.h"

#include <thread>

using Names = std::vector<std::string>;

// Names are ordered by their bytes taken as unsigned: "Z" (0x5A) comes before "a" (0x61), "a"
// before the longer "ab", and the name starting with 0xC3 last. Compared as signed char, 0xC3
// would be negative and sort ahead of the letters. The empty name is a valid one and comes first.
TEST_F(DataTest, ItemsStaySortedByUnsignedBytes)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_int(data, "b", 1);
	zub_data_set_int(data, "c", 2);
	zub_data_set_int(data, "a", 3);
	zub_data_set_int(data, "\xC3\xA9t\xC3\xA9", 4); // "été": first byte 0xC3
	zub_data_set_int(data, "Z", 5);
	zub_data_set_int(data, "ab", 6);
	zub_data_set_int(data, "", 7);
	EXPECT_EQ(ItemNames(data), (Names{"", "Z", "a", "ab", "b", "c", "\xC3\xA9t\xC3\xA9"}));

	// Names are case-sensitive and unique.
	zub_data_set_int(data, "A", 8);
	// "A" made an eighth item, while this second set of "a" replaces the value 3 in place, so the
	// count stays at 8.
	zub_data_set_int(data, "a", 9);
	EXPECT_EQ(ItemNames(data).size(), 8u);
	EXPECT_EQ(zub_data_get_int(data, "a"), 9);
	EXPECT_EQ(zub_data_get_int(data, "A"), 8);
	zub_data_release(data);
}

TEST_F(DataTest, IterationReturnsReferencesAndEndsWithNull)
{
	zub_data_t *data = zub_data_create();
	EXPECT_EQ(zub_data_first(data), nullptr);
	zub_data_set_string(data, "x", "1");
	zub_data_set_string(data, "y", "2");

	zub_data_item_t *item = zub_data_first(data);
	ASSERT_NE(item, nullptr);
	EXPECT_STREQ(zub_data_item_get_name(item), "x");
	// Moving on gives up the reference to "x" and takes one to "y" in the same handle, so a loop
	// needs no release of its own.
	EXPECT_TRUE(zub_data_item_next(&item));
	EXPECT_STREQ(zub_data_item_get_name(item), "y");
	// Stepping past the last item drops the final reference and sets the handle to null. A loop
	// left early would still hold one and would have to release it.
	EXPECT_FALSE(zub_data_item_next(&item));
	EXPECT_EQ(item, nullptr);
	EXPECT_FALSE(zub_data_item_next(&item));
	EXPECT_FALSE(zub_data_item_next(nullptr));
	zub_data_release(data);
}

TEST_F(DataTest, HeldItemSurvivesEraseAndObjectRelease)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_string(data, "name", "value");
	zub_data_set_int(data, "other", 1);

	// This reference is what keeps the item and its value alive after the erase below takes it out
	// of the list.
	zub_data_item_t *held = zub_data_item_byname(data, "name");
	zub_data_erase(data, "name");
	EXPECT_EQ(zub_data_item_byname(data, "name"), nullptr);
	EXPECT_EQ(ItemNames(data), (Names{"other"}));
	EXPECT_STREQ(zub_data_item_get_string(held), "value");
	// An erased item is no longer part of a list: iteration from it ends.
	zub_data_item_t *copy = held;
	zub_data_item_t *extra = zub_data_item_byname(data, "other");
	// A release clears the handle only when it drops the last reference. The pointer left here no
	// longer owns one and must not be released again.
	zub_data_item_release(&extra);
	EXPECT_NE(extra, nullptr) << "the list still holds the item; the handle is kept";
	zub_data_item_release(&copy);
	EXPECT_EQ(copy, nullptr) << "the last reference frees the item and clears the handle";

	// A handle held past the object's last release stays usable and frees cleanly.
	zub_data_item_t *late = zub_data_item_byname(data, "other");
	// From here on the handle is the item's only owner; it can still be read and set without an
	// object around it.
	zub_data_release(data);
	EXPECT_EQ(zub_data_item_get_int(late), 1);
	zub_data_item_set_int(&late, 2);
	EXPECT_EQ(zub_data_item_get_int(late), 2);
	zub_data_item_release(&late);
	EXPECT_EQ(late, nullptr);
}

TEST_F(DataTest, RemoveUnlinksAndFreesWithTheLastHandle)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_string(data, "a", "1");
	zub_data_set_string(data, "b", "2");
	zub_data_set_string(data, "c", "3");

	// The count is taken before the lookup. Removing "b" must then bring it below this mark, not
	// just back to it.
	long before = bnum_allocs();
	zub_data_item_t *b = zub_data_item_byname(data, "b");
	zub_data_item_remove(&b);
	EXPECT_EQ(b, nullptr);
	EXPECT_EQ(ItemNames(data), (Names{"a", "c"}));
	EXPECT_LT(bnum_allocs(), before) << "the removed item must not linger";

	// Removing an item that is held elsewhere keeps it alive for the other holder.
	zub_data_item_t *c1 = zub_data_item_byname(data, "c");
	zub_data_item_t *c2 = zub_data_item_byname(data, "c");
	// Removing gives up both the list's reference and the one of this handle. The pointer stays
	// non-null because c2 still holds the item, but it owns nothing, so only c2 is released.
	zub_data_item_remove(&c1);
	EXPECT_NE(c1, nullptr);
	EXPECT_STREQ(zub_data_item_get_string(c2), "3");
	zub_data_item_release(&c2);
	EXPECT_EQ(ItemNames(data), (Names{"a"}));
	zub_data_release(data);
}

// Setters grow an item's storage; a handle held meanwhile (from first/next/byname) must
// keep pointing at the live item, whichever setter grew it.
TEST_F(DataTest, HeldHandlesStayValidWhileTheItemGrows)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_string(data, "k", "s");

	// Three separate references to one item, taken while its value is a single character.
	zub_data_item_t *iter = zub_data_first(data);
	zub_data_item_t *byname = zub_data_item_byname(data, "k");
	zub_data_item_t *via_item = zub_data_item_byname(data, "k");

	std::string big(5000, 'x');
	zub_data_set_string(data, "k", big.c_str());
	zub_data_set_default_string(data, "k", std::string(3000, 'd').c_str());
	zub_data_item_set_autoselect_string(&via_item, std::string(7000, 'a').c_str());
	// The user value grows to 10000 characters with the other two layers already filled, so their
	// 3000 and 7000 characters must survive the move.
	zub_data_set_string(data, "k", (big + big).c_str());

	for (zub_data_item_t *h : {iter, byname, via_item}) {
		EXPECT_EQ(zub_data_item_get_string(h), big + big);
		EXPECT_EQ(strlen(zub_data_item_get_default_string(h)), 3000u);
		EXPECT_EQ(strlen(zub_data_item_get_autoselect_string(h)), 7000u);
	}
	// The item is the only one, so this step ends the iteration and gives up the first handle's
	// reference; just the other two need a release.
	EXPECT_FALSE(zub_data_item_next(&iter));
	zub_data_item_release(&byname);
	zub_data_item_release(&via_item);
	zub_data_release(data);
}

TEST_F(DataTest, ObjectAndArrayHandlesAreCounted)
{
	zub_data_t *data = zub_data_create();
	zub_data_t *child = zub_data_create();
	zub_data_array_t *arr = zub_data_array_create();
	zub_data_set_int(child, "n", 1);
	zub_data_set_obj(data, "child", child);
	zub_data_set_array(data, "arr", arr);
	// The array was stored before the child is added to it, and the count of 1 read below shows
	// that the tree shares the array and does not copy it.
	zub_data_array_push_back(arr, child);

	// The caller keeps its own references; dropping them leaves the stored ones.
	zub_data_release(child);
	zub_data_array_release(arr);

	zub_data_t *got = zub_data_get_obj(data, "child");
	ASSERT_NE(got, nullptr);
	EXPECT_EQ(zub_data_get_int(got, "n"), 1);
	zub_data_release(got);

	// Storing the handle that is already stored must not free it.
	got = zub_data_get_obj(data, "child");
	zub_data_set_obj(data, "child", got);
	zub_data_release(got);
	got = zub_data_get_obj(data, "child");
	EXPECT_EQ(zub_data_get_int(got, "n"), 1);
	zub_data_release(got);

	// Like the object getter, this adds a reference that the caller has to release.
	zub_data_array_t *got_arr = zub_data_get_array(data, "arr");
	EXPECT_EQ(zub_data_array_count(got_arr), 1u);
	zub_data_array_release(got_arr);

	// Replacing and unsetting drop the stored references (the fixture counts blocks).
	zub_data_set_obj(data, "child", nullptr);
	EXPECT_EQ(zub_data_get_obj(data, "child"), nullptr);
	EXPECT_TRUE(zub_data_has_user_value(data, "child"));
	// The tree held the last reference to the array, so this frees it and, with it, the child.
	zub_data_unset_user_value(data, "arr");
	zub_data_release(data);
}

TEST_F(DataTest, NullHandlesGiveNeutralResults)
{
	zub_data_release(nullptr);
	zub_data_addref(nullptr);
	zub_data_set_int(nullptr, "a", 1);
	zub_data_erase(nullptr, "a");
	zub_data_clear(nullptr);
	zub_data_apply(nullptr, nullptr);
	EXPECT_STREQ(zub_data_get_string(nullptr, "a"), "");
	EXPECT_EQ(zub_data_get_int(nullptr, "a"), 0);
	EXPECT_EQ(zub_data_get_double(nullptr, "a"), 0.0);
	EXPECT_FALSE(zub_data_get_bool(nullptr, "a"));
	EXPECT_EQ(zub_data_get_obj(nullptr, "a"), nullptr);
	EXPECT_EQ(zub_data_get_array(nullptr, "a"), nullptr);
	EXPECT_FALSE(zub_data_has_user_value(nullptr, "a"));
	EXPECT_EQ(zub_data_first(nullptr), nullptr);
	EXPECT_EQ(zub_data_item_byname(nullptr, "a"), nullptr);
	EXPECT_EQ(zub_data_get_json(nullptr), nullptr);
	EXPECT_EQ(zub_data_get_last_json(nullptr), nullptr);
	EXPECT_FALSE(zub_data_save_json(nullptr, "x.json"));

	// Item functions that take the address of a handle must accept both a null address and a valid
	// address holding a null handle.
	zub_data_item_t *none = nullptr;
	zub_data_item_release(&none);
	zub_data_item_release(nullptr);
	zub_data_item_remove(&none);
	zub_data_item_set_int(&none, 1);
	zub_data_item_set_int(nullptr, 1);
	zub_data_item_unset_user_value(nullptr);
	// The name of a null item is null, unlike its string value, which reads as an empty string.
	EXPECT_EQ(zub_data_item_get_name(nullptr), nullptr);
	EXPECT_EQ(zub_data_item_gettype(nullptr), ZUB_DATA_VALUE_NONE);
	EXPECT_EQ(zub_data_item_numtype(nullptr), ZUB_DATA_NUMBER_INVALID);
	EXPECT_STREQ(zub_data_item_get_string(nullptr), "");
	EXPECT_FALSE(zub_data_item_has_user_value(nullptr));

	// Even for a null object the result is a new, empty object that the caller must release.
	zub_data_t *defaults = zub_data_get_defaults(nullptr);
	ASSERT_NE(defaults, nullptr);
	EXPECT_TRUE(ItemNames(defaults).empty());
	zub_data_release(defaults);
}

// Reference counts are atomic: handles shared between threads may be taken and dropped
// concurrently, and the last release (on whichever thread) frees everything once.
TEST_F(DataTest, ReferencesMayBeDroppedOnAnyThread)
{
	zub_data_t *data = zub_data_create();
	zub_data_array_t *arr = zub_data_array_create();
	zub_data_set_int(data, "n", 1);
	zub_data_set_array(data, "arr", arr);
	zub_data_item_t *item = zub_data_item_byname(data, "n");

	const int threads = 4, per_thread = 2000;
	// All 8000 references (4 threads with 2000 each) are taken before a worker starts, so the
	// workers' releases use up exactly these and the references of the test itself remain.
	for (int i = 0; i < threads * per_thread; i++) {
		zub_data_addref(data);
		zub_data_array_addref(arr);
	}
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++)
		workers.emplace_back([&] {
			for (int i = 0; i < per_thread; i++) {
				// Lookups run at the same time as the releases in other threads; the tree's
				// contents are not changed meanwhile, only the counts.
				zub_data_item_t *h = zub_data_item_byname(data, "n");
				zub_data_item_release(&h);
				zub_data_release(data);
				zub_data_array_release(arr);
			}
		});
	// The workers use this function's local handles by reference, so they must end before the test
	// gives up its own.
	for (std::thread &w : workers)
		w.join();

	EXPECT_EQ(zub_data_item_get_int(item), 1);
	zub_data_item_release(&item);
	zub_data_array_release(arr);
	zub_data_release(data);
}
