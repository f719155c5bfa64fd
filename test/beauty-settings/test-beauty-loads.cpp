/* Engine loads: the command object's creation and reset, the configuration's commands,
 * the commands that wait while there is no filter, and the release at the window's close. */
#include "beauty-fixture.h"

#include <zub-scene.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{

using BeautyLoads = BeautyTest;

// Each section holds a case of its own: a retouch value of 0, a make-up value of 0, a make-up id
// ending in "_none", and a style with separate make-up and filter values. "enableBeauty" is left
// out on purpose of the test that expects beauty to be off.
const std::string kAccountConfig = R"({
  "tavicast": {
    "beauty": [
      {"key": "whiten", "value": 0}, {"key": "smooth", "value": 0.4}
    ],
    "makeup": [
      {"key": "Internal_Makeup_Lips", "id": "Makeup_lip_xiguahong", "value": 0},
      {"key": "Internal_Makeup_Brow", "id": "Makeup_eyebrow_none", "value": 0.5}
    ],
    "filter": {"id": "TV_ny", "list": [{"id": "TV_ny", "value": 0.7}]},
    "makeupStyle": {"key": "Makeup_ALL", "id": "MakeupStyle_DM",
                    "list": [{"id": "MakeupStyle_DM", "value": 0.2, "filterValue": 0.3}]}
  }
})";

// The account's name is used as the folder as it stands, which fits the plain ids of these tests.
std::string AccountFile(const std::string &root, const std::string &account)
{
	return root + "/tavi/beauty/" + account + "/tavi_beauty/beautyConfig.json";
}

TEST_F(BeautyLoads, FirstCreatesDefaultsLaterResetPayloadsAndKeepTheRest)
{
	/* No configuration at all: only the defaults and the engine start. */
	Model().SetResourceRootForTests(configRoot + "/no-resources");
	// Creates the command object. Its defaults raise no flag, so the filter sees the engine start
	// and nothing else.
	Model().LoadEngine();
	Flush();
	EXPECT_EQ(AppliedFlags(), (std::vector<std::string>{"set_initEngine"}));
	const std::string init = Applied("set_initEngine")[0];
	EXPECT_EQ(JsonText(init, "initEngine", "model"), configRoot + "/no-resources/byte/model");
	EXPECT_EQ(JsonText(init, "initEngine", "material"),
		  configRoot + "/no-resources/byte/material/ComposeMakeup.bundle/ComposeMakeup");
	Model().InspectCommand([](zub_data_t *command) {
		// A fatal assertion leaves just this lambda, which is enough to keep the reads below off a
		// null object.
		ASSERT_NE(command, nullptr);
		// False here is a default and not a stored value: the first load does not write the
		// switch.
		EXPECT_FALSE(zub_data_has_user_value(command, "set_EnableBeauty"));
		EXPECT_FALSE(zub_data_get_bool(command, "set_EnableBeauty"));
		EXPECT_TRUE(zub_data_get_bool(command, "enableBeauty"));
		// -1 stands for "not set" in the numeric payloads, since 0 is a valid intensity.
		EXPECT_DOUBLE_EQ(zub_data_get_double(command, "updateLUTFilter"), -1.0);
		EXPECT_EQ(zub_data_get_int(command, "removeMakeupWithType"), -1);
		zub_data_t *lut = zub_data_get_obj(command, "addLUTFilter");
		EXPECT_DOUBLE_EQ(zub_data_get_double(lut, "intensity"), -1.0);
		// The getters for objects and arrays hand out a reference, so each one is released after
		// its checks.
		zub_data_release(lut);
		zub_data_t *sticker = zub_data_get_obj(command, "addSticker");
		EXPECT_DOUBLE_EQ(zub_data_get_double(sticker, "duration"), -1.0);
		zub_data_release(sticker);
		zub_data_array_t *list = zub_data_get_array(command, "beautyList");
		EXPECT_NE(list, nullptr);
		EXPECT_EQ(zub_data_array_count(list), 0u);
		zub_data_array_release(list);
	});

	/* Commands written while the filter is away, then a second load. */
	SetFilterPresent(false);
	Model().SetBeauty("smooth", 0.5f);
	Model().SetMakeup("Internal_Makeup_Lips", "Makeup_lip_mitao", 0.4f);
	Model().EnableBeauty(false);
	Flush();
	// Read after the flush, so the comparison below shows that looking at the command object
	// causes no update.
	const int before = recorded_updates();
	Model().InspectCommand([](zub_data_t *command) {
		EXPECT_TRUE(zub_data_get_bool(command, "set_setBeauty"));
		EXPECT_TRUE(zub_data_get_bool(command, "set_addMakeup"));
	});
	EXPECT_EQ(recorded_updates(), before);

	SetFilterPresent(true);
	// Unlike the first load, this one finds an existing object: it resets it and hands it to the
	// filter together with the flags still raised.
	Model().LoadEngine();
	Flush();
	Model().InspectCommand([this](zub_data_t *command) {
		/* Reset: the switch raised and on, the payloads back to unset. */
		EXPECT_FALSE(zub_data_get_bool(command, "set_setBeauty"));
		// The waiting EnableBeauty(false) is overridden, as the load turns beauty on again.
		EXPECT_TRUE(zub_data_get_bool(command, "enableBeauty"));
		zub_data_t *set = zub_data_get_obj(command, "setBeauty");
		EXPECT_DOUBLE_EQ(zub_data_get_double(set, "intensity"), -1.0);
		// The reset touches the intensity, 0.5 back to -1, and leaves the key and the path as they
		// were written.
		EXPECT_EQ(std::string(zub_data_get_string(set, "key")), "smooth");
		EXPECT_EQ(std::string(zub_data_get_string(set, "beauty_path")),
			  configRoot + "/no-resources/byte/material/ComposeMakeup.bundle/"
				       "ComposeMakeup/beauty_Android_live");
		zub_data_release(set);
		// The top-level make-up values are not reset either: the key and the 0.4 survive the load.
		EXPECT_EQ(std::string(zub_data_get_string(command, "key")), "Internal_Makeup_Lips");
		EXPECT_DOUBLE_EQ(zub_data_get_double(command, "intensity"), (double)0.4f);
	});
	/* The waiting flags travel with the load. */
	EXPECT_EQ(AppliedFlags(),
		  (std::vector<std::string>{"set_initEngine", "set_EnableBeauty", "set_initEngine",
					    "set_setBeauty", "set_addMakeup"}));
	// The five flags above are one from the first load and four from the second, in the order of
	// the filter's table and not in the order of the calls.
	EXPECT_EQ(Applied("set_EnableBeauty")[0], "{\"enableBeauty\":true}");
	// The waiting retouch command goes out with the reset value, not with the 0.5 it was given.
	EXPECT_DOUBLE_EQ(JsonNumber(Applied("set_setBeauty")[0], "setBeauty", "intensity"), -1.0);
}

