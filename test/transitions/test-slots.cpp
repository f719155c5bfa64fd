// The slots of a transition: the start rules (refusals included), the end of the video
// and audio parts, set and clear, the signals of public and private transitions, the A/B
// swap and the saved state.
#include "transitions-test.h"

// Drives transitions through their two slots by hand and checks what each step leaves behind. A
// typical test puts a source in slot A, starts toward a destination that goes to slot B, moves the
// video time past the start, then renders one frame and mixes one audio period itself. The result
// is read from the slot names, the callback counts of the test type and the signal summary, whose
// pairs are the transition's own count and the core-wide one. The render and the audio mix are
// both needed before a switch counts as over, so a test that skips one leaves it running.
TEST_F(TransitionsTest, StartTowardTheCurrentSourceWhileIdleChangesNothing)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);
	TransitionSignals signals(tr);

	// Slot A already shows this destination and no switch is running, so the start returns false
	// although the duration and mode are valid.
	EXPECT_FALSE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 300, a));
	EXPECT_EQ(test_of(tr)->starts, 0);
	EXPECT_EQ(signals.summary(), "start 0/0, video_stop 0/0, stop 0/0");
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_B), "");
	EXPECT_FALSE(state(tr).transitioning_video);

	// The listener still holds its own reference here, so the transition lives until the listener
	// is destroyed at the end of the body and can disconnect from it.
	zub_source_release(tr);
	zub_source_release(a);
}

/* A destination that would hold the transition is refused before anything happens: no
 * type callback, no signal, the running slots kept. */
TEST_F(TransitionsTest, StartTowardASourceThatHoldsTheTransitionIsRefused)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);

	zub_scene_t *scene = zub_scene_create("holder");
	// With the transition as an item of the scene, accepting the scene as destination would close
	// a loop: the transition would hold the scene that holds it.
	zub_scene_add(scene, tr);
	zub_source_t *holder = zub_scene_get_source(scene);

	TransitionSignals signals(tr);
	// Covers both forms of the loop: the transition as its own destination, and a scene with the
	// transition inside it.
	for (zub_source_t *dest : {tr, holder}) {
		EXPECT_FALSE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 300, dest))
		    << zub_source_get_name(dest);
	}
	EXPECT_EQ(test_of(tr)->starts, 0);
	EXPECT_EQ(signals.summary(), "start 0/0, video_stop 0/0, stop 0/0");
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_A), "a");
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_B), "");
	EXPECT_FALSE(state(tr).transitioning_video || state(tr).transitioning_audio);

	zub_scene_release(scene);
	zub_source_release(tr);
	zub_source_release(a);
}

/* The video part ends at the first render at progress 1; the audio part, with no audio in
 * either slot, at the next mix; only then does B become A. */
TEST_F(TransitionsTest, SwitchEndsWhenBothItsVideoAndAudioPartsHaveEnded)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *b = block("b", 8, 8);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);
	TransitionSignals signals(tr);

	// The type callback and the start signals are already counted when this call returns, before
	// any frame is rendered.
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, b));
	EXPECT_EQ(signals.summary(), "start 1/1, video_stop 0/0, stop 0/0");
	EXPECT_EQ(test_of(tr)->starts, 1);
	// The active source is the destination as soon as the switch starts. The call returns a
	// reference, which has to be released.
	zub_source_t *active = zub_transition_get_active_source(tr);
	EXPECT_EQ(active, b);
	zub_source_release(active);

	// With a duration of 0, one nanosecond past the start is enough to read progress 1.
	at(state(tr).start_time + 1);
	EXPECT_TRUE(zub_transition_video_render_direct(tr, ZUB_TRANSITION_SOURCE_B));
	EXPECT_EQ(signals.summary(), "start 1/1, video_stop 1/1, stop 0/0");
	EXPECT_FALSE(state(tr).transitioning_video);
	EXPECT_TRUE(state(tr).transitioning_audio);
	// The end of the video part alone moves nothing: a stays in slot A while the audio part is
	// still running.
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_A), "a");

	// The mask 0x3F sets bits 0 to 5, so six mixes are asked for, on 2 channels; the last argument
	// is the size in bytes of one channel's period of floats. Neither block has an audio time set,
	// so block_audio returns false for both.
	source_render_audio_tick(tr, 0x3F, 2, TEST_RATE, AUDIO_OUTPUT_FRAMES * sizeof(float));
	EXPECT_EQ(signals.summary(), "start 1/1, video_stop 1/1, stop 1/1");
	EXPECT_EQ(test_of(tr)->stops, 1);
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_A), "b");
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_B), "");
	// Slot B was emptied when b moved to slot A, so a direct render of it now reports that nothing
	// was drawn.
	EXPECT_FALSE(zub_transition_video_render_direct(tr, ZUB_TRANSITION_SOURCE_B));

	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
}

