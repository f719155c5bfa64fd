/* A Google Benchmark console reporter that remembers each benchmark's best time per
 * iteration over repetitions (the shared machine makes single runs noisy), so a program can
 * print the ratio of two benchmarks measured in the same run. */
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
      public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &run : runs) {
			if (run.run_type != Run::RT_Iteration)
				continue;
			double t = run.GetAdjustedRealTime();
			auto it = times.find(run.benchmark_name());
			if (it == times.end() || t < it->second)
				times[run.benchmark_name()] = t;
		}
		ConsoleReporter::ReportRuns(runs);
	}
	std::map<std::string, double> times;
};
