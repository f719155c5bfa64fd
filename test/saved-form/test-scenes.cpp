// Scene and group items in their saved form: member backups in scene coordinates, the
// names of drawing options, hidden items, item transitions, replacing and appending
// items, and transform-state snapshots.
#include "saved-test.h"

#include <cstring>

namespace
{

// Takes the members without their braces and parses them as one object. Text that does not parse
// fails the test without stopping it and gives null; otherwise the caller has to release the
// object.
zub_data_t *item_object(const std::string &members)
{
	zub_data_t *object = zub_data_create_from_json(("{" + members + "}").c_str());
	EXPECT_NE(object, nullptr) << members;
	return object;
}

/* Adds the items that JSON array text describes to scene. */
void add_items(zub_scene_t *scene, const std::string &json)
{
	// The list is fetched by key, so the bare array text is wrapped in an object first. Items are
	// resolved by name, so each source named here has to exist before this call.
	zub_data_t *holder = zub_data_create_from_json(("{\"items\":" + json + "}").c_str());
	ASSERT_NE(holder, nullptr) << json;
	zub_data_array_t *items = zub_data_get_array(holder, "items");
	zub_sceneitems_add(scene, items);
	zub_data_array_release(items);
	zub_data_release(holder);
}

// Walks the list from the bottom item to the topmost, which is where a newly added item lands.
// Gives null for an empty scene.
zub_sceneitem_t *last_item(zub_scene_t *scene)
{
	zub_sceneitem_t *item = scene->first_item;
	while (item && item->next)
		item = item->next;
	return item;
}

// Gives entry i as a borrowed pointer: the reference taken by the lookup is dropped at once, so
// the result is valid only while the array lives and must not be released by the caller.
zub_data_t *array_item(zub_data_array_t *array, size_t i)
{
	zub_data_t *object = zub_data_array_item(array, i);
	zub_data_release(object); /* the array keeps it */
	return object;
}

} // namespace

// Puts a scene and three blocks of 20 by 10 into a running core. The JSON in the tests refers to
// the blocks as "one", "two" and "three", so they have to stay alive for the whole test. The
// fixture holds one reference to each in blocks; a test may push a further source there to have it
// released with the rest.
class SavedScenesTest : public SavedFormTest
{
      protected:
	void SetUp() override
	{
		// The core has to be running before the scene and the blocks can be created.
		SavedFormTest::SetUp();
		scene = zub_scene_create("stage");
		for (const char *name : {"one", "two", "three"}) {
			zub_data_t *settings = zub_data_create();
			zub_data_set_int(settings, "width", 20);
			zub_data_set_int(settings, "height", 10);
			blocks.push_back(zub_source_create(T_BLOCK, name, settings, nullptr));
			zub_data_release(settings);
		}
	}
	void TearDown() override
	{
		// All references go before the base class waits for the destruction queue and shuts the
		// core down; a source still held at that point would not be destroyed in time.
		zub_scene_release(scene);
		for (zub_source_t *block : blocks)
			zub_source_release(block);
		SavedFormTest::TearDown();
	}

	zub_scene_t *scene = nullptr;
	std::vector<zub_source_t *> blocks;
};

