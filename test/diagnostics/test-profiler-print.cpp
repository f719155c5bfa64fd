// Printing the profiler's statistics: result lines, tree indentation, time between calls.
#include "diag-helpers.h"
#include "profiler-test-util.h"

#include "util/base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares the profiler's printed reports with expected text, line by line. Sections are recorded
// under a fake clock, print() turns the chosen roots into a snapshot, and the log is captured
// while one of the two printers runs. A title and a footer frame each report, so the first result
// is at index 1. Numbers and units are joined by a no-break space, kept in a macro so that it can
// be pasted between string literals.
#define NBSP "\xC2\xA0"
const char results_title[] = "== Profiler Results =============================";
const char between_title[] = "== Profiler Time Between Calls ==================";
const char footer[] = "=================================================";

class ProfilerPrint : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fake_clock::reaches_library());
		profiler_start();
		fake_clock::enable(7000000000ULL);
	}
	void TearDown() override { fake_clock::disable(); }

	// The clock moves only when advanced, so the section lasts exactly this long and adds the same
	// amount to any section open around it.
	static void timed(const char *name, uint64_t us)
	{
		profile_start(name);
		fake_clock::advance_us(us);
		profile_end(name);
	}

	static std::vector<std::string> print(std::vector<const char *> roots, bool between)
	{
		profiler_snapshot_t *snap = snapshot_of(roots);
		// Capturing starts after the snapshot is taken, so messages from taking it cannot end up
		// among the report lines.
		LogCapture log;
		if (between)
			profiler_print_time_between_calls(snap);
		else
			profiler_print(snap);
		profile_snapshot_free(snap);
		EXPECT_EQ(log.lines(LOG_INFO).size(), log.all().size()) << "info level only";
		return log.all();
	}
};

} // namespace

TEST_F(ProfilerPrint, SixtyAtTenAndFortyAtFiveGiveMedianAndPercentileTen)
{
	static const char root[] = "mixed";
	for (int i = 0; i < 60; i++)
		timed(root, 10000);
	for (int i = 0; i < 40; i++)
		timed(root, 5000);

	// Of 100 calls, 60 took 10 ms. Counting from the longest, these cover both the top 1% and the
	// middle of the list, so the percentile and the median are both 10.
	std::vector<std::string> expected = {
		results_title,
		"mixed: min=5" NBSP "ms, median=10" NBSP "ms, max=10" NBSP
		"ms, 99th percentile=10" NBSP "ms",
		footer};
	EXPECT_EQ(print({root}, false), expected);
}

TEST_F(ProfilerPrint, OneDistinctDurationGivesShortForm)
{
	static const char root[] = "steady";
	for (int i = 0; i < 3; i++)
		timed(root, 4250);
	std::vector<std::string> expected = {results_title, "steady: 4.25" NBSP "ms", footer};
	EXPECT_EQ(print({root}, false), expected);
}

TEST_F(ProfilerPrint, TreeIndentationAndCallsPerParent)
{
	static const char r[] = "R", a[] = "A", a1[] = "A1", b[] = "B", b1[] = "B1", b2[] = "B2";
	// R lasts 3 × (500 + 500) + 300 + 700 + 1000 = 5000 µs. Both rounds are identical, so each
	// section has one distinct duration and prints in the short form. A ran 6 times in 2 calls of
	// R, hence 3 per parent call; a ratio of 1 is not printed.
	for (int call = 0; call < 2; call++) {
		profile_start(r);
		for (int i = 0; i < 3; i++) {
			profile_start(a);
			timed(a1, 500);
			fake_clock::advance_us(500);
			profile_end(a);
		}
		profile_start(b);
		timed(b1, 300);
		timed(b2, 700);
		fake_clock::advance_us(1000);
		profile_end(b);
		profile_end(r);
	}

	std::vector<std::string> expected = {
		results_title,
		"R: 5" NBSP "ms",
		" ┣A: 1" NBSP "ms, 3 calls per parent call",
		" ┃ ┗A1: 0.5" NBSP "ms",
		" ┗B: 2" NBSP "ms",
		"   ┣B1: 0.3" NBSP "ms",
		"   ┗B2: 0.7" NBSP "ms",
		footer};
	EXPECT_EQ(print({r}, false), expected);
}