// A null destination is a valid one: the switch runs both its parts like any other, and the empty
// slot B then replaces the source in slot A.
TEST_F(TransitionsTest, SwitchToNothingEmptiesSlotAAtItsEnd)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);

	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, nullptr));
	EXPECT_TRUE(state(tr).transitioning_video && state(tr).transitioning_audio);
	at(state(tr).start_time + 1);
	// Slot A is the one rendered here, as slot B holds nothing; the video part ends all the same,
	// because the progress decides it and not the slot drawn.
	zub_transition_video_render_direct(tr, ZUB_TRANSITION_SOURCE_A);
	source_render_audio_tick(tr, 0x3F, 2, TEST_RATE, AUDIO_OUTPUT_FRAMES * sizeof(float));
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_A), "");
	EXPECT_EQ(test_of(tr)->stops, 1);

	zub_source_release(tr);
	zub_source_release(a);
}

/* Slot sources follow the transition's activity while they sit in a slot. */
TEST_F(TransitionsTest, SetClearAndFinishMoveTheActiveChildren)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *b = block("b", 8, 8);
	zub_source_t *tr = transition("tr");
	// Nothing displays the transition in this test, so its activity is raised by hand; without
	// this the slot sources would not become active either. The matching decrease comes before the
	// release at the end.
	zub_source_inc_active(tr);

	zub_transition_set(tr, a);
	EXPECT_TRUE(zub_source_active(a));
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, b));
	// During a switch both slots are in use, so the outgoing source must stay active next to the
	// incoming one.
	EXPECT_TRUE(zub_source_active(a));
	EXPECT_TRUE(zub_source_active(b));

	at(state(tr).start_time + 1);
	zub_transition_video_render_direct(tr, ZUB_TRANSITION_SOURCE_B);
	source_render_audio_tick(tr, 0x3F, 2, TEST_RATE, AUDIO_OUTPUT_FRAMES * sizeof(float));
	// Only a has left the slots. For b the move from slot B to slot A must not cost it its
	// activity.
	EXPECT_FALSE(zub_source_active(a));
	EXPECT_TRUE(zub_source_active(b));

	// Made after the switch has ended, so the counts start at zero and show what the clear alone
	// emits, which is none of the three signals.
	TransitionSignals signals(tr);
	zub_transition_clear(tr);
	EXPECT_FALSE(zub_source_active(b));
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_A), "");
	EXPECT_EQ(signals.summary(), "start 0/0, video_stop 0/0, stop 0/0");

	zub_source_dec_active(tr);
	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
}

// The summary reads "1/0" for each signal: the transition's own handler sees it once and the
// core-wide handler not at all. Slot A is left empty here, which also shows that a switch may
// start from nothing.
TEST_F(TransitionsTest, PrivateTransitionEmitsOnlyItsOwnSignals)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *tr = transition("private", true);
	TransitionSignals signals(tr);

	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 0, a));
	at(state(tr).start_time + 1);
	zub_transition_video_render_direct(tr, ZUB_TRANSITION_SOURCE_B);
	source_render_audio_tick(tr, 0x3F, 2, TEST_RATE, AUDIO_OUTPUT_FRAMES * sizeof(float));
	EXPECT_EQ(signals.summary(), "start 1/0, video_stop 1/0, stop 1/0");

	zub_source_release(tr);
	zub_source_release(a);
}

// Passes a null pointer and then a plain block where a transition is expected. The calls must
// return false or null, and the size query must still write its outputs.
TEST_F(TransitionsTest, NullAndOtherKindsAreIgnored)
{
	zub_source_t *a = block("a", 8, 8);
	EXPECT_FALSE(zub_transition_start(nullptr, ZUB_TRANSITION_MODE_AUTO, 0, a));
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_transition_start: Null 'transition' parameter"));
	EXPECT_FALSE(zub_transition_start(a, ZUB_TRANSITION_MODE_AUTO, 0, a));
	EXPECT_EQ(zub_transition_get_source(a, ZUB_TRANSITION_SOURCE_A), nullptr);
	// Both start at 7 so that the zeros below can only come from the call.
	uint32_t cx = 7, cy = 7;
	zub_transition_get_size(a, &cx, &cy);
	EXPECT_EQ(cx, 0u);
	EXPECT_EQ(cy, 0u);
	zub_source_release(a);
}

/* The swap hands both slots and their activity to the new transition; the old one ends
 * empty, and the two exchange their texture renderers. */
