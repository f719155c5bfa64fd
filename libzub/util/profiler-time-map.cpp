// Robin Hood hash map of time -> count with incremental growth, for the profiler.
#include "profiler-time-map.h"
#include "bmem.h"

#include <utility>

namespace {

constexpr double max_load = 0.7;

time_count_slot *new_slots(size_t n)
{
	return static_cast<time_count_slot *>(bzalloc(n * sizeof(time_count_slot)));
}

void grow(time_count_map *map)
{
	time_count_map_migrate_all(map);

	// Re-adding during the migration above may itself have grown the map and left a new
	// old array behind; it is drained the same way before it is replaced.
	while (map->old_entries)
		time_count_map_migrate_all(map);

	size_t new_size = map->size * 2;
	if (new_size < 16)
		new_size = 16;

	map->old_entries = map->entries;
	map->old_size = map->size;
	map->old_start_index = 0;
	map->old_occupied = map->occupied;

	map->entries = new_slots(new_size);
	map->size = new_size;
	map->occupied = 0;

	if (map->old_occupied == 0) {
		bfree(map->old_entries);
		map->old_entries = nullptr;
		map->old_size = 0;
	}
}

} // namespace

void time_count_map_add(time_count_map *map, uint64_t time, uint64_t count)
{
	if (!map->entries) {
		map->entries = new_slots(1);
		map->size = 1;
	}

	time_count_slot item = {1, time, count};

restart:
	uint64_t home = item.time % map->size;
	for (uint64_t d = item.probes;; d++) {
		time_count_slot &slot = map->entries[(home + d) % map->size];

		if (slot.probes == 0) {
			slot = {d, item.time, item.count};
			map->occupied++;
			return;
		}
		if (slot.time == item.time) {
			slot.count += item.count;
			return;
		}
		if (slot.probes < d) {
			if (double(map->occupied) / double(map->size) > max_load) {
				grow(map);
				item.probes = 1;
				goto restart;
			}
			time_count_slot displaced = slot;
			slot = {d, item.time, item.count};
			item = displaced;
			home = item.time % map->size;
			d = item.probes;
		}
	}
}

void time_count_map_migrate(time_count_map *map, size_t n)
{
	// The map fields are re-read every turn: a re-add may grow the map, which drains
	// and replaces the old array under this loop.
	while (n > 0 && map->old_entries && map->old_occupied > 0) {
		if (map->old_start_index >= map->old_size)
			break;
		time_count_slot slot = map->old_entries[map->old_start_index++];
		if (slot.probes == 0)
			continue;
		map->old_occupied--;
		n--;
		time_count_map_add(map, slot.time, slot.count);
	}

	if (map->old_entries &&
	    (map->old_occupied == 0 || map->old_start_index >= map->old_size)) {
		bfree(map->old_entries);
		map->old_entries = nullptr;
		map->old_size = 0;
		map->old_start_index = 0;
		map->old_occupied = 0;
	}
}

void time_count_map_migrate_all(time_count_map *map)
{
	while (map->old_entries)
		time_count_map_migrate(map, SIZE_MAX);
}

void time_count_map_free(time_count_map *map)
{
	bfree(map->entries);
	bfree(map->old_entries);
	*map = time_count_map{};
}
