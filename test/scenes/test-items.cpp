// Item lists: start-up registration, adding and removing with their signals and refusals,
// ids, lookups, ordering, selection and lock, visibility with its audio actions and
// source activity, pruning, duplication.
#include "scenes-test.h"

#include <cstring>

// Drives the item functions through their public calls and checks them by return value, by fields
// read straight from the structs, by counted signals and by captured log lines. names() lists a
// scene's items from bottom to top, so the expected orders read that way. A counter sees only what
// happens after it is attached, which is why set-up calls usually come first. Sources from block()
// and scenes belong to the test and are released at its end, while items belong to their scene and
// are released only where a reference was taken.
TEST_F(ScenesTest, StartUpRegistersSceneAndGroupBeforeAudioLine)
{
	std::vector<std::string> ids;
	const char *id = nullptr;
	for (size_t i = 0; zub_enum_source_types(i, &id); i++)
		ids.push_back(id);
	// The test must stop here on a shorter list, because begin() + 3 below would run past its end.
	ASSERT_GE(ids.size(), 3u);
	// Only the first three ids are compared, in order, so types registered later may follow them
	// freely.
	EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 3),
		  (std::vector<std::string>{"scene", "group", "audio_line"}));
	// The two masks differ in one bit: 0x80C9 has 0x80 set and 0x8049 does not.
	EXPECT_EQ(zub_get_source_output_flags("scene"), 0x80C9u);
	EXPECT_EQ(zub_get_source_output_flags("group"), 0x8049u);
	EXPECT_STREQ(zub_source_get_display_name("group"), "Group");
}

