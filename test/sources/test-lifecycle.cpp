// Creation, the two destruction stages, removal, renaming and the creation log lines.
#include "sources-test.h"

// The counter is connected before the source exists because the signal fires during creation;
// connected afterwards, it would read 0. The signal must carry the same pointer that the caller
// gets back.
TEST_F(SourcesTest, CreationRunsDefaultsThenCreateAndLinksTheSource)
{
	SignalCounter created(zub_get_signal_handler(), "source_create");
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	ASSERT_NE(source, nullptr);

	EXPECT_EQ(created.count(), 1);
	EXPECT_EQ(created.source(), source);
	EXPECT_EQ(zub_source_get_width(source), 64u);
	EXPECT_EQ(zub_source_get_height(source), 32u);
	EXPECT_EQ(zub_source_get_last_zub_version(source), 0x1B020004u);
	EXPECT_TRUE(zub_source_enabled(source));
	EXPECT_EQ(source->mute_unmute_key, (size_t)-1);
	EXPECT_TRUE(log.has(LOG_DEBUG, "source 'cam' (test_video) created"));

	// The look-up by name hands out a reference of its own, so the same pointer is released twice
	// below: once for the look-up and once for the creation.
	zub_source_t *found = zub_get_source_by_name("cam");
	EXPECT_EQ(found, source);
	zub_source_release(found);
	zub_source_release(source);
}

// An unknown id still yields a source, although both errors are logged. Saving it must give back
// the id and the settings it was created with, so a project that uses an absent plugin keeps its
// data when it is loaded and saved again.
TEST_F(SourcesTest, UnregisteredIdKeepsTheSourceAndItsSettings)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "file", "/media/clip.mp4");
	zub_source_t *source = zub_source_create("gone_plugin", "orphan", settings, nullptr);
	ASSERT_NE(source, nullptr);

	EXPECT_STREQ(zub_source_get_id(source), "gone_plugin");
	EXPECT_STREQ(zub_source_get_unversioned_id(source), "gone_plugin");
	EXPECT_TRUE(log.has(LOG_ERROR, "Source ID 'gone_plugin' not found"));
	EXPECT_TRUE(log.has(LOG_ERROR, "Failed to create source 'orphan'!"));

	zub_data_t *saved = zub_save_source(source);
	// The nested object comes with its own reference and is released separately from the data it
	// was read from.
	zub_data_t *saved_settings = zub_data_get_obj(saved, "settings");
	EXPECT_STREQ(zub_data_get_string(saved_settings, "file"), "/media/clip.mp4");
	EXPECT_STREQ(zub_data_get_string(saved, "id"), "gone_plugin");

	zub_data_release(saved_settings);
	zub_data_release(saved);
	zub_data_release(settings);
	zub_source_release(source);
	drain();
}

// A failed create still returns a source, but one without type data. Queries then answer 0, and
// the type's destroy must not run because there is nothing for it to free.
TEST_F(SourcesTest, FailingCreateLeavesASourceWithoutData)
{
	zub_source_t *source = zub_source_create(T_NODATA, "broken", nullptr, nullptr);
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "Failed to create source 'broken'!"));
	EXPECT_EQ(zub_source_get_width(source), 0u);
	EXPECT_EQ(zub_source_media_get_time(source), 0);

	zub_source_release(source);
	// Without this wait, a count of 0 could just mean that the second stage had not run yet.
	drain();
	EXPECT_EQ(Journal::get().count("broken:destroy"), 0u);
}

// The filter is made with the ordinary create call, not the private one, yet it ends up private:
// no global signal, no entry for the look-up by name, and a log line with the "private" prefix.
TEST_F(SourcesTest, FilterTypesArePrivateAndQuiet)
{
	SignalCounter created(zub_get_signal_handler(), "source_create");
	zub_source_t *filter = zub_source_create(T_FILTER, "sharpen", nullptr, nullptr);
	ASSERT_NE(filter, nullptr);

	EXPECT_TRUE(zub_obj_is_private(filter));
	EXPECT_EQ(created.count(), 0);
	EXPECT_EQ(zub_get_source_by_name("sharpen"), nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "private source 'sharpen' (test_filter) created"));
	zub_source_release(filter);
}