TEST_F(BeautyLoads, NoFilterChangesNoSource)
{
	SetFilterPresent(false);
	Model().LoadEngine();
	Model().SetFilter("TV_bx", "", 0.5f);
	Flush();
	EXPECT_EQ(recorded_updates(), 0);
	// The colour source is checked too, so that the model cannot have written to the filter's
	// parent instead.
	for (zub_source_t *source : {colour, filter}) {
		zub_data_t *settings = zub_source_get_settings(source);
		EXPECT_FALSE(zub_data_has_user_value(settings, "beauty"));
		zub_data_release(settings);
	}
	// Both commands wait in the model's object with their flags up.
	Model().InspectCommand([](zub_data_t *command) {
		EXPECT_TRUE(zub_data_get_bool(command, "set_addLUTFilter"));
		EXPECT_TRUE(zub_data_get_bool(command, "set_initEngine"));
	});
}

TEST_F(BeautyLoads, ConfigurationBecomesCommands)
{
	// The account and its file have to be in place before the load, which reads the file of
	// whoever is signed in.
	SignIn("10086");
	WriteFile(AccountFile(configRoot, "10086"), kAccountConfig);
	Model().LoadEngine();
	Flush();
	/* "tavicast" without "enableBeauty": off. */
	EXPECT_EQ(Applied("set_EnableBeauty")[0], "{\"enableBeauty\":false}");
	EXPECT_FALSE(Model().enabled());

	JsonRef beautyList = JsonMember(Applied("set_beautyList")[0], "beautyList");
	json_t *beauty = beautyList.get();
	// Of the two retouch entries, whiten with value 0 is left out and smooth with 0.4 remains.
	ASSERT_EQ(json_array_size(beauty), 1u);
	EXPECT_STREQ(json_string_value(json_object_get(json_array_get(beauty, 0), "key")), "smooth");

	JsonRef makeupList = JsonMember(Applied("set_makeupList")[0], "makeupList");
	json_t *makeup = makeupList.get();
	// The lips stay although their value is 0, unlike a retouch entry; the brow with the "_none"
	// id is left out although its value is 0.5.
	ASSERT_EQ(json_array_size(makeup), 1u);
	json_t *lips = json_array_get(makeup, 0);
	EXPECT_EQ(json_number_value(json_object_get(lips, "intensity")), 0.0);
	EXPECT_EQ(std::string(json_string_value(json_object_get(lips, "path"))),
		  Root() + "/byte/material/ComposeMakeup.bundle/ComposeMakeup/lip/xiguahong");

	EXPECT_EQ(JsonText(Applied("set_addLUTFilter")[0], "addLUTFilter", "lutFilePath"),
		  Root() + "/byte/material/FilterResource.bundle/1/Filter_17_04");
	const std::string style = Applied("set_MakeupStyle")[0];
	EXPECT_EQ(JsonText(style, "path"), Root() + "/byte/material/MakeupStyle/duanmei");
	// "filterValue" 0.3 becomes filter_value and "value" 0.2 becomes makeup_value. Both pass
	// through float, hence the casts.
	EXPECT_DOUBLE_EQ(JsonNumber(style, "filter_value"), (double)0.3f);
	EXPECT_DOUBLE_EQ(JsonNumber(style, "makeup_value"), (double)0.2f);

	/* The applied map now holds the lips and the style: replacing either removes it. */
	clear_recorded_passes();
	Model().SetMakeup("Internal_Makeup_Lips", "Makeup_lip_mitao", 0.5f);
	// Both replacements use the same removal flag and payload, so the first must reach the filter
	// before the second is written; otherwise one removal would be recorded instead of two.
	Flush();
	Model().SetMakeupStyle("Makeup_ALL", "MakeupStyle_QS", 0.5f, 0.5f);
	Flush();
	const auto removals = Applied("set_removeMakeupWithType");
	ASSERT_EQ(removals.size(), 2u);
	// A removal names the path that was applied before, not the one that replaces it.
	EXPECT_NE(removals[0].find("lip/xiguahong"), std::string::npos);
	EXPECT_NE(removals[1].find("MakeupStyle/duanmei"), std::string::npos);
}

