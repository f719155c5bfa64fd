/* The gift banners' queue (order by weight and server time, the bound of 50, four threads
 * adding) and dispatch passes over row snapshots (idle rows, combos, large and small
 * banners, classes by weight, the end of a pass). */
#include "gift-tray-dispatch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

using namespace GiftBanners;

namespace
{

// Tests the banner rules as plain functions, without widgets or a clock. InsertGiftTray keeps a
// queue ordered and bounded; DispatchPass takes that queue, three row snapshots and a time,
// removes the entries it shows, updates their rows and returns each with its row and whether it
// continues a combo. Rows are numbered from 0 here, so row three in a case's name is index 2. The
// helpers build entries, ordered queues and busy rows, and the tests compare entries by pointer.
std::shared_ptr<GiftTray> Tray(int weight, int64_t time = 0, const std::string &sender = "s",
			       const std::string &product = "P", int buyTime = 1)
{
	auto tray = std::make_shared<GiftTray>();
	tray->weight = weight;
	tray->time = time;
	tray->taviid = sender;
	tray->productId = product;
	tray->buyTime = buyTime;
	return tray;
}

// Inserts the entries one by one, so the result has the queue's own order and not the order of the
// list. Tests that need a given order build a Queue directly.
Queue Queued(std::initializer_list<std::shared_ptr<GiftTray>> trays)
{
	Queue queue;
	for (const auto &tray : trays)
		InsertGiftTray(queue, tray);
	return queue;
}

// A busy row showing the entry. The states used by the tests are 0 for sliding in, 2 for a count
// still moving, 3 for a count shown and 4 for fading out.
RowSnapshot Showing(std::shared_ptr<GiftTray> tray, int state = 0, uint32_t setTime = 0)
{
	RowSnapshot row;
	row.busy = true;
	// The class is read before the entry is moved into the row; after the move the pointer would
	// be null.
	row.rowClass = BannerClassOf(*tray);
	row.shown = std::move(tray);
	row.animationState = state;
	row.setTime = setTime;
	return row;
}

using Rows = std::array<RowSnapshot, 3>;
// A fixed time, large enough that subtracting up to 5000 from it does not wrap around in an
// unsigned value.
const uint32_t kNow = 100000;

} // namespace

TEST(GiftTrayQueue, OrderedByWeightThenServerTimeThenArrival)
{
	auto a = Tray(10, 500), b = Tray(200, 400), c = Tray(10, 300), d = Tray(50, 200);
	Queue queue = Queued({a, b, c, d});
	// Weights 200 and 50 come first; the two entries of weight 10 follow by time, 300 before 500.
	EXPECT_EQ(queue, (Queue{b, d, c, a}));

	auto first = Tray(10, 7), second = Tray(10, 7), third = Tray(10, 7);
	EXPECT_EQ(Queued({first, second, third}), (Queue{first, second, third}));
	auto early = Tray(-5, -3), late = Tray(-5, 2);
	EXPECT_EQ(Queued({late, early}), (Queue{early, late}));
}

TEST(GiftTrayQueue, HoldsFiftyAndDropsTheLowest)
{
	Queue queue;
	for (int i = 0; i < 50; ++i)
		InsertGiftTray(queue, Tray(100 + i, i));
	auto low = Tray(1, 0);
	// The queue is full with weights 100 to 149, so weight 1 is itself the lowest and is the one
	// dropped.
	InsertGiftTray(queue, low);
	EXPECT_EQ(queue.size(), 50u);
	EXPECT_EQ(std::count(queue.begin(), queue.end(), low), 0);
	const std::shared_ptr<GiftTray> lowest = queue.back();
	auto high = Tray(1000, 0);
	// Weight 1000 goes to the front and pushes out the entry of weight 100 at the back.
	InsertGiftTray(queue, high);
	EXPECT_EQ(queue.size(), 50u);
	EXPECT_EQ(queue.front(), high);
	EXPECT_EQ(std::count(queue.begin(), queue.end(), lowest), 0);

	/* Four threads adding under one lock, as the adaptor's worker and others would. */
	Queue shared;
	std::mutex mutex;
	size_t largest = 0;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([&, t]() {
			for (int i = 0; i < 1000; ++i) {
				std::lock_guard<std::mutex> lock(mutex);
				InsertGiftTray(shared, Tray((i * 7 + t) % 300, i));
				// The size is taken after each insertion and under the same lock, so exceeding the
				// bound even once would show.
				largest = std::max(largest, shared.size());
			}
		});
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(largest, 50u);
	EXPECT_TRUE(std::is_sorted(shared.begin(), shared.end(), [](const auto &x, const auto &y) {
		return x->weight > y->weight || (x->weight == y->weight && x->time < y->time);
	}));
}

