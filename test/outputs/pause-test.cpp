// Pause windows: which frames a pause drops, how audio blocks are cut at its edges, and
// pausing outputs.
#include "outputs-test.h"

namespace
{

// Checks the pause window shared by video and audio, first alone with made-up timestamps, then
// inside running outputs. The standalone tests fill a window by hand and ask it about frames and
// blocks. The fixture tests pause through the output, or write the encoder's window directly, and
// read the result from the window's fields and from the packets that come out. Zero in ts_start or
// ts_end means that edge is not set, and ts_offset is the paused time taken off later timestamps.
constexpr uint64_t kSecond = 1000000000;

struct pause_window make_window(uint64_t start, uint64_t end, uint64_t offset)
{
	struct pause_window w;
	pause_window_init(&w);
	w.ts_start = start;
	w.ts_end = end;
	w.ts_offset = offset;
	return w;
}

} // namespace

// The window is half open: with start 100 and end 200, timestamps 100 to 199 are dropped, while 99
// and 200 are kept. Until ts_end is set the pause has no end, so everything from 100 on is
// dropped.
TEST(PauseWindow, FramesInsideAPauseAreDroppedUntilItsEnd)
{
	struct pause_window w = make_window(100, 0, 0);
	EXPECT_FALSE(pause_window_check(&w, 99));
	EXPECT_TRUE(pause_window_check(&w, 100));
	EXPECT_TRUE(pause_window_check(&w, 150));
	EXPECT_EQ(w.last_video_ts, 150u);

	w.ts_end = 200;
	EXPECT_TRUE(pause_window_check(&w, 180));
	EXPECT_FALSE(pause_window_check(&w, 200)) << "the frame at the end is kept";
	// The first frame kept after the pause also closes the window by zeroing both edges, which is
	// why 210 passes afterwards.
	EXPECT_EQ(w.ts_start, 0u);
	EXPECT_EQ(w.ts_end, 0u);
	EXPECT_FALSE(pause_window_check(&w, 210));
	pause_window_free(&w);
}

TEST(PauseWindow, AudioBlocksAreCutAtThePauseEdges)
{
	/* 48 kHz: 1000 frames span 20833333 ns, 5 ms are 240 frames.  Blocks start at 10 s. */
	const uint64_t t = 10 * kSecond;
	// Start and end are absolute times in ns. In rows with drop set, the frames, timestamp and
	// advanced columns are not compared, and cleared is checked only where it is true.
	struct Case {
		const char *name;
		uint64_t start, end, offset;
		bool drop;
		uint32_t frames;
		uint64_t timestamp;
		size_t advanced; /* bytes the plane pointers moved */
		bool cleared;
	} cases[] = {
	    {"no pause", 0, 0, 0, false, 1000, t, 0, false},
	    {"no pause, offset applied", 0, 0, 5, false, 1000, t - 5, 0, false},
	    {"pause starts inside", t + 10000000, 0, 0, false, 480, t, 0, false},
	    {"pause starts at the block", t, 0, 0, true, 0, t, 0, false},
	    {"pause starts after the block", t + kSecond, 0, 0, false, 1000, t, 0, false},
	    {"block inside the pause", t - kSecond, 0, 0, true, 1000, t, 0, false},
	    {"pause ends inside", t - kSecond, t + 5000000, kSecond, false, 760,
	     t - kSecond - kSecond, 240 * 4, true},
	    {"pause ended before", t - kSecond, t - 1, 0, true, 1000, t, 0, false},
	};

	// Only plane 0 is given, and its samples do not matter, because the test compares pointers. A
	// pause that ends 5 ms into the block cuts 240 frames from the front, which moves the pointer
	// 240 * 4 = 960 bytes and leaves 760 frames.
	float plane[1000] = {};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		struct pause_window w = make_window(c.start, c.end, c.offset);
		struct audio_data data = {};
		data.data[0] = reinterpret_cast<uint8_t *>(plane);
		data.frames = 1000;
		data.timestamp = t;

		EXPECT_EQ(audio_block_pause_trim(&w, &data, 48000), c.drop);
		if (!c.drop) {
			EXPECT_EQ(data.frames, c.frames);
			EXPECT_EQ(data.timestamp, c.timestamp);
			EXPECT_EQ(data.data[0] - reinterpret_cast<uint8_t *>(plane),
				  (ptrdiff_t)c.advanced);
		}
		if (c.cleared) {
			EXPECT_EQ(w.ts_start, 0u);
			EXPECT_EQ(w.ts_end, 0u);
		}
		pause_window_free(&w);
	}
}