/* The window's close: the configuration, the command object with its waiting flags, the
 * applied make-up and the current scene all go; the next load is a first load again. */
TEST_F(BeautyLoads, ReleaseLetsGoOfBothAndTheNextLoadStartsAfresh)
{
	SignIn("10086");
	const std::string file = AccountFile(configRoot, "10086");
	WriteFile(file, kAccountConfig);
	Model().LoadEngine();
	// The test keeps its own reference until after the check, so a null current scene is the work
	// of Release() and not of the scene's end.
	zub_scene_t *scene = zub_scene_create("beauty released scene");
	Model().SetCurrentScene(scene);
	// With the filter away, the retouch flag below is still raised when Release() comes.
	SetFilterPresent(false);
	Model().SetBeauty("smooth", 0.5f);
	Flush();

	Model().Release();
	Model().InspectCommand([](zub_data_t *command) { EXPECT_EQ(command, nullptr); });
	EXPECT_EQ(Model().GetCurrentScene(), nullptr) << "the scene still lives";
	zub_scene_release(scene);
	// The configuration had turned beauty off, so true shows that the switch went back to its
	// default.
	EXPECT_TRUE(Model().enabled());
	/* Without a configuration there is nothing to save. */
	fs::remove(file);
	Model().SaveConfig();
	EXPECT_FALSE(fs::exists(file));
	/* Operations before the next load have no object to write into. */
	Model().SetFilter("TV_bx", "", 0.5f);
	Flush();
	// The filter call neither failed nor created a new command object.
	Model().InspectCommand([](zub_data_t *command) { EXPECT_EQ(command, nullptr); });

	SetFilterPresent(true);
	clear_recorded_passes();
	// The account's file is already deleted, so without the shipped one the load finds no
	// configuration and any further flag would have to be a leftover.
	Model().SetResourceRootForTests(configRoot + "/no-resources");
	Model().LoadEngine();
	Flush();
	EXPECT_EQ(AppliedFlags(), (std::vector<std::string>{"set_initEngine"}))
	    << "no flag of the released object travels with the load";
	/* The lips the first configuration applied are forgotten: nothing to remove. */
	Model().SetMakeup("Internal_Makeup_Lips", "Makeup_lip_mitao", 0.5f);
	Flush();
	// With the first configuration still remembered, the same call would remove lip/xiguahong, as
	// the test before this one shows.
	EXPECT_TRUE(Applied("set_removeMakeupWithType").empty());
}

} // namespace
