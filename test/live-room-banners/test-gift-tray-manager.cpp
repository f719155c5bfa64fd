/* The banner manager with its worker on the program's own Xvfb: the queue stays ordered
 * and bounded while four threads add and the rows are busy; the worker shows entries by
 * the rules as rows free up; destruction in the middle of a burst joins the worker,
 * touches no row afterwards and is measured as its profiler section. */
#include "gift-banner-test.h"
#include "gift-tray-clock.h"
#include "gift-tray-item.h"
#include "gift-tray-manager.h"

#include <util/profiler.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace bannertest;

namespace
{

class GiftTrayManagerTest : public ::testing::Test
{
      protected:
	void TearDown() override { GiftBanners::SetTimeScale(1); }
};

/* How often the profiler closed the section name. */
uint64_t SectionCount(const char *name)
{
	struct Found {
		const char *name;
		uint64_t count = 0;
	} found{name};
	profiler_snapshot_t *snap = profile_snapshot_create();
	profiler_snapshot_enumerate_roots(
	    snap,
	    [](void *data, profiler_snapshot_entry_t *entry) {
		    auto *f = static_cast<Found *>(data);
		    if (std::string(profiler_snapshot_entry_name(entry)) == f->name)
			    f->count += profiler_snapshot_entry_overall_count(entry);
		    return true;
	    },
	    &found);
	profile_snapshot_free(snap);
	return found.count;
}

} // namespace

TEST_F(GiftTrayManagerTest, TheQueueStaysOrderedAndBoundedWhileFourThreadsAdd)
{
	GiftTrayManager manager(nullptr);
	/* The first entry takes row 1 at once; entries without a product then wait while a
	 * row is busy (three seconds at this scale). */
	manager.onNewGiftTray(Tray(10, "first"));
	ASSERT_TRUE(WaitFor([&] { return manager.Row(1)->Snapshot().busy; }));
	std::vector<std::thread> threads;
	size_t largest = 0;
	std::mutex mutex;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([&, t]() {
			for (int i = 0; i < 500; ++i) {
				manager.onNewGiftTray(Tray((i * 7 + t) % 300, "w", "", 1, i));
				const size_t size = manager.Queued().size();
				std::lock_guard<std::mutex> lock(mutex);
				largest = std::max(largest, size);
			}
		});
	for (std::thread &thread : threads)
		thread.join();
	const GiftBanners::Queue queued = manager.Queued();
	EXPECT_EQ(queued.size(), 50u);
	EXPECT_EQ(largest, 50u);
	EXPECT_TRUE(std::is_sorted(queued.begin(), queued.end(), [](const auto &x, const auto &y) {
		return x->weight > y->weight || (x->weight == y->weight && x->time < y->time);
	}));
	/* The heaviest 50 of the 2000 are the 299s down to the 292s. */
	EXPECT_EQ(queued.front()->weight, 299);
	EXPECT_EQ(queued.back()->weight, 292);
	EXPECT_FALSE(manager.Row(2)->Snapshot().busy);
}

TEST_F(GiftTrayManagerTest, TheWorkerShowsLargeBannersOnRowsOneAndTwoAndSmallOnesBeside)
{
	GiftBanners::SetTimeScale(0.05);
	GiftTrayManager manager(nullptr);
	manager.show();
	/* Queued together before the worker's next pass: the heavy one first. */
	manager.onNewGiftTray(Tray(300, "L1", "P", 1, 1));
	ASSERT_TRUE(WaitFor([&] { return manager.Row(1)->ShownTray() != nullptr; }));
	const auto large2 = Tray(200, "L2", "P", 1, 2);
	const auto small = Tray(20, "S", "Q", 1, 3);
	manager.onNewGiftTray(large2);
	manager.onNewGiftTray(small);
	/* The large one takes row 2 at once when a pass sees row 1 before its slide-in
	 * started, else it waits for row 1's fade; meanwhile the small one, behind a waiting
	 * large one or beside two large ones, may only take row 3. */
	bool smallOnRow3 = false, large2OnRow2 = false;
	ASSERT_TRUE(WaitFor([&] {
		smallOnRow3 = smallOnRow3 || manager.Row(3)->ShownTray() == small;
		large2OnRow2 = large2OnRow2 || manager.Row(2)->ShownTray() == large2;
		return smallOnRow3 && large2OnRow2;
	}));
	EXPECT_TRUE(manager.Queued().empty());
	ASSERT_TRUE(WaitFor([&] {
		return manager.Row(1)->Snapshot().Idle() && manager.Row(2)->Snapshot().Idle() &&
		       manager.Row(3)->Snapshot().Idle();
	}));
}

TEST_F(GiftTrayManagerTest, DestroyedMidBurstItJoinsTheWorkerAndTouchesNoRowAfterwards)
{
	/* A section opened while the profiler was off switched this thread off. */
	profiler_start();
	profile_reenable_thread();
	GiftBanners::SetTimeScale(0.05);
	for (int round = 0; round < 3; ++round) {
		auto manager = std::make_unique<GiftTrayManager>(nullptr);
		manager->show();
		std::thread burst([&]() {
			for (int i = 0; i < 300; ++i)
				manager->onNewGiftTray(Tray(i % 150, "s" + std::to_string(i % 7),
							    "P" + std::to_string(i % 3), i, i));
		});
		burst.join();
		/* Rows are animating and entries wait when it goes. */
		WaitFor([&] { return manager->Row(2)->Snapshot().busy; }, 2000);
		EXPECT_FALSE(manager->Queued().empty());
		manager.reset();
		/* What the worker queued for the rows before it ended goes with them. */
		WaitFor([] { return false; }, 100);
	}
	EXPECT_EQ(SectionCount("GiftTrayManager::~GiftTrayManager"), 3u);
	profiler_free();
	profile_reenable_thread();
}
