// Key-name lookups as loading saved bindings does them: the name map against the scan of
// all key names that runs without a started core, for every key name in one iteration.
// Prints the ratio.
#include "ratio-reporter.h"
#include "zub-hotkey.h"
#include "zub-key-name-map.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

/* Every key name, in a shuffled but fixed order so neither method gains from code order. */
const std::vector<std::string> &Names()
{
	static const std::vector<std::string> names = [] {
		std::vector<std::string> v;
		for (int i = 0; i < ZUB_KEY_LAST_VALUE; i++)
			v.push_back(zub_key_to_name((zub_key_t)((i * 379) % ZUB_KEY_LAST_VALUE)));
		return v;
	}();
	return names;
}

void BM_NameMap(benchmark::State &state)
{
	zub_key_name_map *map = zub_key_name_map_build();
	for (auto _ : state) {
		int sum = 0;
		for (const std::string &name : Names()) {
			int code = 0;
			zub_key_name_map_find(map, name.c_str(), &code);
			sum += code;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)Names().size());
	zub_key_name_map_destroy(map);
}

void BM_LinearScan(benchmark::State &state)
{
	for (auto _ : state) {
		int sum = 0;
		for (const std::string &name : Names())
			sum += zub_key_from_name(name.c_str());
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)Names().size());
}

BENCHMARK(BM_NameMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearScan)->Unit(benchmark::kMicrosecond);


} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	auto map = reporter.times.find("BM_NameMap");
	auto scan = reporter.times.find("BM_LinearScan");
	if (map != reporter.times.end() && scan != reporter.times.end() && map->second > 0) {
		double n = (double)Names().size();
		printf("Name map vs linear scan, %zu names: %.1fx faster (%.1f ns vs %.1f ns per "
		       "lookup)\n",
		       Names().size(), scan->second / map->second, map->second * 1000.0 / n,
		       scan->second * 1000.0 / n);
	}
	return 0;
}
