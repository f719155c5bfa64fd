// Cost of profiler sections: one nested profile_start/profile_end pair, with and without
// its share of the root merge, a whole root, and the bare clock reads for comparison.
#include "util/platform.h"
#include "util/profiler.h"

#include <benchmark/benchmark.h>

namespace {

const char root_name[] = "bench root";
const char child_name[] = "bench child";
constexpr int64_t pairs_per_root = 1024;

// Only the nested pair is timed; the root is closed and reopened (and merged) every
// pairs_per_root pairs with the timer paused.
void BM_NestedPairRecording(benchmark::State &state)
{
	profiler_start();
	profile_start(root_name);
	int64_t n = 0;
	for (auto _ : state) {
		profile_start(child_name);
		profile_end(child_name);
		if (++n % pairs_per_root == 0) {
			state.PauseTiming();
			profile_end(root_name);
			profile_start(root_name);
			state.ResumeTiming();
		}
	}
	profile_end(root_name);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NestedPairRecording);

// The same pair including its share of merging into the statistics when the root ends.
void BM_NestedPairWithMerge(benchmark::State &state)
{
	profiler_start();
	profile_start(root_name);
	int64_t n = 0;
	for (auto _ : state) {
		profile_start(child_name);
		profile_end(child_name);
		if (++n % pairs_per_root == 0) {
			profile_end(root_name);
			profile_start(root_name);
		}
	}
	profile_end(root_name);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NestedPairWithMerge);

// A root with no children: allocation, global and root locks, merge, free.
void BM_RootPair(benchmark::State &state)
{
	profiler_start();
	for (auto _ : state) {
		profile_start(root_name);
		profile_end(root_name);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RootPair);

// Roots ending on several threads at once (each thread its own root name).
void BM_RootPairThreads(benchmark::State &state)
{
	static const char names[8][16] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"};
	const char *name = names[state.thread_index() % 8];
	profiler_start();
	for (auto _ : state) {
		profile_start(name);
		profile_start(child_name);
		profile_end(child_name);
		profile_end(name);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RootPairThreads)->Threads(1)->Threads(4);

// The floor: the two clock reads a pair makes.
void BM_ClockPair(benchmark::State &state)
{
	for (auto _ : state) {
		benchmark::DoNotOptimize(os_gettime_ns());
		benchmark::DoNotOptimize(os_gettime_ns());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClockPair);

} // namespace

BENCHMARK_MAIN();
