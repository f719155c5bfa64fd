// Media controls and interaction: forwarding to the type's slots, the media signals, and
// what happens without a slot, data or the interaction flag.
#include "sources-test.h"

#include <functional>

// Runs each call on three sources: one with media slots, one without them and one whose creation
// failed. Slot-backed calls reach the journal and signal only on the first; "started" and "ended"
// have no slot and signal on all three.
TEST_F(SourcesTest, MediaCallsForwardAndSignal)
{
	struct Case {
		const char *what;
		std::function<void(zub_source_t *)> call;
		const char *event;  /* journal entry of the slot, null when none */
		const char *signal; /* per-source signal, null when none */
	};
	// Play and pause share one function, so lambdas fix its bool argument. The other functions
	// already have the right signature and are stored directly.
	const Case cases[] = {
	    {"pause", [](zub_source_t *s) { zub_source_media_play_pause(s, true); }, "m:pause",
	     "media_pause"},
	    {"play", [](zub_source_t *s) { zub_source_media_play_pause(s, false); }, "m:play",
	     "media_play"},
	    {"restart", zub_source_media_restart, "m:media_restart", "media_restart"},
	    {"stop", zub_source_media_stop, "m:media_stop", "media_stopped"},
	    {"next", zub_source_media_next, "m:media_next", "media_next"},
	    {"previous", zub_source_media_previous, "m:media_previous", "media_previous"},
	    {"started", zub_source_media_started, nullptr, "media_started"},
	    {"ended", zub_source_media_ended, nullptr, "media_ended"},
	};
	// The loop below finds a counter's signal by its position here, and its divisor 8 is the
	// length of this table.
	static const char *const all_signals[] = {
	    "media_play", "media_pause",    "media_restart", "media_stopped",
	    "media_next", "media_previous", "media_started", "media_ended",
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *with_slots = zub_source_create(T_MEDIA, "m", nullptr, nullptr);
		zub_source_t *without = zub_source_create(T_VIDEO, "v", nullptr, nullptr);
		zub_source_t *nodata = zub_source_create(T_NODATA, "n", nullptr, nullptr);
		std::vector<std::unique_ptr<SignalCounter>> counters;
		for (zub_source_t *s : {with_slots, without, nodata})
			for (const char *signal : all_signals)
				counters.emplace_back(new SignalCounter(s, signal));

		// Drops the entries written by the creations, so only what the calls cause is compared.
		Journal::get().clear();
		for (zub_source_t *s : {with_slots, without, nodata})
			c.call(s);

		std::vector<std::string> expected;
		if (c.event)
			expected.push_back(c.event);
		EXPECT_EQ(Journal::get().events(), expected);

		/* The slot-less and data-less sources emit only the two started/ended calls. */
		bool always = !c.event;
		// Counters were added source by source, eight for each. Index 11 gives 11 / 8 = 1, the
		// source without slots, and 11 % 8 = 3, "media_stopped".
		for (size_t i = 0; i < counters.size(); i++) {
			size_t source_index = i / 8;
			bool this_signal = std::string(all_signals[i % 8]) == c.signal;
			bool emitted = this_signal && (source_index == 0 || always);
			EXPECT_EQ(counters[i]->count(), emitted ? 1 : 0) << all_signals[i % 8];
		}

		// The counters are connected to the sources' signal handlers, so they go before the
		// sources are released.
		counters.clear();
		for (zub_source_t *s : {nodata, without, with_slots})
			zub_source_release(s);
		// Waits for the destructions, so that their journal entries cannot land among those of the
		// next case.
		drain();
	}
}

// Values pass unchanged between the caller and the type's slots: the time set here is the time
// read back. A source without data answers 0, as does a null one, which also logs the null line.
TEST_F(SourcesTest, MediaQueriesPassValuesThrough)
{
	zub_source_t *media = zub_source_create(T_MEDIA, "m", nullptr, nullptr);
	zub_source_t *nodata = zub_source_create(T_NODATA, "n", nullptr, nullptr);

	zub_source_media_set_time(media, 4500);
	EXPECT_EQ(zub_source_media_get_time(media), 4500);
	EXPECT_EQ(zub_source_media_get_duration(media), 90000);
	EXPECT_EQ(zub_source_media_get_state(media), 6);
	EXPECT_EQ(zub_source_media_get_time(nodata), 0);
	EXPECT_EQ(zub_source_media_get_state(nodata), 0);
	EXPECT_EQ(zub_source_media_get_duration(nullptr), 0);
	EXPECT_TRUE(
	    log.has(LOG_DEBUG, "zub_source_media_get_duration: Null 'source' parameter"));

	zub_source_release(nodata);
	zub_source_release(media);
}

// The signal is emitted synchronously on the calling thread, not handed to another one. Listeners
// must therefore expect to run on whatever thread reports the end.
TEST_F(SourcesTest, MediaEndedFromAnotherThreadRunsListenersThere)
{
	zub_source_t *media = zub_source_create(T_MEDIA, "m", nullptr, nullptr);
	SignalCounter ended(media, "media_ended");
	std::thread::id decoder;
	std::thread thread([&] {
		decoder = std::this_thread::get_id();
		zub_source_media_ended(media);
	});
	// The join makes it valid to read the thread id and the counter here, as both were written on
	// the other thread.
	thread.join();
	ASSERT_EQ(ended.threads().size(), 1u);
	EXPECT_EQ(ended.threads()[0], decoder);
	zub_source_release(media);
}

// Interaction events are forwarded only when the type has both the flag and the slot. Either one
// alone must leave the journal empty.
TEST_F(SourcesTest, InteractionNeedsTheFlagAndTheSlot)
{
	auto send_all = [](zub_source_t *s) {
		zub_source_send_mouse_click(s, nullptr, 2, true, 3);
		zub_source_send_mouse_move(s, nullptr, true);
		zub_source_send_mouse_wheel(s, nullptr, -1, 120);
		zub_source_send_focus(s, false);
		zub_source_send_key_click(s, nullptr, false);
	};

	zub_source_t *interactive = zub_source_create(T_INTERACT, "i", nullptr, nullptr);
	zub_source_t *slots_only = zub_source_create(T_MEDIA, "m", nullptr, nullptr);
	zub_source_t *flag_only = zub_source_create(T_VIDEO, "v", nullptr, nullptr);
	// Set on this one source's info, which gives it the flag while its type still lacks the slots.
	flag_only->info.output_flags |= ZUB_SOURCE_INTERACTION;

	Journal::get().clear();
	for (zub_source_t *s : {interactive, slots_only, flag_only})
		send_all(s);
	// The bool arguments map as follows: true for the click reads "up", true for the move reads
	// "leave", false for focus reads "blur" and false for the key reads "down". The other two
	// sources add nothing.
	std::vector<std::string> expected = {"i:click 2 up 3", "i:leave", "i:wheel -1,120",
					     "i:blur", "i:key down"};
	EXPECT_EQ(Journal::get().events(), expected);

	for (zub_source_t *s : {flag_only, slots_only, interactive})
		zub_source_release(s);
}
