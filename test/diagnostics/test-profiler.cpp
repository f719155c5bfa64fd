// Profiler sections: nesting across threads, unbalanced ends, enabling per thread, names.
#include "diag-helpers.h"
#include "profiler-test-util.h"

#include "util/base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Drives the profiler through its public calls: sections are opened and closed by name, then a
// snapshot is read back and checked. Recorded roots outlive a single test, so tests use names of
// their own and narrow the snapshot to them with snapshot_of. Sections are told apart by the
// address of the name, not its text, which is why the names are static arrays. Recording can also
// be switched off for a single thread, so teardown switches the main thread on again for the next
// test. A fake clock is used only where exact times matter.
class Profiler : public ::testing::Test {
protected:
	void SetUp() override { profiler_start(); }
	void TearDown() override
	{
		fake_clock::disable();
		profile_reenable_thread();
	}
};

} // namespace

TEST_F(Profiler, NestedSectionsAcrossThreadsMergeIntoOneTree)
{
	static const char frame[] = "frame", render[] = "render", draw[] = "draw",
			  tick[] = "tick";
	constexpr int threads = 4, iterations = 500;

	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&] {
			for (int i = 0; i < iterations; i++) {
				profile_start(frame);
				profile_start(tick);
				profile_end(tick);
				profile_start(render);
				for (int d = 0; d < 3; d++) {
					profile_start(draw);
					profile_end(draw);
				}
				profile_end(render);
				profile_end(frame);
			}
		});
	}
	// Joining first ensures that each worker has closed its roots, so the counts are exact: 4 ×
	// 500 = 2000 frames and 3 × 2000 = 6000 draws.
	for (auto &w : workers)
		w.join();

	profiler_snapshot_t *snap = snapshot_of({frame});
	ASSERT_EQ(profiler_snapshot_num_roots(snap), 1u);
	profiler_snapshot_entry_t *root = find_root(snap, frame);
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(profiler_snapshot_entry_overall_count(root), uint64_t(threads * iterations));

	auto kids = children_of(root);
	ASSERT_EQ(kids.size(), 2u);
	EXPECT_EQ(profiler_snapshot_entry_name(kids[0]), tick) << "children in order of first call";
	EXPECT_EQ(profiler_snapshot_entry_name(kids[1]), render);
	EXPECT_EQ(profiler_snapshot_entry_overall_count(kids[1]), uint64_t(threads * iterations));

	auto grandkids = children_of(kids[1]);
	// Three calls of the same name under one parent share one entry and only raise its count.
	ASSERT_EQ(grandkids.size(), 1u);
	EXPECT_EQ(profiler_snapshot_entry_name(grandkids[0]), draw);
	EXPECT_EQ(profiler_snapshot_entry_overall_count(grandkids[0]),
		  uint64_t(3 * threads * iterations));

	// The times list is sorted largest first and sums to the overall count.
	profiler_time_entries_t *times = profiler_snapshot_entry_times(root);
	uint64_t sum = 0;
	for (size_t i = 0; i < times->num; i++) {
		sum += times->array[i].count;
		if (i > 0) {
			// Strictly greater, because equal durations must have been merged into one entry.
			EXPECT_GT(times->array[i - 1].time_delta, times->array[i].time_delta);
		}
	}
	EXPECT_EQ(sum, uint64_t(threads * iterations));
	EXPECT_EQ(profiler_snapshot_entry_max_time(root), times->array[0].time_delta);
	EXPECT_EQ(profiler_snapshot_entry_min_time(root), times->array[times->num - 1].time_delta);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, DurationsAreRoundedToMicroseconds)
{
	ASSERT_TRUE(fake_clock::reaches_library());
	static const char root[] = "rounding";
	// Halves round up: 1499 ns gives 1 µs and 1500 ns gives 2 µs, while 2000499 ns stays at 2000
	// µs.
	struct {
		uint64_t ns;
		uint64_t us;
	} cases[] = {{1499, 1}, {1500, 2}, {2000499, 2000}, {0, 0}};

	fake_clock::enable(5000000000ULL);
	for (auto c : cases) {
		profile_start(root);
		fake_clock::set(5000000000ULL + c.ns);
		profile_end(root);
		// Going back to the base time lets each case start at the same instant, so its offset is
		// exactly the duration measured.
		fake_clock::set(5000000000ULL);
	}
	profiler_snapshot_t *snap = snapshot_of({root});
	profiler_snapshot_entry_t *e = find_root(snap, root);
	ASSERT_NE(e, nullptr);
	profiler_time_entries_t *times = profiler_snapshot_entry_times(e);
	ASSERT_EQ(times->num, 4u);
	EXPECT_EQ(times->array[0].time_delta, 2000u);
	EXPECT_EQ(times->array[1].time_delta, 2u);
	EXPECT_EQ(times->array[2].time_delta, 1u);
	EXPECT_EQ(times->array[3].time_delta, 0u);
	// A measured duration of zero counts as a real minimum.
	EXPECT_EQ(profiler_snapshot_entry_min_time(e), 0u);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, EndWithSameTextOtherAddressLogsAndClosesNothing)
{
	static const char root[] = "mismatch root";
	static const char inner[] = "mismatch inner";
	// sizeof includes the terminator, so the copy is a complete string that differs from the
	// original only in its address.
	static char other[sizeof(inner)];
	memcpy(other, inner, sizeof(inner));

	LogCapture log;
	profile_start(root);
	profile_start(inner);
	// This address belongs to no open section, so the call may only log. Compare the unbalanced
	// root test, where the name given is that of an open ancestor.
	profile_end(other);

	auto errors = log.lines(LOG_ERROR);
	ASSERT_EQ(errors.size(), 1u);
	char expected[256];
	// The texts are identical here, so only the printed addresses show why the names do not match.
	snprintf(expected, sizeof(expected),
		 "Called profile end with mismatching name: start(\"%s\"[%p]) <-> end(\"%s\"[%p])",
		 inner, (const void *)inner, other, (const void *)other);
	EXPECT_EQ(errors[0], expected);

	// Both sections are still open: the right names close them normally.
	profile_end(inner);
	profile_end(root);
	// Still the one error from before, so both closing calls were accepted.
	EXPECT_EQ(log.lines(LOG_ERROR).size(), 1u);

	profiler_snapshot_t *snap = snapshot_of({root});
	profiler_snapshot_entry_t *e = find_root(snap, root);
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(profiler_snapshot_entry_overall_count(e), 1u);
	ASSERT_EQ(children_of(e).size(), 1u);
	EXPECT_EQ(profiler_snapshot_entry_name(children_of(e)[0]), inner);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, EndingRootWithNestedOpenClosesBoth)
{
	static const char root[] = "unbalanced root", a[] = "unbalanced a", b[] = "unbalanced b";
	LogCapture log;
	profile_start(root);
	profile_start(a);
	profile_start(b);
	// The root is open further up, so ending it also closes the two sections inside it. One error
	// is logged for the whole step, and it names the innermost open section.
	profile_end(root);

	auto errors = log.lines(LOG_ERROR);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("start(\"unbalanced b\""), std::string::npos);
	EXPECT_NE(errors[0].find("end(\"unbalanced root\""), std::string::npos);

	// Nothing is left open on this thread.
	profile_end(root);
	ASSERT_EQ(log.lines(LOG_ERROR).size(), 2u);
	EXPECT_EQ(log.lines(LOG_ERROR)[1], "Called profile end with no active profile");

	profiler_snapshot_t *snap = snapshot_of({root});
	profiler_snapshot_entry_t *e = find_root(snap, root);
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(profiler_snapshot_entry_overall_count(e), 1u);
	auto kids = children_of(e);
	ASSERT_EQ(kids.size(), 1u);
	// Sections closed this way are still recorded at their place in the tree: root, then a, then
	// b.
	ASSERT_EQ(children_of(kids[0]).size(), 1u);
	EXPECT_EQ(profiler_snapshot_entry_name(children_of(kids[0])[0]), b);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, NullStartNameTakesTheEndName)
{
	static const char root[] = "named at end";
	LogCapture log;
	// With no name at the start there is nothing to mismatch, so the end logs no error and its
	// address becomes the key under which the root is found.
	profile_start(nullptr);
	profile_end(root);
	EXPECT_TRUE(log.lines(LOG_ERROR).empty());
	profiler_snapshot_t *snap = snapshot_of({root});
	EXPECT_NE(find_root(snap, root), nullptr);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, RegisterWhileDisabledSwitchesThreadOffUntilReenabled)
{
	static const char root[] = "late thread";
	// A thread of its own keeps the switched-off state away from the main thread, which runs the
	// other tests.
	std::thread([&] {
		profiler_stop();
		// Registering while the profiler is stopped is what switches this thread off. The order
		// matters: the later profiler_start enables the profiler again but does not bring the
		// thread back.
		profile_register_root(root, 0);
		profiler_start();

		profile_start(root);
		profile_end(root);
		profiler_snapshot_t *snap = snapshot_of({root});
		// Zero roots shows that neither the registration nor the following start and end left
		// anything behind.
		EXPECT_EQ(profiler_snapshot_num_roots(snap), 0u) << "thread still off";
		profile_snapshot_free(snap);

		profile_reenable_thread();
		profile_start(root);
		profile_end(root);
		snap = snapshot_of({root});
		ASSERT_EQ(profiler_snapshot_num_roots(snap), 1u);
		// Only the pair after re-enabling is counted.
		EXPECT_EQ(profiler_snapshot_entry_overall_count(find_root(snap, root)), 1u);
		profile_snapshot_free(snap);
	}).join();
}

