// Profiler snapshots: walking, filtering, accessors and release.
#include "profiler-internal.h"

#include <algorithm>

namespace {

// Works on finished snapshots: sorts their time lists, releases them, drops unwanted roots and
// hands out their fields. A snapshot owns its entry tree and time lists, while the entry names are
// borrowed and not freed here. The accessors accept null and answer with 0 or null. Pointers to
// entries and time lists reach into the snapshot, so they end with it. Nothing here takes a lock,
// so a snapshot must not be changed by one thread while another reads it.
void sort_times(profiler_time_entries_t *times)
{
	std::sort(times->array, times->array + times->num,
		  [](const profiler_time_count &a, const profiler_time_count &b) {
			  // Largest first, the order in which time_at_share in the printer walks the list.
			  return a.time_delta > b.time_delta;
		  });
}

// Takes the untyped darray so that the roots and children lists can share it. A false return from
// func stops the walk.
void enumerate(const darray *list, profiler_entry_enum_func func, void *context)
{
	if (!func)
		return;
	auto *entries = static_cast<profiler_snapshot_entry_t *>(list->array);
	for (size_t i = 0; i < list->num; i++) {
		if (!func(context, &entries[i]))
			break;
	}
}

} // namespace

void profile_snapshot_entry_sort(profiler_snapshot_entry_t *entry)
{
	sort_times(&entry->times);
	sort_times(&entry->times_between_calls);
	for (size_t i = 0; i < entry->children.num; i++)
		profile_snapshot_entry_sort(&entry->children.array[i]);
}

void profile_snapshot_entry_free(profiler_snapshot_entry_t *entry)
{
	// Children go first, since freeing the array would lose the lists that its elements own.
	for (size_t i = 0; i < entry->children.num; i++)
		profile_snapshot_entry_free(&entry->children.array[i]);
	da_free(entry->children);
	da_free(entry->times);
	da_free(entry->times_between_calls);
}

void profile_snapshot_free(profiler_snapshot_t *snap)
{
	if (!snap)
		return;
	for (size_t i = 0; i < snap->roots.num; i++)
		profile_snapshot_entry_free(&snap->roots.array[i]);
	da_free(snap->roots);
	bfree(snap);
}

size_t profiler_snapshot_num_roots(profiler_snapshot_t *snap)
{
	return snap ? snap->roots.num : 0;
}

void profiler_snapshot_enumerate_roots(profiler_snapshot_t *snap, profiler_entry_enum_func func,
				       void *context)
{
	if (snap)
		enumerate(&snap->roots.da, func, context);
}

// The return value of func says whether to go on and its third argument whether to remove, so one
// call can drop a root and end the walk.
void profiler_snapshot_filter_roots(profiler_snapshot_t *snap, profiler_name_filter_func func,
				    void *data)
{
	if (!snap || !func)
		return;
	for (size_t i = 0; i < snap->roots.num;) {
		// Reset for each root, so a func that leaves it alone keeps the root.
		bool remove = false;
		bool res = func(data, snap->roots.array[i].name, &remove);
		if (remove) {
			profile_snapshot_entry_free(&snap->roots.array[i]);
			// Erasing shifts the next root into slot i, so the index stays put on this branch.
			da_erase(snap->roots, i);
		} else {
			i++;
		}
		if (!res)
			break;
	}
}

size_t profiler_snapshot_num_children(profiler_snapshot_entry_t *entry)
{
	return entry ? entry->children.num : 0;
}

void profiler_snapshot_enumerate_children(profiler_snapshot_entry_t *entry,
					  profiler_entry_enum_func func, void *context)
{
	if (entry)
		enumerate(&entry->children.da, func, context);
}

const char *profiler_snapshot_entry_name(profiler_snapshot_entry_t *entry)
{
	return entry ? entry->name : nullptr;
}

profiler_time_entries_t *profiler_snapshot_entry_times(profiler_snapshot_entry_t *entry)
{
	return entry ? &entry->times : nullptr;
}

uint64_t profiler_snapshot_entry_min_time(profiler_snapshot_entry_t *entry)
{
	return entry ? entry->min_time : 0;
}

uint64_t profiler_snapshot_entry_max_time(profiler_snapshot_entry_t *entry)
{
	return entry ? entry->max_time : 0;
}

uint64_t profiler_snapshot_entry_overall_count(profiler_snapshot_entry_t *entry)
{
	return entry ? entry->overall_count : 0;
}

profiler_time_entries_t *profiler_snapshot_entry_times_between_calls(profiler_snapshot_entry_t *entry)
{
	return entry ? &entry->times_between_calls : nullptr;
}

uint64_t profiler_snapshot_entry_expected_time_between_calls(profiler_snapshot_entry_t *entry)
{
	return entry ? entry->expected_time_between_calls : 0;
}

uint64_t profiler_snapshot_entry_min_time_between_calls(profiler_snapshot_entry_t *entry)
{
	return entry ? entry->min_time_between_calls : 0;
}

uint64_t profiler_snapshot_entry_max_time_between_calls(profiler_snapshot_entry_t *entry)
{
	return entry ? entry->max_time_between_calls : 0;
}

uint64_t profiler_snapshot_entry_overall_between_calls_count(profiler_snapshot_entry_t *entry)
{
	return entry ? entry->overall_between_calls_count : 0;
}
