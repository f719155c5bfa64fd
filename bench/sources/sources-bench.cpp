// Source figures: creating and releasing 10,000 sources, and one tick of 1,000 sources
// with three filters each, each timed next to a peer doing comparable work with the
// standard library in the same run (shared objects with a settings map in a locked list;
// a walk calling one tick function per object and per filter).  Prints both times and
// the ratio ours / peer.
#include "zub-source-internal.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Compares the core's sources with ordinary shared objects in two tests: creating and releasing
// many of them, and ticking a fixed set with filters. The registered types do almost nothing in
// their callbacks, so the time is mostly the core's own bookkeeping. Each test returns seconds and
// goes through best_of, and report turns them into milliseconds and a ratio. Types must be
// registered after start-up and before the first source is created.
const int kCreated = 10000;
const int kTicked = 1000;
const int kFilters = 3;
const int kRounds = 5;
const int kTicks = 200;

// Private data of one source or filter, allocated in create and freed in destroy. The tick changes
// width, so every tick does a small real write.
struct Plain {
	int width = 0;
};

const char *type_name(void *)
{
	return "bench";
}

void *create(zub_data_t *, zub_source_t *)
{
	return new Plain;
}

void destroy(void *data)
{
	delete static_cast<Plain *>(data);
}

uint32_t width(void *data)
{
	return (uint32_t) static_cast<Plain *>(data)->width;
}

void video_tick(void *data, float)
{
	static_cast<Plain *>(data)->width++;
}

void register_types()
{
	zub_source_info input = {};
	input.id = "bench_input";
	input.type = ZUB_SOURCE_TYPE_INPUT;
	input.output_flags = ZUB_SOURCE_VIDEO;
	input.get_name = type_name;
	input.create = create;
	input.destroy = destroy;
	input.get_width = width;
	input.get_height = width;
	input.video_tick = video_tick;
	zub_register_source(&input);

	// Copying the input type gives the filter the same create, destroy and tick callbacks; only
	// the id, the type and the size callbacks change.
	zub_source_info filter = input;
	filter.id = "bench_filter";
	filter.type = ZUB_SOURCE_TYPE_FILTER;
	// The filter reports no size of its own.
	filter.get_width = nullptr;
	filter.get_height = nullptr;
	zub_register_source(&filter);
}

/* The peer: what creating a named object with settings, keeping it in a locked list and
 * dropping it costs with the standard library. */
struct PeerObject {
	std::string name;
	std::map<std::string, std::string> settings;
	std::vector<std::shared_ptr<PeerObject>> filters;
	std::function<void(float)> tick;
	int counter = 0;
};

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

double our_create_release()
{
	auto start = Clock::now();
	std::vector<zub_source_t *> sources(kCreated);
	for (int i = 0; i < kCreated; i++) {
		std::string name = "source " + std::to_string(i);
		sources[i] = zub_source_create("bench_input", name.c_str(), nullptr, nullptr);
	}
	for (zub_source_t *source : sources)
		zub_source_release(source);
	// Destruction is carried out on the core's task thread, so without this wait the clock would
	// stop while sources were still being destroyed.
	os_task_queue_wait(zub->destruction_task_thread);
	return seconds_since(start);
}

double peer_create_release()
{
	auto start = Clock::now();
	std::mutex mutex;
	std::list<std::shared_ptr<PeerObject>> list;
	// Remembers each object's place, so erasing needs no search. List iterators stay valid while
	// other elements are inserted or removed.
	std::vector<std::list<std::shared_ptr<PeerObject>>::iterator> where(kCreated);
	for (int i = 0; i < kCreated; i++) {
		auto object = std::make_shared<PeerObject>();
		object->name = "source " + std::to_string(i);
		object->settings["width"] = "64";
		// Captures a raw pointer to the object that owns the function. A shared pointer here would
		// make the object keep itself alive, and it would never be freed.
		object->tick = [obj = object.get()](float) { obj->counter++; };
		// Taken once per object although no other thread competes, so the peer also pays for
		// locking on each insertion.
		std::lock_guard<std::mutex> lock(mutex);
		where[i] = list.insert(list.begin(), std::move(object));
	}
	for (int i = 0; i < kCreated; i++) {
		std::lock_guard<std::mutex> lock(mutex);
		list.erase(where[i]);
	}
	return seconds_since(start);
}

double our_ticks(std::vector<zub_source_t *> &sources)
{
	auto start = Clock::now();
	for (int t = 0; t < kTicks; t++)
		for (zub_source_t *source : sources) {
			zub_source_video_tick(source, 0.016f);
			// The loop ticks the filters itself, one call each: with 3 filters, 1,000 sources make
			// 4,000 calls per tick, the same number as in peer_ticks.
			for (size_t f = 0; f < source->filters.num; f++)
				zub_source_video_tick(source->filters.array[f], 0.016f);
		}
	// The average for one tick, not the total of all 200.
	return seconds_since(start) / kTicks;
}

double peer_ticks(std::vector<std::shared_ptr<PeerObject>> &objects)
{
	auto start = Clock::now();
	for (int t = 0; t < kTicks; t++)
		for (auto &object : objects) {
			object->tick(0.016f);
			for (auto &filter : object->filters)
				filter->tick(0.016f);
		}
	return seconds_since(start) / kTicks;
}

// Returns the shortest of 5 runs, which reduces the effect of other load on the machine. The
// starting value is far above any real time, so the first run replaces it.
double best_of(const std::function<double()> &run)
{
	double best = 1e9;
	for (int r = 0; r < kRounds; r++)
		best = std::min(best, run());
	return best;
}

void report(const char *what, double ours, double peer)
{
	printf("%-48s ours %10.3f ms  peer %10.3f ms  ratio %6.2f\n", what, ours * 1e3, peer * 1e3,
	       ours / peer);
}

} // namespace

int main()
{
	// Discards log messages, so that writing them does not enter the timings.
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	register_types();

	double ours = best_of(our_create_release);
	double peer = best_of(peer_create_release);
	report("create + release 10,000 sources", ours, peer);

	std::vector<zub_source_t *> sources;
	std::vector<std::shared_ptr<PeerObject>> objects;
	for (int i = 0; i < kTicked; i++) {
		zub_source_t *source = zub_source_create("bench_input", nullptr, nullptr, nullptr);
		auto object = std::make_shared<PeerObject>();
		object->tick = [obj = object.get()](float) { obj->counter++; };
		for (int f = 0; f < kFilters; f++) {
			zub_source_t *filter =
			    zub_source_create("bench_filter", "f", nullptr, nullptr);
			zub_source_filter_add(source, filter);
			// Drops the creation reference; from here on the filter is reached only through its
			// parent source.
			zub_source_release(filter);
			auto peer_filter = std::make_shared<PeerObject>();
			peer_filter->tick = [obj = peer_filter.get()](float) { obj->counter++; };
			object->filters.push_back(peer_filter);
		}
		sources.push_back(source);
		objects.push_back(object);
	}
	// All rounds tick the same sources, so creating them is not part of the time: 5 rounds of 200
	// ticks make 1,000 ticks per source.
	ours = best_of([&] { return our_ticks(sources); });
	peer = best_of([&] { return peer_ticks(objects); });
	report("one tick of 1,000 sources with 3 filters each", ours, peer);

	// The sources are released while the core is still running, before zub_shutdown.
	for (zub_source_t *source : sources)
		zub_source_release(source);
	zub_shutdown();
	return 0;
}
