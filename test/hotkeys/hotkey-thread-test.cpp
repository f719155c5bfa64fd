// The hotkey thread polling the keyboard stand-in: chords, several bindings of one
// hotkey, each modifier key, background presses and pairs.  Waits are bounded and the
// tests make no assertion about timing: a probe hotkey, bound first, marks full passes.
#include "hotkey-test-util.h"

using ::testing::ElementsAre;

namespace
{

/* Windows virtual keys the stand-in holds. */
enum : int {
	VK_SHIFT = 0x10,
	VK_CONTROL = 0x11,
	VK_MENU = 0x12,
	VK_M = 0x4D,
	VK_LWIN = 0x5B,
	VK_RWIN = 0x5C,
	VK_F1 = 0x70,
	VK_F2 = 0x71,
	VK_F9 = 0x78,
	VK_F12 = 0x7B,
};

void Hold(int vk)
{
	win_keyboard_set_key_down(vk, true);
}

void Lift(int vk)
{
	win_keyboard_set_key_down(vk, false);
}

class HotkeyThreadTest : public HotkeyTest
{
      public:
	void SetUp() override
	{
		HotkeyTest::SetUp();
		/* First in the binding array, so that a pass that moved the probe has already
		 * read the keys set before, and the lock taken afterwards waits for the rest of
		 * that pass. */
		Bind(Register("probe"), {Combo(0, ZUB_KEY_F12)});
	}

	/* Returns once the thread has made a full pass that saw the keys as they are now
	 * (F12 excepted; background presses on). */
	void Pass()
	{
		probes++;
		Hold(VK_F12);
		ASSERT_TRUE(events.WaitFor("probe+", probes));
		Lift(VK_F12);
		ASSERT_TRUE(events.WaitFor("probe-", probes));
		zub_hotkey_update_atomic([](void *) {}, nullptr);
	}

	/* The callbacks' events without the probe's. */
	std::vector<std::string> Seen()
	{
		std::vector<std::string> seen;
		for (const std::string &e : Presses())
			if (e.rfind("probe", 0) != 0)
				seen.push_back(e);
		return seen;
	}

      private:
	size_t probes = 0;
};

} // namespace

TEST_F(HotkeyThreadTest, HeldChordPressesAndReleases)
{
	Bind(Register("h"), {Combo(CTRL, ZUB_KEY_M)});

	Hold(VK_CONTROL);
	Hold(VK_M);
	ASSERT_TRUE(events.WaitFor("h+"));
	Lift(VK_M);
	ASSERT_TRUE(events.WaitFor("h-"));
	Lift(VK_CONTROL);
	Pass();
	EXPECT_THAT(Seen(), ElementsAre("h+", "h-"));
}

TEST_F(HotkeyThreadTest, KeyHeldBeforeItsModifiersFiresOnceTheyAreHeld)
{
	Bind(Register("h"), {Combo(CTRL, ZUB_KEY_M)});

	Hold(VK_M);
	Pass();
	EXPECT_TRUE(Seen().empty());
	Hold(VK_CONTROL);
	ASSERT_TRUE(events.WaitFor("h+"));
}

TEST_F(HotkeyThreadTest, OnePressUntilTheLastBindingIsUp)
{
	Bind(Register("h"), {Combo(CTRL, ZUB_KEY_M), Combo(0, ZUB_KEY_F9)});

	Hold(VK_CONTROL);
	Hold(VK_M);
	ASSERT_TRUE(events.WaitFor("h+"));
	Hold(VK_F9);
	Pass();
	Lift(VK_F9);
	Pass();
	EXPECT_THAT(Seen(), ElementsAre("h+"));

	Lift(VK_M);
	ASSERT_TRUE(events.WaitFor("h-"));
}

TEST_F(HotkeyThreadTest, EachModifierKeySetsItsBit)
{
	struct Case {
		int vk;
		uint32_t modifier;
	} cases[] = {
	    {VK_SHIFT, SHIFT}, {VK_CONTROL, CTRL}, {VK_MENU, ALT}, {VK_LWIN, CMD}, {VK_RWIN, CMD},
	};
	zub_hotkey_enable_strict_modifiers(true);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.vk);
		zub_hotkey_id id = Register("h");
		Bind(id, {Combo(c.modifier, ZUB_KEY_F1)});
		events.Clear();

		Hold(c.vk);
		Hold(VK_F1);
		ASSERT_TRUE(events.WaitFor("h+"));
		Lift(c.vk);
		ASSERT_TRUE(events.WaitFor("h-"));
		Lift(VK_F1);
		zub_hotkey_unregister(id);
	}
}

