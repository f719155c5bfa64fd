// Progress of a switch: the clock in automatic mode, fixed length, redirection and the
// manual position with its torque.
#include "transitions-test.h"

#include "graphics/math-extra.h"

// Checks how far a switch reports to be, from 0 to 1. In automatic mode the progress comes from
// the video time, the start time and the duration, so the tests set the first with at() or
// overwrite the second in the state and read the result at once, with no waiting. In manual mode
// the clock has no say: a target is set, and each video tick moves the value toward it.
TEST_F(TransitionsTest, ProgressFollowsTheClockOfTheStart)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *b = block("b", 8, 8);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 1000, b));
	const uint64_t start = state(tr).start_time;
	// The argument is in milliseconds and the state keeps nanoseconds: 1000 times 1000000.
	EXPECT_EQ(state(tr).duration, 1000000000ULL);

	struct {
		int64_t offset_ns;
		float progress;
	} cases[] = {
	    {-5, 0.0f},
	    {0, 0.0f},
	    {250000000, 0.25f},
	    {500000000, 0.5f},
	    {999999000, 0.999999f},
	    {1000000000, 1.0f},
	    {7000000000, 1.0f},
	};
	// Times before the start give 0 and times past the end give 1. In between it is a plain ratio:
	// 250000000 of 1000000000 gives 0.25.
	for (const auto &c : cases) {
		// The offset is signed and the start unsigned; the sum wraps, so -5 still lands 5 ns
		// before the start.
		at(start + c.offset_ns);
		EXPECT_FLOAT_EQ(zub_transition_get_time(tr), c.progress) << c.offset_ns;
	}

	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
}

TEST_F(TransitionsTest, ZeroDurationIsDoneAfterItsStartAndFixedLengthOverridesTheArgument)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *b = block("b", 8, 8);
	zub_source_t *c = block("c", 8, 8);
	zub_source_t *tr = transition("tr");

	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, a));
	at(state(tr).start_time + 1);
	EXPECT_FLOAT_EQ(zub_transition_get_time(tr), 1.0f);

	// The zero-length switch was never rendered or mixed to its end, so a is put into slot A
	// directly.
	zub_transition_set(tr, a);
	zub_transition_enable_fixed(tr, true, 40);
	EXPECT_TRUE(zub_transition_fixed(tr));
	// The fixed length wins over the 9000 passed here: 40 ms is stored as 40000000 ns.
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 9000, b));
	EXPECT_EQ(state(tr).duration, 40000000ULL);

	// With the fixed length off, the 40 is ignored and the next start uses its own argument again.
	zub_transition_enable_fixed(tr, false, 40);
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 9000, c));
	EXPECT_EQ(state(tr).duration, 9000000000ULL);

	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
	zub_source_release(c);
}

TEST_F(TransitionsTest, RedirectingToAThirdSourceRestartsTheClockButBackToASlotKeepsIt)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *b = block("b", 8, 8);
	zub_source_t *c = block("c", 8, 8);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);

	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 1000, b));
	// An artificial early start makes the two outcomes easy to tell apart: a restarted clock is
	// above 5, a kept one is exactly 5.
	state(tr).start_time = 5; /* long ago */
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 2000, c));
	EXPECT_GT(state(tr).start_time, 5u);
	EXPECT_EQ(state(tr).duration, 2000000000ULL);
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_B), "c");

	state(tr).start_time = 5;
	// Since a already sits in slot A, both the start time and the 2000 ms length stay and the 3000
	// is ignored. Only slot B changes, so a ends up in both slots.
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 3000, a));
	EXPECT_EQ(state(tr).start_time, 5u);
	EXPECT_EQ(state(tr).duration, 2000000000ULL);
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_A), "a");
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_B), "a");

	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
	zub_source_release(c);
}

TEST_F(TransitionsTest, ManualModeFollowsTheTargetWithTorqueAndKeepsItsValueOnARepeatedStart)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *b = block("b", 8, 8);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_MANUAL, 1000, b));
	EXPECT_EQ(test_of(tr)->starts, 1);

	/* Torque 0 jumps to the target at the next tick, whatever the clock says. */
	zub_transition_set_manual_time(tr, 0.6f);
	// Setting the position only stores the target; the value read stays at 0 until a tick applies
	// it.
	EXPECT_FLOAT_EQ(zub_transition_get_time(tr), 0.0f);
	zub_source_video_tick(tr, 0.016f);
	EXPECT_FLOAT_EQ(zub_transition_get_time(tr), 0.6f);

	/* A T-bar moved again toward the running destination neither restarts nor resets. */
	EXPECT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_MANUAL, 1000, b));
	EXPECT_EQ(test_of(tr)->starts, 1);
	EXPECT_FLOAT_EQ(zub_transition_get_time(tr), 0.6f);

	/* With torque the value steps toward the target as the shared curve does. */
	zub_transition_set_manual_torque(tr, 2.0f, 0.1f);
	zub_transition_set_manual_time(tr, 1.0f);
	float expected = 0.6f;
	for (int i = 0; i < 5; i++) {
		zub_source_video_tick(tr, 0.05f);
		// Repeats the step on the test's own copy, with the tick's 0.05 seconds as the last
		// argument, so a difference shows at the step where it begins.
		expected = calc_torquef(expected, 1.0f, 2.0f, 0.1f, 0.05f);
		EXPECT_FLOAT_EQ(zub_transition_get_time(tr), expected) << i;
	}
	// Guards the comparison itself: after five steps the value must have moved from 0.6 without
	// having reached 1.
	EXPECT_GT(expected, 0.6f);
	EXPECT_LT(expected, 1.0f);

	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
}