// Saving a scene with a group also writes a copy of each member ahead of the group's entry, marked
// group_item_backup, with the group's transform folded into its placement. The group is moved and
// scaled after it was built so that group and scene coordinates clearly differ.
TEST_F(SavedScenesTest, GroupMembersAreSavedFirstInTheSceneCoordinates)
{
	zub_sceneitem_t *one = zub_scene_add(scene, blocks[0]);
	zub_sceneitem_t *two = zub_scene_add(scene, blocks[1]);
	zub_sceneitem_t *three = zub_scene_add(scene, blocks[2]);
	struct vec2 pos;
	vec2_set(&pos, 10.0f, 5.0f);
	zub_sceneitem_set_pos(two, &pos);
	zub_sceneitem_t *members[] = {one, two};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "pair", members, 2);
	ASSERT_NE(group, nullptr);
	vec2_set(&pos, 100.0f, 50.0f);
	zub_sceneitem_set_pos(group, &pos);
	struct vec2 scale;
	vec2_set(&scale, 2.0f, 2.0f);
	zub_sceneitem_set_scale(group, &scale);
	(void)three;

	// This is the source's live settings object, not a snapshot: the save on the next line writes
	// the items into it, and they are read from it afterwards.
	zub_data_t *settings = zub_source_get_settings(zub_scene_get_source(scene));
	zub_source_save(zub_scene_get_source(scene));
	zub_data_array_t *items = zub_data_get_array(settings, "items");
	ASSERT_EQ(zub_data_array_count(items), 4u);

	// A member's scene position is the group's position plus the group's scale times the local
	// position. For "two" at local (10, 5) that gives 100 + 2 * 10 = 120 and 50 + 2 * 5 = 60,
	// while "one" at local (0, 0) lands on the group's own position. "three" is outside the group
	// and keeps its values.
	const struct {
		const char *name;
		bool backup;
		float x, y, scale;
	} want[] = {
	    {"one", true, 100.0f, 50.0f, 2.0f},
	    {"two", true, 120.0f, 60.0f, 2.0f},
	    {"pair", false, 100.0f, 50.0f, 2.0f},
	    {"three", false, 0.0f, 0.0f, 1.0f},
	};
	for (size_t i = 0; i < 4; i++) {
		SCOPED_TRACE(want[i].name);
		zub_data_t *object = array_item(items, i);
		EXPECT_STREQ(zub_data_get_string(object, "name"), want[i].name);
		EXPECT_EQ(zub_data_get_bool(object, "group_item_backup"), want[i].backup);
		struct vec2 p, s;
		zub_data_get_vec2(object, "pos", &p);
		zub_data_get_vec2(object, "scale", &s);
		EXPECT_NEAR(p.x, want[i].x, 1e-3);
		EXPECT_NEAR(p.y, want[i].y, 1e-3);
		EXPECT_NEAR(s.x, want[i].scale, 1e-4);
	}
	EXPECT_TRUE(zub_data_get_bool(settings, "custom_size") == false);
	// The three added items and the group took one id each; the backup entries do not add to the
	// count.
	EXPECT_EQ(zub_data_get_int(settings, "id_counter"), 4);

	/* Loading skips the backups: the members come from the group's own settings. */
	zub_scene_t *copy = zub_scene_create("copy");
	zub_sceneitems_add(copy, items);
	EXPECT_EQ(item_names(copy), (std::vector<std::string>{"pair", "three"}));
	zub_scene_release(copy);
	zub_data_array_release(items);
	zub_data_release(settings);
}

