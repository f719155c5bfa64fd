// Injected key events: which bindings they press and release, strict and loose modifier
// matching, rerouting, pairs, and hotkeys that go or are rebound while held.
#include "hotkey-test-util.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

// Feeds key events to the hotkey code and compares the log of callbacks, where "h+" is a press and
// "h-" a release of hotkey "h". A table covers how single bindings match; the later tests cover
// shared presses, routing, pairs, and hotkeys removed or rebound while held. Presses() returns
// only the press and release entries, while events.Events() also shows binding changes. The
// settings for strict matching, background presses and rerouting take no hotkey id, so a test that
// depends on one sets it itself.
struct Event {
	uint32_t modifiers;
	zub_key_t key;
	bool pressed;
};

struct InjectCase {
	const char *name;
	// The hotkey's single binding; strict and background_press are applied before the events are
	// injected.
	zub_key_combination_t binding;
	bool strict;
	bool background_press;
	std::vector<Event> events;
	// The whole press log in order, so an unexpected extra press or release fails the case as
	// well.
	std::vector<std::string> expected;
};

// Strict matching refuses Ctrl+Shift+M for a Ctrl+M binding, yet a key bound without modifiers
// still presses while Shift is held. A binding with neither modifiers nor key never presses, and
// one with modifiers alone stays pressed when another key arrives.
const InjectCase inject_cases[] = {
    {"chord after its modifiers",
     {CTRL, ZUB_KEY_M},
     false,
     true,
     {{CTRL, ZUB_KEY_NONE, true}, {CTRL, ZUB_KEY_M, true}, {CTRL, ZUB_KEY_M, false}},
     {"h+", "h-"}},
    {"chord sent at once waits for its modifiers",
     {CTRL, ZUB_KEY_M},
     false,
     true,
     {{CTRL, ZUB_KEY_M, true}, {CTRL, ZUB_KEY_M, true}},
     {"h+"}},
    {"loose: more modifiers held",
     {CTRL, ZUB_KEY_M},
     false,
     true,
     {{CTRL | SHIFT, ZUB_KEY_NONE, true}, {CTRL | SHIFT, ZUB_KEY_M, true}},
     {"h+"}},
    {"strict: more modifiers held",
     {CTRL, ZUB_KEY_M},
     true,
     true,
     {{CTRL | SHIFT, ZUB_KEY_NONE, true}, {CTRL | SHIFT, ZUB_KEY_M, true}},
     {}},
    {"strict: exactly its modifiers",
     {CTRL | ALT, ZUB_KEY_M},
     true,
     true,
     {{CTRL | ALT, ZUB_KEY_NONE, true}, {CTRL | ALT, ZUB_KEY_M, true}},
     {"h+"}},
    {"missing modifier",
     {CTRL | ALT, ZUB_KEY_M},
     false,
     true,
     {{CTRL, ZUB_KEY_NONE, true}, {CTRL, ZUB_KEY_M, true}},
     {}},
    {"plain key with modifiers held, loose",
     {0, ZUB_KEY_F9},
     false,
     true,
     {{CTRL, ZUB_KEY_F9, true}, {CTRL, ZUB_KEY_F9, false}},
     {"h+", "h-"}},
    {"plain key with modifiers held, strict",
     {0, ZUB_KEY_F9},
     true,
     true,
     {{SHIFT, ZUB_KEY_F9, true}},
     {"h+"}},
    {"another key releases it",
     {0, ZUB_KEY_F9},
     false,
     true,
     {{0, ZUB_KEY_F9, true}, {0, ZUB_KEY_F10, true}},
     {"h+", "h-"}},
    {"repeats press once",
     {0, ZUB_KEY_F9},
     false,
     true,
     {{0, ZUB_KEY_F9, true}, {0, ZUB_KEY_F9, true}, {0, ZUB_KEY_F9, true}},
     {"h+"}},
    {"modifiers only",
     {CMD, ZUB_KEY_NONE},
     false,
     true,
     {{CMD, ZUB_KEY_NONE, true}, {CMD, ZUB_KEY_A, true}},
     {"h+"}},
    {"neither modifiers nor key",
     {0, ZUB_KEY_NONE},
     false,
     true,
     {{0, ZUB_KEY_NONE, true}, {CTRL, ZUB_KEY_NONE, true}},
     {}},
    {"injected events press without background presses",
     {0, ZUB_KEY_F9},
     false,
     false,
     {{0, ZUB_KEY_F9, true}, {0, ZUB_KEY_F9, false}},
     {"h+", "h-"}},
};

} // namespace

TEST_F(HotkeyTest, InjectedEventsPressAndReleaseBindings)
{
	for (const InjectCase &c : inject_cases) {
		SCOPED_TRACE(c.name);
		zub_hotkey_id id = Register("h");
		Bind(id, {c.binding});
		zub_hotkey_enable_strict_modifiers(c.strict);
		zub_hotkey_enable_background_press(c.background_press);
		// Drops what the previous case logged, which would otherwise count towards this one.
		events.Clear();

		for (const Event &e : c.events)
			Inject(e.modifiers, e.key, e.pressed);
		EXPECT_EQ(Presses(), c.expected);
		// Several cases end with the key still held. Removing the hotkey keeps it from reacting to
		// the next case, which often uses the same key.
		zub_hotkey_unregister(id);
	}
}

