// Holding back and dropping monitored audio so that it stays near the source's picture.
#include "monitor-test.h"

namespace
{

constexpr int64_t ms = 1000000;
constexpr uint32_t rate = 48000;
constexpr uint64_t video = 10000 * (uint64_t)ms;

/* One block handed to the synchronisation and what it gives to play. */
struct Step {
	int64_t now;
	int64_t ts_from_video; /* block time minus the video time given below */
	uint64_t video_ts;
	uint32_t padding;
	int expect; /* value of the block played (blocks carry their index), -1 for none */
};

struct SyncCase {
	const char *name;
	int64_t sync_offset;
	std::vector<Step> steps;
};

void PrintTo(const SyncCase &c, std::ostream *os)
{
	*os << c.name;
}

class MonitorSync : public ::testing::TestWithParam<SyncCase>
{
};

TEST_P(MonitorSync, PlaysHoldsOrDrops)
{
	const SyncCase &c = GetParam();
	audio_monitor_sync sync = {};
	for (size_t i = 0; i < c.steps.size(); i++) {
		const Step &s = c.steps[i];
		SCOPED_TRACE(i);
		std::vector<float> samples(480 * 2, (float)i);
		uint32_t frames = 0;
		uint64_t ts =
		    (uint64_t)((int64_t)(s.video_ts ? s.video_ts : video) + s.ts_from_video);
		bool play = audio_monitor_sync_block(&sync, (uint64_t)s.now, ts, c.sync_offset,
						     samples.data(), 480, 2, s.padding, s.video_ts,
						     rate, &frames);
		if (s.expect < 0) {
			EXPECT_FALSE(play);
			continue;
		}
		ASSERT_TRUE(play);
		EXPECT_EQ(frames, 480u);
		EXPECT_EQ(sync.buf.array[0], (float)s.expect);
	}
	audio_monitor_sync_free(&sync);
}

/* 4800 frames of padding stand for 100 ms queued on the device. */
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorSync,
    ::testing::Values(
	SyncCase{"EarlyAudioWaitsForTheVideo",
		 0,
		 {{1 * ms, 100 * ms, video, 0, -1},
		  {2 * ms, 100 * ms, video, 0, -1},
		  {3 * ms, 0, video + 30 * (uint64_t)ms, 0, 0}}},
	SyncCase{"LateAudioIsDroppedWhileNewerWaits",
		 0,
		 {{1 * ms, 100 * ms, video, 0, -1},
		  {2 * ms, -100 * ms + 10 * ms, video + 200 * (uint64_t)ms, 0, 1}}},
	SyncCase{"LateAudioPlaysWhenNothingNewerWaits", 0, {{1 * ms, -100 * ms, video, 0, 0}}},
	SyncCase{"WithinTheWindowPlaysAtOnce", 0, {{1 * ms, 75 * ms, video, 0, 0}}},
	SyncCase{"QueuedFramesCountAsPlayedAhead", 0, {{1 * ms, 170 * ms, video, 4800, 0}}},
	SyncCase{"SyncOffsetMovesTheBlock", 100 * ms, {{1 * ms, 0, video, 0, -1}}},
	SyncCase{"NoVideoYetPlaysAtOnce", 0, {{1 * ms, 100 * ms, 0, 0, 0}}},
	SyncCase{"FarApartIsNotUsable", 0, {{1 * ms, 6000 * ms, video, 0, 0}}},
	/* 480 frames are 10 ms: after 11 more blocks over a still picture the held
	 * audio is released. */
	SyncCase{"StillVideoStopsHoldingBack",
		 0,
		 {{1 * ms, 300 * ms, video, 0, -1},
		  {2 * ms, 300 * ms, video, 0, -1},
		  {3 * ms, 300 * ms, video, 0, -1},
		  {4 * ms, 300 * ms, video, 0, -1},
		  {5 * ms, 300 * ms, video, 0, -1},
		  {6 * ms, 300 * ms, video, 0, -1},
		  {7 * ms, 300 * ms, video, 0, -1},
		  {8 * ms, 300 * ms, video, 0, -1},
		  {9 * ms, 300 * ms, video, 0, -1},
		  {10 * ms, 300 * ms, video, 0, -1},
		  {11 * ms, 300 * ms, video, 0, -1},
		  {12 * ms, 300 * ms, video, 0, 0}}},
	SyncCase{
	    "StaleBlocksAreDiscarded",
	    0,
	    {{1 * ms, 100 * ms, video, 0, -1}, {1200 * ms, 0, video + 10 * (uint64_t)ms, 0, 1}}}),
    [](const ::testing::TestParamInfo<SyncCase> &info) { return info.param.name; });

} // namespace
