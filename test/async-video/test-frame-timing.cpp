// Frame selection against the core's frame clock with synthetic timestamps: pacing of
// faster and slower sources, late frames, timestamp jumps, the full queue, unbuffered
// sources, the cache across layout changes, and the second record layout's range.
#include "async-video-fixture.h"

namespace
{

constexpr uint64_t kT0 = 10000000000ULL; /* the source's clock at its first frame */
constexpr uint64_t kS0 = 50000000000ULL; /* the core's clock at the first tick */
constexpr uint64_t kMs = 1000000ULL;

} // namespace

TEST_F(async_core_test, PacingAgainstTheFrameClock)
{
	struct pacing {
		const char *name;
		uint64_t frame_ns, tick_ns;
		int ticks_per_new_frame;  /* ticks between two selections, steady state */
		int frames_per_selection; /* source frames between two shown ones */
	} cases[] = {
	    {"60 into 30", 1000000000ULL / 60, 1000000000ULL / 30, 1, 2},
	    {"30 into 60", 1000000000ULL / 30, 1000000000ULL / 60, 2, 1},
	    {"30 into 30", 1000000000ULL / 30, 1000000000ULL / 30, 1, 1},
	};

	for (const pacing &c : cases) {
		SCOPED_TRACE(c.name);
		zub_source_output_video(source, nullptr);

		/* The source delivers each frame as its time comes; the core ticks. */
		std::vector<std::pair<int, uint64_t>> shown; /* tick, frame index */
		uint64_t next_frame = 0;
		for (int k = 0; k < 60; k++) {
			const uint64_t elapsed = (uint64_t)k * c.tick_ns;
			for (; next_frame * c.frame_ns <= elapsed; next_frame++)
				push(kT0 + next_frame * c.frame_ns);
			const uint64_t ts = tick(kS0 + elapsed);
			if (ts)
				shown.emplace_back(k, (ts - kT0 + c.frame_ns / 2) / c.frame_ns);
			EXPECT_LE(state().queue.num, 3u);
		}

		ASSERT_GT(shown.size(), 20u);
		EXPECT_EQ(shown.front().second, 0u) << "the first frame is shown at once";
		for (size_t i = shown.size() - 15; i < shown.size(); i++) {
			EXPECT_EQ(shown[i].first - shown[i - 1].first, c.ticks_per_new_frame);
			EXPECT_EQ(shown[i].second - shown[i - 1].second,
				  (uint64_t)c.frames_per_selection);
		}
		/* Skipped frames went back to the cache instead of piling up. */
		EXPECT_LE(state().cache.num, 6u);
	}
}

TEST_F(async_core_test, LateFramesAndTimestampJumps)
{
	struct late_case {
		const char *name;
		std::vector<uint64_t> queued; /* after the first frame at kT0 */
		uint64_t tick_after;          /* core time after the first tick */
		uint64_t want;                /* frame shown (0: keeps the current picture) */
		size_t left_queued;
	} cases[] = {
	    {"not due yet", {kT0 + 33 * kMs}, 20 * kMs, 0, 1},
	    {"due", {kT0 + 33 * kMs}, 40 * kMs, kT0 + 33 * kMs, 0},
	    {"next less than 2 ms late is kept",
	     {kT0 + 10 * kMs, kT0 + 20 * kMs},
	     21 * kMs,
	     kT0 + 10 * kMs,
	     1},
	    {"next 3 ms late replaces it",
	     {kT0 + 10 * kMs, kT0 + 20 * kMs},
	     23 * kMs,
	     kT0 + 20 * kMs,
	     0},
	    {"a jump of 5 s shows at once", {kT0 + 5000 * kMs}, 33 * kMs, kT0 + 5000 * kMs, 0},
	    {"a step of 1 s waits", {kT0 + 1000 * kMs}, 33 * kMs, 0, 1},
	    {"a jump back shows at once", {kT0 - 3000 * kMs}, 33 * kMs, kT0 - 3000 * kMs, 0},
	};

	for (const late_case &c : cases) {
		SCOPED_TRACE(c.name);
		zub_source_output_video(source, nullptr);
		push(kT0);
		ASSERT_EQ(tick(kS0), kT0);
		for (uint64_t ts : c.queued)
			push(ts);
		EXPECT_EQ(tick(kS0 + c.tick_after), c.want);
		EXPECT_EQ(state().queue.num, c.left_queued);
	}
}

