/* The live start's route rules and the one-second refresh's texts, without a window. */
#include "models/live-route.h"
#include "models/status-line.h"
#include "show-attr.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks, through plain function calls, how a push is routed and named and which texts the status
// line shows. The tests run tables of inputs against exact results, with values on both sides of a
// limit, so a changed boundary or a lost space fails. No state is shared between tests; the
// failing input is streamed into most messages to identify its row.
TEST(LiveRoute, OnlyOneTwentyOneAndThirtyThreePushThroughTheController)
{
	for (int mode : {-1, 0, 1, 6, 11, 20, 21, 22, 33, 111})
		EXPECT_EQ(live_route::IsNormalPushType(mode), mode == 1 || mode == 21 || mode == 33)
		    << mode;
}

TEST(LiveRoute, TheStreamNameEndsAtTheFirstQuestionMark)
{
	// The first row has two question marks: a search from the end would leave "live_1?txSecret=a"
	// instead of "live_1".
	const struct {
		const char *key, *name;
	} cases[] = {{"live_1?txSecret=a?b=c", "live_1"},
		     {"live_1", "live_1"},
		     {"?only", ""},
		     {"", ""}};
	for (const auto &c : cases)
		EXPECT_EQ(live_route::StreamNameOf(c.key), c.name) << c.key;
}

TEST(LiveRoute, SixOutputSizesHaveAShowAttributeAndNoOtherDoes)
{
	// Width and height are not interchangeable: 1280x720 maps to "1", while 720x1280 maps to null.
	const struct {
		int w, h;
		const char *value;
	} cases[] = {{1280, 720, "1"}, {960, 720, "2"},   {1920, 1080, "3"}, {1440, 1080, "4"},
		     {960, 540, "5"},  {720, 540, "6"},   {1366, 768, nullptr},
		     {720, 1280, nullptr}, {0, 0, nullptr}};
	for (const auto &c : cases) {
		const char *value = ShowAttrOf(c.w, c.h);
		// A null result needs a pointer comparison; the others are compared by content.
		if (c.value)
			EXPECT_STREQ(value, c.value) << c.w << "x" << c.h;
		else
			EXPECT_EQ(value, nullptr) << c.w << "x" << c.h;
	}
}

TEST(StatusLine, DurationsCountHoursPastADay)
{
	const struct {
		uint32_t ms;
		const char *text;
	} cases[] = {{0, "00:00:00"},
		     {3999, "00:00:03"},
		     {61000, "00:01:01"},
		     {3599000, "00:59:59"},
		     {25u * 3600000u, "25:00:00"},
		     {100u * 3600000u + 62000u, "100:01:02"}};
	for (const auto &c : cases)
		EXPECT_EQ(status_line::FormatDuration(c.ms), c.text) << c.ms;
}

TEST(StatusLine, MoreThanTwentyDroppedFramesSinceTheLastTickIsCongestion)
{
	// The limit is strict: 121 - 100 = 21 is congestion, 120 - 100 = 20 is not.
	EXPECT_STREQ(status_line::NetworkWord(121, 100), "拥塞");
	EXPECT_STREQ(status_line::NetworkWord(120, 100), "流畅");
	EXPECT_STREQ(status_line::NetworkWord(0, 0), "流畅");
	/* A stalled ingest: 18 of 30 frames a second dropped, the output congested. */
	EXPECT_STREQ(status_line::NetworkWord(118, 100, true), "拥塞");
	// With the congestion flag set, even a tick without new drops reads as congested.
	EXPECT_STREQ(status_line::NetworkWord(100, 100, true), "拥塞");
	EXPECT_STREQ(status_line::NetworkWord(118, 100, false), "流畅");
	/* A new push starts its count again from zero. */
	EXPECT_STREQ(status_line::NetworkWord(5, 300), "流畅");
}

TEST(StatusLine, TheLiveLineKeepsItsDoubleSpacesALeadingZeroBelowTenPercentAndTheMemory)
{
	const struct {
		const char *word;
		int kbps;
		double fps, cpu, memory;
		const char *line;
	} cases[] = {
	    {"流畅", 1600, 25.0, 9.5, 41.25,
	     "网络:流畅  码率:1600kbps 帧率:25.00fps  CPU:09.50%  内存:41.25%"},
	    {"拥塞", 0, 30.0, 12.25, 3.0,
	     "网络:拥塞  码率:0kbps 帧率:30.00fps  CPU:12.25%  内存:03.00%"},
	    {"流畅", 0, 0.0, 0.0, 0.0, "网络:流畅  码率:0kbps 帧率:0.00fps  CPU:00.00%  内存:00.00%"},
	    {"流畅", 812, 24.5, 100.0, 100.0,
	     "网络:流畅  码率:812kbps 帧率:24.50fps  CPU:100.00%  内存:100.00%"},
	};
	// Only the loads are padded to two integer digits: a CPU load of 0.0 gives "00.00%", but a
	// frame rate of 0.0 gives "0.00fps".
	for (const auto &c : cases)
		EXPECT_EQ(status_line::FormatStatus(c.word, c.kbps, c.fps, c.cpu, c.memory), c.line)
		    << c.cpu;
}

TEST(StatusLine, TheIdleLineCarriesTheRealLoadsAndNoPushFigures)
{
	const struct {
		double fps, cpu, memory;
		const char *line;
	} cases[] = {
	    {25.0, 9.5, 41.25, "网络:流畅  码率:0kbps 帧率:25.00fps  CPU:09.50%  内存:41.25%"},
	    {30.0, 12.25, 3.0, "网络:流畅  码率:0kbps 帧率:30.00fps  CPU:12.25%  内存:03.00%"},
	    {0.0, 0.0, 100.0, "网络:流畅  码率:0kbps 帧率:0.00fps  CPU:00.00%  内存:100.00%"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(status_line::FormatIdleStatus(c.fps, c.cpu, c.memory), c.line) << c.cpu;

	// The load is the share not available: (1000 - 250) / 1000 is 75%.
	EXPECT_DOUBLE_EQ(status_line::MemoryLoad(1000, 250), 75.0);
	EXPECT_DOUBLE_EQ(status_line::MemoryLoad(1000, 1000), 0.0);
	EXPECT_DOUBLE_EQ(status_line::MemoryLoad(1000, 2000), 0.0) << "more available than total";
	// A total of zero must yield 0, not the NaN of 0 / 0.
	EXPECT_DOUBLE_EQ(status_line::MemoryLoad(0, 0), 0.0);
	// The casts widen before the shift, since 64 << 30 is 2^36 and overflows a 32-bit int.
	EXPECT_DOUBLE_EQ(status_line::MemoryLoad(uint64_t(64) << 30, uint64_t(16) << 30), 75.0);
}
