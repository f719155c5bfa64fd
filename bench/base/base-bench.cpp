// Core base figures: counted allocation against plain malloc, string appends, array
// push-back and ring-buffer traffic.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "util/bmem.h"
#include "util/circlebuf.h"
#include "util/darray.h"
#include "util/dstr.h"

namespace {

void BM_bmalloc_bfree(benchmark::State &state)
{
	// Each Arg registered below becomes one run, with range(0) holding that run's block size in
	// bytes.
	size_t size = (size_t)state.range(0);
	for (auto _ : state) {
		void *p = bmalloc(size);
		benchmark::DoNotOptimize(p);
		bfree(p);
	}
}
BENCHMARK(BM_bmalloc_bfree)->Arg(16)->Arg(256)->Arg(4096);

void BM_malloc_free(benchmark::State &state)
{
	size_t size = (size_t)state.range(0);
	for (auto _ : state) {
		void *p = malloc(size);
		// Makes the pointer escape, since a compiler may otherwise drop an unused malloc/free pair
		// and leave an empty loop to time.
		benchmark::DoNotOptimize(p);
		free(p);
	}
}
BENCHMARK(BM_malloc_free)->Arg(16)->Arg(256)->Arg(4096);

void BM_dstr_million_char_appends(benchmark::State &state)
{
	for (auto _ : state) {
		// Starting empty in every iteration keeps the string's growth, and its release, inside the
		// measured time.
		struct dstr s = {};
		for (int i = 0; i < 1000000; i++)
			dstr_ncat(&s, "x", 1);
		benchmark::DoNotOptimize(s.array);
		dstr_free(&s);
	}
}
// One iteration is a million appends, so 5 ms reported means 5 ns per append.
BENCHMARK(BM_dstr_million_char_appends)->Unit(benchmark::kMillisecond);

void BM_darray_push_back(benchmark::State &state)
{
	for (auto _ : state) {
		DARRAY(int) list = {};
		for (int i = 0; i < 1000000; i++)
			da_push_back(list, &i);
		benchmark::DoNotOptimize(list.array);
		da_free(list);
	}
	// Counts single pushes, not whole lists, so the items rate reads as pushes per second.
	state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_darray_push_back)->Unit(benchmark::kMillisecond);

void BM_circular_buffer_push_pop(benchmark::State &state)
{
	struct circular_buffer cb = {};
	uint8_t block[1024] = {};
	uint8_t out[1024];
	circular_buffer_reserve(&cb, 8 * 1024 + 7); // odd size so blocks wrap
	// Filled before timing starts: the level moves between 5120 and 6144 bytes, within the 8199
	// reserved.
	for (int i = 0; i < 5; i++)
		circular_buffer_push_back(&cb, block, sizeof(block));
	for (auto _ : state) {
		circular_buffer_push_back(&cb, block, sizeof(block));
		circular_buffer_pop_front(&cb, out, sizeof(out));
		benchmark::DoNotOptimize(out);
	}
	// Each block counts once, though it is copied both in and out.
	state.SetBytesProcessed(state.iterations() * (int64_t)sizeof(block));
	circular_buffer_free(&cb);
}
BENCHMARK(BM_circular_buffer_push_pop);

} // namespace

BENCHMARK_MAIN();