TEST_F(SavedScenesTest, DrawingOptionNamesIgnoreCaseAndUnknownOnesReadAsZero)
{
	// Each case states all three options, because a key that is left out has to read the same as
	// an unknown name: "sharpest" gives ZUB_SCALE_DISABLE just as no scale_filter does, and
	// "overlay" gives ZUB_BLEND_NORMAL just as no blend_type does.
	const struct {
		const char *members;
		enum zub_scale_type filter;
		enum zub_blending_method method;
		enum zub_blending_type type;
	} cases[] = {
	    {R"("scale_filter":"point")", ZUB_SCALE_POINT, ZUB_BLEND_METHOD_DEFAULT,
	     ZUB_BLEND_NORMAL},
	    {R"("scale_filter":"Bilinear")", ZUB_SCALE_BILINEAR, ZUB_BLEND_METHOD_DEFAULT,
	     ZUB_BLEND_NORMAL},
	    {R"("scale_filter":"BICUBIC","blend_type":"Additive")", ZUB_SCALE_BICUBIC,
	     ZUB_BLEND_METHOD_DEFAULT, ZUB_BLEND_ADDITIVE},
	    {R"("scale_filter":"lanczos","blend_type":"subtract")", ZUB_SCALE_LANCZOS,
	     ZUB_BLEND_METHOD_DEFAULT, ZUB_BLEND_SUBTRACT},
	    {R"("scale_filter":"area","blend_method":"srgb_off","blend_type":"screen")",
	     ZUB_SCALE_AREA, ZUB_BLEND_METHOD_SRGB_OFF, ZUB_BLEND_SCREEN},
	    {R"("scale_filter":"disable","blend_type":"multiply")", ZUB_SCALE_DISABLE,
	     ZUB_BLEND_METHOD_DEFAULT, ZUB_BLEND_MULTIPLY},
	    {R"("scale_filter":"sharpest","blend_method":"linear","blend_type":"lighten")",
	     ZUB_SCALE_DISABLE, ZUB_BLEND_METHOD_DEFAULT, ZUB_BLEND_LIGHTEN},
	    {R"("blend_type":"darken")", ZUB_SCALE_DISABLE, ZUB_BLEND_METHOD_DEFAULT,
	     ZUB_BLEND_DARKEN},
	    {R"("blend_type":"overlay")", ZUB_SCALE_DISABLE, ZUB_BLEND_METHOD_DEFAULT,
	     ZUB_BLEND_NORMAL},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.members);
		// Each round appends one more item of the same source to the same scene, so only the last
		// item belongs to the current case.
		add_items(scene, std::string(R"([{"name":"one",)") + c.members + "}]");
		zub_sceneitem_t *item = last_item(scene);
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(zub_sceneitem_get_scale_filter(item), c.filter);
		EXPECT_EQ(zub_sceneitem_get_blending_method(item), c.method);
		EXPECT_EQ(zub_sceneitem_get_blending_mode(item), c.type);
	}
}

TEST_F(SavedScenesTest, PlacementLoadsAsSavedWithNegativeCropSidesAsNone)
{
	add_items(scene, R"([{"name":"one","visible":true,"rot":30.0,"pos":{"x":7.0,"y":9.0},)"
			 R"("scale":{"x":2.0,"y":0.5},"bounds_type":2,"bounds_align":8,)"
			 R"("bounds":{"x":40.0,"y":30.0},"crop_left":-3,"crop_top":2,)"
			 R"("crop_right":1,"crop_bottom":-9,"id":42},)"
			 R"({"name":"two","visible":true}])");
	ASSERT_EQ(item_names(scene), (std::vector<std::string>{"one", "two"}));
	zub_sceneitem_t *one = scene->first_item;
	struct zub_transform_info info;
	zub_sceneitem_get_info(one, &info);
	EXPECT_FLOAT_EQ(info.rot, 30.0f);
	EXPECT_FLOAT_EQ(info.pos.x, 7.0f);
	EXPECT_FLOAT_EQ(info.scale.y, 0.5f);
	EXPECT_EQ(info.bounds_type, ZUB_BOUNDS_SCALE_INNER);
	EXPECT_EQ(info.bounds_alignment, 8u);
	EXPECT_FLOAT_EQ(info.bounds.x, 40.0f);
	// The JSON sets bounds_align but nothing for the item's own alignment, so this is the default.
	EXPECT_EQ(info.alignment, (uint32_t)(ZUB_ALIGN_LEFT | ZUB_ALIGN_TOP));
	struct zub_sceneitem_crop crop;
	zub_sceneitem_get_crop(one, &crop);
	// Each side is judged by itself: -3 and -9 become 0, while the 2 and 1 beside them are kept.
	EXPECT_EQ(crop.left, 0);
	EXPECT_EQ(crop.top, 2);
	EXPECT_EQ(crop.right, 1);
	EXPECT_EQ(crop.bottom, 0);
	EXPECT_EQ(zub_sceneitem_get_id(one), 42);
	/* Ids not saved come from the counter. */
	EXPECT_EQ(zub_sceneitem_get_id(one->next), 2);
	/* The transform was rebuilt from the loaded placement: the same as the setters give. */
	zub_sceneitem_t *placed = zub_scene_add(scene, blocks[0]);
	// The info holds the whole placement except the crop, which has a setter of its own. Both
	// items show the same block, so their base size is equal, and the forced update computes the
	// matrix now instead of on a later frame.
	zub_sceneitem_set_info(placed, &info);
	zub_sceneitem_set_crop(placed, &crop);
	zub_sceneitem_force_update_transform(placed);
	struct matrix4 loaded_m, placed_m;
	zub_sceneitem_get_draw_transform(one, &loaded_m);
	zub_sceneitem_get_draw_transform(placed, &placed_m);
	// The bytes are compared, so even a rounding difference between loading and setting would fail
	// here.
	EXPECT_EQ(memcmp(&loaded_m, &placed_m, sizeof(loaded_m)), 0);
}

