/* Signal emission speed with 1 and 10 connections, procedure calls, call-data stores and
 * task-queue round trips.
 *
 * A counting allocator is installed before anything else allocates, so every benchmark
 * reports the core allocations made per iteration ("allocs/iter"); the emission with a
 * fixed 128-byte call-data block must show 0.  The program also checks that directly and
 * exits non-zero when an emission allocated. */
#include "callback/calldata.h"
#include "callback/proc.h"
#include "callback/signal.h"
#include "util/bmem.h"
#include "util/task.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> alloc_calls{0};

void *counting_malloc(size_t size)
{
	alloc_calls.fetch_add(1, std::memory_order_relaxed);
	return malloc(size);
}

void *counting_realloc(void *ptr, size_t size)
{
	alloc_calls.fetch_add(1, std::memory_order_relaxed);
	return realloc(ptr, size);
}

void counting_free(void *ptr)
{
	free(ptr);
}

void on_volume_level(void *param, calldata_t *cd)
{
	double level;
	calldata_get_float(cd, "level", &level);
	*static_cast<double *>(param) += level;
}

signal_handler_t *make_handler(int connections, double *sink)
{
	signal_handler_t *h = signal_handler_create();
	signal_handler_add(h, "void source_volume_level(ptr source, float level, float magnitude, "
			      "float peak)");
	/* Distinct parameters so that every connection is kept. */
	for (int i = 0; i < connections; i++)
		signal_handler_connect(h, "source_volume_level", on_volume_level, sink + i);
	return h;
}

void emit_fixed(signal_handler_t *h, void *source)
{
	uint8_t stack[128];
	calldata_t cd;
	calldata_init_fixed(&cd, stack, sizeof(stack));
	calldata_set_ptr(&cd, "source", source);
	calldata_set_float(&cd, "level", 0.5);
	calldata_set_float(&cd, "magnitude", 0.25); /* 103 of the 128 bytes */
	signal_handler_signal(h, "source_volume_level", &cd);
}

void report_allocs(benchmark::State &state, long before)
{
	state.counters["allocs/iter"] = benchmark::Counter(
		(double)(alloc_calls.load() - before) / (double)state.iterations());
}

void BM_EmitFixed(benchmark::State &state)
{
	int connections = (int)state.range(0);
	double sink[10] = {0};
	signal_handler_t *h = make_handler(connections, sink);

	long before = alloc_calls.load();
	for (auto _ : state)
		emit_fixed(h, h);
	report_allocs(state, before);
	state.counters["emissions/s"] =
		benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	benchmark::DoNotOptimize(sink[0]);
	signal_handler_destroy(h);
}
BENCHMARK(BM_EmitFixed)->Arg(1)->Arg(10);

/* The same emission with a dynamic block: one allocation per emission, for comparison. */
void BM_EmitDynamic(benchmark::State &state)
{
	double sink[10] = {0};
	signal_handler_t *h = make_handler((int)state.range(0), sink);

	long before = alloc_calls.load();
	for (auto _ : state) {
		calldata_t cd;
		calldata_init(&cd);
		calldata_set_ptr(&cd, "source", h);
		calldata_set_float(&cd, "level", 0.5);
		calldata_set_float(&cd, "magnitude", 0.25);
		signal_handler_signal(h, "source_volume_level", &cd);
		calldata_free(&cd);
	}
	report_allocs(state, before);
	state.counters["emissions/s"] =
		benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	signal_handler_destroy(h);
}
BENCHMARK(BM_EmitDynamic)->Arg(1)->Arg(10);

void BM_ProcCall(benchmark::State &state)
{
	proc_handler_t *ph = proc_handler_create();
	double sink = 0;
	proc_handler_add(ph, "void a(int x)", on_volume_level, &sink);
	proc_handler_add(ph, "void b(int x)", on_volume_level, &sink);
	proc_handler_add(ph, "void twitch_ingests_refresh(int seconds)", on_volume_level, &sink);

	long before = alloc_calls.load();
	for (auto _ : state) {
		uint8_t stack[128];
		calldata_t cd;
		calldata_init_fixed(&cd, stack, sizeof(stack));
		calldata_set_int(&cd, "seconds", 10);
		proc_handler_call(ph, "twitch_ingests_refresh", &cd);
	}
	report_allocs(state, before);
	proc_handler_destroy(ph);
}
BENCHMARK(BM_ProcCall);

void noop_task(void *) {}

void BM_TaskQueueRoundTrip(benchmark::State &state)
{
	os_task_queue_t *tq = os_task_queue_create();
	for (auto _ : state) {
		os_task_queue_queue_task(tq, noop_task, nullptr);
		os_task_queue_wait(tq);
	}
	os_task_queue_destroy(tq);
}
BENCHMARK(BM_TaskQueueRoundTrip);

/* Direct check, independent of the benchmark runs: 10 connections, many emissions. */
bool fixed_emission_allocates_nothing()
{
	double sink[10] = {0};
	signal_handler_t *h = make_handler(10, sink);
	emit_fixed(h, h); /* any one-time set-up outside the measured loop */

	long calls_before = alloc_calls.load();
	long live_before = bnum_allocs();
	for (int i = 0; i < 100000; i++)
		emit_fixed(h, h);
	long calls = alloc_calls.load() - calls_before;
	long live = bnum_allocs() - live_before;
	signal_handler_destroy(h);

	printf("fixed-block emission, 10 connections, 100000 emissions: %ld allocation calls, "
	       "%ld live blocks added\n",
	       calls, live);
	return calls == 0 && live == 0;
}

} // namespace

int main(int argc, char **argv)
{
	struct base_allocator counting = {counting_malloc, counting_realloc, counting_free};
	base_set_allocator(&counting);

	bool ok = fixed_emission_allocates_nothing();

	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return ok ? 0 : 1;
}