TEST_F(ScenesTest, AddingGivesGrowingIdsAndSignals)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	SignalCounter &added = counter(scene, "item_add");
	SignalCounter &removed = counter(scene, "item_remove");

	zub_source_t *source = block("b", 10, 10);
	zub_sceneitem_t *first = zub_scene_add(scene, source);
	// The same source may be placed twice; the result is two items with their own ids, not one
	// shared item.
	zub_sceneitem_t *second = zub_scene_add(scene, source);
	EXPECT_EQ(zub_sceneitem_get_id(first), 1);
	EXPECT_EQ(zub_sceneitem_get_id(second), 2);
	EXPECT_EQ(added.count, 2);
	EXPECT_EQ(added.last_item, second);
	EXPECT_EQ(added.last_scene, scene);

	zub_sceneitem_remove(first);
	EXPECT_EQ(removed.count, 1);
	// The next id is 3, although 1 has just become free: ids are not reused, so a stored id cannot
	// come to mean another item.
	EXPECT_EQ(zub_sceneitem_get_id(zub_scene_add(scene, source)), 3);
	EXPECT_EQ(zub_scene_find_sceneitem_by_id(scene, 1), nullptr);
	EXPECT_EQ(zub_scene_find_sceneitem_by_id(scene, 2), second);

	/* A held item outlives its removal and stays out of the scene. */
	zub_sceneitem_addref(second);
	zub_sceneitem_remove(second);
	// The second removal has to do nothing. The count stays at 2, one for each item removed so
	// far.
	zub_sceneitem_remove(second);
	EXPECT_EQ(removed.count, 2);
	EXPECT_EQ(zub_sceneitem_get_scene(second), nullptr);
	EXPECT_EQ(zub_sceneitem_get_source(second), source);
	// This reference keeps the reads above valid, so it goes last. The source pointer is still
	// good because the test holds its own reference.
	zub_sceneitem_release(second);

	// A null item yields 0, which cannot be mistaken for an item here, as the ids above start at
	// 1.
	EXPECT_EQ(zub_sceneitem_get_id(nullptr), 0);
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_sceneitem_get_id: Null 'item' parameter"));
	zub_source_release(source);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, AddingIsRefusedForLoopsAndDeadSources)
{
	zub_scene_t *outer = zub_scene_create("outer");
	zub_scene_t *inner = zub_scene_create("inner");
	// With inner inside outer, adding outer to inner would close a circle, which the second case
	// below tries.
	ASSERT_NE(zub_scene_add(outer, inner->source), nullptr);

	struct Case {
		const char *name;
		zub_scene_t *scene;
		zub_source_t *source;
		int level;
		const char *line;
	};
	zub_source_t *gone = block("gone", 10, 10);
	// Removal only marks the source; the test's reference keeps the pointer usable until the
	// release at the end.
	zub_source_remove(gone);
	const Case cases[] = {
	    {"itself", outer, outer->source, LOG_WARNING,
	     "Failed to add source to scene due to infinite source recursion"},
	    {"its parent", inner, outer->source, LOG_WARNING,
	     "Failed to add source to scene due to infinite source recursion"},
	    {"null source", outer, nullptr, LOG_ERROR, "Tried to add a NULL source to a scene"},
	    {"removed source", outer, gone, LOG_WARNING,
	     "Tried to add a removed source to a scene"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Two cases expect the same text, so without clearing, the second could pass on the line
		// logged by the first.
		log.clear();
		size_t before = names(c.scene).size();
		EXPECT_EQ(zub_scene_add(c.scene, c.source), nullptr);
		EXPECT_TRUE(log.has(c.level, c.line));
		EXPECT_EQ(names(c.scene).size(), before);
	}
	zub_source_release(gone);
	zub_scene_release(inner);
	zub_scene_release(outer);
}

/* A host that kept references to a scene and a source at shutdown: the scenes let go of
 * their items first, so only what is still held is left for the sweep, and no source is
 * freed under an item that still points at it. */
TEST_F(ScenesTest, AtShutdownHeldScenesLetGoOfTheirItemsFirst)
{
	zub_scene_t *held = zub_scene_create("held");
	zub_scene_t *inner = zub_scene_create("inner");
	ASSERT_NE(zub_scene_add(held, inner->source), nullptr);
	// From here inner lives only through its item in held, which is what keeps the raw pointer
	// valid for the next line.
	zub_scene_release(inner);
	ASSERT_NE(add_block(inner, "in inner", 10, 10), nullptr);
	zub_source_t *kept = block("kept", 10, 10);
	ASSERT_NE(zub_scene_add(held, kept), nullptr);
	ASSERT_NE(add_block(held, "only in held", 10, 10), nullptr);

	// Five sources exist at this point. Letting go of held's items frees inner, the block in it
	// and the block only in held, which leaves held and kept, whose references the test
	// deliberately keeps.
	zub_shutdown();

	std::vector<std::string> remaining;
	// Comparing every line that mentions "remaining" also catches a report of some other kind of
	// leftover, not just a wrong number of sources.
	for (const LogCapture::Line &line : log.lines())
		if (line.second.find("remaining") != std::string::npos)
			remaining.push_back(line.second);
	EXPECT_EQ(remaining, std::vector<std::string>{"\t2 source(s) were remaining"})
	    << "the held scene and the held block";
}

TEST_F(ScenesTest, LookupsByNameSourceAndType)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *a = add_block(scene, "a", 10, 10);
	zub_sceneitem_t *b = add_block(scene, "b", 10, 10);
	zub_sceneitem_t *in_group = add_block(scene, "deep", 10, 10);
	zub_sceneitem_t *items[] = {in_group};
	// Grouping moves the item out of the scene's own list but keeps the same object, so in_group
	// is still valid and is what the recursive lookup must return.
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "g", items, 1);

	EXPECT_EQ(zub_scene_find_source(scene, "b"), b);
	// The plain lookup stays on the top level and does not look into groups.
	EXPECT_EQ(zub_scene_find_source(scene, "deep"), nullptr);
	EXPECT_EQ(zub_scene_find_source_recursive(scene, "deep"), in_group);
	EXPECT_EQ(zub_scene_find_source(scene, "B"), nullptr);

	zub_sceneitem_t *found = zub_scene_sceneitem_from_source(scene, a->source);
	EXPECT_EQ(found, a);
	// One reference is the scene's and one was added for the caller, so this lookup must be paired
	// with a release, unlike the lookups by name above.
	EXPECT_EQ(found->ref, 2);
	zub_sceneitem_release(found);

	EXPECT_EQ(zub_scene_from_source(scene->source), scene);
	EXPECT_EQ(zub_group_from_source(scene->source), nullptr);
	EXPECT_NE(zub_group_from_source(group->source), nullptr);
	EXPECT_TRUE(zub_source_is_group(group->source));
	EXPECT_FALSE(zub_source_is_scene(group->source));
	EXPECT_TRUE(zub_scene_is_group(zub_sceneitem_group_get_scene(group)));
	EXPECT_TRUE(zub_sceneitem_is_group(group));
	EXPECT_FALSE(zub_sceneitem_is_group(a));
	zub_scene_release(scene);
}

