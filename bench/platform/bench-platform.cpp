// Cost of os_gettime_ns and wake-up error of os_sleepto_ns, each beside the plain system
// call doing the same work (clock_gettime, clock_nanosleep to an absolute time).
#include <benchmark/benchmark.h>

#include "util/platform.h"

#include <time.h>

#include <algorithm>
#include <vector>

static void BM_os_gettime_ns(benchmark::State &state)
{
	// DoNotOptimize keeps the compiler from dropping a call whose result nobody uses.
	for (auto _ : state)
		benchmark::DoNotOptimize(os_gettime_ns());
}
BENCHMARK(BM_os_gettime_ns);

static void BM_clock_gettime_monotonic(benchmark::State &state)
{
	struct timespec ts;
	for (auto _ : state) {
		clock_gettime(CLOCK_MONOTONIC, &ts);
		benchmark::DoNotOptimize(ts);
	}
}
BENCHMARK(BM_clock_gettime_monotonic);

/* Reports the median, 99th percentile and maximum lateness in microseconds. */
static void report_errors(benchmark::State &state, std::vector<double> &errors)
{
	// back() and the index arithmetic below need at least one sample.
	if (errors.empty())
		return;
	std::sort(errors.begin(), errors.end());
	state.counters["median_us"] = errors[errors.size() / 2];
	// With 300 samples the median is index 150 and the 99th percentile is index 297, which leaves
	// two larger values above it.
	state.counters["p99_us"] = errors[std::min(errors.size() - 1, errors.size() * 99 / 100)];
	state.counters["max_us"] = errors.back();
}

static void BM_os_sleepto_ns(benchmark::State &state)
{
	// The benchmark argument is in microseconds: 500 becomes 500000 ns.
	const uint64_t ahead = (uint64_t)state.range(0) * 1000;
	std::vector<double> errors;
	for (auto _ : state) {
		uint64_t target = os_gettime_ns() + ahead;
		os_sleepto_ns(target);
		errors.push_back((double)(os_gettime_ns() - target) / 1000.0);
	}
	report_errors(state, errors);
}
// The fixed iteration count gives every distance the same 300 samples for its percentiles.
BENCHMARK(BM_os_sleepto_ns)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(16667)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

static void BM_clock_nanosleep_abs(benchmark::State &state)
{
	const uint64_t ahead = (uint64_t)state.range(0) * 1000;
	std::vector<double> errors;
	for (auto _ : state) {
		uint64_t target = os_gettime_ns() + ahead;
		// Splits the nanoseconds into the two fields: 5250000000 becomes 5 s and 250000000 ns. The
		// target comes from os_gettime_ns, so that clock and CLOCK_MONOTONIC must share their zero
		// point.
		struct timespec ts = {(time_t)(target / 1000000000ULL),
				      (long)(target % 1000000000ULL)};
		// A signal ends the sleep early with a nonzero result. As the time is absolute, sleeping
		// again with the same ts does not lengthen the wait.
		while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0)
			;
		errors.push_back((double)(os_gettime_ns() - target) / 1000.0);
	}
	report_errors(state, errors);
}
BENCHMARK(BM_clock_nanosleep_abs)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(16667)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
