// Settings and the deferred update, flags, showing and active counts through a tree, the
// tree walks, size, duplication, the saved form and the queries by type id.
#include "sources-test.h"

namespace
{

// Creates a public source with no settings of its own, so its size starts at the type's defaults,
// 64 by 32. The caller owns the returned reference and releases it at the end of the test.
zub_source_t *video(const char *name)
{
	return zub_source_create(T_VIDEO, name, nullptr, nullptr);
}

// Plays one graphics frame of about 1/60 s for the listed sources, in list order. A parent's tick
// does not reach its children, so a test that expects a child's show or activate callbacks must
// list the child too.
void tick(std::initializer_list<zub_source_t *> sources)
{
	for (zub_source_t *source : sources)
		zub_source_video_tick(source, 0.016f);
}

// Enumeration callback that records one "parent>child" string. The param must point to a vector of
// std::string, since the cast cannot check it.
void collect_pair(zub_source_t *parent, zub_source_t *child, void *param)
{
	static_cast<std::vector<std::string> *>(param)->push_back(
	    std::string(parent->context.name) + ">" + child->context.name);
}

} // namespace

TEST_F(SourcesTest, VideoUpdatesWaitForTheTickAndRunOnce)
{
	zub_source_t *source = video("cam");
	zub_data_t *change = zub_data_create();
	zub_data_set_int(change, "width", 100);

	// Three requests before one tick must merge into a single update call: the counter stays at 0
	// here and then reaches 1, not 3.
	for (int i = 0; i < 3; i++)
		zub_source_update(source, change);
	EXPECT_EQ(data_of(source)->updates, 0);
	tick({source});
	EXPECT_EQ(data_of(source)->updates, 1);
	EXPECT_EQ(zub_source_get_width(source), 100u);
	// With nothing pending, a tick must not run the update again.
	tick({source});
	EXPECT_EQ(data_of(source)->updates, 1);

	/* An update asked for from inside the update runs once more at the next tick. */
	data_of(source)->update_again = true;
	// The type's update callback clears update_again before it asks for the next update, so there
	// is exactly one repeat: the count goes to 2, then 3, and the third tick leaves it at 3.
	zub_source_update(source, nullptr);
	tick({source});
	EXPECT_EQ(data_of(source)->updates, 2);
	tick({source});
	EXPECT_EQ(data_of(source)->updates, 3);
	tick({source});
	EXPECT_EQ(data_of(source)->updates, 3);

	zub_data_release(change);
	zub_source_release(source);
}

TEST_F(SourcesTest, NonVideoUpdatesRunAtOnceAndResetClearsFirst)
{
	zub_source_t *source = zub_source_create(T_AUDIO, "mic", nullptr, nullptr);
	zub_data_t *change = zub_data_create();
	zub_data_set_string(change, "device", "default");

	// T_AUDIO has no video flag, so the callback has already run when this call returns and no
	// tick is needed.
	zub_source_update(source, change);
	EXPECT_EQ(data_of(source)->updates, 1);

	zub_data_t *other = zub_data_create();
	zub_data_set_int(other, "gain", 3);
	// The reset must drop user values that the new object does not mention: "device" disappears
	// and "gain" with 3 remains. It runs the update callback as well, which makes the count 2.
	zub_source_reset_settings(source, other);
	EXPECT_EQ(data_of(source)->updates, 2);
	zub_data_t *settings = zub_source_get_settings(source);
	EXPECT_FALSE(zub_data_has_user_value(settings, "device"));
	EXPECT_EQ(zub_data_get_int(settings, "gain"), 3);

	zub_data_release(settings);
	zub_data_release(other);
	zub_data_release(change);
	zub_source_release(source);
}