TEST_F(async_core_test, FullQueueDropsTheBacklogAndResynchronises)
{
	push(kT0);
	ASSERT_EQ(tick(kS0), kT0);

	/* Never consumed: the source is not ticked while 30 frames pile up. */
	for (int i = 1; i <= ZUB_ASYNC_QUEUE_MAX; i++)
		push(kT0 + (uint64_t)i * 33 * kMs);
	EXPECT_EQ(state().queue.num, (size_t)ZUB_ASYNC_QUEUE_MAX);

	push(kT0 + 31 * 33 * kMs);
	EXPECT_EQ(state().queue.num, 0u);
	EXPECT_EQ(state().cache.num, 0u);
	EXPECT_EQ(state().cur, nullptr);
	EXPECT_EQ(state().last_frame_ts, 0u);

	/* The next frame starts a fresh queue and is shown at the next tick, whatever the
	 * distance to the old clock. */
	push(kT0 + 40 * 33 * kMs);
	EXPECT_EQ(state().queue.num, 1u);
	EXPECT_EQ(tick(kS0 + 33 * kMs), kT0 + 40 * 33 * kMs);
}

TEST_F(async_core_test, UnbufferedShowsTheNewestFrame)
{
	zub_source_set_async_unbuffered(source, true);
	EXPECT_TRUE(zub_source_async_unbuffered(source));
	push(kT0);
	ASSERT_EQ(tick(kS0), kT0);

	/* Timestamps far in the future do not hold an unbuffered source back. */
	for (int i = 1; i <= 5; i++)
		push(kT0 + (uint64_t)i * 1000 * kMs);
	EXPECT_EQ(tick(kS0 + 1 * kMs), kT0 + 5000 * kMs);
	EXPECT_EQ(state().queue.num, 0u);
	size_t used = 0;
	for (size_t i = 0; i < state().cache.num; i++)
		used += state().cache.array[i].used;
	EXPECT_EQ(used, 1u) << "only the shown frame is still in use";
}

TEST_F(async_core_test, NullFrameStopsTheVideo)
{
	push(kT0);
	push(kT0 + 33 * kMs);
	ASSERT_EQ(tick(kS0), kT0);
	EXPECT_TRUE(source->async_active);

	zub_source_output_video(source, nullptr);
	EXPECT_FALSE(source->async_active);
	EXPECT_EQ(state().queue.num, 0u);
	EXPECT_EQ(state().cache.num, 0u);
	EXPECT_EQ(state().cur, nullptr);
	EXPECT_EQ(state().last_frame_ts, 0u);
}

TEST_F(async_core_test, LayoutChangesFlushTheCacheOnlyAcrossConversionKinds)
{
	struct layout {
		enum video_format format;
		uint32_t width;
	};
	struct flush_case {
		layout first, second;
		bool flushed;
	} cases[] = {
	    {{VIDEO_FORMAT_YUY2, 16}, {VIDEO_FORMAT_UYVY, 16}, false},
	    {{VIDEO_FORMAT_I420, 16}, {VIDEO_FORMAT_I420, 16}, false},
	    {{VIDEO_FORMAT_BGRA, 16}, {VIDEO_FORMAT_BGRX, 16}, false},
	    {{VIDEO_FORMAT_NV12, 16}, {VIDEO_FORMAT_YUY2, 16}, true},
	    {{VIDEO_FORMAT_I420, 16}, {VIDEO_FORMAT_I444, 16}, true},
	    {{VIDEO_FORMAT_YUY2, 16}, {VIDEO_FORMAT_YUY2, 32}, true},
	};

	for (const flush_case &c : cases) {
		SCOPED_TRACE(std::string(get_video_format_name(c.first.format)) + " to " +
			     get_video_format_name(c.second.format));
		zub_source_output_video(source, nullptr);
		push(kT0, c.first.format, c.first.width);
		ASSERT_EQ(tick(kS0), kT0);

		/* A borrowed frame outlives a flush on its own reference. */
		struct zub_source_frame *lent = zub_source_get_frame(source);
		ASSERT_NE(lent, nullptr);
		ASSERT_EQ(lent->refs, 2);

		push(kT0 + 33 * kMs, c.second.format, c.second.width);
		EXPECT_EQ(state().cache.num, c.flushed ? 1u : 2u);
		EXPECT_EQ(lent->refs, c.flushed ? 1 : 2);
		zub_source_release_frame(source, lent);
	}
}

