// The prefix tree of key names: every name found whatever the insertion order, and
// prefixes, extensions and near misses not found.
#include "zub-hotkey.h"
#include "zub-key-name-map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// A miss comes back as -1 whatever the map may have left in the code. The codes stored in these
// tests are 0 or more, so -1 cannot be mistaken for a found one.
int Find(const zub_key_name_map *map, const char *name)
{
	int code = -1;
	return zub_key_name_map_find(map, name, &code) ? code : -1;
}

} // namespace

TEST(KeyNameMap, FindsEveryKeyNameAndNothingElse)
{
	zub_key_name_map *map = zub_key_name_map_build();
	ASSERT_NE(map, nullptr);
	for (int code = 0; code < ZUB_KEY_LAST_VALUE; code++) {
		std::string name = zub_key_to_name((zub_key_t)code);
		EXPECT_EQ(Find(map, name.c_str()), code) << name;
		/* One byte more or less is another (unknown) name. */
		EXPECT_EQ(Find(map, (name + "_").c_str()), -1) << name;
		std::string shorter = name.substr(0, name.size() - 1);
		// Cutting the last byte can give another real name: "ZUB_KEY_F12" becomes "ZUB_KEY_F1".
		// Such names are skipped, and only the others must be misses.
		if (zub_key_from_name(shorter.c_str()) == ZUB_KEY_NONE) {
			EXPECT_EQ(Find(map, shorter.c_str()), -1) << shorter;
		}
	}
	EXPECT_EQ(Find(map, ""), -1);
	EXPECT_EQ(Find(map, "ZUB_KEY_"), -1);
	EXPECT_EQ(Find(map, "Z"), -1);
	EXPECT_EQ(Find(map, "ZUB_KEY_NUM1X"), -1);
	EXPECT_EQ(Find(map, nullptr), -1);
	zub_key_name_map_destroy(map);
}

TEST(KeyNameMap, AnyInsertionOrderGivesTheSameAnswers)
{
	/* Names that end inside others, share parts of labels, and split edges. */
	std::vector<std::string> names = {"ab", "abc", "abd", "a", "b", "abcde"};
	const char *absent[] = {"abcd", "ac", "", "x", "abcdef", "bb", "abde"};
	// next_permutation stops after the last order in sorting sequence, so the walk has to start
	// from the sorted one to reach all 6! = 720.
	std::sort(names.begin(), names.end());
	size_t orders = 0;
	do {
		zub_key_name_map *map = zub_key_name_map_create();
		for (size_t i = 0; i < names.size(); i++)
			ASSERT_TRUE(zub_key_name_map_insert(map, names[i].c_str(), (int)i + 10));
		for (size_t i = 0; i < names.size(); i++)
			EXPECT_EQ(Find(map, names[i].c_str()), (int)i + 10) << names[i];
		for (const char *name : absent)
			EXPECT_EQ(Find(map, name), -1) << name;
		zub_key_name_map_destroy(map);
		orders++;
	} while (std::next_permutation(names.begin(), names.end()) && !HasFailure());
	// A failure ends the loop early. The count is then compared with itself, so that it does not
	// report a second error.
	EXPECT_EQ(orders, HasFailure() ? orders : 720u);
}

TEST(KeyNameMap, RepeatedNameKeepsItsFirstCode)
{
	zub_key_name_map *map = zub_key_name_map_create();
	zub_key_name_map_insert(map, "F1", 1);
	zub_key_name_map_insert(map, "F12", 12);
	// "F1" is the beginning of "F12", so both a name that ends inside another and the longer one
	// are repeated here. Neither 99 nor 98 may replace the first code.
	zub_key_name_map_insert(map, "F1", 99);
	zub_key_name_map_insert(map, "F12", 98);
	EXPECT_EQ(Find(map, "F1"), 1);
	EXPECT_EQ(Find(map, "F12"), 12);
	EXPECT_FALSE(zub_key_name_map_insert(map, "", 5));
	EXPECT_EQ(Find(map, ""), -1);
	zub_key_name_map_destroy(map);
}
