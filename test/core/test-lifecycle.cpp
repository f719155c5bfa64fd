// Start-up and shutdown of the core context, the global signals, version values, locale,
// command line, private settings, data paths and the host UI lookups.
#include "core-test.h"

#include <vector>

// Uses plain TEST, since the CoreTest fixture would already have started a core.
TEST(CoreLifecycle, SecondStartupIsRefusedAndTheFirstCoreKeepsWorking)
{
	LogCapture log;
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	signal_handler_t *signals = zub_get_signal_handler();

	EXPECT_FALSE(zub_startup("de-DE", nullptr, nullptr));
	EXPECT_TRUE(log.has(LOG_WARNING, "Tried to call zub_startup more than once"));
	EXPECT_EQ(zub_get_signal_handler(), signals);
	EXPECT_STREQ(zub_get_locale(), "en-US");

	// One shutdown ends the core after two start-up calls, because the refused one is not counted.
	zub_shutdown();
	EXPECT_FALSE(zub_initialized());
}

TEST(CoreLifecycle, ShutdownWithoutACoreReturnsQuietly)
{
	ASSERT_FALSE(zub_initialized());
	zub_shutdown();
	EXPECT_FALSE(zub_initialized());
}

// Ownership follows who created the store: one passed in survives shutdown and stays the caller's
// to free, while a null argument makes the core create and own one.
TEST(CoreLifecycle, NameStoreIsOwnedOnlyWhenTheCoreMadeIt)
{
	profiler_name_store_t *store = profiler_name_store_create();
	ASSERT_TRUE(zub_startup(nullptr, nullptr, store));
	EXPECT_EQ(zub_get_profiler_name_store(), store);
	EXPECT_FALSE(zub->name_store_owned);
	zub_shutdown();
	/* Still ours to use and free. */
	EXPECT_STREQ(profile_store_name(store, "after %d", 1), "after 1");
	profiler_name_store_free(store);

	ASSERT_TRUE(zub_startup(nullptr, nullptr, nullptr));
	EXPECT_NE(zub_get_profiler_name_store(), nullptr);
	EXPECT_TRUE(zub->name_store_owned);
	zub_shutdown();
}

TEST(CoreLifecycle, VersionValues)
{
	EXPECT_EQ(zub_get_version(), 0x1B020004u);
	EXPECT_STREQ(zub_get_version_string(), "0.0.1.1");
}

TEST_F(CoreTest, EveryGlobalSignalIsDeclared)
{
	// A signal newly added at start-up needs its own row here, because the loop tries only these
	// declarations.
	static const char *const declarations[] = {
	    "void source_create(ptr source)",
	    "void source_destroy(ptr source)",
	    "void source_remove(ptr source)",
	    "void source_save(ptr source)",
	    "void source_load(ptr source)",
	    "void source_activate(ptr source)",
	    "void source_deactivate(ptr source)",
	    "void source_show(ptr source)",
	    "void source_hide(ptr source)",
	    "void source_audio_activate(ptr source)",
	    "void source_audio_deactivate(ptr source)",
	    "void source_rename(ptr source, string new_name, string prev_name)",
	    "void source_volume(ptr source, in out float volume)",
	    "void source_volume_level(ptr source, float level, float magnitude, float peak)",
	    "void source_transition_start(ptr source)",
	    "void source_transition_video_stop(ptr source)",
	    "void source_transition_stop(ptr source)",
	    "void channel_change(int channel, in out ptr source, ptr prev_source)",
	    "void master_volume(in out float volume)",
	    "void hotkey_layout_change()",
	    "void hotkey_register(ptr hotkey)",
	    "void hotkey_unregister(ptr hotkey)",
	    "void hotkey_bindings_changed(ptr hotkey)",
	    "void beauty_effect_init_error()",
	};
	/* A signal of the same name cannot be declared twice. */
	for (const char *decl : declarations)
		EXPECT_FALSE(signal_handler_add(zub_get_signal_handler(), decl)) << decl;
	EXPECT_NE(zub_get_proc_handler(), nullptr);
}