TEST_F(SourcesTest, FlagsSignalOnlyOnChangeAndEnableAlways)
{
	zub_source_t *source = video("cam");
	// Both counters have to be connected before the calls whose signals they count.
	SignalCounter flags(source, "update_flags");
	SignalCounter enable(source, "enable");

	zub_source_set_flags(source, ZUB_SOURCE_FORCE_MONO);
	// Setting the same value a second time must stay silent, so two calls give one signal.
	zub_source_set_flags(source, ZUB_SOURCE_FORCE_MONO);
	EXPECT_EQ(flags.count(), 1);
	EXPECT_EQ(flags.flags, ZUB_SOURCE_FORCE_MONO);
	EXPECT_EQ(zub_source_get_flags(source), (uint32_t)ZUB_SOURCE_FORCE_MONO);

	// The source is enabled already, so this call changes nothing, yet it must signal just like
	// the real change after it. Two calls give a count of 2.
	zub_source_set_enabled(source, true);
	zub_source_set_enabled(source, false);
	EXPECT_EQ(enable.count(), 2);
	EXPECT_FALSE(enable.enabled);
	EXPECT_FALSE(zub_source_enabled(source));
	zub_source_release(source);
}

TEST_F(SourcesTest, ShowAndActiveFollowTheCountsAtTheTick)
{
	zub_source_t *scene = video("scene");
	zub_source_t *child = video("child");
	zub_source_t *grandchild = video("grandchild");
	// The tree is scene, child, grandchild. It has to be in place before the activation below,
	// because the counts are handed down through the active children at that moment.
	data_of(scene)->active_children = {child};
	data_of(child)->active_children = {grandchild};
	zub_source_t *filter = zub_source_create(T_FILTER, "f1", nullptr, nullptr);
	zub_source_t *filter2 = zub_source_create(T_FILTER, "f2", nullptr, nullptr);
	zub_source_filter_add(child, filter);
	zub_source_filter_add(child, filter2);

	/* Shown in the main view and a second view. */
	zub_source_activate(scene, 0);
	zub_source_activate(scene, 1);
	// View 0 raises both counts and view 1 raises only the show count, so the activation of the
	// scene leaves its grandchild with 2 and 1.
	EXPECT_EQ(grandchild->show_refs, 2);
	EXPECT_EQ(grandchild->activate_refs, 1);
	EXPECT_TRUE(zub_source_showing(child));

	// Drops the create events that the five sources above have written.
	Journal::get().clear();
	tick({scene, child, grandchild});
	tick({scene, child, grandchild});
	// Each source reports show before activate and both before its tick, and its filters follow it
	// in the order they were added. Callbacks follow the change of state and not the count:
	// show_refs is 2 but show runs once, and the second round adds three ticks only.
	std::vector<std::string> expected = {
	    "scene:show",      "scene:activate", "scene:tick",      "child:show",
	    "f1:show",         "f2:show",        "child:activate",  "f1:activate",
	    "f2:activate",     "child:tick",     "grandchild:show", "grandchild:activate",
	    "grandchild:tick", "scene:tick",     "child:tick",      "grandchild:tick",
	};
	EXPECT_EQ(Journal::get().events(), expected);

	/* The second view stops first: still shown, then hidden with the main view. */
	zub_source_deactivate(scene, 1);
	Journal::get().clear();
	// The show count went from 2 to 1, which is no change of state, so only the tick is expected.
	tick({child});
	EXPECT_EQ(Journal::get().events(), std::vector<std::string>{"child:tick"});
	zub_source_deactivate(scene, 0);
	Journal::get().clear();
	tick({child});
	// Both counts are now 0. Hide comes before deactivate, in the same order as show before
	// activate, and each reaches the source first and then its filters.
	expected = {"child:hide",    "f1:hide",       "f2:hide",   "child:deactivate",
		    "f1:deactivate", "f2:deactivate", "child:tick"};
	EXPECT_EQ(Journal::get().events(), expected);

	/* Deactivating a source that is not shown leaves every count alone. */
	zub_source_deactivate(scene, 0);
	// A plain decrement would leave -1 here and make the next activation count from the wrong
	// base.
	EXPECT_EQ(scene->show_refs, 0);
	EXPECT_EQ(grandchild->show_refs, 0);

	for (zub_source_t *s : {filter, filter2, grandchild, child, scene})
		zub_source_release(s);
}

