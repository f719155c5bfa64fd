// The audio side of an async source's video modes: showing a preloaded frame empties the
// buffered audio and restarts its timing (also when only monitored), switching decoupling
// on lets the audio find its own timing again, and sources both unbuffered and decoupled
// re-anchor their audio on every smoothed block.
#include <gtest/gtest.h>

#include <vector>

#include "zub.h"
#include "zub-source-internal.h"
#include "async-video-fixture.h"

namespace
{

constexpr uint32_t kRate = 48000;
constexpr uint64_t kSecond = 1000000000ull;
constexpr uint64_t kMs = 1000000ull;
/* Far from any source timestamp used below, so no block counts as dated in system time. */
constexpr uint64_t kStart = 1000ull * kSecond;

uint64_t clock_now = 0;

uint64_t test_clock(void)
{
	return clock_now;
}

class PreloadAudioTest : public ::testing::Test
{
      protected:
	zub_source_t *source = nullptr;

	void SetUp() override { start(); }
	void TearDown() override { stop(); }

	/* A fresh core for the next row of a table. */
	void restart()
	{
		stop();
		start();
	}

	void start()
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		zub_audio_set_core_format(kRate, SPEAKERS_STEREO);
		clock_now = kStart;
		zub_audio_set_clock(test_clock);

		struct zub_source_info info = {};
		info.id = "async_audio_test";
		info.type = ZUB_SOURCE_TYPE_INPUT;
		info.output_flags = ZUB_SOURCE_ASYNC_VIDEO | ZUB_SOURCE_AUDIO;
		info.get_name = [](void *) { return "Async audio test"; };
		info.create = [](zub_data_t *, zub_source_t *s) -> void * { return s; };
		info.destroy = [](void *) {};
		zub_register_source(&info);
		source = zub_source_create("async_audio_test", "av", nullptr, nullptr);
		ASSERT_NE(source, nullptr);
	}

	void stop()
	{
		zub_source_release(source);
		source = nullptr;
		zub_audio_set_clock(nullptr);
		zub_shutdown();
	}

	/* Pushes frames of stereo audio dated ts. */
	void push_audio(uint32_t frames, uint64_t ts)
	{
		std::vector<float> plane(frames, 0.5f);
		struct zub_source_audio audio = {};
		audio.data[0] = reinterpret_cast<const uint8_t *>(plane.data());
		audio.data[1] = reinterpret_cast<const uint8_t *>(plane.data());
		audio.frames = frames;
		audio.speakers = SPEAKERS_STEREO;
		audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
		audio.samples_per_sec = kRate;
		audio.timestamp = ts;
		zub_source_output_audio(source, &audio);
	}

	void preload(uint64_t ts)
	{
		async_test::owned_frame f(VIDEO_FORMAT_I420, 16, 8, ts);
		zub_source_preload_video(source, &f.frame);
	}

	size_t frames_buffered(size_t channel = 0)
	{
		return source->audio.input[channel].size / sizeof(float);
	}

	struct zub_source_audio_state &audio() { return source->audio; }
};

TEST_F(PreloadAudioTest, ShowingThePreloadedFrameEmptiesTheAudioAndRestartsItsTiming)
{
	const uint64_t frame_ts = 7 * kSecond;
	const uint64_t shown_at = kStart + 3 * kSecond;
	struct Case {
		enum zub_monitoring_type monitoring;
		uint64_t restart_at;
	} cases[] = {
	    {ZUB_MONITORING_TYPE_NONE, shown_at},
	    {ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT, shown_at},
	    /* Only heard on the monitor: nothing is placed, so no system time anchors it. */
	    {ZUB_MONITORING_TYPE_MONITOR_ONLY, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.monitoring);
		restart();
		push_audio(4800, 5 * kSecond);
		push_audio(4800, 5 * kSecond + 100 * kMs);
		ASSERT_EQ(frames_buffered(), 9600u);
		preload(frame_ts);
		zub_source_set_monitoring_type(source, c.monitoring);

		clock_now = shown_at;
		zub_source_show_preloaded_video(source);
		EXPECT_EQ(frames_buffered(0), 0u);
		EXPECT_EQ(frames_buffered(1), 0u);
		EXPECT_TRUE(audio().timing_set);
		EXPECT_EQ(audio().timing_adjust, (int64_t)(c.restart_at - frame_ts));
		EXPECT_EQ(audio().audio_ts, c.restart_at);
		EXPECT_EQ(audio().next_audio_sys_ts, c.restart_at);
	}
}