TEST_F(SavedScenesTest, HiddenItemLoadsHiddenWithoutSignalOrTransition)
{
	zub_source_t *tone = zub_source_create(T_TONE, "tone", nullptr, nullptr);
	// From here the fixture's list owns the reference, so the tone is released together with the
	// blocks.
	blocks.push_back(tone);
	SignalCounter visible;
	// Both counters are connected before the items are added, because the signals sent during
	// loading are what is counted.
	visible.connect(scene, "item_visible");
	SignalCounter locked;
	locked.connect(scene, "item_locked");
	add_items(scene, R"([{"name":"one","visible":false,"locked":true,)"
			 R"("hide_transition":{"id":"test_wipe","name":"out","duration":300}},)"
			 R"({"name":"tone","visible":false}])");
	ASSERT_EQ(item_names(scene), (std::vector<std::string>{"one", "tone"}));
	// A hidden item must leave no trace of having been shown: no active reference and no queued
	// audio action.
	for (zub_sceneitem_t *item = scene->first_item; item; item = item->next) {
		EXPECT_FALSE(zub_sceneitem_visible(item));
		EXPECT_EQ(item->active_refs, 0);
		EXPECT_EQ(item->audio_actions.num, 0u);
	}
	EXPECT_EQ(visible.count, 0);
	// Only "one" is saved as locked. Restoring the lock does send its signal, unlike restoring the
	// hidden state.
	EXPECT_EQ(locked.count, 1);
	// The transition is attached to its slot, but loading an item as hidden must not start it.
	EXPECT_FALSE(zub_source_active(zub_sceneitem_get_hide_transition(scene->first_item)));
}