TEST_F(Profiler, RootEndedWhileStoppedIsDroppedAndThreadStops)
{
	static const char root[] = "dropped root";
	std::thread([&] {
		profile_start(root);
		profiler_stop();
		// The section began while the profiler ran, but its end finds it stopped: the root is
		// discarded and the thread is switched off.
		profile_end(root);
		profiler_start();

		// This second pair is ignored although the profiler runs again, because the thread has not
		// been re-enabled. The zero below therefore covers both the dropped root and this one.
		profile_start(root);
		profile_end(root);
		profiler_snapshot_t *snap = snapshot_of({root});
		EXPECT_EQ(profiler_snapshot_num_roots(snap), 0u);
		profile_snapshot_free(snap);
	}).join();
}

TEST_F(Profiler, RegisterSetsExpectedTimeInMicroseconds)
{
	static const char root[] = "registered root";
	// 16666667 ns is 16666.667 µs, which rounds to 16667.
	profile_register_root(root, 16666667);
	profiler_snapshot_t *snap = snapshot_of({root});
	profiler_snapshot_entry_t *e = find_root(snap, root);
	ASSERT_NE(e, nullptr) << "registering creates the root";
	EXPECT_EQ(profiler_snapshot_entry_expected_time_between_calls(e), 16667u);
	EXPECT_EQ(profiler_snapshot_entry_overall_count(e), 0u);
	profile_snapshot_free(snap);
}