TEST_F(HotkeyTest, SeveralBindingsOfOneHotkeyShareOnePress)
{
	zub_hotkey_id id = Register("h");
	Bind(id, {Combo(0, ZUB_KEY_F9), Combo(ALT, ZUB_KEY_F9)});

	/* Both bindings go down on the same event, then both come up. */
	Type(ALT, ZUB_KEY_F9);
	// Type leaves the key down, so the release is sent separately. The callback runs when the
	// first binding goes down and when the last one comes up, not once per binding.
	Inject(ALT, ZUB_KEY_F9, false);
	EXPECT_THAT(Presses(), ElementsAre("h+", "h-"));
}

TEST_F(HotkeyTest, EventsReachOnlyBindingsWhoseModifiersMatch)
{
	zub_hotkey_id ctrl = Register("ctrl");
	zub_hotkey_id alt = Register("alt");
	Bind(ctrl, {Combo(CTRL, ZUB_KEY_K)});
	Bind(alt, {Combo(ALT, ZUB_KEY_K)});

	Type(CTRL, ZUB_KEY_K);
	/* An Alt event does not touch the held Ctrl binding. */
	Type(ALT, ZUB_KEY_K);
	Inject(ALT, ZUB_KEY_K, false);
	Inject(CTRL, ZUB_KEY_K, false);
	// If the Alt release also reached the Ctrl binding, "ctrl-" would come before the last event
	// instead of after it.
	EXPECT_THAT(Presses(), ElementsAre("ctrl+", "alt+", "alt-", "ctrl-"));
}

namespace
{

// Records how often the router ran and the arguments of its latest call.
struct Routed {
	int calls = 0;
	zub_hotkey_id id = ZUB_INVALID_HOTKEY_ID;
	bool pressed = false;
};

// Only records the event and does not trigger the hotkey's own callback, so routed presses stay
// out of the event log.
void Route(void *data, zub_hotkey_id id, bool pressed)
{
	auto *routed = static_cast<Routed *>(data);
	routed->calls++;
	routed->id = id;
	routed->pressed = pressed;
}

} // namespace

TEST_F(HotkeyTest, ReroutingHandsPressesToTheRouter)
{
	// Takes an id of its own, so that the router check below can tell "h" from another registered
	// hotkey.
	Register("first");
	zub_hotkey_id id = Register("h");
	Bind(id, {Combo(0, ZUB_KEY_F5)});

	/* Without rerouting a routed trigger does nothing. */
	zub_hotkey_trigger_routed_callback(id, true);
	EXPECT_THAT(Presses(), IsEmpty());

	/* Rerouting without a router: the press counts but calls nothing. */
	zub_hotkey_enable_callback_rerouting(true);
	Inject(0, ZUB_KEY_F5, true);
	Inject(0, ZUB_KEY_F5, false);
	EXPECT_THAT(Presses(), IsEmpty());

	// With rerouting on, a routed trigger runs the hotkey's callback directly, without any key
	// event. The unregistered id 77 adds nothing to the log.
	zub_hotkey_trigger_routed_callback(id, true);
	zub_hotkey_trigger_routed_callback(id, false);
	zub_hotkey_trigger_routed_callback(77, true);
	EXPECT_THAT(Presses(), ElementsAre("h+", "h-"));

	Routed routed;
	zub_hotkey_set_callback_routing_func(Route, &routed);
	Inject(0, ZUB_KEY_F5, true);
	EXPECT_EQ(routed.calls, 1);
	EXPECT_EQ(routed.id, id);
	EXPECT_TRUE(routed.pressed);
	Inject(0, ZUB_KEY_F5, false);
	EXPECT_EQ(routed.calls, 2);
	EXPECT_FALSE(routed.pressed);
	EXPECT_THAT(Presses(), ElementsAre("h+", "h-")) << "the callback itself is not called";

	// The router remains set but is bypassed: its count stays at 2 and the press reaches the
	// callback again.
	zub_hotkey_enable_callback_rerouting(false);
	Inject(0, ZUB_KEY_F5, true);
	EXPECT_EQ(routed.calls, 2);
	EXPECT_THAT(Presses(), ElementsAre("h+", "h-", "h+"));
}

namespace
{

/* Each side of a pair logs "side+"/"side-" with its action and answers accept. */
struct PairSide {
	// Not owned; the log must outlive the pair that uses this side.
	EventLog *log;
	const char *name;
	bool accept;
};

// The return value tells the pair whether the action took effect, and that decides whether the
// later release calls the action again.
bool PairAction(void *data, zub_hotkey_pair_id, zub_hotkey_t *, bool pressed)
{
	auto *side = static_cast<PairSide *>(data);
	side->log->Add(std::string(side->name) + (pressed ? "+" : "-"));
	return side->accept;
}

} // namespace