TEST_F(async_core_test, ReturnedCacheFramesAreReusedAndIdleOnesFreed)
{
	zub_source_set_async_unbuffered(source, true);
	push(kT0);
	ASSERT_EQ(tick(kS0), kT0);
	/* Six frames at once: one is shown, the rest and the last one go back to the cache
	 * unused. */
	for (int i = 1; i <= 6; i++)
		push(kT0 + (uint64_t)i * kMs);
	ASSERT_EQ(tick(kS0 + kMs), kT0 + 6 * kMs);
	ASSERT_EQ(state().cache.num, 7u);

	/* Each arrival reuses the first idle entry and ages the others; entries idle for five
	 * arrivals are freed. */
	for (int i = 0; i < 5; i++)
		push(kT0 + (uint64_t)(10 + i) * kMs);
	EXPECT_LT(state().cache.num, 7u);
	EXPECT_EQ(state().queue.num, 5u);
	for (size_t i = 0; i < state().cache.num; i++)
		EXPECT_LT(state().cache.array[i].idle_count, ZUB_ASYNC_CACHE_IDLE_MAX);
}

TEST_F(async_core_test, SecondLayoutDefaultRangeFollowsTheFormat)
{
	struct range_case {
		enum video_format format;
		enum video_range_type range;
		bool full;
	} cases[] = {
	    {VIDEO_FORMAT_I420, VIDEO_RANGE_DEFAULT, false},
	    {VIDEO_FORMAT_I420, VIDEO_RANGE_FULL, true},
	    {VIDEO_FORMAT_BGRA, VIDEO_RANGE_DEFAULT, true},
	    {VIDEO_FORMAT_NV12, VIDEO_RANGE_PARTIAL, false},
	};
	for (const range_case &c : cases) {
		SCOPED_TRACE(get_video_format_name(c.format));
		async_test::owned_frame f(c.format, 16, 8, kT0);
		struct zub_source_frame2 f2 = {};
		memcpy(f2.data, f.frame.data, sizeof(f2.data));
		memcpy(f2.linesize, f.frame.linesize, sizeof(f2.linesize));
		f2.width = 16;
		f2.height = 8;
		f2.timestamp = kT0;
		f2.format = c.format;
		f2.range = c.range;

		zub_source_output_video(source, nullptr);
		zub_source_output_video2(source, &f2);
		ASSERT_EQ(tick(kS0), kT0);
		EXPECT_EQ(state().cur->full_range, c.full);
	}

	/* The first layout is taken as full range for formats that are not YUV. */
	async_test::owned_frame rgb(VIDEO_FORMAT_RGBA, 16, 8, kT0 + kMs);
	rgb.frame.full_range = false;
	zub_source_output_video(source, nullptr);
	zub_source_output_video(source, &rgb.frame);
	ASSERT_EQ(tick(kS0), kT0 + kMs);
	EXPECT_TRUE(state().cur->full_range);
}

TEST_F(async_core_test, FrameCopyKeepsPicturesAndRefusesOtherLayouts)
{
	async_test::owned_frame src(VIDEO_FORMAT_I420, 5, 3, kT0);
	for (int p = 0; p < 3; p++)
		memset(src.frame.data[p], 0x40 + p, src.frame.linesize[p] * (p ? 2 : 3));
	src.frame.flip = true;
	src.frame.trc = ZUB_TRC_SRGB;

	async_test::owned_frame dst(VIDEO_FORMAT_I420, 5, 3);
	zub_source_frame_copy(&dst.frame, &src.frame);
	EXPECT_EQ(dst.frame.timestamp, kT0);
	EXPECT_TRUE(dst.frame.flip);
	EXPECT_EQ(dst.frame.trc, ZUB_TRC_SRGB);
	/* The chroma planes of an odd height have (height + 1) / 2 rows. */
	EXPECT_EQ(dst.frame.data[1][dst.frame.linesize[1] * 1 + 2], 0x41);
	EXPECT_EQ(dst.frame.data[2][dst.frame.linesize[2] * 1 + 2], 0x42);

	/* A larger picture would overrun the smaller planes. */
	LogCapture log;
	async_test::owned_frame big(VIDEO_FORMAT_I420, 64, 32, kT0 + kMs);
	zub_source_frame_copy(&dst.frame, &big.frame);
	EXPECT_EQ(dst.frame.timestamp, kT0);
	EXPECT_TRUE(log.has_prefix("zub_source_frame_copy: refused a 64x32 I420 picture"));
}