TEST_F(Profiler, TimesBetweenCallsOnlyForRegisteredRoots)
{
	ASSERT_TRUE(fake_clock::reaches_library());
	static const char registered[] = "between registered", plain[] = "between plain";
	profile_register_root(registered, 10000000);

	fake_clock::enable(1000000000ULL);
	const uint64_t gaps_us[] = {10000, 10000, 12000};
	// Each round spends 2 × 100 µs inside sections and then advances by the rest, so both names
	// start exactly one gap apart.
	for (uint64_t gap : gaps_us) {
		for (const char *name : {registered, plain}) {
			profile_start(name);
			fake_clock::advance_us(100);
			profile_end(name);
		}
		fake_clock::advance_us(gap - 200);
	}
	// Gaps run from start to start, so a fourth call is needed to complete the third gap.
	profile_start(registered);
	profile_end(registered);
	profile_start(plain);
	profile_end(plain);

	profiler_snapshot_t *snap = snapshot_of({registered, plain});
	profiler_snapshot_entry_t *r = find_root(snap, registered);
	profiler_snapshot_entry_t *p = find_root(snap, plain);
	ASSERT_TRUE(r && p);
	EXPECT_EQ(profiler_snapshot_entry_overall_between_calls_count(r), 3u);
	EXPECT_EQ(profiler_snapshot_entry_min_time_between_calls(r), 10000u);
	EXPECT_EQ(profiler_snapshot_entry_max_time_between_calls(r), 12000u);
	profiler_time_entries_t *between = profiler_snapshot_entry_times_between_calls(r);
	// Three gaps but two distinct values: 12000 once and 10000 twice, largest first.
	ASSERT_EQ(between->num, 2u);
	EXPECT_EQ(between->array[0].time_delta, 12000u);
	EXPECT_EQ(between->array[1].count, 2u);

	// The plain root was called with the same spacing, so only the missing registration explains
	// the empty list.
	EXPECT_EQ(profiler_snapshot_entry_times_between_calls(p)->num, 0u);
	EXPECT_EQ(profiler_snapshot_entry_overall_between_calls_count(p), 0u);
	profile_snapshot_free(snap);
}

