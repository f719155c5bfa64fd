// Pair selection while deinterlacing, with synthetic timestamps and no graphics: the
// first pair, unbuffered sources keeping only the newest pair, timestamp jumps that
// re-establish the display offset, and the rotation that swaps the reported size.
#include "async-video-fixture.h"

namespace
{

constexpr uint64_t kT0 = 10000000000ULL;
constexpr uint64_t kS0 = 50000000000ULL;
constexpr uint64_t kMs = 1000000ULL;
constexpr uint64_t kField = 16666667ULL; /* 60 fields per second */

} // namespace

TEST_F(async_core_test, DeinterlacingTakesFramesInPairs)
{
	zub_source_set_deinterlace_mode(source, ZUB_DEINTERLACE_MODE_BLEND);
	for (int i = 0; i < 3; i++)
		push(kT0 + (uint64_t)i * kField);

	/* The first tick takes the first two frames as previous and current. */
	EXPECT_EQ(tick(kS0), kT0 + kField);
	ASSERT_NE(state().prev, nullptr);
	EXPECT_EQ(state().prev->timestamp, kT0);
	EXPECT_EQ(state().deinterlace_half_duration, (uint32_t)(kField / 2));
	EXPECT_EQ(state().deinterlace_frame_ts, kT0 + kField);
	EXPECT_EQ(state().deinterlace_offset, kS0 - (kT0 + kField));
	EXPECT_EQ(state().queue.num, 1u);

	/* The pair of the last tick goes back to the cache before the next is chosen. */
	push(kT0 + 3 * kField);
	tick(kS0 + 2 * kField + 3 * kMs);
	for (size_t i = 0; i < state().cache.num; i++) {
		const struct zub_async_cache_entry &e = state().cache.array[i];
		if (e.frame->timestamp < kT0 + 2 * kField) {
			EXPECT_FALSE(e.used);
			EXPECT_FALSE(e.frame->prev_frame);
		}
	}
}

TEST_F(async_core_test, UnbufferedDeinterlacingKeepsTheNewestPair)
{
	zub_source_set_async_unbuffered(source, true);
	zub_source_set_deinterlace_mode(source, ZUB_DEINTERLACE_MODE_YADIF_2X);
	push(kT0);
	push(kT0 + kField);
	ASSERT_EQ(tick(kS0), kT0 + kField);

	/* A backlog: all but the newest two go back to the cache. */
	for (int i = 2; i < 8; i++)
		push(kT0 + (uint64_t)i * kField);
	EXPECT_EQ(tick(kS0 + 500 * kMs), kT0 + 7 * kField);
	ASSERT_NE(state().prev, nullptr);
	EXPECT_EQ(state().prev->timestamp, kT0 + 6 * kField);
	EXPECT_EQ(state().queue.num, 0u);
}

TEST_F(async_core_test, DeinterlacingResynchronisesAfterAJump)
{
	zub_source_set_deinterlace_mode(source, ZUB_DEINTERLACE_MODE_LINEAR_2X);
	push(kT0);
	push(kT0 + kField);
	ASSERT_EQ(tick(kS0), kT0 + kField);

	const uint64_t restart = kT0 + 7000 * kMs;
	push(restart);
	push(restart + kField);
	const uint64_t sys = kS0 + 2 * kField;
	EXPECT_NE(tick(sys), 0u);
	EXPECT_GE(state().cur->timestamp, restart);
	EXPECT_EQ(state().deinterlace_offset, sys - state().deinterlace_frame_ts);
}

TEST_F(async_core_test, RotationSwapsTheReportedSize)
{
	push(kT0, VIDEO_FORMAT_I420, 16, 8);
	ASSERT_EQ(tick(kS0), kT0);
	ASSERT_TRUE(source->async_active);

	struct rotation_case {
		long degrees;
		uint32_t width, height;
	} cases[] = {{0, 16, 8}, {90, 8, 16}, {180, 16, 8}, {270, 8, 16}, {-90, 8, 16}};
	for (const rotation_case &c : cases) {
		SCOPED_TRACE(c.degrees);
		zub_source_set_async_rotation(source, c.degrees);
		EXPECT_EQ(zub_source_get_width(source), c.width);
		EXPECT_EQ(zub_source_get_height(source), c.height);
	}
	zub_source_set_async_rotation(nullptr, 90);
}

TEST_F(async_core_test, LateFieldsAreSkippedAndTheNewestPairIsMarked)
{
	zub_source_set_deinterlace_mode(source, ZUB_DEINTERLACE_MODE_BLEND_2X);
	push(kT0);
	push(kT0 + kField);
	ASSERT_EQ(tick(kS0), kT0 + kField);

	/* Four frames, all late by the next tick: the last two make the pair shown. */
	for (int i = 2; i < 6; i++)
		push(kT0 + (uint64_t)i * kField);
	EXPECT_EQ(tick(kS0 + 5 * kField), kT0 + 5 * kField);
	ASSERT_NE(state().prev, nullptr);
	EXPECT_EQ(state().prev->timestamp, kT0 + 4 * kField);
	EXPECT_EQ(state().queue.num, 0u);

	/* Skipped frames are back in the cache without the first-field mark, so a later
	 * arrival that reuses one is not taken for the first half of a pair. */
	for (size_t i = 0; i < state().cache.num; i++) {
		const struct zub_async_cache_entry &e = state().cache.array[i];
		if (!e.used)
			EXPECT_FALSE(e.frame->prev_frame) << e.frame->timestamp;
	}
}