// Releasing the last reference unlinks the source at once on the calling thread, while the type's
// destroy runs later on another thread. What belongs to the first stage is checked before drain(),
// the rest after it.
TEST_F(SourcesTest, DestructionRunsItsSecondStageOnTheDestructionThread)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	SignalCounter global(zub_get_signal_handler(), "source_destroy");
	// Taken while the source is still alive, because it is the only handle that may be queried
	// after the release.
	zub_weak_source_t *weak = zub_source_get_weak_source(source);

	zub_source_release(source);
	/* The first stage already unlinked it; the weak reference sees it gone. */
	EXPECT_TRUE(zub_weak_source_expired(weak));
	EXPECT_EQ(zub_get_source_by_name("cam"), nullptr);
	drain();

	ASSERT_EQ(Journal::get().count("cam:destroy"), 1u);
	std::vector<std::thread::id> threads = Journal::get().destroy_threads();
	ASSERT_EQ(threads.size(), 1u);
	EXPECT_NE(threads[0], std::this_thread::get_id());
	EXPECT_EQ(global.count(), 1);
	EXPECT_TRUE(log.has(LOG_DEBUG, "source 'cam' destroyed"));
	zub_weak_source_release(weak);
}

// Listeners of "destroy" must hear of it while the type's data still exists, so the signal has to
// come before the type's own destroy.
TEST_F(SourcesTest, DestroySignalPrecedesTheTypesDestroy)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	signal_handler_connect(
	    zub_source_get_signal_handler(source), "destroy",
	    [](void *, calldata_t *data) {
		    zub_source_t *s = nullptr;
		    calldata_get_ptr(data, "source", &s);
		    Journal::get().add(s, "destroy signal");
	    },
	    nullptr);

	zub_source_release(source);
	drain();
	// The whole journal is compared, not just the last entries, so the entry from the creation has
	// to be in the expected list too.
	std::vector<std::string> events = Journal::get().events();
	std::vector<std::string> expected = {"cam:create", "cam:destroy signal", "cam:destroy"};
	EXPECT_EQ(events, expected);
}

// A release that comes after shutdown must only log a warning. Each of the two late releases has
// to produce its own line.
TEST_F(SourcesTest, ReleaseAfterShutdownWarnsAndLeaks)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	// This pair cancels out, so only the creation reference is outstanding when the core shuts
	// down.
	zub_source_addref(source);
	zub_source_release(source);
	zub_shutdown();

	/* The shutdown destroyed what was left; a release now must not touch the record. */
	zub_source_release(source);
	zub_source_release(source);
	// The lines are counted because log.has() would already be satisfied by a single warning.
	int warnings = 0;
	for (const LogCapture::Line &line : log.lines())
		if (line.second == "Tried to release a source when the ZUB core is shut down!")
			warnings++;
	EXPECT_EQ(warnings, 2);
}

// Calls the destroy entry again while the first destruction is still pending. The second call must
// log the error and must not queue another run of the type's destroy.
TEST_F(SourcesTest, SecondDestroyOfTheSameRecordIsRefused)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	/* Hold the record open by blocking the destruction queue behind a task. */
	os_event_t *gate = nullptr;
	ASSERT_EQ(os_event_init(&gate, OS_EVENT_TYPE_MANUAL), 0);
	// The task occupies the destruction queue until the gate opens. This call has to return before
	// the task finishes, otherwise the test would never reach the line that signals the gate.
	zub_queue_task(
	    ZUB_TASK_DESTROY, [](void *param) { os_event_wait(static_cast<os_event_t *>(param)); },
	    gate, false);

	// Drops the last reference. The second stage now waits behind the gate, so the record is still
	// allocated for the direct call that follows.
	zub_source_release(source);
	source->context.destroy(source);
	EXPECT_TRUE(log.has(LOG_ERROR,
				 "Double destroy just occurred. Something called addref on "
				 "a source after it was already fully released, I guess."));
	// The gate must open before drain(), which would otherwise wait for a blocked queue. The event
	// is destroyed only after drain(), when the task can no longer be using it.
	os_event_signal(gate);
	drain();
	os_event_destroy(gate);
	EXPECT_EQ(Journal::get().count("cam:destroy"), 1u);
}

// Removal is a mark, not a release: the second call emits nothing, and the creation reference must
// still be released at the end. A null source counts as removed.
TEST_F(SourcesTest, RemoveMarksOnceAndTellsListeners)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	SignalCounter global(zub_get_signal_handler(), "source_remove");
	SignalCounter own(source, "remove");

	EXPECT_FALSE(zub_source_removed(source));
	zub_source_remove(source);
	zub_source_remove(source);
	EXPECT_TRUE(zub_source_removed(source));
	EXPECT_EQ(global.count(), 1);
	EXPECT_EQ(own.count(), 1);
	EXPECT_TRUE(zub_source_removed(nullptr));
	zub_source_release(source);
}