TEST_F(SavedScenesTest, ItemTransitionsSaveAndLoadTheirSlots)
{
	zub_sceneitem_t *item = zub_scene_add(scene, blocks[0]);
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "angle", 90);
	zub_source_t *wipe = zub_source_create_private(T_WIPE, "in", settings);
	zub_data_release(settings);
	zub_sceneitem_set_show_transition(item, wipe);
	zub_sceneitem_set_show_transition_duration(item, 450);
	zub_sceneitem_set_hide_transition_duration(item, 120);
	// The item keeps a reference of its own: the save below still finds the transition after this
	// one is dropped.
	zub_source_release(wipe);

	// The flag picks the slot, true for show and false for hide. The whole text is compared, so an
	// additional key would fail the test too.
	zub_data_t *show = zub_sceneitem_transition_save(item, true);
	EXPECT_EQ(std::string(zub_data_get_json(show)),
		  R"({"duration":450,"id":"test_wipe","name":"in","transition":{"angle":90},)"
		  R"("versioned_id":"test_wipe"})");
	zub_data_t *hide = zub_sceneitem_transition_save(item, false);
	// No transition was set for hiding, so the duration is the only member written.
	EXPECT_EQ(std::string(zub_data_get_json(hide)), R"({"duration":120})");

	/* Loaded into another item: a new private source of the same type and settings. */
	zub_sceneitem_t *other = zub_scene_add(scene, blocks[1]);
	zub_sceneitem_transition_load(other, show, true);
	zub_source_t *loaded = zub_sceneitem_get_show_transition(other);
	ASSERT_NE(loaded, nullptr);
	EXPECT_NE(loaded, zub_sceneitem_get_show_transition(item));
	EXPECT_STREQ(zub_source_get_name(loaded), "in");
	EXPECT_TRUE(loaded->context.private_);
	EXPECT_EQ(zub_sceneitem_get_show_transition_duration(other), 450u);

	/* An empty id empties the slot and still sets the duration. */
	for (const char *members : {R"("id":"","duration":75)", R"("duration":75)"}) {
		SCOPED_TRACE(members);
		// Fills the slot again in each round. Without this the second round would start with the
		// slot already emptied by the first, and the check for null would prove nothing.
		zub_sceneitem_transition_load(other, show, true);
		zub_data_t *empty = item_object(members);
		zub_sceneitem_transition_load(other, empty, true);
		EXPECT_EQ(zub_sceneitem_get_show_transition(other), nullptr);
		EXPECT_EQ(zub_sceneitem_get_show_transition_duration(other), 75u);
		zub_data_release(empty);
	}
	// A null item and null data both have to be accepted; the calls only need to return.
	zub_sceneitem_transition_load(nullptr, show, true);
	zub_sceneitem_transition_load(other, nullptr, true);
	zub_data_release(show);
	zub_data_release(hide);
}

TEST_F(SavedScenesTest, LoadingSettingsReplacesItemsAndAddingAppends)
{
	zub_source_t *source = zub_scene_get_source(scene);
	zub_scene_add(scene, blocks[0]);
	SignalCounter removed;
	removed.connect(scene, "item_remove");

	const char *settings_json =
	    R"({"id_counter":20,"custom_size":true,"cx":320,"cy":200,"items":[{"name":"two","id":11}]})";
	zub_data_t *settings = zub_data_create_from_json(settings_json);
	// The update hands the new settings to the source, and the load then rebuilds the items from
	// them.
	zub_source_update(source, settings);
	zub_source_load(source);
	zub_data_release(settings);
	EXPECT_EQ(removed.count, 1);
	EXPECT_EQ(item_names(scene), (std::vector<std::string>{"two"}));
	EXPECT_EQ(zub_source_get_width(source), 320u);
	EXPECT_EQ(zub_source_get_height(source), 200u);
	// The saved counter is taken over exactly: creating "two" during the load does not leave it at
	// 21. The next new item then gets 21, which cannot collide with the loaded id 11.
	EXPECT_EQ(scene->id_counter, 20);

	add_items(scene, R"([{"name":"three"}])");
	EXPECT_EQ(item_names(scene), (std::vector<std::string>{"two", "three"}));
	EXPECT_EQ(zub_sceneitem_get_id(last_item(scene)), 21);

	/* Without an items array: items cleared, counter and size kept. */
	zub_data_t *bare = zub_data_create_from_json(R"({"id_counter":3,"custom_size":false})");
	// A reset replaces the settings instead of merging into them, so the items array of the first
	// load is really gone.
	zub_source_reset_settings(source, bare);
	zub_source_load(source);
	zub_data_release(bare);
	EXPECT_TRUE(item_names(scene).empty());
	EXPECT_EQ(scene->id_counter, 21);
	EXPECT_EQ(zub_source_get_width(source), 320u);
}

namespace
{

// Turns each entry into "scene name/parent/number of items", with "group of " before the parent of
// a group. A scene has no parent, so "stage//1" is the scene with one item and "g/group of
// stage/0" is the group with none.
std::vector<std::string> entry_names(zub_data_t *states)
{
	std::vector<std::string> names;
	zub_data_array_t *scenes = zub_data_get_array(states, "scenes_and_groups");
	for (size_t i = 0; i < zub_data_array_count(scenes); i++) {
		zub_data_t *entry = array_item(scenes, i);
		zub_data_array_t *items = zub_data_get_array(entry, "items");
		names.push_back(std::string(zub_data_get_string(entry, "scene_name")) + "/" +
				(zub_data_get_bool(entry, "is_group") ? "group of " : "") +
				zub_data_get_string(entry, "group_parent") + "/" +
				std::to_string(zub_data_array_count(items)));
		zub_data_array_release(items);
	}
	zub_data_array_release(scenes);
	return names;
}

} // namespace

