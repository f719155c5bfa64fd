// The filter chain: adding, fitting, removing, ordering, copying with unique names,
// backup and restore, and filters dropped with their parent.
#include "sources-test.h"

namespace
{

// Builds filter chains on sources and checks their order, links, signals and lifetimes.
// filter_names lists a chain from the last position down to 0, while chain_of starts at position 0
// and adds each filter's target, so the same chain reads in opposite directions in the two.
// Creating a filter gives the test one reference and adding it gives the chain another; a test
// that wants the chain to be the only owner releases its own early. Destruction finishes on a
// queue, so drain() has to run before a destroy is expected in the journal.
zub_source_t *filter(const char *name, const char *id = T_FILTER)
{
	return zub_source_create(id, name, nullptr, nullptr);
}

// Drops one reference per entry, from left to right. A lookup by name adds a reference of its own,
// so a filter that was both created and looked up is listed twice, as "kept" and "keep" are in the
// restore test.
void release_all(std::initializer_list<zub_source_t *> sources)
{
	for (zub_source_t *source : sources)
		zub_source_release(source);
}

} // namespace

TEST_F(SourcesTest, NewFiltersGoToPositionZeroAndTargetTheFormerFirst)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	zub_source_t *a = filter("a"), *b = filter("b");
	SignalCounter added(source, "filter_add");

	zub_source_filter_add(source, a);
	zub_source_filter_add(source, b);
	// Filter a went in first at position 0 and b then pushed it to position 1, so b takes its
	// input from a, and a from the source.
	EXPECT_EQ(chain_of(source), (std::vector<std::string>{"b->a", "a->cam"}));
	EXPECT_EQ(filter_names(source), (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(zub_filter_get_parent(b), source);
	EXPECT_EQ(added.count(), 2);
	EXPECT_TRUE(log.has(LOG_DEBUG, "- filter 'b' (test_filter) added to source 'cam'"));

	// Adding a again must leave the chain at two filters, with only a warning logged.
	zub_source_filter_add(source, a);
	EXPECT_TRUE(log.has(LOG_WARNING,
				 "Tried to add a filter that was already present on the source"));
	EXPECT_EQ(zub_source_filter_count(source), 2u);
	release_all({b, a, source});
}

TEST_F(SourcesTest, FiltersMustFitTheSourceUnlessItsTypeIsMissing)
{
	struct Case {
		const char *source_id;
		const char *filter_id;
		bool fits;
	};
	// A video filter needs a source with video, an audio filter one with audio, and an async
	// filter one with async video. "missing_type" is not registered, so the filter is accepted
	// without a fit being required.
	const Case cases[] = {
	    {T_VIDEO, T_FILTER, true},
	    {T_AUDIO, T_FILTER, false},
	    {T_VIDEO, T_AUDIO_FILTER, false},
	    {T_AUDIO, T_AUDIO_FILTER, true},
	    {T_VIDEO, T_ASYNC_FILTER, false},
	    {T_ASYNC, T_ASYNC_FILTER, true},
	    {"missing_type", T_AUDIO_FILTER, true},
	};
	for (const Case &c : cases) {
		zub_source_t *source = zub_source_create(c.source_id, "s", nullptr, nullptr);
		zub_source_t *f = filter("f", c.filter_id);
		zub_source_filter_add(source, f);
		EXPECT_EQ(zub_source_filter_count(source), c.fits ? 1u : 0u)
		    << c.source_id << " + " << c.filter_id;
		release_all({f, source});
	}
}

TEST_F(SourcesTest, RemovalRelinksTheChainAndReleasesTheFilter)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	zub_source_t *a = filter("a"), *b = filter("b"), *c = filter("c");
	for (zub_source_t *f : {a, b, c})
		zub_source_filter_add(source, f);
	zub_source_release(b); /* only the chain holds b now */

	SignalCounter removed(source, "filter_remove");
	// The chain was c, b, a from position 0. Removing b has to point c at a, and since the chain
	// held the last reference to b, it also destroys it.
	zub_source_filter_remove(source, b);
	EXPECT_EQ(chain_of(source), (std::vector<std::string>{"c->a", "a->cam"}));
	EXPECT_EQ(removed.count(), 1);
	drain();
	EXPECT_EQ(Journal::get().count("b:filter_remove(cam)"), 1u);
	EXPECT_EQ(Journal::get().count("b:destroy"), 1u);

	// This filter was never added, so removing it must not send a signal: the count stays at 1.
	zub_source_t *other = filter("other");
	zub_source_filter_remove(source, other);
	EXPECT_EQ(removed.count(), 1);
	release_all({other, c, a, source});
}