// A null entry or snapshot reads as empty, with null pointers and zero numbers, so the result of a
// failed lookup can be passed straight on. No fixture is needed because nothing is recorded.
TEST(ProfilerSnapshot, NullEntryAccessorsGiveNeutralValues)
{
	EXPECT_EQ(profiler_snapshot_entry_name(nullptr), nullptr);
	EXPECT_EQ(profiler_snapshot_entry_times(nullptr), nullptr);
	EXPECT_EQ(profiler_snapshot_entry_times_between_calls(nullptr), nullptr);
	EXPECT_EQ(profiler_snapshot_entry_min_time(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_entry_max_time(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_entry_overall_count(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_entry_expected_time_between_calls(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_entry_min_time_between_calls(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_entry_max_time_between_calls(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_entry_overall_between_calls_count(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_num_children(nullptr), 0u);
	EXPECT_EQ(profiler_snapshot_num_roots(nullptr), 0u);
	profile_snapshot_free(nullptr);
}

TEST_F(Profiler, EnumerationAndFilterStopOnFalse)
{
	static const char a[] = "walk a", b[] = "walk b", c[] = "walk c";
	for (const char *n : {a, b, c}) {
		profile_start(n);
		profile_end(n);
	}
	profiler_snapshot_t *snap = snapshot_of({a, b, c});
	ASSERT_EQ(profiler_snapshot_num_roots(snap), 3u);

	int visited = 0;
	profiler_snapshot_enumerate_roots(
		snap,
		[](void *p, profiler_snapshot_entry_t *) {
			// True means continue. The first visit gives 1 < 2 and goes on, the second gives 2 < 2
			// and stops, so the third root is never reached.
			return ++*static_cast<int *>(p) < 2;
		},
		&visited);
	EXPECT_EQ(visited, 2);

	// Removes the first root, then stops: the others stay.
	profiler_snapshot_filter_roots(
		snap,
		[](void *, const char *, bool *remove) {
			*remove = true;
			// The removal requested in this call must still take effect although the same call
			// ends the walk.
			return false;
		},
		nullptr);
	ASSERT_EQ(profiler_snapshot_num_roots(snap), 2u);
	EXPECT_EQ(find_root(snap, a), nullptr);
	EXPECT_NE(find_root(snap, c), nullptr);
	profile_snapshot_free(snap);
}

TEST(ProfilerNameStore, NamesAreFormattedAndKeepDistinctAddresses)
{
	profiler_name_store_t *store = profiler_name_store_create();
	ASSERT_NE(store, nullptr);
	const char *a = profile_store_name(store, "source %d: %s", 3, "camera");
	// Because sections are identified by address, two stored names with equal text can stand for
	// two separate sections.
	const char *b = profile_store_name(store, "source %d: %s", 3, "camera");
	const char *empty = profile_store_name(store, "%s", "");
	EXPECT_STREQ(a, "source 3: camera");
	EXPECT_STREQ(b, a);
	EXPECT_NE(a, b) << "each call stores its own copy";
	// An empty name is still a real string, distinct from null.
	ASSERT_NE(empty, nullptr);
	EXPECT_STREQ(empty, "");

	// Many more names do not move the earlier ones.
	for (int i = 0; i < 1000; i++)
		profile_store_name(store, "n%d", i);
	EXPECT_STREQ(a, "source 3: camera");
	profiler_name_store_free(store);
	profiler_name_store_free(nullptr);
}

// Ends every root recorded so far; the other tests only read roots they record themselves.
TEST_F(Profiler, FreeDropsEverythingAndLaterEndsFindItDisabled)
{
	static const char root[] = "freed root";
	profile_start(root);
	profile_end(root);
	// Left open on purpose, so that the free happens in the middle of a section.
	profile_start(root);

	profiler_free();
	profiler_snapshot_t *snap = profile_snapshot_create();
	// This snapshot is not filtered, so zero means that the roots of earlier tests are gone as
	// well.
	EXPECT_EQ(profiler_snapshot_num_roots(snap), 0u);
	profile_snapshot_free(snap);

	// The root opened before the free ends into a disabled profiler: dropped.
	profile_end(root);
	// Both calls are needed: the first enables the profiler, the second this thread, which the
	// dropped end switched off.
	profiler_start();
	profile_reenable_thread();
	profile_start(root);
	profile_end(root);
	snap = snapshot_of({root});
	ASSERT_EQ(profiler_snapshot_num_roots(snap), 1u);
	// One call only: neither the pair completed before the free nor the dropped section is
	// counted.
	EXPECT_EQ(profiler_snapshot_entry_overall_count(find_root(snap, root)), 1u);
	profile_snapshot_free(snap);
}