TEST_F(SavedScenesTest, TransformStatesUndoPlacementEdits)
{
	zub_sceneitem_t *one = zub_scene_add(scene, blocks[0]);
	zub_sceneitem_t *two = zub_scene_add(scene, blocks[1]);
	zub_sceneitem_t *three = zub_scene_add(scene, blocks[2]);
	zub_sceneitem_t *members[] = {two};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "g", members, 1);
	ASSERT_NE(group, nullptr);
	zub_sceneitem_select(one, true);

	// With false only selected items are saved. The group still gets an entry, but with 0 items,
	// because its member "two" is not selected.
	zub_data_t *selected = zub_scene_save_transform_states(scene, false);
	EXPECT_EQ(entry_names(selected),
		  (std::vector<std::string>{"g/group of stage/0", "stage//1"}));
	zub_data_release(selected);

	struct vec2 pos;
	vec2_set(&pos, 3.0f, 4.0f);
	zub_sceneitem_set_pos(one, &pos);
	struct zub_sceneitem_crop crop = {1, 2, 3, 4};
	zub_sceneitem_set_crop(three, &crop);
	zub_data_t *all = zub_scene_save_transform_states(scene, true);
	// With true every item counts: "two" in the group, and "one", "three" and the group itself in
	// the scene.
	EXPECT_EQ(entry_names(all), (std::vector<std::string>{"g/group of stage/1", "stage//3"}));
	// The text belongs to the data object, so it is copied before the object is released.
	const std::string saved = zub_data_get_json(all);
	zub_data_release(all);

	/* Edits after the snapshot are undone by loading it. */
	vec2_set(&pos, 30.0f, 40.0f);
	zub_sceneitem_set_pos(one, &pos);
	zub_sceneitem_set_rot(two, 45.0f);
	struct zub_sceneitem_crop other = {-5, 0, 0, 9};
	zub_sceneitem_set_crop(three, &other);
	// No scene is passed; the text itself names the scenes and groups it applies to.
	zub_scene_load_transform_states(saved.c_str());

	struct vec2 got;
	zub_sceneitem_get_pos(one, &got);
	EXPECT_FLOAT_EQ(got.x, 3.0f);
	EXPECT_FLOAT_EQ(zub_sceneitem_get_rot(two), 0.0f);
	zub_sceneitem_get_crop(three, &other);
	EXPECT_EQ(memcmp(&other, &crop, sizeof(crop)), 0);

	/* Text that is not JSON, and ids that match nothing, change nothing. */
	zub_scene_load_transform_states(saved.substr(0, saved.size() / 2).c_str());
	// Drops the earlier lines, so that the messages checked below can come only from the load with
	// the unknown id.
	log.clear();
	zub_scene_load_transform_states(
	    R"({"scenes_and_groups":[{"scene_name":"stage","is_group":false,)"
	    R"("items":[{"id":999,"pos":{"x":9.0,"y":9.0}}]}]})");
	zub_sceneitem_get_pos(one, &got);
	EXPECT_FLOAT_EQ(got.x, 3.0f);
	// An unmatched id is not skipped beforehand: the null item reaches these calls, and each of
	// them refuses it with a debug line.
	for (const char *f : {"zub_sceneitem_defer_update_begin", "zub_sceneitem_set_crop",
			      "zub_sceneitem_defer_update_end"})
		EXPECT_TRUE(log.has(LOG_DEBUG, std::string(f) + ": Null 'item' parameter")) << f;
}