TEST_F(SourcesTest, MovingAFilterKeepsEachKindInItsOwnOrder)
{
	struct Case {
		const char *moved;
		enum zub_order_movement movement;
		std::vector<std::string> list; /* position 0 first */
	};
	/* List [A (async), B (video), C (async)] from position 0. */
	const Case cases[] = {
	    {"A", ZUB_MOVE_UP, {"B", "C", "A"}},     {"B", ZUB_MOVE_UP, {"A", "B", "C"}},
	    {"B", ZUB_MOVE_DOWN, {"A", "B", "C"}},   {"C", ZUB_MOVE_DOWN, {"C", "A", "B"}},
	    {"C", ZUB_MOVE_TO_TOP, {"A", "B", "C"}}, {"A", ZUB_MOVE_TO_BOTTOM, {"A", "B", "C"}},
	    {"A", ZUB_MOVE_TO_TOP, {"B", "C", "A"}}, {"C", ZUB_MOVE_TO_BOTTOM, {"C", "A", "B"}},
	};
	// Moving up raises the position, but only past filters of the same kind. A at position 0 skips
	// the video filter B and takes position 2 from C, which gives B, C, A. B has no other video
	// filter to pass, so it stays put in both directions.
	for (const Case &c : cases) {
		zub_source_t *source = zub_source_create(T_ASYNC, "cam", nullptr, nullptr);
		zub_source_t *fc = filter("C", T_ASYNC_FILTER);
		zub_source_t *fb = filter("B", T_FILTER);
		zub_source_t *fa = filter("A", T_ASYNC_FILTER);
		// Each added filter goes to position 0, so adding C, B, A gives the list A, B, C.
		for (zub_source_t *f : {fc, fb, fa})
			zub_source_filter_add(source, f);

		SignalCounter reordered(source, "reorder_filters");
		zub_source_t *moved = zub_source_get_filter_by_name(source, c.moved);
		zub_source_filter_set_order(source, moved, c.movement);

		std::vector<std::string> names = filter_names(source);
		std::reverse(names.begin(), names.end());
		EXPECT_EQ(names, c.list) << c.moved << " " << c.movement;
		// A move that leaves the order as it was must not send the reorder signal.
		bool changed = c.list != std::vector<std::string>{"A", "B", "C"};
		EXPECT_EQ(reordered.count(), changed ? 1 : 0) << c.moved << " " << c.movement;
		/* The targets follow the new order. */
		std::vector<std::string> chain = chain_of(source);
		EXPECT_EQ(chain.back(), c.list.back() + "->cam");
		EXPECT_EQ(chain.front(), c.list[0] + "->" + c.list[1]);
		release_all({moved, fa, fb, fc, source});
	}
}

TEST_F(SourcesTest, CopiedFiltersTakeTheNextFreeNumber)
{
	zub_source_t *src = zub_source_create(T_VIDEO, "src", nullptr, nullptr);
	zub_source_t *dst = zub_source_create(T_VIDEO, "dst", nullptr, nullptr);
	zub_source_t *blur1 = filter("Blur"), *blur2 = filter("Blur 2"), *sharp = filter("Sharp");
	/* src list from position 0: Sharp, Blur, Blur 2 — copied from the last. */
	for (zub_source_t *f : {blur2, blur1, sharp})
		zub_source_filter_add(src, f);
	// The destination already has a "Blur", so the copies have to find free names around it.
	zub_source_t *existing = filter("Blur");
	zub_source_filter_add(dst, existing);
	// Disabled before copying, so that the copy can be checked for the same state.
	zub_source_set_enabled(blur1, false);

	zub_source_copy_filters(dst, src);
	std::vector<std::string> names = filter_names(dst);
	/* "Blur 2" was copied first and kept its name; "Blur" then found 2 taken. */
	EXPECT_EQ(names, (std::vector<std::string>{"Blur", "Blur 2", "Blur 3", "Sharp"}));
	zub_source_t *copy = zub_source_get_filter_by_name(dst, "Blur 3");
	ASSERT_NE(copy, nullptr);
	EXPECT_FALSE(zub_source_enabled(copy)); /* the copy of the disabled "Blur" */
	EXPECT_TRUE(zub_obj_is_private(copy));

	/* A single filter that does not fit is not copied. */
	zub_source_t *audio = filter("Gain", T_AUDIO_FILTER);
	zub_source_copy_single_filter(dst, audio);
	// "Sharp" is already taken in dst by the earlier copy, so this one becomes "Sharp 2". It is
	// the newest filter, at position 0, which filter_names lists last.
	zub_source_copy_single_filter(dst, sharp);
	EXPECT_EQ(filter_names(dst).back(), "Sharp 2");

	release_all({audio, copy, existing, sharp, blur1, blur2, dst, src});
}