TEST_F(ScenesTest, SingleMovesAlwaysSignalReorder)
{
	struct Case {
		const char *moved;
		// Kept as an int so that the table can hold 7, which is cast to the enum only at the call.
		int movement;
		std::vector<std::string> order;
	};
	// Each case starts from a, b, c. Moving c up or a down runs into the end of the list, and 7
	// acts as none of the four named moves; the order stays the same in these cases, yet one
	// signal is still expected.
	const Case cases[] = {
	    {"a", ZUB_MOVE_UP, {"b", "a", "c"}},        {"c", ZUB_MOVE_UP, {"a", "b", "c"}},
	    {"c", ZUB_MOVE_DOWN, {"a", "c", "b"}},      {"b", ZUB_MOVE_DOWN, {"b", "a", "c"}},
	    {"a", ZUB_MOVE_DOWN, {"a", "b", "c"}},      {"a", ZUB_MOVE_TO_TOP, {"b", "c", "a"}},
	    {"c", ZUB_MOVE_TO_BOTTOM, {"c", "a", "b"}}, {"b", 7, {"a", "b", "c"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.moved) + " " + std::to_string(c.movement));
		// A fresh scene per case keeps one move from changing the starting order of the next.
		zub_scene_t *scene = zub_scene_create_private("canvas");
		for (const char *n : {"a", "b", "c"})
			add_block(scene, n, 10, 10);
		SignalCounter &reorder = counter(scene, "reorder");
		zub_sceneitem_set_order(zub_scene_find_source(scene, c.moved),
					(enum zub_order_movement)c.movement);
		EXPECT_EQ(names(scene), c.order);
		EXPECT_EQ(reorder.count, 1);
		zub_scene_release(scene);
	}
}

TEST_F(ScenesTest, OrderPositionsCountFromTheBottom)
{
	struct Case {
		const char *moved;
		int position;
		std::vector<std::string> order;
	};
	// The position is counted in the list without the moved item: a to 1 leaves b, c and goes
	// between them. 50 is past the end and means the top. -3 does not mean the bottom: c lands
	// just above the lowest item, as with 1.
	const Case cases[] = {
	    {"c", 0, {"c", "a", "b"}},  {"a", 1, {"b", "a", "c"}},  {"a", 2, {"b", "c", "a"}},
	    {"a", 50, {"b", "c", "a"}}, {"c", -3, {"a", "c", "b"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.moved) + " " + std::to_string(c.position));
		zub_scene_t *scene = zub_scene_create_private("canvas");
		for (const char *n : {"a", "b", "c"})
			add_block(scene, n, 10, 10);
		zub_sceneitem_t *item = zub_scene_find_source(scene, c.moved);
		zub_sceneitem_set_order_position(item, c.position);
		EXPECT_EQ(names(scene), c.order);
		// The position read back is where the item landed, not what was asked for: 50 reads back
		// as 2 and -3 as 1.
		int expected =
		    (int)(std::find(c.order.begin(), c.order.end(), c.moved) - c.order.begin());
		EXPECT_EQ(zub_sceneitem_get_order_position(item), expected);
		zub_scene_release(scene);
	}
}

