// Sources created, referenced, updated, shown and released on several threads while
// another thread ticks them; meant to run under ThreadSanitizer as well.
#include "sources-test.h"

#include <chrono>

namespace
{

bool tick_one(void *, zub_source_t *source)
{
	zub_source_video_tick(source, 0.016f);
	zub_source_video_render(source);
	return true;
}

} // namespace

TEST_F(SourcesTest, ManyThreadsCreateAndReleaseWhileOneTicks)
{
	const int workers = 4;
	const int rounds = 150;
	std::atomic<bool> stop{false};

	std::thread ticker([&] {
		while (!stop.load())
			zub_enum_sources(tick_one, nullptr);
	});

	std::vector<std::thread> threads;
	for (int w = 0; w < workers; w++) {
		threads.emplace_back([w] {
			for (int i = 0; i < rounds; i++) {
				std::string name =
				    "s" + std::to_string(w) + "_" + std::to_string(i);
				zub_source_t *source =
				    zub_source_create(T_CUSTOM, name.c_str(), nullptr, nullptr);
				zub_source_t *filter =
				    zub_source_create(T_FILTER, "f", nullptr, nullptr);
				zub_source_filter_add(source, filter);
				zub_source_release(filter);

				zub_weak_source_t *weak = zub_source_get_weak_source(source);
				zub_source_activate(source, 0);
				zub_source_update(source, nullptr);

				zub_source_t *again = zub_weak_source_get_source(weak);
				zub_source_t *by_name = zub_get_source_by_name(name.c_str());
				zub_source_deactivate(source, 0);
				zub_source_release(source);
				zub_source_release(by_name);
				zub_source_release(again);
				zub_weak_source_release(weak);
			}
		});
	}
	for (std::thread &t : threads)
		t.join();
	stop = true;
	ticker.join();
	drain();

	const size_t made = (size_t)workers * rounds;
	std::vector<std::string> events = Journal::get().events();
	size_t destroyed = 0, created = 0;
	for (const std::string &e : events) {
		if (e.size() > 8 && e.compare(e.size() - 8, 8, ":destroy") == 0)
			destroyed++;
		if (e.size() > 7 && e.compare(e.size() - 7, 7, ":create") == 0)
			created++;
	}
	EXPECT_EQ(created, 2 * made);
	EXPECT_EQ(destroyed, 2 * made);

	bool none_left = true;
	zub_enum_all_sources(
	    [](void *param, zub_source_t *) {
		    *static_cast<bool *>(param) = false;
		    return false;
	    },
	    &none_left);
	EXPECT_TRUE(none_left);
}

/* The UI thread switches a source and its filter on and off while the graphics thread
 * decides what to draw and the size to report, and the audio side reads the same switch:
 * every decision sees a whole value (ThreadSanitizer), and once the switching stops the
 * chain draws as the last switch left it. */
TEST_F(SourcesTest, EnablingWhileAnotherThreadRendersIsOrdered)
{
	zub_source_t *source = zub_source_create(T_CUSTOM, "cam", nullptr, nullptr);
	zub_source_t *filter = zub_source_create(T_FILTER, "f", nullptr, nullptr);
	zub_source_filter_add(source, filter);
	std::atomic<bool> done{false};

	std::thread renderer([&] {
		while (!done.load()) {
			zub_source_video_render(source);
			zub_source_get_width(filter);
			zub_source_enabled(filter);
		}
	});
	for (int i = 0; i < 2000; i++) {
		zub_source_set_enabled(filter, i % 2 == 0);
		zub_source_set_enabled(source, i % 3 != 0);
	}
	done = true;
	renderer.join();

	zub_source_set_enabled(filter, false);
	zub_source_set_enabled(source, true);
	Journal::get().clear();
	zub_source_video_render(source);
	EXPECT_EQ(Journal::get().events(), std::vector<std::string>{"cam:render"});
	zub_source_set_enabled(filter, true);
	Journal::get().clear();
	zub_source_video_render(source);
	EXPECT_EQ(Journal::get().events(), (std::vector<std::string>{"f:render", "cam:render"}));

	zub_source_release(filter);
	zub_source_release(source);
	drain();
}

/* The interface thread applies new settings while the graphics thread runs the deferred
 * update with the same settings object: each update sees one whole change, never a
 * width from one and a height from the next (and ThreadSanitizer sees no race). */
TEST_F(SourcesTest, SettingsAppliedWhileTheUpdateRunsAreSeenWhole)
{
	zub_source_t *source = zub_source_create(T_VIDEO, "cam", nullptr, nullptr);
	std::atomic<bool> done{false};
	std::atomic<int> updates{0};
	int torn = 0;

	std::thread graphics([&] {
		TestData *d = data_of(source);
		while (!done.load()) {
			const int before = d->updates;
			zub_source_video_tick(source, 0.016f);
			if (d->updates != before) {
				updates++;
				torn += d->width != d->height;
			}
		}
	});
	/* Changes keep coming until the graphics thread has run a good number of updates
	 * between them (bounded in time); the yield lets it take the settings between two. */
	zub_data_t *change = zub_data_create();
	const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	for (int i = 1; updates.load() < 200 && std::chrono::steady_clock::now() < give_up; i++) {
		zub_data_set_int(change, "width", i);
		zub_data_set_int(change, "height", i);
		zub_source_update(source, change);
		std::this_thread::yield();
	}
	zub_data_release(change);
	done = true;
	graphics.join();

	EXPECT_GE(updates.load(), 200);
	EXPECT_EQ(torn, 0);
	zub_source_release(source);
	drain();
}
