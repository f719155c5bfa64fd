/* The profiler's snapshot dump and the wrap-up at the end of a run. */
#include "profiler-dump.h"
#include "config-paths.h"
#include "log-handler.h"

#include <util/base.h>
#include <util/bmem.h>

// Ends a run's profiling: FinishProfiler prints a snapshot and dumps it under the name of the
// current log file. A run that never got a log file has no dump path, so its data is only printed.
std::string ProfilerDumpPath(const std::string &log_file_name)
{
	size_t dot = log_file_name.rfind('.');
	if (log_file_name.empty() || dot == std::string::npos)
		return std::string();
	char *folder = ProgramDataPathPtr("tavi/profiler_data/");
	if (!folder)
		return std::string();
	// Only the last extension goes: "a.b.txt" gives "a.b.csv.gz".
	std::string path = folder + log_file_name.substr(0, dot) + ".csv.gz";
	bfree(folder);
	return path;
}

void DumpProfilerSnapshot(profiler_snapshot_t *snap)
{
	std::string path = ProfilerDumpPath(CurrentLogFileName());
	if (path.empty())
		return;
	if (!profiler_snapshot_dump_csv_gz(snap, path.c_str()))
		blog(LOG_WARNING, "Could not save profiler data to '%s'", path.c_str());
}

void FinishProfiler()
{
	profiler_stop();
	// Taken after the stop and before profiler_free, which discards the recorded data.
	profiler_snapshot_t *snap = profile_snapshot_create();
	profiler_print(snap);
	profiler_print_time_between_calls(snap);
	DumpProfilerSnapshot(snap);
	profiler_free();
	profile_snapshot_free(snap);
}