TEST_F(SourcesTest, ShowSignalsReachTheCoreForPublicSourcesOnly)
{
	zub_source_t *pub = video("pub");
	zub_source_t *priv = zub_source_create_private(T_VIDEO, "priv", nullptr);
	// One counter listens on the core's handler and the other on the private source itself. Both
	// sources become shown at the tick, so the core must hear of "pub" alone while "priv" still
	// emits its own signal.
	SignalCounter global(zub_get_signal_handler(), "source_show");
	SignalCounter own(priv, "show");

	zub_source_inc_showing(pub);
	zub_source_inc_showing(priv);
	tick({pub, priv});
	EXPECT_EQ(global.count(), 1);
	EXPECT_EQ(own.count(), 1);
	// Evens out the increments above before the references are dropped.
	zub_source_dec_showing(pub);
	zub_source_dec_showing(priv);
	zub_source_release(priv);
	zub_source_release(pub);
}

TEST_F(SourcesTest, ActiveChildInheritsCountsAndCyclesAreRefused)
{
	zub_source_t *a = video("a");
	zub_source_t *b = video("b");
	zub_source_t *c = video("c");
	// The loop from a to b and back is reachable only through b's hidden list, which the active
	// enumeration leaves out. A check that walked active children alone would accept b below.
	data_of(b)->hidden_children = {a};

	// Two activations for the main view and one for the second give a show count of 3 and an
	// activate count of 2. These are the numbers c has to take over.
	zub_source_activate(a, 0);
	zub_source_activate(a, 0);
	zub_source_activate(a, 1);

	EXPECT_FALSE(zub_source_add_active_child(a, a));
	EXPECT_TRUE(log.has(LOG_WARNING, "zub_source_add_active_child: parent == child"));
	// The line count is taken before the call because this refusal, unlike that of a source given
	// to itself, must not log anything.
	size_t lines = log.count();
	EXPECT_FALSE(zub_source_add_active_child(a, b)); /* b holds a in its full tree */
	EXPECT_EQ(log.count(), lines);

	// A child that joins late receives the parent's whole counts in one go, and its removal takes
	// the same amounts off again, back to 0.
	EXPECT_TRUE(zub_source_add_active_child(a, c));
	EXPECT_EQ(c->show_refs, 3);
	EXPECT_EQ(c->activate_refs, 2);
	zub_source_remove_active_child(a, c);
	EXPECT_EQ(c->show_refs, 0);
	EXPECT_EQ(c->activate_refs, 0);

	for (zub_source_t *s : {a, b, c})
		zub_source_release(s);
}

TEST_F(SourcesTest, TreeWalksReportDescendantsFirst)
{
	zub_source_t *root = video("root");
	zub_source_t *mid = video("mid");
	zub_source_t *leaf = video("leaf");
	zub_source_t *hidden = video("hidden");
	// The tree is root, mid, and below mid both leaf as an active child and hidden as an inactive
	// one.
	data_of(root)->active_children = {mid};
	data_of(mid)->active_children = {leaf};
	data_of(mid)->hidden_children = {hidden};

	struct Case {
		void (*walk)(zub_source_t *, zub_source_enum_proc_t, void *);
		std::vector<std::string> expected;
	};
	// The first walk stops at direct children, the second goes down through active children, and
	// the third includes the hidden ones. A pair is reported after everything below its child, so
	// "mid>leaf" precedes "root>mid".
	const Case cases[] = {
	    {zub_source_enum_active_sources, {"root>mid"}},
	    {zub_source_enum_active_tree, {"mid>leaf", "root>mid"}},
	    {zub_source_enum_full_tree, {"mid>leaf", "mid>hidden", "root>mid"}},
	};
	for (const Case &c : cases) {
		std::vector<std::string> pairs;
		c.walk(root, collect_pair, &pairs);
		EXPECT_EQ(pairs, c.expected);
	}

	/* Sources without the callback or data report nothing. */
	zub_source_t *plain = zub_source_create(T_CUSTOM, "plain", nullptr, nullptr);
	std::vector<std::string> none;
	zub_source_enum_active_tree(plain, collect_pair, &none);
	EXPECT_TRUE(none.empty());

	for (zub_source_t *s : {plain, hidden, leaf, mid, root})
		zub_source_release(s);
}