TEST_F(HotkeyTest, APairSideLetsGoSilentlyOnlyWhenItsActionTookEffect)
{
	struct Case {
		bool accept;
		std::vector<std::string> expected;
	} cases[] = {
	    /* Held: the release only clears it, and the other side may act. */
	    {true, {"start+", "stop+"}},
	    /* Not held: the release reaches the action like any event. */
	    {false, {"start+", "start-", "stop+"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.accept);
		PairSide start = {&events, "start", c.accept};
		PairSide stop = {&events, "stop", true};
		zub_hotkey_pair_id pair = zub_hotkey_pair_register_frontend(
		    "start", "", "stop", "", PairAction, PairAction, &start, &stop);
		/* Pairs take the next two hotkey ids. */
		zub_hotkey_id start_id = pair * 2, stop_id = pair * 2 + 1;
		Bind(start_id, {Combo(0, ZUB_KEY_F1)});
		Bind(stop_id, {Combo(0, ZUB_KEY_F2)});
		events.Clear();
		Inject(0, ZUB_KEY_F1, true);
		Inject(0, ZUB_KEY_F1, false);
		Inject(0, ZUB_KEY_F2, true);
		EXPECT_EQ(Presses(), c.expected);

		// The pair points at start and stop, which end with this iteration, so it must be gone
		// before they are.
		zub_hotkey_pair_unregister(pair);
	}
}

TEST_F(HotkeyTest, PairRecordsStayCorrectAsThePairArrayGrows)
{
	std::vector<PairSide> sides;
	// The pairs keep pointers into this vector, so it must not reallocate. The loop adds 30 * 2 =
	// 60 sides, which fits into 64; more than 32 pairs would need a larger reserve.
	sides.reserve(64);
	for (int i = 0; i < 30; i++) {
		sides.push_back({&events, "a", true});
		sides.push_back({&events, "b", true});
		zub_hotkey_pair_register_frontend("a", "", "b", "", PairAction, PairAction,
						  &sides[sides.size() - 2], &sides.back());
	}
	// Pair 7 must still work after another pair has been taken out, not only after the array has
	// grown.
	zub_hotkey_pair_unregister(0);

	/* Pair 7 (hotkeys 14 and 15): its sides still see each other's state. */
	zub_key_combination_t a = Combo(0, ZUB_KEY_F3);
	zub_key_combination_t b = Combo(0, ZUB_KEY_F4);
	zub_hotkey_load_bindings(14, &a, 1);
	zub_hotkey_load_bindings(15, &b, 1);
	// Renaming after registration works because the pair holds a pointer to the side. Index 14 is
	// 2 * 7, the first side of pair 7.
	sides[14].name = "a7";
	sides[15].name = "b7";

	/* F4 first releases F3's binding (silently, side a being held), then presses b. */
	Inject(0, ZUB_KEY_F3, true);
	Inject(0, ZUB_KEY_F4, true);
	EXPECT_THAT(Presses(), ElementsAre("a7+", "b7+"));
}

TEST_F(HotkeyTest, UnregisteringAHeldHotkeyCallsNothingAndLeavesOthersHeld)
{
	zub_hotkey_id going = Register("going");
	zub_hotkey_id staying = Register("staying");
	Bind(going, {Combo(0, ZUB_KEY_F6)});
	Bind(staying, {Combo(0, ZUB_KEY_F6)});

	Inject(0, ZUB_KEY_F6, true);
	// The held hotkey goes without a release callback, so "going-" must not appear. The other
	// hotkey on the same key keeps its own pressed state.
	zub_hotkey_unregister(going);
	Inject(0, ZUB_KEY_F6, true); /* a repeat: still held, no second press */
	Inject(0, ZUB_KEY_F6, false);
	EXPECT_THAT(Presses(), ElementsAre("going+", "staying+", "staying-"));
}

TEST_F(HotkeyTest, RebindingAHeldHotkeyReleasesItOnce)
{
	zub_hotkey_id id = Register("h");
	Bind(id, {Combo(0, ZUB_KEY_F7), Combo(SHIFT, ZUB_KEY_F7)});
	Type(SHIFT, ZUB_KEY_F7);
	// Drops the initial press, so the lists below begin with the release caused by rebinding.
	events.Clear();

	Bind(id, {Combo(0, ZUB_KEY_F8)});
	// Both old bindings were down, but they share one press and give one release. It comes before
	// the binding change is announced.
	EXPECT_THAT(events.Events(), ElementsAre("h-", "bindings:h"));

	/* The old keys are gone, the new one works. */
	Inject(0, ZUB_KEY_F7, true);
	Inject(0, ZUB_KEY_F8, true);
	EXPECT_THAT(Presses(), ElementsAre("h-", "h+"));
}
