/* The studio functions the main window calls: the profile's cookie id and the stale
 * [Auth] key, the encoder-type test, and the selection callbacks on real scenes of the
 * core (colour sources from the run tree's module, a group scaled by 2). */
#include "studio-functions.h"

#include "temp-tree.h"

#include <zub.h>
#include <zub-module.h>

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace
{

// Opens the profile at the given path; a file that does not exist yet is fine, as the cookie test
// relies on. A failed open is recorded but does not stop the test, so the result may then be null.
// The caller closes the config.
config_t *OpenProfile(const fs::path &path)
{
	config_t *config = nullptr;
	EXPECT_EQ(config_open(&config, path.c_str(), CONFIG_OPEN_ALWAYS), CONFIG_OK);
	return config;
}

} // namespace

// Four profiles start without a file and each gets an id; the set drops duplicates, so a size of 4
// proves that no two ids are equal.
TEST(StudioProfile, CookieIdIsMadeOnceAndDiffersPerProfile)
{
	TempTree tree;
	std::set<std::string> seen;
	for (int i = 0; i < 4; i++) {
		config_t *profile = OpenProfile(tree / ("p" + std::to_string(i) + ".ini"));
		EnsurePanelCookieId(profile);
		const std::string id = config_get_string(profile, "Panels", "CookieId");
		EXPECT_EQ(id.size(), 16u);
		// Blanks are permitted beside the upper-case hex digits, while the length must still be
		// exactly 16.
		EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF "), std::string::npos) << id;
		seen.insert(id);
		config_close(profile);
	}
	EXPECT_EQ(seen.size(), 4u);

	// A profile that already has an id keeps it, both in memory and on disk; the whole text is
	// compared, so a save that changed the layout would show too.
	tree.write("kept.ini", "[Panels]\nCookieId=0123456789ABCDEF\n");
	config_t *kept = OpenProfile(tree / "kept.ini");
	EnsurePanelCookieId(kept);
	EXPECT_STREQ(config_get_string(kept, "Panels", "CookieId"), "0123456789ABCDEF");
	config_close(kept);
	EXPECT_EQ(tree.read("kept.ini"), "[Panels]\nCookieId=0123456789ABCDEF\n") << "not saved";
}

TEST(StudioProfile, StaleAuthTypeIsRemovedAndSavedOnce)
{
	TempTree tree;
	tree.write("basic.ini", "[Auth]\nType=Old\n[General]\nName=Show\n");
	config_t *profile = OpenProfile(tree / "basic.ini");
	Auth::SaveToProfile(profile);
	EXPECT_FALSE(config_has_user_value(profile, "Auth", "Type"));
	// Read while the profile is still open, so the removal must have been written by SaveToProfile
	// itself and not by the close.
	std::string saved = tree.read("basic.ini");
	EXPECT_EQ(saved.find("Type"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Name=Show"), std::string::npos) << saved;

	/* Without the key the file is not written again: a change made meanwhile stays. */
	tree.write("basic.ini", "[General]\nName=Edited elsewhere\n");
	// The open config still holds Name=Show; a second save would put that back over the edited
	// file.
	Auth::SaveToProfile(profile);
	EXPECT_EQ(tree.read("basic.ini"), "[General]\nName=Edited elsewhere\n");
	config_close(profile);

	// A null profile must be accepted; the check is that the call returns.
	Auth::SaveToProfile(nullptr);
}

// One core with its two modules serves the whole suite, and each test gets its own scene. The
// scene is released after each test, so it is gone before the core shuts down.
class StudioScene : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		for (const char *name : {"picture-sources", "x264-encoder"}) {
			zub_module_t *module = nullptr;
			const std::string path =
			    std::string(TAVI_RUNDIR) + "/zub-plugins/64bit/" + name + ".so";
			const std::string data =
			    std::string(TAVI_RUNDIR) + "/data/zub-plugins/" + name;
			ASSERT_EQ(zub_open_module(&module, path.c_str(), data.c_str()), 0) << path;
			ASSERT_TRUE(zub_init_module(module)) << name;
		}
	}
	static void TearDownTestSuite() { zub_shutdown(); }

	void SetUp() override { scene = zub_scene_create("studio functions"); }
	void TearDown() override { zub_scene_release(scene); }

	// Adds a 100 by 100 colour source at the given position. The local references to the settings
	// and the source are dropped here, the source only after the scene has taken it; callers use
	// the returned item without releasing it.
	zub_sceneitem_t *AddColour(const char *name, float x, float y)
	{
		zub_data_t *settings = zub_data_create();
		zub_data_set_int(settings, "width", 100);
		zub_data_set_int(settings, "height", 100);
		zub_source_t *source = zub_source_create("color_source", name, settings, nullptr);
		zub_data_release(settings);
		zub_sceneitem_t *item = zub_scene_add(scene, source);
		zub_source_release(source);
		vec2 pos;
		vec2_set(&pos, x, y);
		zub_sceneitem_set_pos(item, &pos);
		return item;
	}

	zub_scene_t *scene = nullptr;
};

