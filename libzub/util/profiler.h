/* The profiler: timed, nested sections per thread and process-wide statistics.
 *
 * Code brackets a section with profile_start()/profile_end().  Sections nest into one call
 * tree per outermost ("root") section and thread; when a root ends, its tree is merged
 * into a statistics tree (a histogram of durations per section under its parent, and for
 * roots registered with an expected interval, a histogram of the time between starts).
 *
 * Section names are compared by ADDRESS, never by text: pass string constants or names
 * kept in a name store, and the very same pointer at start and end.
 *
 * Units: durations are measured in ns (os_gettime_ns), kept in whole µs ((ns + 500) / 1000)
 * and printed in ms.
 *
 * Threads: every function may be called from any thread.  Nested sections touch only the
 * calling thread's state; ending a root takes the global profiler lock, then that root's
 * own lock (always in this order). */
#pragma once

#include "c99defs.h"
#include "darray.h"

ZUB_EXTERN_C_BEGIN

/* --- control ----------------------------------------------------------------------- */

/* Enables or disables collection.  Roots that end while disabled are dropped, and the
 * thread that ended one stops profiling until profile_reenable_thread(). */
EXPORT void profiler_start(void);
EXPORT void profiler_stop(void);

/* Disables the profiler and frees every root, call tree and statistic.  Meant for
 * shutdown; a thread that ends a root afterwards finds the profiler disabled. */
EXPORT void profiler_free(void);

/* While enabled: creates the root statistics of name if needed and sets its expected
 * time between calls (given in ns, kept in µs).  While disabled: switches profiling off
 * for the calling thread. */
EXPORT void profile_register_root(const char *name, uint64_t expected_time_between_calls);

/* Switches a thread that stopped profiling back to the global enabled state. */
EXPORT void profile_reenable_thread(void);

/* --- measuring --------------------------------------------------------------------- */

/* Opens a section on the calling thread. */
EXPORT void profile_start(const char *name);

/* Closes the calling thread's innermost section.  A name that differs (by address) from
 * the open one is logged; when an enclosing section has that name, every section up to
 * and including it is closed, otherwise nothing is. */
EXPORT void profile_end(const char *name);

/* --- name store: names with a stable address ----------------------------------------- */

typedef struct profiler_name_store profiler_name_store_t;

/* A new, empty store, or null when its lock cannot be created. */
EXPORT profiler_name_store_t *profiler_name_store_create(void);

/* Frees every stored name and the store; null is ignored.  No name of the store may be in
 * use by the profiler's statistics or snapshots afterwards. */
EXPORT void profiler_name_store_free(profiler_name_store_t *store);

/* Formats a name and keeps it until the store is freed; the result's address stays valid
 * and can serve as a section name.  Thread-safe. */
EXPORT const char *profile_store_name(profiler_name_store_t *store, const char *format, ...)
	PRINTFATTR(2, 3);

/* --- snapshots ---------------------------------------------------------------------- */

typedef struct profiler_time_count {
	uint64_t time_delta; /* µs */
	uint64_t count;
} profiler_time_count;

typedef DARRAY(profiler_time_count) profiler_time_entries_t;

typedef struct profiler_snapshot profiler_snapshot_t;
typedef struct profiler_snapshot_entry profiler_snapshot_entry_t;

/* Return false to stop the walk. */
typedef bool (*profiler_entry_enum_func)(void *context, profiler_snapshot_entry_t *entry);
/* Set *remove (false beforehand) to drop the root; return false to stop the walk. */
typedef bool (*profiler_name_filter_func)(void *data, const char *name, bool *remove);

/* An independent copy of all roots' statistics; release with profile_snapshot_free. */
EXPORT profiler_snapshot_t *profile_snapshot_create(void);
EXPORT void profile_snapshot_free(profiler_snapshot_t *snap);

EXPORT size_t profiler_snapshot_num_roots(profiler_snapshot_t *snap);
EXPORT void profiler_snapshot_enumerate_roots(profiler_snapshot_t *snap,
					      profiler_entry_enum_func func, void *context);
/* Removed roots are freed at once and taken out of the snapshot. */
EXPORT void profiler_snapshot_filter_roots(profiler_snapshot_t *snap,
					   profiler_name_filter_func func, void *data);

EXPORT size_t profiler_snapshot_num_children(profiler_snapshot_entry_t *entry);
EXPORT void profiler_snapshot_enumerate_children(profiler_snapshot_entry_t *entry,
						 profiler_entry_enum_func func, void *context);

/* Entry accessors; each gives 0 or null for a null entry.  Time lists are sorted by time,
 * largest first, and belong to the snapshot.  Times are in µs.  min_time starts at the
 * largest unsigned value, so a list without entries has min > max. */
EXPORT const char *profiler_snapshot_entry_name(profiler_snapshot_entry_t *entry);
EXPORT profiler_time_entries_t *profiler_snapshot_entry_times(profiler_snapshot_entry_t *entry);
EXPORT uint64_t profiler_snapshot_entry_min_time(profiler_snapshot_entry_t *entry);
EXPORT uint64_t profiler_snapshot_entry_max_time(profiler_snapshot_entry_t *entry);
EXPORT uint64_t profiler_snapshot_entry_overall_count(profiler_snapshot_entry_t *entry);
/* Empty unless the root registered an expected time between calls. */
EXPORT profiler_time_entries_t *
profiler_snapshot_entry_times_between_calls(profiler_snapshot_entry_t *entry);
EXPORT uint64_t profiler_snapshot_entry_expected_time_between_calls(profiler_snapshot_entry_t *entry);
EXPORT uint64_t profiler_snapshot_entry_min_time_between_calls(profiler_snapshot_entry_t *entry);
EXPORT uint64_t profiler_snapshot_entry_max_time_between_calls(profiler_snapshot_entry_t *entry);
EXPORT uint64_t
profiler_snapshot_entry_overall_between_calls_count(profiler_snapshot_entry_t *entry);

/* --- output ------------------------------------------------------------------------ */

/* Log the statistics tree at info level; a null snapshot means "take one now". */
EXPORT void profiler_print(profiler_snapshot_t *snap);
EXPORT void profiler_print_time_between_calls(profiler_snapshot_t *snap);

/* Write the snapshot as CSV (one row per recorded time and count), plain or gzip
 * compressed.  False when the file cannot be opened; write errors are not reported. */
EXPORT bool profiler_snapshot_dump_csv(const profiler_snapshot_t *snap, const char *filename);
EXPORT bool profiler_snapshot_dump_csv_gz(const profiler_snapshot_t *snap, const char *filename);

ZUB_EXTERN_C_END
