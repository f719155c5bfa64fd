/* The capture records: window capture on the unregistered type (the core keeps its
 * settings), game capture on the test type, and screen and region captures with a table
 * of monitors. */
#include "params-fixture.h"
#include "test-types.h"

#include "source-params.h"

namespace
{

// The monitor lister is shared state that outlives a single test, so the teardown sets it back to
// null before the base class removes the sources. Without that, a later test would still see this
// test's table of monitors.
class Captures : public ParamsTest
{
      protected:
	void TearDown() override
	{
		SetMonitorLister(nullptr);
		ParamsTest::TearDown();
	}
};

TEST_F(Captures, WindowCaptureIsCreatedWithItsSettings)
{
	WindowCaptureParam param;
	param.window = "Editor:editor:/usr/bin/editor";
	param.window_name = "Editor";
	param.visible = false;
	param.method = 2;
	Source window(param.CreateSource());
	ASSERT_TRUE(window);
	EXPECT_STREQ(zub_source_get_id(window.get()), "window_capture");
	// No name was given and an unregistered type has no display name to offer, so the type id
	// becomes the name. The registered game type below gets its display name.
	EXPECT_EQ(param.name, "window_capture");
	Data s = settings_of(window.get());
	EXPECT_STREQ(zub_data_get_string(s.get(), "window"), "Editor:editor:/usr/bin/editor");
	EXPECT_EQ(zub_data_get_int(s.get(), "priority"), 0);
	EXPECT_TRUE(zub_data_get_bool(s.get(), "cursor"));
	EXPECT_FALSE(zub_data_get_bool(s.get(), "visible"));
	EXPECT_EQ(zub_data_get_int(s.get(), "method"), 2);
}

TEST_F(Captures, GameCaptureIsWrittenAndTheSourceUpdated)
{
	// The counter belongs to the whole program and is not set back between tests, so the checks
	// compare against its value at the start.
	const int updates = test_game_updates;
	GameCaptureParam param;
	param.window = "Game:game:/opt/game";
	param.anti_cheat_hook = true;
	param.capture_cursor = false;
	Source game(param.CreateSource());
	ASSERT_TRUE(game);
	EXPECT_EQ(param.name, "Test Game Capture");
	Data s = settings_of(game.get());
	EXPECT_STREQ(zub_data_get_string(s.get(), "capture_mode"), "window");
	EXPECT_EQ(zub_data_get_int(s.get(), "priority"), 2);
	EXPECT_STREQ(zub_data_get_string(s.get(), "scale_res"), "0x0");
	EXPECT_EQ(zub_data_get_int(s.get(), "hook_rate"), 1);
	EXPECT_TRUE(zub_data_get_bool(s.get(), "anti_cheat_hook"));
	EXPECT_FALSE(zub_data_get_bool(s.get(), "capture_cursor"));

	EXPECT_EQ(test_game_updates, updates + 1) << "the new source learns its window";

	param.window = "Other:other:/opt/other";
	EXPECT_TRUE(UpdateGameCaptureSource(game.get(), param));
	// One call of UpdateGameCaptureSource means exactly one more update of the source. Writing the
	// settings in two steps would give three here.
	EXPECT_EQ(test_game_updates, updates + 2);

	GameCaptureParam read;
	ASSERT_TRUE(ReadGameCaptureParam(game.get(), read));
	EXPECT_EQ(read.window, "Other:other:/opt/other");
	EXPECT_TRUE(read.anti_cheat_hook);
	EXPECT_FALSE(read.capture_cursor);
	EXPECT_FALSE(ReadGameCaptureParam(nullptr, read));
}

// A region capture works out its monitor from its top left point, while a capture of a whole
// monitor keeps the number in the record.
TEST_F(Captures, RegionMonitorIsCountedInTheMonitorOrder)
{
	/* Listed in the system's order, which need not be left to right. */
	SetMonitorLister([] {
		return std::vector<MonitorArea>{{1920, 0, 1280, 1024}, {0, 0, 1920, 1080}};
	});
	// The point 100,100 lies in the second listed area, so the index is 1, and 2000,500 lies in
	// the first, which spans x from 1920 to 3199. The point -500,-500 is in neither, so the given
	// 5 stays. One zero side is enough to mean a whole monitor: "Whole" keeps monitor 0 and its
	// own name, whereas the region "Named" is renamed.
	struct Case {
		const char *name;
		int32_t monitor, x, y;
		int64_t width, height;
		const char *expected_name;
		int32_t expected_monitor;
	} cases[] = {
	    {"", 0, 100, 100, 640, 360, "自由捕捉", 1},
	    {"Named", 0, 2000, 500, 200, 100, "自由捕捉", 0},
	    {"", 5, -500, -500, 200, 100, "自由捕捉", 5},
	    {"", 1, 0, 0, 0, 0, "monitor_capture", 1},
	    {"Whole", 0, 100, 100, 0, 360, "Whole", 0},
	};
	for (const Case &c : cases) {
		MonitorCaptureParam param;
		param.name = c.name;
		param.monitor = c.monitor;
		param.x = c.x;
		param.y = c.y;
		param.width = c.width;
		param.height = c.height;
		Source capture(param.CreateSource());
		ASSERT_TRUE(capture);
		EXPECT_STREQ(zub_source_get_id(capture.get()), "monitor_capture");
		EXPECT_STREQ(zub_source_get_name(capture.get()), c.expected_name);
		Data s = settings_of(capture.get());
		EXPECT_EQ(zub_data_get_int(s.get(), "monitor"), c.expected_monitor)
		    << c.x << "," << c.y;
		EXPECT_EQ(zub_data_get_int(s.get(), "x"), c.x);
		EXPECT_EQ(zub_data_get_int(s.get(), "width"), c.width);
		EXPECT_TRUE(zub_data_get_bool(s.get(), "compatibility"));
		zub_source_remove(capture.get());
	}
}

TEST_F(Captures, WalkStopsAtTheMonitorHoldingThePoint)
{
	// The two areas touch at x = 100. The right edge of an area is outside it, so that point
	// belongs to the second one.
	const MonitorArea left{0, 0, 100, 100}, right{100, 0, 100, 100};
	MonitorEnumState state;
	state.x = 100;
	// True asks for the next monitor and counts this one as passed. False ends the walk, with the
	// index left at the monitor that was found, here 1.
	EXPECT_TRUE(MonitorEnumProc(left, state));
	EXPECT_FALSE(MonitorEnumProc(right, state));
	EXPECT_TRUE(state.found);
	EXPECT_EQ(state.index, 1);
}

} // namespace