TEST_F(SourcesTest, RestoreKeepsFiltersByNameAndDropsTheRest)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	zub_source_t *keep = filter("keep"), *drop = filter("drop");
	zub_source_filter_add(source, keep);
	zub_source_filter_add(source, drop);
	zub_data_array_t *backup = zub_source_backup_filters(source);
	ASSERT_EQ(zub_data_array_count(backup), 2u);

	/* Change the chain, then restore the backup minus "drop", plus a new one. */
	zub_source_filter_remove(source, drop);
	// The backup lists filters from position 0, so entry 0 is "drop", which was added last. The
	// new entry takes its place ahead of "keep", and the restored chain is expected in that same
	// order.
	zub_data_array_erase(backup, 0);
	zub_data_t *added = zub_data_create();
	zub_data_set_string(added, "id", T_SIZED_FILTER);
	zub_data_set_string(added, "name", "new");
	zub_data_array_insert(backup, 0, added);
	zub_source_t *stray = filter("stray");
	zub_source_filter_add(source, stray);
	// With the test's reference gone, only the chain holds "stray", so it is destroyed once the
	// restore drops it.
	zub_source_release(stray);

	SignalCounter add_signals(source, "filter_add");
	SignalCounter remove_signals(source, "filter_remove");
	zub_source_restore_filters(source, backup);
	drain();

	EXPECT_EQ(chain_of(source), (std::vector<std::string>{"new->keep", "keep->cam"}));
	zub_source_t *kept = zub_source_get_filter_by_name(source, "keep");
	// The same pointer shows that the restore reused the living filter instead of creating another
	// with that name.
	EXPECT_EQ(kept, keep);
	// The restore brings in "new" and drops "stray", yet neither change may send the single add or
	// remove signal.
	EXPECT_EQ(add_signals.count(), 0);
	EXPECT_EQ(remove_signals.count(), 0);
	EXPECT_EQ(Journal::get().count("stray:destroy"), 1u);

	release_all({kept, drop, keep, source});
	zub_data_release(added);
	zub_data_array_release(backup);
}

TEST_F(SourcesTest, RestoreNeverLinksOneFilterTwice)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	zub_source_t *f = filter("f");
	zub_source_filter_add(source, f);
	zub_data_array_t *backup = zub_source_backup_filters(source);
	zub_data_t *again = zub_data_array_item(backup, 0);
	// The backup now names "f" twice while only one such filter exists on the source.
	zub_data_array_push_back(backup, again);

	zub_source_restore_filters(source, backup);
	std::vector<std::string> chain = chain_of(source);
	ASSERT_EQ(chain.size(), 2u);
	zub_source_t *first = source->filters.array[0];
	zub_source_t *second = source->filters.array[1];
	// If f itself were linked at both positions it would be its own target, and following the
	// targets would never reach the source.
	EXPECT_NE(first, second);
	EXPECT_EQ(first->filter_target, second);
	EXPECT_EQ(second->filter_target, source);

	release_all({f, source});
	zub_data_release(again);
	zub_data_array_release(backup);
}

TEST_F(SourcesTest, DestroyingTheParentReleasesItsFiltersAndAFilterLeavesItsParent)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	zub_source_t *a = filter("a"), *b = filter("b");
	zub_source_filter_add(source, a);
	zub_source_filter_add(source, b);
	zub_source_release(a);

	/* Only the chain holds the filters now. */
	zub_source_release(b);
	EXPECT_EQ(Journal::get().count("a:destroy"), 0u);
	// This is the last reference to cam. Its end gives up the chain's references, which ends a and
	// b as well.
	zub_source_release(source);
	drain();
	EXPECT_EQ(Journal::get().count("a:destroy"), 1u);
	EXPECT_EQ(Journal::get().count("b:destroy"), 1u);
	EXPECT_EQ(Journal::get().count("cam:destroy"), 1u);
	// The filter gets its filter_remove callback with the parent's name even though
	// zub_source_filter_remove was not called.
	EXPECT_EQ(Journal::get().count("a:filter_remove(cam)"), 1u);
}