/* A room sending more than the rows show: what waits is the newest of the lowest weight,
 * not the oldest, so the banners shown stay current. */
TEST(GiftTrayQueue, AFloodKeepsTheNewestOfEqualWeights)
{
	Queue queue;
	for (int i = 0; i < 200; ++i)
		InsertGiftTray(queue, Tray(10, i));
	ASSERT_EQ(queue.size(), 50u);
	// Of times 0 to 199 the last fifty remain, 150 to 199, still with the oldest in front.
	EXPECT_EQ(queue.front()->time, 150);
	EXPECT_EQ(queue.back()->time, 199);
	auto heavy = Tray(120, 0);
	// Room is made by dropping the oldest entry of the lowest weight, time 150, so 151 now follows
	// the heavy one.
	InsertGiftTray(queue, heavy);
	EXPECT_EQ(queue.front(), heavy);
	EXPECT_EQ((*std::next(queue.begin()))->time, 151);
	auto light = Tray(5, 300);
	// Weight 5 is below all the others, so the entry is dropped at once although its time is the
	// newest.
	InsertGiftTray(queue, light);
	EXPECT_EQ(std::count(queue.begin(), queue.end(), light), 0);
	EXPECT_EQ(queue.size(), 50u);
}

// The line between small and large lies at 99. A negative weight or an empty product gives no
// class, however heavy the gift.
TEST(GiftTrayQueue, ClassesByWeightAndProduct)
{
	struct Case {
		int weight;
		const char *product;
		int bannerClass;
	} cases[] = {{99, "P", kLarge},  {1000, "P", kLarge}, {98, "P", kSmall}, {0, "P", kSmall},
		     {-1, "P", kNone},   {500, "", kNone}};
	for (const Case &c : cases)
		EXPECT_EQ(BannerClassOf(*Tray(c.weight, 0, "s", c.product)), c.bannerClass)
		    << c.weight << " '" << c.product << "'";
}

TEST(GiftTrayDispatch, AllRowsIdleSendTheHeadToRowOneWhateverItsClass)
{
	for (auto head : {Tray(500), Tray(10), Tray(-1), Tray(50, 0, "s", "")}) {
		Queue queue{head};
		Rows rows;
		const auto shown = DispatchPass(queue, rows, kNow);
		ASSERT_EQ(shown.size(), 1u);
		EXPECT_EQ(shown[0].row, 0);
		EXPECT_EQ(shown[0].tray, head);
		EXPECT_FALSE(shown[0].continuation);
		EXPECT_TRUE(queue.empty());
		// The pass also marks the row in the caller's snapshot as taken, with the time of the
		// pass.
		EXPECT_TRUE(rows[0].busy);
		EXPECT_EQ(rows[0].setTime, kNow);
		EXPECT_EQ(rows[0].rowClass, BannerClassOf(*head));
	}
	/* A negative weight waits while any row is busy. */
	Queue queue{Tray(-1)};
	Rows rows;
	rows[2] = Showing(Tray(10, 0, "x"));
	EXPECT_TRUE(DispatchPass(queue, rows, kNow).empty());
	EXPECT_EQ(queue.size(), 1u);
}

