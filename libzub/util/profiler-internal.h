/* Records shared by the profiler's files: snapshot entries (what the accessors, printers
 * and dumps read).  Not part of the public interface. */
#pragma once

#include "profiler.h"

struct profiler_snapshot_entry {
	const char *name;
	profiler_time_entries_t times;
	uint64_t min_time;
	uint64_t max_time;
	uint64_t overall_count;
	profiler_time_entries_t times_between_calls;
	uint64_t expected_time_between_calls;
	uint64_t min_time_between_calls;
	uint64_t max_time_between_calls;
	uint64_t overall_between_calls_count;
	DARRAY(profiler_snapshot_entry_t) children;
};

struct profiler_snapshot {
	DARRAY(profiler_snapshot_entry_t) roots;
};

/* Statistics tree of one section under its parent (defined in profiler.cpp). */
struct profile_entry;

/* Copies a statistics tree into a snapshot entry (unsorted); the caller holds the
 * root's lock.  Migrates the entry's maps completely. */
void profile_entry_copy(profile_entry *entry, profiler_snapshot_entry_t *out);
void profile_snapshot_entry_sort(profiler_snapshot_entry_t *entry);
void profile_snapshot_entry_free(profiler_snapshot_entry_t *entry);