TEST_F(ScenesTest, CompleteOrdersAreCheckedBeforeAnythingMoves)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_scene_t *other = zub_scene_create("other");
	zub_sceneitem_t *a = add_block(scene, "a", 10, 10);
	zub_sceneitem_t *b = add_block(scene, "b", 10, 10);
	zub_sceneitem_t *foreign = add_block(other, "f", 10, 10);
	SignalCounter &reorder = counter(scene, "reorder");

	struct Case {
		const char *name;
		std::vector<zub_sceneitem_t *> items;
		bool applied;
	};
	// The accepted order comes last, so the refused ones are all tried against a, b. An order
	// equal to the current one also returns false, since nothing would move.
	const Case cases[] = {
	    {"current order", {a, b}, false}, {"too few", {b}, false},
	    {"too many", {b, a, a}, false},   {"foreign item", {b, foreign}, false},
	    {"swapped", {b, a}, true},
	};
	int signals = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> before = names(scene);
		EXPECT_EQ(zub_scene_reorder_items(scene, c.items.data(), c.items.size()),
			  c.applied);
		// The counter runs on across the cases, so the total does too: it stays 0 until "swapped"
		// makes it 1.
		signals += c.applied;
		EXPECT_EQ(reorder.count, signals);
		if (!c.applied) {
			EXPECT_EQ(names(scene), before);
		}
	}
	EXPECT_EQ(names(scene), (std::vector<std::string>{"b", "a"}));
	zub_scene_t *empty = zub_scene_create_private("empty");
	zub_sceneitem_t *none[] = {a};
	// The length of 0 is what counts here; the array holds an item only because C++ has no empty
	// arrays. An empty order for an empty scene changes nothing, so the answer is false.
	EXPECT_FALSE(zub_scene_reorder_items(empty, none, 0));
	zub_scene_release(empty);
	zub_scene_release(other);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, SelectionAndLockSignalOnlyChanges)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *item = add_block(scene, "a", 10, 10);
	SignalCounter &select = counter(scene, "item_select");
	SignalCounter &deselect = counter(scene, "item_deselect");
	SignalCounter &locked = counter(scene, "item_locked");

	zub_sceneitem_select(item, true);
	// Selecting again must stay silent, which keeps the select count at 1.
	zub_sceneitem_select(item, true);
	zub_sceneitem_select(item, false);
	EXPECT_EQ(select.count, 1);
	EXPECT_EQ(deselect.count, 1);
	EXPECT_FALSE(zub_sceneitem_selected(item));

	EXPECT_TRUE(zub_sceneitem_set_locked(item, true));
	// The return value tells whether the state changed, so repeating the same lock gives false and
	// no second signal.
	EXPECT_FALSE(zub_sceneitem_set_locked(item, true));
	EXPECT_TRUE(zub_sceneitem_locked(item));
	EXPECT_EQ(locked.count, 1);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, VisibilityOfVideoAndAudioItems)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	// The scene has to be active before items are added, or the show and active counts checked
	// below would not rise.
	zub_source_activate(scene->source, 0);
	zub_sceneitem_t *video = add_block(scene, "v", 10, 10);
	zub_source_t *tone = zub_source_create(T_TONE, "t", nullptr, nullptr);
	// Taken before the item exists, so the stamp of its first action cannot be earlier.
	uint64_t before_add = os_gettime_ns();
	zub_sceneitem_t *audio = zub_scene_add(scene, tone);
	SignalCounter &visible = counter(scene, "item_visible");

	/* A video item is visible to the audio path at once; an audio item waits for
	 * its first action, stamped with its creation time. */
	EXPECT_TRUE(video->visible);
	EXPECT_FALSE(audio->visible);
	ASSERT_EQ(audio->audio_actions.num, 1u);
	EXPECT_TRUE(audio->audio_actions.array[0].visible);
	EXPECT_GE(audio->audio_actions.array[0].timestamp, before_add);
	EXPECT_EQ(video->source->show_refs, 1);

	struct Case {
		zub_sceneitem_t *item;
		bool visible;
		bool changed;
		int show_refs;
		size_t actions;
	};
	// The steps build on each other. Hiding the video item drops its show count from 1 to 0 at
	// once and queues nothing. The audio item starts with one queued action and gains one per
	// change, giving 2 and then 3, while its show count stays at 1.
	const Case steps[] = {
	    {video, false, true, 0, 0}, {video, false, false, 0, 0}, {video, true, true, 1, 0},
	    {audio, false, true, 1, 2}, {audio, true, true, 1, 3},
	};
	int signals = 0;
	for (const Case &s : steps) {
		SCOPED_TRACE(zub_source_get_name(s.item->source) + std::string(" ") +
			     (s.visible ? "show" : "hide"));
		EXPECT_EQ(zub_sceneitem_set_visible(s.item, s.visible), s.changed);
		signals += s.changed;
		EXPECT_EQ(visible.count, signals);
		EXPECT_EQ(zub_sceneitem_visible(s.item), s.visible);
		EXPECT_EQ(s.item->source->show_refs, s.show_refs);
		EXPECT_EQ(s.item->audio_actions.num, s.actions);
	}
	/* The audio item stays active after hiding until the mix applies the action. */
	EXPECT_EQ(audio->active_refs, 2);

	// Removal does not wait for the queued actions; the show count falls to 0 straight away.
	zub_sceneitem_remove(audio);
	EXPECT_EQ(tone->show_refs, 0);
	zub_source_release(tone);
	zub_source_deactivate(scene->source, 0);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, RemovedSourcesLeaveAtTheNextPass)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *item = add_block(scene, "a", 10, 10);
	add_block(scene, "b", 10, 10);
	zub_sceneitem_t *member = add_block(scene, "m", 10, 10);
	zub_sceneitem_t *items[] = {member};
	zub_scene_insert_group(scene, "g", items, 1);
	SignalCounter &removed = counter(scene, "item_remove");

	zub_source_remove(item->source);
	zub_source_remove(member->source);
	// The three are a, b and g. Marking a source as removed does not touch the list, and m is not
	// counted because it sits in the group.
	EXPECT_EQ(names(scene).size(), 3u);
	zub_scene_prune_sources(scene);
	EXPECT_EQ(names(scene), (std::vector<std::string>{"b", "g"}));
	// Two items go but only one is counted here, because m leaves the group's own scene and not
	// this one.
	EXPECT_EQ(removed.count, 1);
	EXPECT_EQ(zub_scene_find_source_recursive(scene, "m"), nullptr);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, DuplicatesCopyItemDataAndShareOrCopySources)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_source_t *shared = block("shared", 10, 10);
	zub_sceneitem_t *a = zub_scene_add(scene, shared);
	// A second item on the same source shows whether a copying duplicate makes one copy for both
	// items or one for each.
	zub_sceneitem_t *b = zub_scene_add(scene, shared);
	struct vec2 pos = {{{5, 6}}};
	zub_sceneitem_set_pos(a, &pos);
	struct zub_sceneitem_crop crop = {1, 2, 3, 4};
	zub_sceneitem_set_crop(a, &crop);
	zub_sceneitem_set_blending_mode(a, ZUB_BLEND_SCREEN);
	zub_sceneitem_set_blending_method(a, ZUB_BLEND_METHOD_SRGB_OFF);
	zub_sceneitem_set_locked(a, true);
	zub_sceneitem_select(a, true);
	zub_sceneitem_set_show_transition_duration(a, 700);
	// Only b is hidden, so the copy has to take visibility from the matching item.
	zub_sceneitem_set_visible(b, false);

	struct Case {
		int type;
		bool copies;
		bool is_private;
	};
	const Case cases[] = {
	    {0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.type);
		zub_scene_t *copy = zub_scene_duplicate(scene, "copy", c.type);
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(copy->source->context.private_, c.is_private);
		zub_sceneitem_t *ca = copy->first_item;
		ASSERT_NE(ca, nullptr);
		zub_sceneitem_t *cb = ca->next;
		ASSERT_NE(cb, nullptr);
		EXPECT_EQ(ca->source == shared, !c.copies);
		// Even when sources are copied, both items end up on the same copy, so what was shared
		// stays shared.
		EXPECT_EQ(ca->source, cb->source);

		struct vec2 got;
		zub_sceneitem_get_pos(ca, &got);
		EXPECT_FLOAT_EQ(got.x, 5.0f);
		struct zub_sceneitem_crop got_crop;
		zub_sceneitem_get_crop(ca, &got_crop);
		EXPECT_EQ(memcmp(&got_crop, &crop, sizeof(crop)), 0);
		EXPECT_EQ(zub_sceneitem_get_blending_mode(ca), ZUB_BLEND_SCREEN);
		// The original uses ZUB_BLEND_METHOD_SRGB_OFF, but the blending method is not carried
		// over, unlike the blending mode.
		EXPECT_EQ(zub_sceneitem_get_blending_method(ca), ZUB_BLEND_METHOD_DEFAULT);
		EXPECT_TRUE(zub_sceneitem_locked(ca));
		EXPECT_TRUE(zub_sceneitem_selected(ca));
		EXPECT_EQ(zub_sceneitem_get_show_transition_duration(ca), 700u);
		EXPECT_FALSE(zub_sceneitem_visible(cb));
		zub_scene_release(copy);
	}

	/* A group is never deep-copied, and its copy is fitted to its items. */
	zub_sceneitem_t *items[] = {a};
	zub_sceneitem_t *group = zub_scene_insert_group(scene, "g", items, 1);
	zub_scene_t *group_copy =
	    zub_scene_duplicate(zub_sceneitem_group_get_scene(group), "g2", 1);
	ASSERT_NE(group_copy, nullptr);
	EXPECT_TRUE(group_copy->is_group);
	EXPECT_EQ(group_copy->first_item->source, shared);
	// The 10 by 10 block is cropped by 1 and 3 across and by 2 and 4 down, which leaves 6 by 4.
	// Its position at (5, 6) must not add to the size.
	EXPECT_EQ(group_copy->cx, 6u);
	EXPECT_EQ(group_copy->cy, 4u);
	zub_scene_release(group_copy);

	/* Through the source interface: a public scene is shared, a group copied. */
	zub_source_t *same = zub_source_duplicate(scene->source, "x", false);
	EXPECT_EQ(same, scene->source);
	// The duplicate call returned the same source with a reference of its own, so it is released
	// separately from the scene.
	zub_source_release(same);
	zub_source_t *group_dup = zub_source_duplicate(group->source, "gx", false);
	ASSERT_NE(group_dup, nullptr);
	EXPECT_TRUE(zub_source_is_group(group_dup));
	EXPECT_NE(group_dup, group->source);
	zub_source_release(group_dup);

	EXPECT_EQ(zub_scene_duplicate(nullptr, "n", 0), nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_scene_duplicate: Null 'scene' parameter"));
	zub_source_release(shared);
	zub_scene_release(scene);
}