TEST_F(TransitionsTest, SwapHandsTheSlotsToTheNewTransition)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *b = block("b", 8, 8);
	zub_source_t *c = block("c", 8, 8);
	zub_source_t *old_tr = transition("old");
	zub_source_t *new_tr = transition("new");
	zub_source_inc_active(old_tr);
	zub_source_inc_active(new_tr);
	// Gives the new transition an active source of its own, so the swap has something to push out.
	zub_transition_set(new_tr, c);
	zub_transition_set(old_tr, a);
	// The long duration keeps the old transition in the middle of its switch, with both slots
	// filled, when the swap happens.
	ASSERT_TRUE(zub_transition_start(old_tr, ZUB_TRANSITION_MODE_AUTO, 1000, b));
	// The renderer pointers are noted before the swap, as the exchange can only be recognised by
	// comparing them afterwards.
	gs_texrender_t *old_renderers[2] = {state(old_tr).texrender[0], state(old_tr).texrender[1]};
	gs_texrender_t *new_renderers[2] = {state(new_tr).texrender[0], state(new_tr).texrender[1]};

	zub_transition_swap_begin(new_tr, old_tr);
	EXPECT_EQ(slot(new_tr, ZUB_TRANSITION_SOURCE_A), "a");
	EXPECT_EQ(slot(new_tr, ZUB_TRANSITION_SOURCE_B), "b");
	/* The textures stay locked between the two calls. */
	EXPECT_NE(pthread_mutex_trylock(&state(new_tr).texture_mutex), 0);
	// Must follow the begin call with the same pair in the same order; the exchange of the
	// renderers is checked only after it.
	zub_transition_swap_end(new_tr, old_tr);

	// The swap replaced c in slot A, so the new transition's activity no longer reaches it.
	EXPECT_FALSE(zub_source_active(c));
	EXPECT_EQ(slot(old_tr, ZUB_TRANSITION_SOURCE_A), "");
	EXPECT_EQ(slot(old_tr, ZUB_TRANSITION_SOURCE_B), "");
	EXPECT_EQ(state(new_tr).texrender[0], old_renderers[0]);
	EXPECT_EQ(state(new_tr).texrender[1], old_renderers[1]);
	EXPECT_EQ(state(old_tr).texrender[0], new_renderers[0]);

	/* The new transition alone keeps them active now. */
	zub_source_dec_active(old_tr);
	// Had the activity stayed with the old transition, its decrease just above would have switched
	// both blocks off.
	EXPECT_TRUE(zub_source_active(a));
	EXPECT_TRUE(zub_source_active(b));
	zub_source_dec_active(new_tr);
	EXPECT_FALSE(zub_source_active(a));
	EXPECT_FALSE(zub_source_active(b));

	zub_source_release(old_tr);
	zub_source_release(new_tr);
	zub_source_release(a);
	zub_source_release(b);
	zub_source_release(c);
}

// Saves in the middle of a switch, loads the result into a second transition, then loads two
// states whose name leads to no source.
TEST_F(TransitionsTest, SavedStateNamesTheShownSourceAndLoadsItBack)
{
	zub_source_t *a = block("a", 8, 8);
	zub_source_t *b = block("b", 8, 8);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);
	zub_transition_set_alignment(tr, 10);
	zub_transition_set_scale_type(tr, ZUB_TRANSITION_SCALE_STRETCH);
	zub_transition_set_size(tr, 320, 240);
	// Starts before saving, so slot A still holds a while b is already the destination.
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_MANUAL, 1000, b));

	zub_data_t *saved = zub_data_create();
	transition_save_state(tr, saved);
	// The key names slot A but the value is the destination of the running switch, so a reload
	// shows where the switch was heading.
	EXPECT_STREQ(zub_data_get_string(saved, "transition_source_a"), "b");
	EXPECT_EQ(zub_data_get_int(saved, "transition_alignment"), 10);
	// The mode and the scale type are stored as plain integers: 1 for manual and 2 for stretch.
	// Renumbering either enum would change the meaning of saved states.
	EXPECT_EQ(zub_data_get_int(saved, "transition_mode"), 1);
	EXPECT_EQ(zub_data_get_int(saved, "transition_scale_type"), 2);
	EXPECT_EQ(zub_data_get_int(saved, "transition_cx"), 320);
	EXPECT_EQ(zub_data_get_int(saved, "transition_cy"), 240);

	zub_source_t *loaded = transition("loaded");
	// Only the name was saved, so the load has to find b by that name; the test still holds b at
	// this point.
	transition_load_state(loaded, saved);
	EXPECT_EQ(slot(loaded, ZUB_TRANSITION_SOURCE_A), "b");
	EXPECT_EQ(zub_transition_get_alignment(loaded), 10u);
	EXPECT_EQ(zub_transition_get_scale_type(loaded), ZUB_TRANSITION_SCALE_STRETCH);

	/* A source that no longer exists leaves slot A empty with a warning. */
	zub_data_set_string(saved, "transition_source_a", "gone");
	transition_load_state(loaded, saved);
	// The failed lookup also removes b, which the earlier load had put there, rather than keeping
	// the old source.
	EXPECT_EQ(slot(loaded, ZUB_TRANSITION_SOURCE_A), "");
	EXPECT_TRUE(log.has(LOG_WARNING, "Failed to find source 'gone' for transition 'loaded'"));

	/* An empty slot is saved as "" and loads with the same warning. */
	zub_source_t *empty = transition("empty");
	zub_data_t *empty_saved = zub_data_create();
	transition_save_state(empty, empty_saved);
	EXPECT_STREQ(zub_data_get_string(empty_saved, "transition_source_a"), "");
	transition_load_state(loaded, empty_saved);
	EXPECT_TRUE(log.has(LOG_WARNING, "Failed to find source '' for transition 'loaded'"));
	zub_data_release(empty_saved);
	zub_source_release(empty);

	zub_data_release(saved);
	zub_source_release(loaded);
	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
}