using OutputPauseTest = OutputsTest;

TEST_F(OutputPauseTest, PausingNeedsAFrameIntervalAndPausesOnce)
{
	open_video();
	zub_encoder_t *encoder = video_encoder("v");
	zub_output_t *output = encoded_video_output("o", encoder);
	SignalCounter signals(output, {"pause", "unpause"});
	ASSERT_TRUE(zub_output_start(output));

	/* Before any video reset there is no frame interval: refused, nothing divides by 0. */
	ASSERT_EQ(zub_get_frame_interval_ns(), 0u);
	EXPECT_FALSE(zub_output_pause(output, true));
	EXPECT_FALSE(zub_output_paused(output));

	// Writing the core's field directly gives pausing its interval, 33333333 ns, without a video
	// reset.
	zub->video.video_frame_interval_ns = kSecond / 30;
	EXPECT_TRUE(zub_output_pause(output, true));
	// Pausing again succeeds but must not signal again, hence the count of one below.
	EXPECT_TRUE(zub_output_pause(output, true)) << "already paused";
	EXPECT_EQ(signals.count("pause"), 1);
	EXPECT_TRUE(zub_encoder_paused(encoder));
	EXPECT_TRUE(log.has(LOG_INFO, "output o paused"));

	/* The pause starts one to two frame intervals after now, on the frame grid. */
	const uint64_t start = encoder->pause.ts_start;
	EXPECT_GT(start, os_gettime_ns());
	EXPECT_LE(start, os_gettime_ns() + 2 * (kSecond / 30) + kSecond);

	EXPECT_TRUE(zub_output_pause(output, false));
	EXPECT_EQ(signals.count("unpause"), 1);
	EXPECT_FALSE(zub_encoder_paused(encoder));
	// For a first pause the offset is exactly the pause's length. This can be compared only
	// because no frame has been pushed: a frame at or past the end would have zeroed both edges.
	EXPECT_EQ(encoder->pause.ts_offset, encoder->pause.ts_end - encoder->pause.ts_start);

	// The interval is set by now, so the refusal can come only from this output never having been
	// started.
	zub_output_t *raw = zub_output_create("test_encoded_av", "cannot", nullptr, nullptr);
	EXPECT_FALSE(zub_output_pause(raw, true)) << "not active";

	zub_output_stop(output);
	zub_output_release(raw);
	zub_output_release(output);
	zub_encoder_release(encoder);
}

TEST_F(OutputPauseTest, PausedFramesNeverReachTheEncoder)
{
	open_video();
	zub_encoder_t *encoder = video_encoder("v");
	zub_output_t *output = encoded_video_output("o", encoder);
	ASSERT_TRUE(zub_output_start(output));

	const uint64_t interval = kSecond / 30;
	zub->video.video_frame_interval_ns = interval;
	push_frames(video_, 1, 1000 * interval, interval);
	// Waiting here makes sure frame 1000 is encoded as pts 0 before the window and its offset
	// exist.
	ASSERT_TRUE(wait_until([&] { return state_of(output)->count() == 1; }));

	/* Place the window by hand: frames 1002..1004 are inside it, 1005 ends it. */
	pthread_mutex_lock(&encoder->pause.mutex);
	// The encoder's mutex is held because frames are checked against this window while the output
	// runs. The three fields must agree: 1005 - 1002 = 3 intervals of offset.
	encoder->pause.ts_start = 1002 * interval;
	encoder->pause.ts_end = 1005 * interval;
	encoder->pause.ts_offset = 3 * interval;
	pthread_mutex_unlock(&encoder->pause.mutex);

	push_frames(video_, 6, 1001 * interval, interval);
	// Of frames 1001 to 1006, three are dropped, so 1001, 1005 and 1006 join the first packet to
	// make four.
	ASSERT_TRUE(wait_until([&] { return state_of(output)->count() == 4; }));
	auto packets = state_of(output)->snapshot();
	EXPECT_EQ(packets[2].pts, 2) << "pts continue without a gap";
	// The last packet is frame 1006. Its wall time still contains the pause and its clock time
	// does not, so they differ by 3 * 33333333 / 1000 = 99999 us.
	EXPECT_EQ(packets[3].wall_dts_us - packets[3].clock_dts_us, (int64_t)(3 * interval / 1000));

	zub_output_stop(output);
	zub_output_release(output);
	zub_encoder_release(encoder);
}