// Setting the current name again emits nothing. An empty or null name gives a public source a
// generated name, while a private source may have no name at all. Private renames signal only on
// the source itself, not globally.
TEST_F(SourcesTest, RenamingFollowsTheNamingRule)
{
	struct Case {
		bool private_;
		const char *to;
		int signals;
		const char *expect; /* null: generated name */
	};
	// The last row's "(null)" is a marker for a null pointer from the getter, since a null in that
	// column already stands for a generated name.
	const Case cases[] = {
	    {false, "cam", 0, "cam"},     {false, "desk", 1, "desk"},   {false, "", 1, nullptr},
	    {false, nullptr, 1, nullptr}, {true, nullptr, 1, "(null)"},
	};
	for (const Case &c : cases) {
		zub_source_t *source = c.private_
					   ? zub_source_create_private(T_VIDEO, "cam", nullptr)
					   : zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
		SignalCounter own(source, "rename");
		SignalCounter global(zub_get_signal_handler(), "source_rename");

		zub_source_set_name(source, c.to);
		SCOPED_TRACE(c.to ? c.to : "null");
		EXPECT_EQ(own.count(), c.signals);
		EXPECT_EQ(global.count(), c.private_ ? 0 : c.signals);
		const char *name = zub_source_get_name(source);
		// With a start position of 0, rfind can match only at the very beginning, so a result of 0
		// means the name starts with "__unnamed"; anything else gives npos.
		if (!c.expect)
			EXPECT_EQ(std::string(name).rfind("__unnamed", 0), 0u);
		else if (std::string(c.expect) == "(null)")
			EXPECT_EQ(name, nullptr);
		else
			EXPECT_STREQ(name, c.expect);
		// Every case starts from the name "cam". The counter holds its names as strings, so a null
		// new name is compared as an empty one.
		if (c.signals) {
			EXPECT_EQ(own.prev_name, "cam");
			EXPECT_EQ(own.new_name, name ? name : "");
		}
		zub_source_release(source);
	}
}

// Getters return null, 0 or false for a null source, and calls without a result simply return. The
// logged line starts with the name of the function that was called.
TEST_F(SourcesTest, NullSourcesGiveNeutralResultsAndTheNullLine)
{
	EXPECT_EQ(zub_source_get_name(nullptr), nullptr);
	EXPECT_EQ(zub_source_get_width(nullptr), 0u);
	EXPECT_FALSE(zub_source_enabled(nullptr));
	EXPECT_EQ(zub_source_get_settings(nullptr), nullptr);
	zub_source_update(nullptr, nullptr);
	zub_source_filter_add(nullptr, nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_source_get_name: Null 'source' parameter"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_source_update: Null 'source' parameter"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_source_filter_add: Null 'source' parameter"));
}

// The log line for the detached filter has to show its type id even though the type table is
// already gone.
TEST_F(SourcesTest, SourcesLeftAtShutdownStillNameTheirType)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	zub_source_t *filter = zub_source_create(T_FILTER, "f", nullptr, nullptr);
	zub_source_filter_add(source, filter);
	// From here only the source's filter chain keeps the filter alive. It still counts as
	// remaining, which makes the 2 in the log: "cam" and "f".
	zub_source_release(filter);

	/* Shutdown frees the type table before the sources that are still alive. */
	zub_shutdown();
	EXPECT_TRUE(log.has(LOG_DEBUG, "- filter 'f' (test_filter) removed from source 'cam'"));
	EXPECT_TRUE(log.has(LOG_INFO, "\t2 source(s) were remaining"));
	// There is no drain() here: shutdown must have completed both destructions by the time it
	// returns.
	EXPECT_EQ(Journal::get().count("cam:destroy"), 1u);
	EXPECT_EQ(Journal::get().count("f:destroy"), 1u);
}

TEST_F(SourcesTest, SourcesLeftAtShutdownMayReleaseWhatTheyHold)
{
	/* A holder left alive whose destroy releases a source it created: the held one is
	 * newer, so shutdown destroys it first. */
	struct zub_source_info holder = {};
	// The struct starts zeroed, so every callback not set below is null.
	holder.id = "test_holder";
	holder.type = ZUB_SOURCE_TYPE_INPUT;
	holder.get_name = [](void *) { return "holder"; };
	holder.create = [](zub_data_t *, zub_source_t *) -> void * {
		return zub_source_create_private(T_VIDEO, "held", nullptr);
	};
	// By the time this runs at shutdown, the held source has already been destroyed, so the
	// release must not destroy it a second time.
	holder.destroy = [](void *data) { zub_source_release(static_cast<zub_source_t *>(data)); };
	zub_register_source(&holder);

	zub_source_t *source = zub_source_create("test_holder", "holder", nullptr, nullptr);
	ASSERT_NE(source, nullptr);
	// The holder's data is the held source, so a non-null value proves that the inner creation
	// worked and that two sources are alive at shutdown.
	ASSERT_NE(zub_obj_get_data(source), nullptr);
	zub_shutdown();
	EXPECT_TRUE(log.has(LOG_INFO, "\t2 source(s) were remaining"));
	EXPECT_EQ(Journal::get().count("held:destroy"), 1u);
}