TEST_F(PreloadAudioTest, AudioDatedLikeTheShownFrameStartsAtTheMomentOfShowing)
{
	const uint64_t frame_ts = 7 * kSecond;
	preload(frame_ts);
	clock_now = kStart + 3 * kSecond;
	zub_source_show_preloaded_video(source);

	clock_now += 5 * kMs;
	push_audio(480, frame_ts);
	EXPECT_EQ(frames_buffered(), 480u);
	EXPECT_EQ(audio().audio_ts, kStart + 3 * kSecond);
}

TEST_F(PreloadAudioTest, ShowingWithoutAPreloadedFrameLeavesTheAudioAlone)
{
	push_audio(4800, 5 * kSecond);
	const int64_t adjust = audio().timing_adjust;
	const uint64_t audio_ts = audio().audio_ts;

	clock_now += 3 * kSecond;
	zub_source_show_preloaded_video(source);
	EXPECT_EQ(frames_buffered(), 4800u);
	EXPECT_EQ(audio().timing_adjust, adjust);
	EXPECT_EQ(audio().audio_ts, audio_ts);
	EXPECT_FALSE(source->async_active);
}

TEST_F(PreloadAudioTest, SwitchingDecouplingOnResetsTheAudioInput)
{
	struct Case {
		bool decoupled;
		bool reset;
	} cases[] = {{true, true}, {false, false}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.decoupled);
		restart();
		push_audio(4800, 5 * kSecond);
		const uint64_t audio_ts = audio().audio_ts;
		const uint64_t next_sys_ts = audio().next_audio_sys_ts;
		zub_source_set_async_decoupled(source, c.decoupled);
		EXPECT_EQ(zub_source_async_decoupled(source), c.decoupled);
		EXPECT_EQ(frames_buffered(), c.reset ? 0u : 4800u);
		EXPECT_EQ(audio().audio_ts, c.reset ? 0u : audio_ts);
		EXPECT_EQ(audio().next_audio_sys_ts, c.reset ? 0u : next_sys_ts);
		EXPECT_EQ(audio().timing_set, !c.reset);
	}
}

TEST_F(PreloadAudioTest, AudioAfterDecouplingTakesTheTimingOfItsFirstBlock)
{
	push_audio(4800, 5 * kSecond);
	zub_source_set_async_decoupled(source, true);

	clock_now += 2 * kSecond;
	push_audio(480, 60 * kSecond);
	EXPECT_TRUE(audio().timing_set);
	EXPECT_EQ(audio().timing_adjust, (int64_t)(clock_now - 60 * kSecond));
	EXPECT_EQ(audio().audio_ts, clock_now);
	EXPECT_EQ(frames_buffered(), 480u);
}

TEST_F(PreloadAudioTest, UnbufferedDecoupledSourcesReanchorSmoothedBlocks)
{
	/* Two 10 ms blocks 30 ms apart in source time, pushed 50 ms apart: the gap is
	 * smoothed away in every mode; only unbuffered and decoupled together move the
	 * adjustment to the second block's moment. */
	const uint64_t first = 5 * kSecond;
	const uint64_t second = first + 30 * kMs;
	struct Case {
		bool unbuffered;
		bool decoupled;
		bool reanchored;
	} cases[] = {
	    {false, false, false},
	    {true, false, false},
	    {false, true, false},
	    {true, true, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.unbuffered << c.decoupled);
		restart();
		zub_source_set_async_unbuffered(source, c.unbuffered);
		zub_source_set_async_decoupled(source, c.decoupled);
		push_audio(480, first);
		const uint64_t first_push = clock_now;
		clock_now += 50 * kMs;
		push_audio(480, second);

		const int64_t expected =
		    c.reanchored ? (int64_t)(clock_now - second) : (int64_t)(first_push - first);
		EXPECT_EQ(audio().timing_adjust, expected);
		EXPECT_EQ(audio().last_audio_ts, first + 10 * kMs);
		EXPECT_EQ(frames_buffered(), 960u);
	}
}

} // namespace