// The '%1' is stored unfilled in the show and hide texts. The one module path comes from start-up
// itself, as the test adds none.
TEST_F(CoreTest, StartupSetsTheDefaultHotkeyTextsAndPrivateSettings)
{
	EXPECT_STREQ(zub->hotkeys.mute, "Mute");
	EXPECT_STREQ(zub->hotkeys.unmute, "Unmute");
	EXPECT_STREQ(zub->hotkeys.push_to_mute, "Push-to-mute");
	EXPECT_STREQ(zub->hotkeys.push_to_talk, "Push-to-talk");
	EXPECT_STREQ(zub->hotkeys.sceneitem_show, "Show '%1'");
	EXPECT_STREQ(zub->hotkeys.sceneitem_hide, "Hide '%1'");
	EXPECT_TRUE(zub->data.valid);
	EXPECT_EQ(zub->module_paths.num, 1u);
}

TEST_F(CoreTest, ShutdownReportsTheObjectsThatWereLeft)
{
	// The returned pointers are dropped on purpose, so that shutdown finds the objects and runs
	// their destroy functions. The private, unnamed source counts too, which makes 2 sources and 1
	// output.
	make_source("left 1");
	make_source(nullptr, ZUB_SOURCE_TYPE_INPUT, "test_input", true);
	make_output("left output");
	// The counter is one static shared by the whole test program, so it is zeroed right before the
	// step being measured.
	destroyed_count() = 0;

	zub_shutdown();

	EXPECT_EQ(destroyed_count(), 3);
	// Other log lines are filtered out, but the vector comparison still checks the order: opening
	// line, sources, outputs.
	std::vector<std::string> texts;
	for (const LogCapture::Line &line : log.lines())
		if (line.first == LOG_INFO && (line.second.find("remaining") != std::string::npos ||
					       line.second == "Freeing ZUB context data"))
			texts.push_back(line.second);
	EXPECT_EQ(texts, (std::vector<std::string>{"Freeing ZUB context data",
						   "\t2 source(s) were remaining",
						   "\t1 output(s) were remaining"}));
}

// A kind with no objects left must write no line at all, rather than one with a count of 0.
TEST_F(CoreTest, ShutdownWithNothingLeftWritesOnlyTheFirstLine)
{
	zub_shutdown();
	int remaining = 0;
	for (const LogCapture::Line &line : log.lines())
		remaining += line.second.find("remaining") != std::string::npos;
	EXPECT_TRUE(log.has(LOG_INFO, "Freeing ZUB context data"));
	EXPECT_EQ(remaining, 0);
}

TEST_F(CoreTest, ReleaseAfterShutdownIsRefused)
{
	zub_source_t *source = make_source("kept");
	zub_source_t *extra = zub_source_get_ref(source);
	zub_shutdown();

	// Shutdown destroys objects that are still held, so the pointer may outlive its record. The
	// release has to be turned away on the state of the core, before the object is looked at.
	zub_object_release(reinterpret_cast<zub_object_t *>(extra));
	EXPECT_TRUE(
	    log.has(LOG_WARNING, "Tried to release an object when the ZUB core is shut down!"));
}

TEST_F(CoreTest, SetLocaleReplacesTheCopy)
{
	zub_set_locale("de-DE");
	EXPECT_STREQ(zub_get_locale(), "de-DE");
	// Null is accepted and clears the stored locale, so the getter then gives null and not the
	// earlier text.
	zub_set_locale(nullptr);
	EXPECT_EQ(zub_get_locale(), nullptr);
}