TEST_F(SourcesTest, SizeFollowsTheChain)
{
	zub_source_t *source = video("cam");
	zub_source_t *sized = zub_source_create(T_SIZED_FILTER, "crop", nullptr, nullptr);
	zub_source_t *pass = zub_source_create(T_FILTER, "pass", nullptr, nullptr);

	zub_source_filter_add(source, sized);
	// The width is asked of the filter chain, where the crop filter answers a fixed 10. The base
	// width passes the filters by and gives the source's own 64.
	EXPECT_EQ(zub_source_get_width(source), 10u);
	EXPECT_EQ(zub_source_get_base_width(source), 64u);
	zub_source_filter_add(source, pass);
	EXPECT_EQ(zub_source_get_width(source), 10u); /* pass reports its target's size */
	EXPECT_EQ(zub_source_get_height(source), 20u);

	// With the crop filter off, the question goes from "pass" through it to the source and gives
	// 64. Asked directly, the disabled filter gives its target's height of 32 and not the 20 of
	// its own callback.
	zub_source_set_enabled(sized, false);
	EXPECT_EQ(zub_source_get_width(source), 64u);
	EXPECT_EQ(zub_source_get_base_height(sized), 32u);

	for (zub_source_t *s : {pass, sized, source})
		zub_source_release(s);
}

TEST_F(SourcesTest, AsyncSizeSwapsWhenRotatedByAQuarterTurn)
{
	zub_source_t *source = zub_source_create(T_ASYNC, "cam", nullptr, nullptr);
	// The fields are written directly in place of a delivered frame. The size is reported only
	// while async_active is set, so these values must not show through yet.
	source->async_width = 1920;
	source->async_height = 1080;
	EXPECT_EQ(zub_source_get_width(source), 0u); /* no frame shown yet */

	source->async_active = true;
	// A turn by 90 or 270 degrees makes 1920x1080 report as 1080x1920, while 0 and 180 keep it as
	// it is.
	const struct {
		int32_t rotation;
		uint32_t width, height;
	} cases[] = {{0, 1920, 1080}, {90, 1080, 1920}, {180, 1920, 1080}, {270, 1080, 1920}};
	for (const auto &c : cases) {
		source->async_rotation = c.rotation;
		// The streamed rotation tells which case failed, as all cases share these lines.
		EXPECT_EQ(zub_source_get_width(source), c.width) << c.rotation;
		EXPECT_EQ(zub_source_get_height(source), c.height) << c.rotation;
	}
	zub_source_release(source);
}

TEST_F(SourcesTest, DuplicationCopiesOrSharesByKind)
{
	zub_source_t *source = video("cam");
	zub_data_t *change = zub_data_create();
	zub_data_set_int(change, "width", 7);
	// No tick follows, so this update stays pending and the plugin data still holds width 64. The
	// 7 found on the copy can therefore come only from the settings object.
	zub_source_update(source, change);
	zub_source_set_flags(source, ZUB_SOURCE_FORCE_MONO);
	zub_data_t *priv = zub_source_get_private_settings(source);
	// The returned object is the source's live one: a value written into it counts as the source's
	// own and has to turn up on the copy.
	zub_data_set_string(priv, "note", "kept");
	zub_source_t *filter = zub_source_create(T_FILTER, "blur", nullptr, nullptr);
	zub_source_filter_add(source, filter);

	// The last argument chooses between a public copy, as here, and a private one, as further
	// down.
	zub_source_t *copy = zub_source_duplicate(source, "cam copy", false);
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, source);
	EXPECT_FALSE(zub_obj_is_private(copy));
	EXPECT_EQ(zub_source_get_flags(copy), (uint32_t)ZUB_SOURCE_FORCE_MONO);
	zub_data_t *copy_settings = zub_source_get_settings(copy);
	EXPECT_EQ(zub_data_get_int(copy_settings, "width"), 7);
	zub_data_t *copy_priv = zub_source_get_private_settings(copy);
	EXPECT_STREQ(zub_data_get_string(copy_priv, "note"), "kept");
	EXPECT_EQ(filter_names(copy), std::vector<std::string>{"blur"});

	zub_source_t *private_copy = zub_source_duplicate(source, "hidden copy", true);
	EXPECT_TRUE(zub_obj_is_private(private_copy));

	zub_source_t *nodup = zub_source_create(T_NODUP, "window", nullptr, nullptr);
	zub_source_t *same = zub_source_duplicate(nodup, "x", false);
	// A type flagged as not to be duplicated gives back the same source with one more reference.
	// That is why "same" and "nodup" are both released below, although they are one pointer.
	EXPECT_EQ(same, nodup);

	for (zub_source_t *s : {same, nodup, private_copy, copy, filter, source})
		zub_source_release(s);
	zub_data_release(copy_priv);
	zub_data_release(copy_settings);
	zub_data_release(priv);
	zub_data_release(change);
}