TEST_F(ProfilerPrint, ChildInHalfTheParentCallsAndDeepTree)
{
	static const char r[] = "half", c[] = "sometimes", d[] = "deep", e[] = "deeper",
			  f[] = "sibling";
	for (int call = 0; call < 4; call++) {
		profile_start(r);
		// The section runs in calls 0 and 2 of 4, giving 0.5 per parent call. The two levels below
		// it run once per call of their own parent, so they show no ratio.
		if (call % 2 == 0) {
			profile_start(c);
			profile_start(d);
			timed(e, 100);
			profile_end(d);
			profile_end(c);
		}
		timed(f, 100);
		profile_end(r);
	}
	auto lines = print({r}, false);
	ASSERT_EQ(lines.size(), 7u);
	EXPECT_EQ(lines[2], " ┣sometimes: 0.1" NBSP "ms, 0.5 calls per parent call");
	EXPECT_EQ(lines[3], " ┃ ┗deep: 0.1" NBSP "ms");
	// The bar in the first column continues because a sibling follows further down; the column
	// under "deep" is blank because that is a last child.
	EXPECT_EQ(lines[4], " ┃   ┗deeper: 0.1" NBSP "ms");
	EXPECT_EQ(lines[5], " ┗sibling: 0.1" NBSP "ms");
}

TEST_F(ProfilerPrint, ShareBelowExpectedTime)
{
	static const char root[] = "budget";
	profile_register_root(root, 10000000);
	// Three of the four calls are shorter than the registered 10 ms, hence 75%.
	for (uint64_t us : {8000, 12000, 8000, 8000})
		timed(root, us);
	std::vector<std::string> expected = {
		results_title,
		"budget: min=8" NBSP "ms, median=8" NBSP "ms, max=12" NBSP
		"ms, 99th percentile=12" NBSP "ms, 75% below 10" NBSP "ms",
		footer};
	EXPECT_EQ(print({root}, false), expected);
}

TEST_F(ProfilerPrint, RegisteredRootWithoutCallsIsLeftOut)
{
	static const char root[] = "never ran";
	profile_register_root(root, 10000000);
	std::vector<std::string> expected = {results_title, footer};
	EXPECT_EQ(print({root}, false), expected);
	expected = {between_title, footer};
	EXPECT_EQ(print({root}, true), expected);
}

TEST_F(ProfilerPrint, TimeBetweenCallsWithinAndHigher)
{
	static const char frame[] = "video frame", plain[] = "unregistered";
	profile_register_root(frame, 16667000);

	// Starts 16.667 ms apart three times, then 17.5 ms apart once.
	for (uint64_t gap : {16667, 16667, 16667, 17500, 0}) {
		timed(frame, 100);
		timed(plain, 100);
		fake_clock::advance_us(gap ? gap - 200 : 0);
	}

	std::vector<std::string> expected = {
		between_title,
		"video frame: min=16.667" NBSP "ms, median=16.667" NBSP "ms, max=17.5" NBSP
		"ms, 75% within ±2% of 16.667" NBSP "ms (0% lower, 25% higher)",
		footer};
	EXPECT_EQ(print({frame, plain}, true), expected);
}

TEST_F(ProfilerPrint, TimeBetweenCallsTable)
{
	// Expected 10 ms: upper bound 10.2 ms (10200 µs), lower bound 9.8 ms (9800 µs).
	struct {
		const char *name;
		std::vector<uint64_t> gaps;
		const char *shares;
	} cases[] = {
		{"all within", {10000, 10200, 9800}, "100% within ±2% of 10" NBSP "ms (0% lower, 0% higher)"},
		{"all higher", {10201, 11000}, "0% within ±2% of 10" NBSP "ms (0% lower, 100% higher)"},
		{"mixed shares", {9799, 10000, 10000, 10201},
		 "50% within ±2% of 10" NBSP "ms (25% lower, 25% higher)"},
	};
	for (auto &c : cases) {
		profile_register_root(c.name, 10000000);
		// One more call than there are gaps, since a gap needs a start at both ends. The call
		// itself takes 10 µs of the gap.
		for (size_t i = 0; i <= c.gaps.size(); i++) {
			timed(c.name, 10);
			if (i < c.gaps.size())
				fake_clock::advance_us(c.gaps[i] - 10);
		}
		auto lines = print({c.name}, true);
		ASSERT_EQ(lines.size(), 3u) << c.name;
		EXPECT_NE(lines[1].find(c.shares), std::string::npos) << lines[1];
	}
}

TEST_F(ProfilerPrint, NullSnapshotTakesOneNow)
{
	static const char root[] = "printed without snapshot";
	timed(root, 1000);
	LogCapture log;
	profiler_print(nullptr);
	auto lines = log.all();
	// A null snapshot is not filtered, so roots recorded by earlier tests may be printed too. Only
	// the frame and the presence of this root's line can be checked.
	ASSERT_GE(lines.size(), 3u);
	EXPECT_EQ(lines.front(), results_title);
	EXPECT_EQ(lines.back(), footer);
	bool found = false;
	for (auto &l : lines)
		found |= l == "printed without snapshot: 1" NBSP "ms";
	EXPECT_TRUE(found);
}
