/* The profiler's histogram: a hash map from a time in µs to a count.
 *
 * Open addressing with Robin Hood displacement.  Growing does not rehash at once: the
 * current slots become the "old" array and their entries move over a few at a time on
 * later additions (time_count_map_migrate), so no single frame pays for a full rehash.
 * A zero-filled map is a valid empty map.  No lock: the owning root's lock guards it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

struct time_count_slot {
	uint64_t probes; /* probe distance; 0 = empty */
	uint64_t time;
	uint64_t count;
};

struct time_count_map {
	size_t size;     /* slots */
	size_t occupied; /* slots in use */
	time_count_slot *entries;

	/* The slot array being migrated, if any. */
	time_count_slot *old_entries;
	size_t old_size;
	size_t old_start_index; /* next slot to look at */
	size_t old_occupied;    /* entries still to move */
};

/* Adds count to the time's count, inserting it when new. */
void time_count_map_add(time_count_map *map, uint64_t time, uint64_t count);

/* Moves up to n entries of the old slot array into the current one; the old array is
 * freed once it is empty. */
void time_count_map_migrate(time_count_map *map, size_t n);

/* Moves every remaining entry of the old slot array. */
void time_count_map_migrate_all(time_count_map *map);

void time_count_map_free(time_count_map *map);