TEST_F(HotkeyThreadTest, StrictModifiersRefuseExtraOnes)
{
	Bind(Register("h"), {Combo(CTRL, ZUB_KEY_M)});
	zub_hotkey_enable_strict_modifiers(true);

	Hold(VK_CONTROL);
	Hold(VK_SHIFT);
	Hold(VK_M);
	Pass();
	EXPECT_TRUE(Seen().empty());

	zub_hotkey_enable_strict_modifiers(false);
	ASSERT_TRUE(events.WaitFor("h+"));
}

TEST_F(HotkeyThreadTest, WithoutBackgroundPressesHeldKeysOnlyRelease)
{
	Bind(Register("h"), {Combo(0, ZUB_KEY_F9)});

	zub_hotkey_enable_background_press(false);
	Hold(VK_F9);
	/* The probe is pressed by injection here, which counts even now; the thread still
	 * releases it. */
	Inject(0, ZUB_KEY_F12, true);
	ASSERT_TRUE(events.WaitFor("probe-"));
	zub_hotkey_update_atomic([](void *) {}, nullptr);
	EXPECT_TRUE(Seen().empty());

	zub_hotkey_enable_background_press(true);
	ASSERT_TRUE(events.WaitFor("h+"));
	zub_hotkey_enable_background_press(false);
	Lift(VK_F9);
	ASSERT_TRUE(events.WaitFor("h-"));
}

namespace
{

bool LogPairAction(void *data, zub_hotkey_pair_id, zub_hotkey_t *hotkey, bool pressed)
{
	static_cast<EventLog *>(data)->Add(std::string(zub_hotkey_get_name(hotkey)) +
					   (pressed ? "+" : "-"));
	return true;
}

} // namespace

TEST_F(HotkeyThreadTest, PairStopDoesNothingWhileStartIsHeld)
{
	zub_hotkey_pair_id pair = zub_hotkey_pair_register_frontend(
	    "start", "", "stop", "", LogPairAction, LogPairAction, &events, &events);
	zub_data_array_t *start = zub_data_array_create();
	zub_data_array_t *stop = zub_data_array_create();
	zub_data_t *f1 = zub_data_create_from_json(R"({"key": "ZUB_KEY_F1"})");
	zub_data_t *f2 = zub_data_create_from_json(R"({"key": "ZUB_KEY_F2"})");
	zub_data_array_push_back(start, f1);
	zub_data_array_push_back(stop, f2);
	zub_hotkey_pair_load(pair, start, stop);

	Hold(VK_F1);
	ASSERT_TRUE(events.WaitFor("start+"));
	Hold(VK_F2);
	Pass();
	Lift(VK_F2);
	Pass();
	Lift(VK_F1);
	Pass();
	EXPECT_THAT(Seen(), ElementsAre("start+"));

	Hold(VK_F2);
	ASSERT_TRUE(events.WaitFor("stop+"));

	zub_data_release(f1);
	zub_data_release(f2);
	zub_data_array_release(start);
	zub_data_array_release(stop);
}

namespace
{

/* Runs the core with the profiler collecting, from before the hotkey thread starts. */
class ProfiledHotkeyThreadTest : public HotkeyThreadTest
{
      public:
	void SetUp() override
	{
		profiler_start();
		HotkeyThreadTest::SetUp();
	}
	void TearDown() override
	{
		/* The root's name lives in the core's name store, which shutdown frees. */
		profiler_free();
		HotkeyThreadTest::TearDown();
		profile_reenable_thread();
	}
};

} // namespace

TEST_F(ProfiledHotkeyThreadTest, EachPassIsProfiledUnderTheThreadsRoot)
{
	Pass();

	struct Found {
		uint64_t expected_us = 0;
		uint64_t count = 0;
		bool seen = false;
	} found;
	profiler_snapshot_t *snap = profile_snapshot_create();
	profiler_snapshot_enumerate_roots(
	    snap,
	    [](void *data, profiler_snapshot_entry_t *entry) {
		    if (std::string(profiler_snapshot_entry_name(entry)) !=
			"zub_hotkey_thread(25\u00a0ms)")
			    return true;
		    auto *f = static_cast<Found *>(data);
		    f->seen = true;
		    f->expected_us = profiler_snapshot_entry_expected_time_between_calls(entry);
		    f->count = profiler_snapshot_entry_overall_count(entry);
		    return false;
	    },
	    &found);
	profile_snapshot_free(snap);

	ASSERT_TRUE(found.seen);
	EXPECT_EQ(found.expected_us, 25000u);
	/* The pass that saw the probe released may still be closing its section when the
	 * snapshot is taken; the one that saw it pressed has ended. */
	EXPECT_GE(found.count, 1u) << "a whole pass ended before the snapshot";
}
