/* Every operation of the model, as the recording filter receives it. */
#include "beauty-fixture.h"

#include "beauty-command.h"

#include <cstring>
#include <thread>

namespace
{

// Drives the beauty model one operation at a time and checks both places where the result lands:
// the JSON payloads the recording filter received and the configuration file the model saves. A
// test calls the model, then Flush(), and only then reads Applied() or AppliedFlags(). SetUp loads
// the engine and clears the record, so the exact lists compared below hold nothing from loading.
// CommandJson() shows the state left in the command object, which can differ from both the
// payloads and the saved file.
const std::string kStyles = "/byte/material/MakeupStyle/";

class BeautyOperations : public BeautyTest
{
      protected:
	// The engine's own passes are flushed out before the record is cleared. In the other order
	// they would be recorded later and break tests that compare the whole list of flags.
	void SetUp() override
	{
		BeautyTest::SetUp();
		Model().LoadEngine();
		Flush();
		clear_recorded_passes();
	}
	/* Runs both operations inside one graphics task, so they land before one tick. */
	template <typename F> void BeforeOneTick(F &&operations)
	{
		// The task callback is a plain function pointer and cannot capture, so the callable
		// travels through the void pointer. Both `call` and `operations` belong to the caller's
		// stack, so this function must not return before the task has run.
		struct Call {
			F *f;
		} call{&operations};
		zub_queue_task(
		    ZUB_TASK_GRAPHICS, [](void *p) { (*static_cast<Call *>(p)->f)(); }, &call,
		    true);
	}
	/* The saved configuration of the signed-out account. */
	json_t *SavedConfig()
	{
		// Saving first makes the file match the model at this moment. The caller owns the returned
		// object and releases it with json_decref.
		Model().SaveConfig();
		return ReadJson(configRoot + "/tavi/beauty/default_config/tavi_beauty/beautyConfig.json");
	}
};

// Finds the entry of tavicast.<array> whose `field` equals `value`, or returns null. The result is
// borrowed from `config` and dies with it, so it must be read before the json_decref. A missing
// array also ends in null, because jansson treats a null list as having no elements.
json_t *Item(json_t *config, const char *array, const char *field, const char *value)
{
	json_t *tavicast = json_object_get(config, "tavicast");
	json_t *list = json_object_get(tavicast, array);
	// Some sections are a plain array, others an object that keeps its array under "list"; both
	// shapes are accepted.
	if (json_is_object(list))
		list = json_object_get(list, "list");
	size_t i;
	json_t *item;
	json_array_foreach(list, i, item)
	{
		// json_string_value gives null for a missing or non-string field, which strcmp must not
		// receive.
		const char *text = json_string_value(json_object_get(item, field));
		if (text && !strcmp(text, value))
			return item;
	}
	return nullptr;
}

TEST_F(BeautyOperations, FilterOriginRemovesAndOtherIdsSelect)
{
	Model().SetFilter("TV_bx", "", 0.6f);
	Flush();
	Model().SetFilter("TV_origin", "", 0.0f);
	Flush();
	EXPECT_EQ(AppliedFlags(), (std::vector<std::string>{"set_addLUTFilter", "set_removeLUTFilter"}));
	EXPECT_EQ(Applied("set_removeLUTFilter")[0], "{\"removeLUTFilter\":true}");
	/* The selection stays as it was. */
	const std::string command = CommandJson();
	EXPECT_EQ(JsonText(command, "addLUTFilter", "lutFilePath"),
		  Root() + "/byte/material/FilterResource.bundle/1/Filter_01_38");
	// The cast matters: 0.6f widened to double is about 0.60000002, too far from the literal 0.6
	// for EXPECT_DOUBLE_EQ.
	EXPECT_DOUBLE_EQ(JsonNumber(command, "addLUTFilter", "intensity"), (double)0.6f);

	// The configuration does follow the removal: both places that hold the filter id now say
	// TV_origin, while the command object above still names the TV_bx file.
	json_t *config = SavedConfig();
	EXPECT_STREQ(json_string_value(json_object_get(json_object_get(config, "userBeauty"), "filterId")),
		     "TV_origin");
	EXPECT_STREQ(json_string_value(json_object_get(
			 json_object_get(json_object_get(config, "tavicast"), "filter"), "id")),
		     "TV_origin");
	json_decref(config);
}

TEST_F(BeautyOperations, TwoFiltersBeforeATickGiveOneSelection)
{
	// Without the shared task a tick could fall between the two calls and deliver TV_bx as a
	// selection of its own.
	BeforeOneTick([] {
		Model().SetFilter("TV_bx", "", 0.3f);
		Model().SetFilter("TV_ny", "", 0.9f);
	});
	Flush();
	const auto selections = Applied("set_addLUTFilter");
	// An assertion that stops the test, since the next lines index element 0.
	ASSERT_EQ(selections.size(), 1u);
	EXPECT_EQ(JsonText(selections[0], "addLUTFilter", "lutFilePath"),
		  Root() + "/byte/material/FilterResource.bundle/1/Filter_17_04");
	EXPECT_DOUBLE_EQ(JsonNumber(selections[0], "addLUTFilter", "intensity"), (double)0.9f);
}

TEST_F(BeautyOperations, ResetBeautyListTwiceListsEveryParameterTwice)
{
	const std::string before = CommandJson();
	json_t *root = ParseJson(before);
	// The entries present after loading are counted first, because a reset appends to the list
	// instead of replacing it.
	const size_t loaded = json_array_size(json_object_get(root, "beautyList"));
	json_decref(root);

	Model().ResetBeautyList();
	Model().ResetBeautyList();
	Flush();
	const auto lists = Applied("set_beautyList");
	ASSERT_FALSE(lists.empty());
	JsonRef held = JsonMember(lists.back(), "beautyList");
	json_t *list = held.get();
	// Each reset adds 16 entries, so two add 32. The first block starts at `loaded`, the second at
	// `loaded + 16`, and entry i of one must equal entry i of the other.
	ASSERT_EQ(json_array_size(list), loaded + 32);
	for (size_t i = 0; i < 16; i++) {
		json_t *first = json_array_get(list, loaded + i);
		json_t *second = json_array_get(list, loaded + 16 + i);
		EXPECT_TRUE(json_equal(first, second));
	}
	/* The shipped whiten default, unscaled, with its path. */
	json_t *whiten = json_array_get(list, loaded);
	EXPECT_STREQ(json_string_value(json_object_get(whiten, "key")), "whiten");
	EXPECT_DOUBLE_EQ(json_number_value(json_object_get(whiten, "intensity")), (double)0.3f);
	EXPECT_EQ(json_string_value(json_object_get(whiten, "path")),
		  Root() + "/byte/material/ComposeMakeup.bundle/ComposeMakeup/beauty_Android_live");
}

TEST_F(BeautyOperations, BeautyValuesReachTheFilterAndTheConfiguration)
{
	Model().SetBeauty("whiten", 0.5f);
	Flush();
	const auto whiten = Applied("set_setBeauty");
	ASSERT_EQ(whiten.size(), 1u);
	// "whiten" is scaled by 0.7 on its way in: 0.5 becomes 0.35. The product is computed in float,
	// as in the expected value, so that both round alike.
	EXPECT_DOUBLE_EQ(JsonNumber(whiten[0], "setBeauty", "intensity"), (double)(0.5f * 0.7f));
	EXPECT_EQ(JsonText(whiten[0], "setBeauty", "key"), "whiten");

	Model().SetBeauty("sharp", 0.25f);
	Model().SetBeauty("no_such_key", 0.1f);
	Flush();
	// The last payload belongs to "no_such_key". A key without a resource folder adds nothing to
	// the root, so the path is the root alone.
	EXPECT_EQ(JsonText(Applied("set_setBeauty").back(), "setBeauty", "beauty_path"), Root());

	json_t *config = SavedConfig();
	json_t *user = json_object_get(config, "userBeauty");
	// "userBeauty" holds the scaled value as text with six decimals, while the "beauty" list below
	// holds the same value as a number.
	EXPECT_STREQ(json_string_value(json_object_get(user, "skinWhitenAmount")), "0.350000");
	EXPECT_DOUBLE_EQ(json_number_value(json_object_get(Item(config, "beauty", "key", "whiten"), "value")),
			 (double)(0.5f * 0.7f));
	/* "sharp" has no entry: the six shipped entries only. */
	EXPECT_EQ(json_object_size(user), 6u);
	// "sharp" is stored unscaled, and 0.25 is exact in binary, so no float cast is needed here.
	EXPECT_DOUBLE_EQ(json_number_value(json_object_get(Item(config, "beauty", "key", "sharp"), "value")),
			 0.25);
	json_decref(config);
}

TEST_F(BeautyOperations, MakeupReplacesRemovesAndRecords)
{
	const std::string compose = Root() + "/byte/material/ComposeMakeup.bundle/ComposeMakeup";
	Model().SetMakeup("Internal_Makeup_Lips", "Makeup_lip_fuguhong", 0.7f);
	Flush();
	Model().SetMakeup("Internal_Makeup_Lips", "Makeup_lip_none", 0.7f);
	Flush();
	EXPECT_EQ(AppliedFlags(),
		  (std::vector<std::string>{"set_addMakeup", "set_removeMakeupWithType"}));
	EXPECT_EQ(JsonText(Applied("set_addMakeup")[0], "path"), compose + "/lip/fuguhong");
	EXPECT_EQ(JsonText(Applied("set_addMakeup")[0], "key"), "Internal_Makeup_Lips");
	// The removal names the folder of the item put on before, lip/fuguhong, and not one built from
	// the "none" id. The model therefore has to remember what it applied last.
	EXPECT_EQ(JsonText(Applied("set_removeMakeupWithType")[0], "removeMakeupWithType"),
		  compose + "/lip/fuguhong");

	json_t *config = SavedConfig();
	EXPECT_STREQ(json_string_value(json_object_get(
			 Item(config, "makeup", "key", "Internal_Makeup_Lips"), "id")),
		     "Makeup_lip_none");
	json_decref(config);

	Model().RemoveAllMakeup();
	Flush();
	EXPECT_EQ(AppliedFlags().back(), "remove_makeupList");
	/* Lowered by the filter in the model's own object. */
	const std::string command = CommandJson();
	json_t *root = ParseJson(command);
	// json_is_false also fails for a missing key, so the flag must still be present and set to
	// false.
	EXPECT_TRUE(json_is_false(json_object_get(root, "remove_makeupList")));
	json_decref(root);
}

TEST_F(BeautyOperations, StylesReplaceResetAndIntensities)
{
	// The two intensities differ on purpose: 0.4 must arrive as filter_value and 0.6 as
	// makeup_value, so swapped arguments would show.
	Model().SetMakeupStyle("Makeup_ALL", "MakeupStyle_QS", 0.4f, 0.6f);
	Flush();
	const auto styles = Applied("set_MakeupStyle");
	ASSERT_EQ(styles.size(), 1u);
	EXPECT_EQ(JsonText(styles[0], "path"), Root() + kStyles + "qise");
	EXPECT_DOUBLE_EQ(JsonNumber(styles[0], "filter_value"), (double)0.4f);
	EXPECT_DOUBLE_EQ(JsonNumber(styles[0], "makeup_value"), (double)0.6f);

	/* Another key than the two parts: the command goes, no value changes. */
	Model().SetMakeupIntensity("Other_ALL", "MakeupStyle_QS", 0.9f, true);
	Flush();
	EXPECT_DOUBLE_EQ(JsonNumber(Applied("set_setMakeupIntensity")[0], "setMakeupIntensity",
				    "intensity"),
			 (double)0.9f);
	json_t *config = SavedConfig();
	json_t *qs = Item(config, "makeupStyle", "id", "MakeupStyle_QS");
	// The 0.9 sent under "Other_ALL" reached the filter, yet the saved entry keeps 0.6 and 0.4
	// from SetMakeupStyle.
	EXPECT_DOUBLE_EQ(json_number_value(json_object_get(qs, "value")), (double)0.6f);
	EXPECT_DOUBLE_EQ(json_number_value(json_object_get(qs, "filterValue")), (double)0.4f);
	json_decref(config);

	// Cleared so that the exact flag list below covers the reset alone.
	clear_recorded_passes();
	Model().ResetMakeupStyle();
	Flush();
	EXPECT_EQ(AppliedFlags(), (std::vector<std::string>{"set_removeMakeupWithType"}));
	EXPECT_EQ(JsonText(Applied("set_removeMakeupWithType")[0], "removeMakeupWithType"),
		  Root() + kStyles + "qise");
	config = SavedConfig();
	EXPECT_STREQ(json_string_value(json_object_get(
			 json_object_get(json_object_get(config, "tavicast"), "makeupStyle"), "id")),
		     "MakeupStyle_None");
	json_decref(config);
}

TEST_F(BeautyOperations, EnableBeautyRaisesTheSwitch)
{
	Model().EnableBeauty(false);
	Flush();
	EXPECT_FALSE(Model().enabled());
	ASSERT_EQ(Applied("set_EnableBeauty").size(), 1u);
	EXPECT_EQ(Applied("set_EnableBeauty")[0], "{\"enableBeauty\":false}");
	json_t *config = SavedConfig();
	EXPECT_TRUE(json_is_false(json_object_get(config, "enableBeauty")));
	json_decref(config);
}

/* The interface thread's operations while the filter ticks and renders at 60 fps: every
 * pass sees whole payloads, and the last ones win. */
TEST_F(BeautyOperations, TenThousandOperationsWhileRendering)
{
	std::thread interface([] {
		for (int i = 0; i < 10000; i++) {
			// Runs through 0.00 to 0.99 and repeats every 100 operations.
			const float v = (float)(i % 100) / 100.0f;
			switch (i % 5) {
			case 0:
				Model().SetBeauty("smooth", v);
				break;
			case 1:
				// This case sees i = 1, 6, 11 and so on, alternately odd and even, so the two
				// filters take turns.
				Model().SetFilter(i % 2 ? "TV_bx" : "TV_ny", "", v);
				break;
			case 2:
				Model().SetMakeup("Internal_Makeup_Lips", "Makeup_lip_mitao", v);
				break;
			case 3:
				Model().SetMakeupStyle("Makeup_ALL", "MakeupStyle_BX", v, v);
				break;
			default:
				Model().SetMakeupIntensity("Makeup_ALL", "MakeupStyle_BX", v, true);
				break;
			}
		}
	});
	// Joining before the flush ensures that no operation can follow the payloads examined below.
	interface.join();
	Flush();
	EXPECT_GT(recorded_updates(), 0);
	const auto beauty = Applied("set_setBeauty");
	ASSERT_FALSE(beauty.empty());
	// The last "smooth" call is at i = 9995, the highest multiple of 5 below 10000; 9995 % 100 is
	// 95, so the final value is 0.95.
	EXPECT_DOUBLE_EQ(JsonNumber(beauty.back(), "setBeauty", "intensity"), (double)(9995 % 100 / 100.0f));
	// Both filters used have a file name starting with "Filter_". The parent folder
	// "FilterResource.bundle" does not match the searched text, so a path that stops at the folder
	// fails.
	for (const std::string &lut : Applied("set_addLUTFilter"))
		EXPECT_NE(JsonText(lut, "addLUTFilter", "lutFilePath").find("/Filter_"),
			  std::string::npos);
}

} // namespace