TEST_F(StudioScene, HasEncoderTypeMatchesWholeIds)
{
	EXPECT_TRUE(HasEncoderType("zub_x264"));
	EXPECT_FALSE(HasEncoderType("zub_x26")) << "a prefix of a registered id";
	EXPECT_FALSE(HasEncoderType("ffmpeg_nvenc")) << "the media module is not loaded";
	EXPECT_FALSE(HasEncoderType(""));
	EXPECT_FALSE(HasEncoderType(nullptr));
}

TEST_F(StudioScene, MoveSelectedItemsByThroughAScaledGroup)
{
	zub_sceneitem_t *outside = AddColour("outside", 500, 500);
	zub_sceneitem_t *a = AddColour("member a", 100, 100);
	zub_sceneitem_t *b = AddColour("member b", 300, 100);
	zub_sceneitem_t *locked = AddColour("locked", 700, 100);
	zub_sceneitem_t *members[] = {a, b};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "group", members, 2);
	ASSERT_NE(group, nullptr);
	vec2 two;
	vec2_set(&two, 2.0f, 2.0f);
	zub_sceneitem_set_scale(group, &two);
	// Brings the group's transform up to date with the new scale before anything is moved.
	zub_sceneitem_force_update_transform(group);

	// Only member a is selected, not its group, so the move has to look inside an unselected group
	// to find it.
	zub_sceneitem_select(outside, true);
	zub_sceneitem_select(a, true);
	zub_sceneitem_select(locked, true);
	zub_sceneitem_set_locked(locked, true);

	// Positions are taken after the grouping, which can rewrite those of the members. The offset
	// of (0, 1) then moves the outside item by 1, and member a by 1 / 2 = 0.5.
	vec2 before_a, before_b, before_outside, before_locked;
	zub_sceneitem_get_pos(a, &before_a);
	zub_sceneitem_get_pos(b, &before_b);
	zub_sceneitem_get_pos(outside, &before_outside);
	zub_sceneitem_get_pos(locked, &before_locked);

	vec2 offset;
	vec2_set(&offset, 0.0f, 1.0f);
	zub_scene_enum_items(scene, MoveSelectedItemsBy, &offset);

	vec2 pos;
	zub_sceneitem_get_pos(a, &pos);
	EXPECT_FLOAT_EQ(pos.x, before_a.x);
	EXPECT_FLOAT_EQ(pos.y, before_a.y + 0.5f) << "half a unit inside a group scaled by 2";
	zub_sceneitem_get_pos(b, &pos);
	EXPECT_FLOAT_EQ(pos.y, before_b.y) << "unselected member";
	zub_sceneitem_get_pos(outside, &pos);
	EXPECT_FLOAT_EQ(pos.y, before_outside.y + 1.0f);
	zub_sceneitem_get_pos(locked, &pos);
	EXPECT_FLOAT_EQ(pos.y, before_locked.y) << "locked items stay";
}

TEST_F(StudioScene, SelectOnlyItemAndCollectSelectedItems)
{
	zub_sceneitem_t *top = AddColour("top", 0, 0);
	zub_sceneitem_t *a = AddColour("member a", 100, 100);
	zub_sceneitem_t *b = AddColour("member b", 300, 100);
	zub_sceneitem_t *members[] = {a, b};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "group", members, 2);
	zub_sceneitem_select(group, true);
	zub_sceneitem_select(top, true);
	zub_sceneitem_select(a, true);

	// At the start everything but b is selected, so the call has to both clear the others and
	// select an item inside the group.
	zub_scene_enum_items(scene, SelectOnlyItem, b);
	EXPECT_TRUE(zub_sceneitem_selected(b));
	EXPECT_FALSE(zub_sceneitem_selected(a));
	EXPECT_FALSE(zub_sceneitem_selected(top));
	EXPECT_FALSE(zub_sceneitem_selected(group)) << "the group item is deselected too";

	std::vector<zub_sceneitem_t *> collected;
	zub_scene_enum_items(scene, CollectSelectedItems, &collected);
	ASSERT_EQ(collected.size(), 1u);
	EXPECT_EQ(collected[0], b);
	// Collected items carry a reference that the caller must release.
	for (zub_sceneitem_t *item : collected)
		zub_sceneitem_release(item);

	/* A selected group is collected whole, its members not visited. */
	zub_sceneitem_select(group, true);
	// The old pointer was released above; left in the list, it would make the count 2 and be
	// released again.
	collected.clear();
	// Member b is still selected here, so visiting the members would give two items instead of
	// one.
	zub_scene_enum_items(scene, CollectSelectedItems, &collected);
	ASSERT_EQ(collected.size(), 1u);
	EXPECT_EQ(collected[0], group);
	for (zub_sceneitem_t *item : collected)
		zub_sceneitem_release(item);
}
