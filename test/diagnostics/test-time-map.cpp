// The profiler's histogram map: Robin Hood insertion and incremental growth.
#include "util/profiler-time-map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Every (time, count) in both slot arrays, summed per time.
std::map<uint64_t, uint64_t> contents(const time_count_map &map)
{
	std::map<uint64_t, uint64_t> out;
	for (size_t i = 0; i < map.size; i++)
		if (map.entries[i].probes)
			out[map.entries[i].time] += map.entries[i].count;
	for (size_t i = 0; map.old_entries && i < map.old_size; i++)
		if (map.old_entries[i].probes)
			out[map.old_entries[i].time] += map.old_entries[i].count;
	return out;
}

size_t occupied_slots(const time_count_map &map)
{
	size_t n = 0;
	for (size_t i = 0; i < map.size; i++)
		n += map.entries[i].probes != 0;
	return n;
}

} // namespace

TEST(TimeCountMap, FirstTimeTakesTheOneSlotAndRepeatsOnlyCount)
{
	time_count_map map = {};
	time_count_map_add(&map, 1500, 1);
	time_count_map_add(&map, 1500, 2);
	ASSERT_EQ(map.size, 1u);
	EXPECT_EQ(map.occupied, 1u);
	EXPECT_EQ(map.entries[0].time, 1500u);
	EXPECT_EQ(map.entries[0].count, 3u);
	EXPECT_EQ(map.entries[0].probes, 1u);
	time_count_map_free(&map);
}

TEST(TimeCountMap, SecondTimeGrowsTo16AndOldEntryMovesLater)
{
	time_count_map map = {};
	time_count_map_add(&map, 100, 4);
	time_count_map_add(&map, 200, 1);

	ASSERT_EQ(map.size, 16u);
	ASSERT_NE(map.old_entries, nullptr) << "the first time waits in the old array";
	EXPECT_EQ(map.old_occupied, 1u);
	EXPECT_EQ(map.occupied, 1u);

	// The same time arrives in the new array before the old entry has moved; the counts
	// are added together when it moves.
	time_count_map_add(&map, 100, 3);
	EXPECT_EQ(contents(map), (std::map<uint64_t, uint64_t>{{100, 7}, {200, 1}}));

	time_count_map_migrate(&map, 8);
	EXPECT_EQ(map.old_entries, nullptr);
	EXPECT_EQ(map.occupied, 2u);
	EXPECT_EQ(occupied_slots(map), 2u);
	EXPECT_EQ(contents(map), (std::map<uint64_t, uint64_t>{{100, 7}, {200, 1}}));
	time_count_map_free(&map);
}

TEST(TimeCountMap, MigrationMovesAtMostNPerCall)
{
	time_count_map map = {};
	uint64_t t = 1;
	// Grow past 16 slots, settle, then add distinct times until the next growth.
	while (map.size < 32)
		time_count_map_add(&map, 1000 * t++, 1);
	time_count_map_migrate_all(&map);
	const size_t size_before = map.size;
	while (map.size == size_before)
		time_count_map_add(&map, 1000 * t++, 1);

	ASSERT_NE(map.old_entries, nullptr);
	const size_t waiting = map.old_occupied;
	ASSERT_GT(waiting, 8u);
	time_count_map_migrate(&map, 8);
	EXPECT_EQ(map.old_occupied, waiting - 8);
	time_count_map_migrate_all(&map);
	EXPECT_EQ(map.old_entries, nullptr);
	EXPECT_EQ(map.occupied, size_t(t - 1));
	time_count_map_free(&map);
}

// A long random run, migrating the way the profiler does, against a reference map.
TEST(TimeCountMap, RandomAdditionsMatchReference)
{
	for (uint64_t spread : {7ull, 300ull, 100000ull}) {
		time_count_map map = {};
		std::map<uint64_t, uint64_t> ref;
		std::mt19937_64 rng(spread);
		for (int i = 0; i < 20000; i++) {
			uint64_t t = rng() % spread;
			uint64_t c = 1 + rng() % 3;
			time_count_map_migrate(&map, 8);
			time_count_map_add(&map, t, c);
			ref[t] += c;
			ASSERT_LE(map.occupied, map.size);
		}
		EXPECT_EQ(contents(map), ref) << "spread " << spread;
		time_count_map_migrate_all(&map);
		EXPECT_EQ(contents(map), ref) << "spread " << spread;
		EXPECT_EQ(map.occupied, ref.size());
		EXPECT_EQ(occupied_slots(map), ref.size());
		time_count_map_free(&map);
	}
}
