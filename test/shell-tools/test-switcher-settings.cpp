/* The "auto-scene-switcher" object of the scene collection: defaults, what is written back,
 * and the saved values that used to break the switcher. */
#include "tools-fixture.h"

namespace
{

// Passes settings objects through the main window's save_or_load, with false to load and true to
// save, and checks the switcher's state and what it writes back. collection() wraps a JSON text as
// the "auto-scene-switcher" object of new settings, or leaves that key out when given null, and
// saved() hands back only that object after a save. The caller releases what either returns. The
// last test ends a running switcher through the frontend's exit event.
zub_data_t *collection(const char *switcher_json)
{
	zub_data_t *settings = zub_data_create();
	if (switcher_json) {
		zub_data_t *obj = zub_data_create_from_json(switcher_json);
		zub_data_set_obj(settings, "auto-scene-switcher", obj);
		zub_data_release(obj);
	}
	return settings;
}

/* The object written by a save, as JSON-free checks want it. */
zub_data_t *saved(FakeMainWindow *main)
{
	zub_data_t *settings = zub_data_create();
	main->save_or_load(settings, true);
	// The object comes with a reference of its own, so it outlives the settings released on the
	// next line.
	zub_data_t *obj = zub_data_get_obj(settings, "auto-scene-switcher");
	zub_data_release(settings);
	return obj;
}

} // namespace

TEST_F(ToolsTest, LoadingReadsDefaultsAndClampsTheInterval)
{
	// A saved 1000 is kept, 0 and -5 are raised to 50 and 999999 is lowered to 20000; 300 is used
	// when the object or its key is absent.
	struct {
		const char *json;
		int interval;
	} cases[] = {{nullptr, 300},
		     {"{}", 300},
		     {"{\"interval\": 1000}", 1000},
		     {"{\"interval\": 0}", 50},
		     {"{\"interval\": -5}", 50},
		     {"{\"interval\": 999999}", 20000}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.json ? c.json : "(no object)");
		zub_data_t *settings = collection(c.json);
		main->save_or_load(settings, false);
		zub_data_release(settings);
		EXPECT_EQ(switcher->interval, c.interval);
		EXPECT_FALSE(switcher->running());
		EXPECT_FALSE(switcher->switch_if_not_matching);
		EXPECT_TRUE(switcher->rules.empty());
	}
}

TEST_F(ToolsTest, ActiveTrueStartsTheThreadAndIsSavedBackWithTheRules)
{
	scene("Game");
	scene("Chat");
	zub_data_t *settings = collection(R"({"active": true, "interval": 120,
		"switch_if_not_matching": true, "non_matching_scene": "Chat",
		"switches": [{"scene": "Game", "window_title": "Game.*"},
			     {"scene": "Missing", "window_title": "Editor"}]})");
	main->save_or_load(settings, false);
	zub_data_release(settings);
	EXPECT_TRUE(switcher->running());

	zub_data_t *obj = saved(main);
	EXPECT_TRUE(zub_data_get_bool(obj, "active"));
	EXPECT_EQ(zub_data_get_int(obj, "interval"), 120);
	EXPECT_TRUE(zub_data_get_bool(obj, "switch_if_not_matching"));
	EXPECT_STREQ(zub_data_get_string(obj, "non_matching_scene"), "Chat");
	zub_data_array_t *switches = zub_data_get_array(obj, "switches");
	// Two rules were loaded but one is written back, as no scene called "Missing" exists. The
	// assertion stops the test before item 0 is read from an empty array.
	ASSERT_EQ(zub_data_array_count(switches), 1u);
	zub_data_t *item = zub_data_array_item(switches, 0);
	EXPECT_STREQ(zub_data_get_string(item, "scene"), "Game");
	EXPECT_STREQ(zub_data_get_string(item, "window_title"), "Game.*");
	zub_data_release(item);
	zub_data_array_release(switches);
	zub_data_release(obj);

	// The thread is still running at this point, so this load has to stop it.
	settings = collection("{\"active\": false}");
	main->save_or_load(settings, false);
	zub_data_release(settings);
	EXPECT_FALSE(switcher->running());
}

TEST_F(ToolsTest, SavedTextThatIsNoExpressionMatchesExactlyAndIsSavedUnchanged)
{
	scene("Paren");
	scene("Any");
	LogCapture log;
	// The parenthesis in "Build (debug" is never closed, so the text cannot compile as an
	// expression. The ".*" rule after it catches the titles that the first rule leaves.
	zub_data_t *settings = collection(R"({"switches": [
		{"scene": "Paren", "window_title": "Build (debug"},
		{"scene": "Any", "window_title": ".*"}]})");
	main->save_or_load(settings, false);
	zub_data_release(settings);
	EXPECT_TRUE(log.has_prefix("Scene switcher: saved window text 'Build (debug'"));

	{
		// The block ends the lock before saved() is called, which leaves the save free to take the
		// mutex itself.
		std::lock_guard<std::mutex> lock(switcher->mutex);
		ASSERT_EQ(switcher->rules.size(), 2u);
		EXPECT_EQ(switcher->target_for("Build (debug").name(), "Paren");
		EXPECT_EQ(switcher->target_for("Build (debugger").name(), "Any");
	}
	zub_data_t *obj = saved(main);
	zub_data_array_t *switches = zub_data_get_array(obj, "switches");
	zub_data_t *item = zub_data_array_item(switches, 0);
	EXPECT_STREQ(zub_data_get_string(item, "window_title"), "Build (debug");
	zub_data_release(item);
	zub_data_array_release(switches);
	zub_data_release(obj);
}

TEST_F(ToolsTest, ExitEventFreesTheSwitcherAndUnloadFindsNothing)
{
	zub_data_t *settings = collection("{\"active\": true}");
	main->save_or_load(settings, false);
	zub_data_release(settings);
	ASSERT_TRUE(switcher->running());
	main->fire(ZUB_FRONTEND_EVENT_EXIT);
	// TearDown still calls zub_module_unload after this, so unloading has to cope with a switcher
	// that is already null.
	EXPECT_EQ(switcher, nullptr);
	EXPECT_EQ(main->saves_asked, 1);
}