// A combo has the shown entry's sender and product and a higher buyTime. It continues when the
// count is shown (state 3) and the row was set at least 1000 ms ago: 1000 passes, 999 does not.
TEST(GiftTrayDispatch, AComboWaitsForItsRowThenOnlyContinues)
{
	const auto first = Tray(10, 0, "A", "P", 1);
	struct Case {
		const char *what;
		int state;
		uint32_t setTime;
		bool heavierWaits; /* a heavier small entry ahead blocks the row */
		bool continues;
	} cases[] = {
	    {"count shown, set 1000 ms ago", 3, kNow - 1000, false, true},
	    {"set 999 ms ago", 3, kNow - 999, false, false},
	    {"count still moving", 2, kNow - 5000, false, false},
	    {"fading out", 4, kNow - 5000, false, false},
	    {"blocked for a heavier gift", 3, kNow - 5000, true, false},
	};
	for (const Case &c : cases) {
		Rows rows;
		rows[0] = Showing(first, c.state, c.setTime);
		// Row two is busy as well and row three stays idle, which shows that a waiting combo does
		// not move to another row.
		rows[1] = Showing(Tray(20, 0, "B", "Q"), 0, kNow);
		const auto combo = Tray(10, 1, "A", "P", 2);
		Queue queue = c.heavierWaits ? Queued({combo, Tray(50, 0, "C", "R")}) : Queued({combo});
		const auto shown = DispatchPass(queue, rows, kNow);
		if (c.continues) {
			ASSERT_EQ(shown.size(), 1u) << c.what;
			EXPECT_EQ(shown[0].row, 0) << c.what;
			EXPECT_TRUE(shown[0].continuation) << c.what;
			EXPECT_EQ(rows[0].shown, combo) << c.what;
		} else {
			// In the blocked case the heavier gift is not shown either, though row three is idle.
			EXPECT_TRUE(shown.empty()) << c.what;
			EXPECT_EQ(std::count(queue.begin(), queue.end(), combo), 1) << c.what;
		}
	}
	/* A smaller or equal buyTime is no combo: it is a new small banner. */
	Rows rows;
	rows[0] = Showing(first, 3, 0);
	Queue queue{Tray(10, 1, "A", "P", 1)};
	const auto shown = DispatchPass(queue, rows, kNow);
	ASSERT_EQ(shown.size(), 1u);
	EXPECT_EQ(shown[0].row, 1);
	EXPECT_FALSE(shown[0].continuation);
}

// A large banner needs row one or two idle and no other large banner that is still sliding in or
// showing; one that is fading out no longer counts. Row three stays idle in the first case and is
// still not used.
TEST(GiftTrayDispatch, LargeBannersUseRowsOneAndTwoOnly)
{
	struct Case {
		const char *what;
		Rows rows;
		int row; /* -1: waits */
	};
	Rows twoSmall;
	twoSmall[0] = Showing(Tray(10, 0, "a"));
	twoSmall[1] = Showing(Tray(20, 0, "b"));
	Rows smallOnOne;
	smallOnOne[0] = Showing(Tray(10, 0, "a"));
	Rows largeOnOne;
	largeOnOne[0] = Showing(Tray(300, 0, "a"), 0);
	Rows largeFading;
	largeFading[0] = Showing(Tray(300, 0, "a"), 4);
	Rows smallOnTwo;
	smallOnTwo[1] = Showing(Tray(10, 0, "b"));
	Rows largeOnTwo;
	largeOnTwo[1] = Showing(Tray(300, 0, "b"), 3);
	Rows rowThreeOnly;
	rowThreeOnly[2] = Showing(Tray(10, 0, "c"));
	const Case cases[] = {
	    {"rows one and two busy", twoSmall, -1},
	    {"a small banner on row one", smallOnOne, 1},
	    {"a large banner sliding in on row one", largeOnOne, -1},
	    {"a large banner fading out on row one", largeFading, 1},
	    {"a small banner on row two", smallOnTwo, 0},
	    {"a large banner on row two", largeOnTwo, -1},
	    {"only row three busy", rowThreeOnly, 0},
	};
	// Each case is copied because the pass writes into its rows.
	for (Case c : cases) {
		Queue queue{Tray(99, 0, "L")};
		const auto shown = DispatchPass(queue, c.rows, kNow);
		if (c.row < 0) {
			EXPECT_TRUE(shown.empty()) << c.what;
			continue;
		}
		ASSERT_EQ(shown.size(), 1u) << c.what;
		EXPECT_EQ(shown[0].row, c.row) << c.what;
	}
}