TEST_F(SourcesTest, DuplicationKeepsTheAudioSettingsButNotTheBalance)
{
	zub_source_t *source = zub_source_create(T_AUDIO, "mic", nullptr, nullptr);
	zub_source_set_audio_mixers(source, 0x5);
	zub_source_set_sync_offset(source, 12345);
	zub_source_set_volume(source, 0.25f);
	zub_source_set_muted(source, true);
	zub_source_set_balance_value(source, 0.8f);
	/* As the audio thread leaves them once it has applied the timed changes. */
	source->audio.volume = 0.25f;
	source->audio.muted = true;

	zub_source_t *copy = zub_source_duplicate(source, "mic copy", false);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(zub_source_get_audio_mixers(copy), 0x5u);
	EXPECT_EQ(zub_source_get_sync_offset(copy), 12345);
	// The value read through the getter and the one in audio.volume are held apart, so a copy
	// could carry over one and miss the other. The muted state is checked twice for the same
	// reason.
	EXPECT_EQ(zub_source_get_volume(copy), 0.25f);
	EXPECT_TRUE(zub_source_muted(copy));
	EXPECT_EQ(copy->audio.volume, 0.25f);
	EXPECT_TRUE(copy->audio.muted);
	// The 0.8 of the original must not come along; the copy sits at the midpoint.
	EXPECT_EQ(zub_source_get_balance_value(copy), 0.5f);
	zub_source_release(copy);
	zub_source_release(source);
}

TEST_F(SourcesTest, SaveHooksRunInOrderForSourcesWithData)
{
	zub_source_t *source = video("cam");
	zub_source_t *f1 = zub_source_create(T_FILTER, "f1", nullptr, nullptr);
	zub_source_t *f2 = zub_source_create(T_FILTER, "f2", nullptr, nullptr);
	zub_source_filter_add(source, f1);
	zub_source_filter_add(source, f2);
	// The handler writes to the same journal as the load callback, so the order of the two can be
	// compared.
	signal_handler_connect(
	    zub_source_get_signal_handler(source), "load",
	    [](void *, calldata_t *data) {
		    zub_source_t *s = nullptr;
		    calldata_get_ptr(data, "source", &s);
		    Journal::get().add(s, "load signal");
	    },
	    nullptr);

	Journal::get().clear();
	zub_source_load2(source);
	// The source's own callback runs first, then its signal, and only then the filters in the
	// order they were added.
	std::vector<std::string> expected = {"cam:load", "cam:load signal", "f1:load", "f2:load"};
	EXPECT_EQ(Journal::get().events(), expected);

	zub_source_t *nodata = zub_source_create(T_NODATA, "broken", nullptr, nullptr);
	// The source without plugin data must leave this counter at 0, and the ordinary one then
	// raises it to 1, which shows that the counter was connected all along.
	SignalCounter saved(zub_get_signal_handler(), "source_save");
	zub_source_save(nodata);
	EXPECT_EQ(saved.count(), 0);
	zub_source_save(source);
	EXPECT_EQ(saved.count(), 1);

	for (zub_source_t *s : {nodata, f2, f1, source})
		zub_source_release(s);
}