TEST_F(CoreTest, PrivateSettingsSetClearsAndApplyMerges)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "a", 1);
	zub_set_private_data(settings);
	zub_data_release(settings);

	zub_data_t *more = zub_data_create();
	zub_data_set_int(more, "b", 2);
	zub_apply_private_data(more);
	// Applying null changes nothing: both values are still there below.
	zub_apply_private_data(nullptr);

	zub_data_t *priv = zub_get_private_data();
	EXPECT_EQ(zub_data_get_int(priv, "a"), 1);
	EXPECT_EQ(zub_data_get_int(priv, "b"), 2);

	// Setting replaces the contents, so "a" goes and "b" stays. The handle fetched earlier sees
	// this, which means the core refills the same object and does not swap in another.
	zub_set_private_data(more);
	EXPECT_FALSE(zub_data_has_user_value(priv, "a"));
	EXPECT_EQ(zub_data_get_int(priv, "b"), 2);
	zub_set_private_data(nullptr);
	EXPECT_FALSE(zub_data_has_user_value(priv, "b"));

	zub_data_release(more);
	zub_data_release(priv);
}

TEST_F(CoreTest, HostUiLookupsFindNothing)
{
	EXPECT_EQ(zub_exec_ui("id", "task", "target", nullptr, nullptr), -2);
	EXPECT_EQ(zub_create_ui("id", "task", "target", nullptr, nullptr), nullptr);
}

TEST(CoreLifecycle, HostUiLookupWithoutCore)
{
	// The result is the same -2 as with a running core that has no match, so a caller cannot tell
	// the two cases apart by it.
	EXPECT_EQ(zub_exec_ui("id", "task", "target", nullptr, nullptr), -2);
}

// The command line is kept outside the core: it can be set before start-up, and shutdown is what
// drops it.
TEST(CoreCommandLine, OneCopyIsKeptUntilShutdown)
{
	const char *first[] = {"Tavicast64", "--portable", "", "--scene"};
	const char *second[] = {"other"};

	// A count of 0 stores nothing, so it does not use up the single copy; the four-argument call
	// after it is the one kept, and the call with "other" is ignored.
	zub_set_cmdline_args(0, nullptr);
	EXPECT_EQ(zub_get_cmdline_args().argc, 0);
	EXPECT_EQ(zub_get_cmdline_args().argv, nullptr);

	zub_set_cmdline_args(4, first);
	zub_set_cmdline_args(1, second);
	struct zub_cmdline_args args = zub_get_cmdline_args();
	ASSERT_EQ(args.argc, 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_STREQ(args.argv[i], first[i]);
		EXPECT_NE(args.argv[i], first[i]);
	}
	// The table has 5 slots for 4 arguments, the last one null, which is why the texts begin at
	// argv + 5. The first text has 10 characters and a terminator, so the second starts 11 bytes
	// after it.
	EXPECT_EQ(args.argv[4], nullptr);
	/* One block: the texts follow the pointer table in order. */
	EXPECT_EQ(args.argv[0], reinterpret_cast<char *>(args.argv + 5));
	EXPECT_EQ(args.argv[1], args.argv[0] + strlen(first[0]) + 1);

	ASSERT_TRUE(zub_startup(nullptr, nullptr, nullptr));
	zub_shutdown();
	// Fetched again because the earlier struct still points into the block that shutdown released.
	EXPECT_EQ(zub_get_cmdline_args().argc, 0);
	EXPECT_EQ(zub_get_cmdline_args().argv, nullptr);
}

// Works without a core. Equal paths are stored as separate entries, so the path added twice takes
// two removals and the third attempt fails. The test also leaves none of its entries behind for
// later tests.
TEST(CoreDataPaths, RemoveTakesOutOnlyTheFirstEqualEntry)
{
	zub_add_data_path("/tavi-test/one/");
	zub_add_data_path("/tavi-test/two/");
	zub_add_data_path("/tavi-test/one/");

	EXPECT_TRUE(zub_remove_data_path("/tavi-test/one/"));
	EXPECT_TRUE(zub_remove_data_path("/tavi-test/two/"));
	EXPECT_TRUE(zub_remove_data_path("/tavi-test/one/"));
	EXPECT_FALSE(zub_remove_data_path("/tavi-test/one/"));
	EXPECT_FALSE(zub_remove_data_path(nullptr));
}