TEST(GiftTrayDispatch, WhileALargeBannerWaitsSmallOnesGoToRowThree)
{
	Rows rows;
	rows[0] = Showing(Tray(300, 0, "a"), 0);
	const auto waitingLarge = Tray(200, 0, "L");
	const auto small = Tray(98, 0, "S");
	// The queue puts weight 200 before 98, so the pass meets the large entry first and has to
	// leave it waiting. The small one then skips the idle row two and goes to row three.
	Queue queue = Queued({small, waitingLarge});
	auto shown = DispatchPass(queue, rows, kNow);
	ASSERT_EQ(shown.size(), 1u);
	EXPECT_EQ(shown[0].tray, small);
	EXPECT_EQ(shown[0].row, 2);
	EXPECT_EQ(queue, (Queue{waitingLarge}));

	/* With no large entry waiting, a small one takes the first idle row. */
	Rows again;
	again[0] = Showing(Tray(300, 0, "a"), 0);
	Queue alone{Tray(98, 0, "S")};
	shown = DispatchPass(alone, again, kNow);
	ASSERT_EQ(shown.size(), 1u);
	EXPECT_EQ(shown[0].row, 1);
}

// With A, B and C ahead there are two changes, A to B and B to C, and the pass still reaches the
// combo. D adds the third and ends it. Weights 400, 350, 300 and 250 from one sender make three
// changes as well, while four equal entries make none.
TEST(GiftTrayDispatch, APassEndsWhenTheGroupCounterReachesThree)
{
	/* Entries without a product are never shown while a row is busy; the combo behind
	 * them is reached only while fewer than three changes of sender or weight come
	 * first. */
	struct Case {
		const char *what;
		std::vector<std::pair<std::string, int>> ahead; /* sender, weight */
		bool comboReached;
	} cases[] = {
	    {"three groups ahead", {{"A", 300}, {"B", 300}, {"C", 300}}, true},
	    {"four groups ahead", {{"A", 300}, {"B", 300}, {"C", 300}, {"D", 300}}, false},
	    {"one sender, one weight", {{"A", 300}, {"A", 300}, {"A", 300}, {"A", 300}}, true},
	    {"one sender, four weights", {{"A", 400}, {"A", 350}, {"A", 300}, {"A", 250}}, false},
	};
	for (const Case &c : cases) {
		Rows rows;
		// This banner keeps a row busy; with all rows idle the head of the queue would be shown
		// whatever its class.
		rows[0] = Showing(Tray(300, 0, "big"), 0);
		// The row the combo belongs to is ready to continue, so only the end of the pass can keep
		// the combo from it.
		rows[2] = Showing(Tray(5, 0, "X", "P", 1), 3, 0);
		Queue queue;
		int64_t time = 0;
		for (const auto &entry : c.ahead)
			InsertGiftTray(queue, Tray(entry.second, time++, entry.first, ""));
		// Weight 5 places the combo behind all the entries ahead.
		const auto combo = Tray(5, time, "X", "P", 2);
		InsertGiftTray(queue, combo);
		const auto shown = DispatchPass(queue, rows, kNow);
		EXPECT_EQ(shown.size(), c.comboReached ? 1u : 0u) << c.what;
		if (!shown.empty()) {
			EXPECT_EQ(shown[0].row, 2) << c.what;
			EXPECT_TRUE(shown[0].continuation) << c.what;
		}
	}
}
