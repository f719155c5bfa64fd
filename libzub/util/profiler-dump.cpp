// Profiler snapshots as CSV, plain or gzip-compressed.
#include "profiler-internal.h"
#include "dstr.h"
#include "platform.h"

#include <cstdio>
#include <zlib.h>

namespace {

// Writes a snapshot as CSV, one row for each distinct time of an entry, through a callback that
// hides whether the output is a plain or a gzip file. write_csv emits the header and walks the
// roots; write_entry writes an entry's own rows before descending into its children. A single dstr
// is passed down and reused for the rows, so a callback must consume the line before it returns.
// The id columns are addresses, which link rows only within one dump.
template<typename Write>
void write_entry(const profiler_snapshot_entry_t *entry, const profiler_snapshot_entry_t *parent,
		 dstr *line, Write &&write)
{
	const void *id = entry;
	const void *parent_id = parent;
	const void *name_id = entry->name;
	const void *parent_name_id = parent ? parent->name : nullptr;

	for (size_t i = 0; i < entry->times.num; i++) {
		const profiler_time_count &tc = entry->times.array[i];
		// The literal 0 marks a duration row; interval rows carry the expected time in that
		// column.
		dstr_printf(line, "%p,%p,%p,%p,%s,0,%llu,%llu\n", id, parent_id, name_id,
			    parent_name_id, entry->name, (unsigned long long)tc.time_delta,
			    (unsigned long long)tc.count);
		write(line);
	}
	for (size_t i = 0; i < entry->times_between_calls.num; i++) {
		const profiler_time_count &tc = entry->times_between_calls.array[i];
		dstr_printf(line, "%p,%p,%p,%p,%s,%llu,%llu,%llu\n", id, parent_id, name_id,
			    parent_name_id, entry->name,
			    (unsigned long long)entry->expected_time_between_calls,
			    (unsigned long long)tc.time_delta, (unsigned long long)tc.count);
		write(line);
	}

	for (size_t i = 0; i < entry->children.num; i++)
		write_entry(&entry->children.array[i], entry, line, write);
}

template<typename Write>
void write_csv(const profiler_snapshot_t *snap, Write &&write)
{
	dstr line = {};
	dstr_copy(&line, "id,parent_id,name_id,parent_name_id,name,time_between_calls,"
			 "time_delta_µs,count\n");
	write(&line);
	// A null snapshot still yields a file, holding just the header.
	if (snap) {
		for (size_t i = 0; i < snap->roots.num; i++)
			write_entry(&snap->roots.array[i], nullptr, &line, write);
	}
	dstr_free(&line);
}

} // namespace

bool profiler_snapshot_dump_csv(const profiler_snapshot_t *snap, const char *filename)
{
	FILE *f = os_fopen(filename, "wb+");
	if (!f)
		return false;
	write_csv(snap, [f](const dstr *line) { fwrite(line->array, 1, line->len, f); });
	fclose(f);
	return true;
}

bool profiler_snapshot_dump_csv_gz(const profiler_snapshot_t *snap, const char *filename)
{
	if (!filename)
		return false;
	gzFile gz = gzopen(filename, "wb");
	if (!gz)
		return false;
	write_csv(snap, [gz](const dstr *line) { gzwrite(gz, line->array, unsigned(line->len)); });
	gzclose_w(gz);
	return true;
}