TEST_F(ScenesTest, VisibilityHotkeysFollowTheSourceName)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *item = add_block(scene, "cam", 10, 10);
	ASSERT_NE(item->toggle_visibility, ZUB_INVALID_HOTKEY_PAIR_ID);

	struct Names {
		std::vector<std::string> names;
	} seen;
	// The lambda captures nothing, so it can be passed as a plain callback; its list travels
	// through the data pointer. Returning true keeps the enumeration going.
	auto collect = [](void *data, zub_hotkey_id, zub_hotkey_t *key) {
		static_cast<Names *>(data)->names.push_back(zub_hotkey_get_name(key));
		return true;
	};
	zub_enum_hotkeys(collect, &seen);
	EXPECT_NE(std::find(seen.names.begin(), seen.names.end(), "libzub.show_scene_item.cam"),
		  seen.names.end());

	zub_source_set_name(item->source, "camera");
	// Emptied so that the second search can only match a name the hotkeys carry after the rename.
	seen.names.clear();
	zub_enum_hotkeys(collect, &seen);
	EXPECT_NE(std::find(seen.names.begin(), seen.names.end(), "libzub.hide_scene_item.camera"),
		  seen.names.end());

	/* Private scenes register none. */
	zub_scene_t *hidden = zub_scene_create_private("p");
	EXPECT_EQ(add_block(hidden, "x", 1, 1)->toggle_visibility, ZUB_INVALID_HOTKEY_PAIR_ID);
	zub_scene_release(hidden);
	zub_scene_release(scene);
}
