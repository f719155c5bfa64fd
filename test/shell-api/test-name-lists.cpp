/* The string-list block of the name-list exports: its byte layout, one bfree for all, and
 * the scenes handed over released exactly once. */
#include "recording-callbacks.h"
#include "zub-scene.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

/* Hands out its scenes (a new reference each) like a main window does. */
struct SceneCallbacks : RecordingCallbacks {
	void zub_frontend_get_scenes(struct zub_frontend_source_list *list) override
	{
		for (zub_source_t *scene : scenes) {
			list->array = static_cast<zub_source_t **>(
			    brealloc(list->array, (list->count + 1) * sizeof(zub_source_t *)));
			list->array[list->count++] = zub_source_get_ref(scene);
			list->capacity = list->count;
		}
	}
};

class ShellApiNameLists : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		callbacks = new SceneCallbacks;
		zub_frontend_set_callbacks_internal(callbacks);
	}
	void TearDown() override
	{
		zub_frontend_set_callbacks_internal(nullptr);
		zub_shutdown();
	}
	SceneCallbacks *callbacks = nullptr;
};

/* The block's pointers up to the null one, checked to point inside the block right after
 * each other, behind the pointer area. */
std::vector<std::string> read_block(char **block, size_t expected)
{
	std::vector<std::string> names;
	const char *next = reinterpret_cast<const char *>(block + expected + 1);
	for (size_t i = 0; block[i]; i++) {
		EXPECT_EQ(block[i], next) << "string " << i;
		names.push_back(block[i]);
		next += strlen(block[i]) + 1;
	}
	return names;
}

} // namespace

TEST_F(ShellApiNameLists, EmptyListGivesOnlyTheNullPointer)
{
	for (char **(*list)() : {zub_frontend_get_scene_names, zub_frontend_get_scene_collections,
				 zub_frontend_get_profiles}) {
		char **block = list();
		ASSERT_NE(block, nullptr);
		EXPECT_EQ(block[0], nullptr);
		bfree(block);
	}
}

TEST_F(ShellApiNameLists, ScenesAAndBCAreLaidOutInOrderAndReleasedOnce)
{
	zub_scene_t *a = zub_scene_create("A");
	zub_scene_t *bc = zub_scene_create("BC");
	callbacks->scenes = {zub_scene_get_source(a), zub_scene_get_source(bc)};
	zub_weak_source_t *weak_a = zub_source_get_weak_source(zub_scene_get_source(a));
	zub_weak_source_t *weak_bc = zub_source_get_weak_source(zub_scene_get_source(bc));

	char **block = zub_frontend_get_scene_names();
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(read_block(block, 2), (std::vector<std::string>{"A", "BC"}));
	EXPECT_EQ(block[2], nullptr);
	const char expected[] = "A\0BC";
	EXPECT_EQ(memcmp(block + 3, expected, sizeof expected), 0);
	bfree(block);

	/* Only the scenes' own references are left: releasing them ends both. */
	callbacks->scenes.clear();
	zub_scene_release(a);
	zub_scene_release(bc);
	EXPECT_TRUE(zub_weak_source_expired(weak_a));
	EXPECT_TRUE(zub_weak_source_expired(weak_bc));
	zub_weak_source_release(weak_a);
	zub_weak_source_release(weak_bc);
}

TEST_F(ShellApiNameLists, CollectionsAndProfilesPackTheOperationsStrings)
{
	callbacks->names = {"", "Scenes 2", "直播"};
	for (char **(*list)() : {zub_frontend_get_scene_collections, zub_frontend_get_profiles}) {
		char **block = list();
		ASSERT_NE(block, nullptr);
		EXPECT_EQ(read_block(block, 3), callbacks->names);
		EXPECT_EQ(block[3], nullptr);
		bfree(block);
	}
}