TEST_F(SourcesTest, SavedFormRoundTripsWithFiltersInAddOrder)
{
	zub_source_t *source = video("cam");
	zub_source_t *first = zub_source_create(T_FILTER, "first", nullptr, nullptr);
	zub_source_t *second = zub_source_create(T_SIZED_FILTER, "second", nullptr, nullptr);
	zub_source_filter_add(source, first);
	zub_source_filter_add(source, second);
	zub_source_set_enabled(first, false);
	zub_source_set_deinterlace_mode(source, ZUB_DEINTERLACE_MODE_YADIF);
	zub_source_set_deinterlace_field_order(source, ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM);

	zub_data_t *saved = zub_save_source(source);
	EXPECT_EQ(zub_data_get_int(saved, "prev_ver"), 453115908);
	zub_data_t *settings = zub_data_get_obj(saved, "settings");
	// The type's save callback writes this value, so finding it shows that the callback ran and
	// that its changes reached the saved settings.
	EXPECT_TRUE(zub_data_get_bool(settings, "saved"));
	// The original stays alive, so it gives up the name "cam" before the load, which must then
	// restore that name exactly.
	zub_source_set_name(source, "old cam");

	zub_source_t *loaded = zub_load_source(saved);
	ASSERT_NE(loaded, nullptr);
	EXPECT_STREQ(zub_source_get_name(loaded), "cam");
	// The filter added last stands at the head and targets the one added before it, down to the
	// source. Loading in the wrong order would swap the two names.
	EXPECT_EQ(chain_of(loaded), (std::vector<std::string>{"second->first", "first->cam"}));
	// This lookup returns a reference of its own, which is released with the others below.
	zub_source_t *loaded_first = zub_source_get_filter_by_name(loaded, "first");
	EXPECT_FALSE(zub_source_enabled(loaded_first));
	EXPECT_EQ(zub_source_get_deinterlace_mode(loaded), ZUB_DEINTERLACE_MODE_YADIF);
	EXPECT_EQ(zub_source_get_deinterlace_field_order(loaded),
		  ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM);

	for (zub_source_t *s : {loaded_first, loaded, second, first, source})
		zub_source_release(s);
	zub_data_release(settings);
	zub_data_release(saved);
}

TEST_F(SourcesTest, SavedDeinterlaceChoicesOutsideTheirRangeAreRefused)
{
	// 8 and 1 are the highest accepted values, 9 and 2 the first ones beyond, and -1 lies below
	// the range. The last case would turn into 3 and 1 if cut to 32 bits, both acceptable, so the
	// range has to be checked on the full 64-bit number.
	const struct {
		long long mode, order;
		enum zub_deinterlace_mode want_mode;
		enum zub_deinterlace_field_order want_order;
	} cases[] = {
	    {8, 1, ZUB_DEINTERLACE_MODE_YADIF_2X, ZUB_DEINTERLACE_FIELD_ORDER_BOTTOM},
	    {9, 2, ZUB_DEINTERLACE_MODE_DISABLE, ZUB_DEINTERLACE_FIELD_ORDER_TOP},
	    {-1, -1, ZUB_DEINTERLACE_MODE_DISABLE, ZUB_DEINTERLACE_FIELD_ORDER_TOP},
	    {(1LL << 32) + 3, (1LL << 32) + 1, ZUB_DEINTERLACE_MODE_DISABLE,
	     ZUB_DEINTERLACE_FIELD_ORDER_TOP},
	};
	for (const auto &c : cases) {
		zub_data_t *saved = zub_data_create();
		zub_data_set_string(saved, "id", T_VIDEO);
		zub_data_set_string(saved, "name", "cam");
		zub_data_set_int(saved, "deinterlace_mode", c.mode);
		zub_data_set_int(saved, "deinterlace_field_order", c.order);
		zub_source_t *source = zub_load_source(saved);
		ASSERT_NE(source, nullptr);
		EXPECT_EQ(zub_source_get_deinterlace_mode(source), c.want_mode) << c.mode;
		EXPECT_EQ(zub_source_get_deinterlace_field_order(source), c.want_order) << c.order;
		zub_source_release(source);
		zub_data_release(saved);
	}

	zub_source_t *source = video("cam");
	// The setters must refuse such values too, not just the loader, and leave the source at its
	// initial choices.
	zub_source_set_deinterlace_mode(source, (enum zub_deinterlace_mode)42);
	zub_source_set_deinterlace_field_order(source, (enum zub_deinterlace_field_order)7);
	EXPECT_EQ(zub_source_get_deinterlace_mode(source), ZUB_DEINTERLACE_MODE_DISABLE);
	EXPECT_EQ(zub_source_get_deinterlace_field_order(source), ZUB_DEINTERLACE_FIELD_ORDER_TOP);
	zub_source_release(source);
}