/* The scene the main window made current after loading: the model hands it back while it
 * lives and never keeps it alive itself. */
TEST_F(BeautyTest, TheCurrentSceneIsKeptWithoutOwningIt)
{
	EXPECT_EQ(Model().GetCurrentScene(), nullptr);
	zub_scene_t *scene = zub_scene_create("beauty current scene");
	ASSERT_NE(scene, nullptr);
	Model().SetCurrentScene(scene);
	zub_scene_t *held = Model().GetCurrentScene();
	EXPECT_EQ(held, scene);
	// GetCurrentScene hands out a reference that the caller must release. If this one were kept,
	// the scene would outlive its creator's release and the null check at the end would mean
	// nothing.
	zub_scene_release(held);

	zub_scene_t *other = zub_scene_create("beauty other scene");
	Model().SetCurrentScene(other);
	held = Model().GetCurrentScene();
	EXPECT_EQ(held, other);
	zub_scene_release(held);

	// Drops the creating reference, the last one left, as `held` is already released. The model
	// still has this scene set as current but must answer null.
	zub_scene_release(other);
	EXPECT_EQ(Model().GetCurrentScene(), nullptr) << "a released scene is not reached";
	zub_scene_release(scene);
	Model().SetCurrentScene(nullptr);
	EXPECT_EQ(Model().GetCurrentScene(), nullptr);
}
