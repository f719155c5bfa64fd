/* The run's profiler wrap-up: the snapshot dumped as gzip-compressed CSV into
 * "tavi/profiler_data" under the name of the run's log file.  Interface thread. */
#pragma once

#include <util/profiler.h>

#include <string>

/* "<program data>/tavi/profiler_data/" + the log file name up to its last "." +
 * ".csv.gz"; empty when the log name is empty or holds no ".". */
std::string ProfilerDumpPath(const std::string &log_file_name);

/* Dumps snap to ProfilerDumpPath(CurrentLogFileName()); nothing without a path; a failed
 * dump logs "Could not save profiler data to '%s'" at warning level. */
void DumpProfilerSnapshot(profiler_snapshot_t *snap);

/* Stops the profiler, prints the snapshot and the times between calls, dumps it, frees
 * the profiler and the snapshot.  Runs on every way out of RunApplication. */
void FinishProfiler();