TEST_F(SourcesTest, TypeQueriesById)
{
	EXPECT_EQ(zub_get_source_output_flags(T_CUSTOM),
		  (uint32_t)(ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW));
	// An unknown id is an ordinary answer of 0 or null here and in the queries below, not an
	// error.
	EXPECT_EQ(zub_get_source_output_flags("nope"), 0u);
	// The test types return their id as display name, hence the same constant on both sides.
	EXPECT_STREQ(zub_source_get_display_name(T_VIDEO), T_VIDEO);
	EXPECT_EQ(zub_source_get_display_name("nope"), nullptr);
	EXPECT_EQ(zub_get_source_defaults("nope"), nullptr);
	zub_data_t *defaults = zub_get_source_defaults(T_VIDEO);
	EXPECT_EQ(zub_data_get_int(defaults, "width"), 64);
	zub_data_release(defaults);
	EXPECT_FALSE(zub_is_source_configurable(T_VIDEO));

	zub_enable_source_type(T_VIDEO, false);
	// A disabled type stays registered and is marked by one extra bit in its output flags, which
	// enabling clears again.
	EXPECT_TRUE(zub_get_source_output_flags(T_VIDEO) & ZUB_SOURCE_CAP_DISABLED);
	zub_enable_source_type(T_VIDEO, true);
	EXPECT_FALSE(zub_get_source_output_flags(T_VIDEO) & ZUB_SOURCE_CAP_DISABLED);
}

namespace
{

/* The width each built form saw when its settings were applied, with the data it was
 * built for. */
std::vector<std::pair<void *, long long>> &forms_seen()
{
	// The list has static lifetime because the property callback below captures nothing and needs
	// a fixed place to write to. Entries stay until cleared, so a test empties it first.
	static std::vector<std::pair<void *, long long>> seen;
	return seen;
}

zub_properties_t *width_form(void *data, void *)
{
	// The data is stored as the form's parameter so that the callback can tell the forms apart:
	// null for one built from a type id, the plugin data for one built from a source.
	zub_properties_t *props = zub_properties_create_param(data, nullptr);
	zub_property_t *p = zub_properties_add_int(props, "width", "Width", 0, 4096, 1);
	zub_property_set_modified_callback(
	    p, [](zub_properties_t *form, zub_property_t *, zub_data_t *settings) {
		    forms_seen().push_back(
			{zub_properties_get_param(form), zub_data_get_int(settings, "width")});
		    return false;
	    });
	return props;
}

} // namespace

TEST_F(SourcesTest, SettingsFormsSeeDefaultsByIdAndSettingsBySource)
{
	EXPECT_EQ(zub_get_source_properties(T_VIDEO), nullptr); /* no form callback */
	EXPECT_EQ(zub_get_source_properties("nope"), nullptr);

	// Zeroing the structure leaves every callback that is not assigned below at null.
	zub_source_info info = {};
	info.id = "test_form";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.get_name = [](void *) { return "form"; };
	// The int only provides a non-null data pointer, which makes the source's form distinguishable
	// from the one built by id.
	info.create = [](zub_data_t *, zub_source_t *) -> void * { return new int(1); };
	info.destroy = [](void *data) { delete static_cast<int *>(data); };
	info.get_defaults = [](zub_data_t *settings) {
		zub_data_set_default_int(settings, "width", 320);
	};
	info.get_properties2 = width_form;
	zub_register_source(&info);
	EXPECT_TRUE(zub_is_source_configurable("test_form"));

	forms_seen().clear();
	zub_properties_t *by_id = zub_get_source_properties("test_form");
	ASSERT_NE(by_id, nullptr);
	zub_data_t *settings = zub_data_create();
	// Differs from the default of 320, so the recorded width shows which settings a form was
	// given.
	zub_data_set_int(settings, "width", 1280);
	zub_source_t *source = zub_source_create("test_form", "form", settings, nullptr);
	EXPECT_TRUE(zub_source_configurable(source));
	zub_properties_t *by_source = zub_source_properties(source);
	ASSERT_NE(by_source, nullptr);

	// The form built by id comes first, with no data and the default 320, then the source's form
	// with its data and 1280. Two entries also mean that each form had its settings applied once.
	std::vector<std::pair<void *, long long>> expected = {{nullptr, 320},
							      {source->context.data, 1280}};
	EXPECT_EQ(forms_seen(), expected);

	// This form holds the source's data pointer as its parameter, so it goes before the source is
	// released.
	zub_properties_destroy(by_source);
	zub_properties_destroy(by_id);
	zub_source_release(source);
	zub_data_release(settings);
}
