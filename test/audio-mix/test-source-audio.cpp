// Pushed audio: timing against the clock (direct times, smoothing, gaps, jumps, sync
// offset), the input limit, monitoring only, balance and mono; the per-period tick with
// volume, muting and push-to-talk at the sample of their moment; the audio state and its
// signals.
#include "audio-test.h"
#include "zub-hotkey.h"

#include <cmath>

// Follows pushed audio from zub_source_output_audio into a source's input buffers, and from there
// through the source's own tick into its output mixes, without the mixer. The timing tests push
// blocks and look at the buffered frames, audio_ts and timing_adjust. The others render with
// tick() and compare single samples. test_now is the clock that dates both pushes and setter
// calls, so it has to be set before the call it is meant for. Tests of controls that depend on
// time use it to aim a change at an exact frame.
class SourceAudioTest : public AudioTest
{
      protected:
	/* Runs the source's tick for every mix and returns mix's left plane. */
	const float *tick(zub_source_t *source, size_t mix = 0)
	{
		// Arguments are the mix mask, the channel count, the rate and the period in bytes: 1024
		// frames x 4.
		source_render_audio_tick(source, 0x3F, 2, TEST_RATE, 4096);
		// Points into the source's own output, so read it before ticking the same source again.
		return source->audio.output.output[mix].data[0];
	}
	/* Replaces the source's input by one period of 1.0 starting at ts. */
	void fill_period(zub_source_t *source, uint64_t ts)
	{
		std::vector<float> ones_(AUDIO_OUTPUT_FRAMES, 1.0f);
		for (size_t c = 0; c < 2; c++) {
			circular_buffer *buf = &source->audio.input[c];
			// Drops what an earlier period left, so that the new frames start at the front, where
			// audio_ts says they do.
			circular_buffer_pop_front(buf, nullptr, buf->size);
			circular_buffer_push_back(buf, ones_.data(), 4096);
		}
		// Written directly, past the timing logic of a normal push, so the period starts at
		// exactly ts.
		source->audio.audio_ts = ts;
	}
	size_t frames_buffered(zub_source_t *source)
	{
		// Sizes are in bytes, and the left channel stands for both.
		return source->audio.input[0].size / sizeof(float);
	}
};

static const uint64_t T0 = 1000ull * 1000000000ull;

TEST_F(SourceAudioTest, BlocksAreJoinedOrPlacedByTheirGap)
{
	struct Case {
		const char *what;
		uint64_t second_ts; /* the first block is 480 frames (10 ms) at T0 */
		size_t frames_after;
		bool silence_between;
	};
	// The second block is due at T0 + 10 ms. Coming 20 ms late it is still appended, 480 + 480
	// frames; 90 ms late it is placed by time, at frame 100 ms x 48 = 4800, with zeros in between.
	const Case cases[] = {
	    {"exactly next", T0 + 10000000ull, 960, false},
	    {"30 ms apart: smoothed", T0 + 30000000ull, 960, false},
	    {"100 ms apart: placed", T0 + 100000000ull, 4800 + 480, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = make_source(c.what);
		/* a type clock 500 s away from the system clock, so that times are not direct */
		test_now = T0 + 500ull * 1000000000ull;
		push(source, 480, T0);
		push(source, 480, c.second_ts, ramp);
		EXPECT_EQ(frames_buffered(source), c.frames_after);
		// The adjustment is the clock less the first timestamp, and it moves the source's times
		// onto the clock. The second block must not alter it.
		EXPECT_EQ(source->audio.timing_adjust, (int64_t)(500ull * 1000000000ull));
		EXPECT_EQ(source->audio.audio_ts, test_now);

		const float *front =
		    static_cast<const float *>(circular_buffer_data(&source->audio.input[0], 0));
		// Frame 480 is the first after the first block: either the second block's start or the
		// silence before it.
		EXPECT_EQ(front[480], c.silence_between ? 0.0f : ramp(0));
	}
}

TEST_F(SourceAudioTest, DirectTimesOverrideAnEarlierAdjustment)
{
	zub_source_t *source = make_source("direct");
	test_now = T0 + 500ull * 1000000000ull;
	push(source, 480, T0);
	EXPECT_NE(source->audio.timing_adjust, 0);
	// This timestamp is 1 s from the clock, near enough to be used unshifted, so the 500 s taken
	// from the first block must go. Kept, it would place the audio minutes ahead.
	push(source, 480, test_now - 1000000000ull);
	EXPECT_EQ(source->audio.timing_adjust, 0);
	EXPECT_TRUE(source->audio.timing_set);
}

TEST_F(SourceAudioTest, JumpsResetTimingAndInput)
{
	LogCapture log;
	zub_source_t *source = make_source("jumpy");
	test_now = T0 + 500ull * 1000000000ull;
	push(source, 4800, T0);
	// Lets the clock advance by the 100 ms that the first block lasts, so that the jump is in the
	// timestamps alone.
	test_now += 100000000ull;
	// Due at T0 + 100 ms but stamped T0 + 10 s. The 4800 old frames are dropped, and the block is
	// timed afresh against the present clock.
	push(source, 480, T0 + 10ull * 1000000000ull);
	EXPECT_TRUE(log.has_prefix(LOG_DEBUG, "Timestamp for source 'jumpy' jumped by '"));
	EXPECT_EQ(frames_buffered(source), 480u);
	EXPECT_EQ(source->audio.audio_ts, test_now);
}

TEST_F(SourceAudioTest, SyncOffsetChangesPlaceOrWaitForThePlacement)
{
	struct Case {
		const char *what;
		int64_t first, second;
		size_t frames_after; /* after blocks of 480 frames at T0 and T0 + 10 ms */
	};
	// In the second case the first block lies at T0 + 100 ms and the second at T0 + 10 + 200 ms.
	// That is 110 ms or 5280 frames later, and with its own 480 frames makes 5760.
	const Case cases[] = {
	    /* 0 to 100 ms: keeps appending; the new offset waits for the next placement */
	    {"from zero", 0, 100000000, 960},
	    /* 100 ms to 200 ms: placed 100 ms later, silence between */
	    {"between two offsets", 100000000, 200000000, 4800 + 960},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = make_source(c.what);
		test_now = T0;
		// The offset applies to blocks pushed after it is set, so each setter comes before its
		// push.
		zub_source_set_sync_offset(source, c.first);
		push(source, 480, T0);
		zub_source_set_sync_offset(source, c.second);
		push(source, 480, T0 + 10000000ull);
		EXPECT_EQ(frames_buffered(source), c.frames_after);
		// The new offset is stored and reported even in the case where the block was just
		// appended.
		EXPECT_EQ(zub_source_get_sync_offset(source), c.second);
	}
}

TEST_F(SourceAudioTest, InputAboveTheLimitAndMonitorOnlyAreNotBuffered)
{
	zub_source_t *full = make_source("full");
	test_now = T0;
	for (uint64_t i = 0; i < 1000; i++)
		push(full, 1024, T0 + frames_ns(i * 1024));
	// The thousandth block still fits. At 1024000 frames the input is full, and a single frame
	// more is dropped.
	EXPECT_EQ(frames_buffered(full), 1024000u);
	push(full, 1, T0 + frames_ns(1024000));
	EXPECT_EQ(frames_buffered(full), 1024000u);

	zub_source_t *monitor = make_source("monitor");
	zub_source_set_monitoring_type(monitor, ZUB_MONITORING_TYPE_MONITOR_ONLY);
	push(monitor, 480, T0);
	EXPECT_EQ(frames_buffered(monitor), 0u);
}

TEST_F(SourceAudioTest, OtherFormatsAreConvertedAndUnusableOnesDropped)
{
	LogCapture log;
	zub_source_t *source = make_source("converted");
	// 16384 of 32768 is 0.5 in float. The block points into this vector, which therefore has to
	// outlive the pushes.
	std::vector<int16_t> mono(4410, 16384);
	zub_source_audio block = {};
	block.data[0] = reinterpret_cast<const uint8_t *>(mono.data());
	block.frames = 4410;
	block.speakers = SPEAKERS_MONO;
	block.format = AUDIO_FORMAT_16BIT;
	block.samples_per_sec = 44100;
	block.timestamp = T0;
	zub_source_output_audio(source, &block);
	/* 100 ms at 48000 Hz, less what the resampler keeps back */
	EXPECT_GT(frames_buffered(source), 4000u);
	// 4410 frames at 44100 Hz last 100 ms, which is 4800 frames at 48000 Hz.
	EXPECT_LE(frames_buffered(source), 4800u);
	const float *left =
	    static_cast<const float *>(circular_buffer_data(&source->audio.input[0], 0));
	const float *right =
	    static_cast<const float *>(circular_buffer_data(&source->audio.input[1], 0));
	// Looks well inside the block, away from the resampler's edges. The one mono channel must
	// appear on both sides.
	EXPECT_NEAR(left[2000], 0.5f, 0.01f);
	EXPECT_NEAR(right[2000], 0.5f, 0.01f);
	// Reports the layout that was pushed, not the stereo it was converted to.
	EXPECT_EQ(zub_source_get_speaker_layout(source), SPEAKERS_MONO);

	size_t before = frames_buffered(source);
	block.speakers = SPEAKERS_UNKNOWN;
	block.timestamp = T0 + 100000000ull;
	zub_source_output_audio(source, &block);
	// The same unusable format a second time must not log again; otherwise a source that keeps
	// sending it would fill the log with one line per block.
	zub_source_output_audio(source, &block);
	EXPECT_EQ(log.count(LOG_ERROR, "creation of resampler failed"), 1);
	EXPECT_EQ(frames_buffered(source), before);
}

TEST_F(SourceAudioTest, BalanceAndMonoShapeTheChannels)
{
	struct Case {
		float balance;
		bool mono;
		float left, right; /* for input left 1.0, right 0.5 */
	};
	// Balance turns down the far side alone: the centre leaves both channels at full level, 0
	// silences the right and 1 the left. Mono averages the two, (1.0 + 0.5) / 2 = 0.75.
	const Case cases[] = {
	    {0.5f, false, 1.0f, 0.5f}, {0.5f, true, 0.75f, 0.75f},  {0.0f, false, 1.0f, 0.0f},
	    {1.0f, false, 0.0f, 0.5f}, {0.505f, false, 1.0f, 0.5f}, /* inside the dead zone */
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.balance << (c.mono ? " mono" : ""));
		zub_source_t *source = make_source("balance");
		zub_source_set_balance_value(source, c.balance);
		if (c.mono)
			zub_source_set_flags(source, ZUB_SOURCE_FORCE_MONO);
		Block block(1024, T0, ones);
		std::fill(block.right.begin(), block.right.end(), 0.5f);
		zub_source_output_audio(source, block.get());
		const float *left = tick(source);
		// Valid after the tick above, which renders both channels.
		const float *right = source->audio.output.output[0].data[1];
		EXPECT_NEAR(left[7], c.left, 1e-6);
		EXPECT_NEAR(right[7], c.right, 1e-6);
	}
}

TEST_F(SourceAudioTest, MuteAndVolumeTakeEffectAtTheirSample)
{
	zub_source_t *source = make_source("timed");
	push(source, 1024, T0);
	// The setter dates its change with the clock. 10666667 ns after the block's start is just
	// inside frame 512, so 511 is the last audible frame.
	test_now = T0 + 10666667ull; /* frame 512 */
	zub_source_set_muted(source, true);
	const float *out = tick(source);
	EXPECT_EQ(out[511], 1.0f);
	EXPECT_EQ(out[512], 0.0f);
	EXPECT_EQ(out[1023], 0.0f);
	EXPECT_TRUE(zub_source_muted(source));

	zub_source_t *louder = make_source("volume");
	test_now = T0;
	push(louder, 1024, T0);
	// frames_ns(100) is cut to 2083333 ns, a little before frame 100 starts; the extra 1 ns keeps
	// the change from landing on frame 99.
	test_now = T0 + frames_ns(100) + 1;
	zub_source_set_volume(louder, 0.25f);
	out = tick(louder);
	EXPECT_EQ(out[99], 1.0f);
	EXPECT_EQ(out[100], 0.25f);
	// A change leaves the queue once a tick has applied it, so that the next tick does not apply
	// it again.
	EXPECT_EQ(source->audio.changes.num, 0u);
}

TEST_F(SourceAudioTest, ChangesDatedAfterThePeriodWait)
{
	zub_source_t *source = make_source("later");
	push(source, 2048, T0);
	// Frame 1500 belongs to the second period. The tick covers frames 0 to 1023, so it must
	// neither mute early nor lose the change.
	test_now = T0 + frames_ns(1500);
	zub_source_set_muted(source, true);
	EXPECT_EQ(tick(source)[1023], 1.0f);
	EXPECT_EQ(source->audio.changes.num, 1u);
}

/* Push-to-talk with 300 ms delay: key pressed at 0 ms, released at 100 ms. */
TEST_F(SourceAudioTest, PushToTalkKeepsTheSourceOpenForItsDelay)
{
	zub_source_t *source = make_source("talk");
	zub_source_enable_push_to_talk(source, true);
	zub_source_set_push_to_talk_delay(source, 300);
	EXPECT_EQ(zub_source_get_push_to_talk_delay(source), 300u);
	// -1 as a size_t marks a key that was not registered; triggering it below would test nothing.
	ASSERT_NE(source->push_to_talk_key, (size_t)-1);

	struct Case {
		uint64_t ms;
		bool audible;
	};
	/* never pressed: silent */
	fill_period(source, T0);
	// Enabling push-to-talk closes the source until the key is first pressed.
	EXPECT_EQ(tick(source)[0], 0.0f);

	// Lets the test run the key's callback itself. The setting is global, so it is switched off
	// again at the end.
	zub_hotkey_enable_callback_rerouting(true);
	test_now = T0;
	zub_hotkey_trigger_routed_callback(source->push_to_talk_key, true);
	test_now = T0 + 100000000ull;
	zub_hotkey_trigger_routed_callback(source->push_to_talk_key, false);
	// The key state follows the release at once. The delay keeps the sound open, not the key.
	EXPECT_FALSE(source->audio.push_to_talk.user_pressed);

	/* the audio thread applies the two changes in the periods that hold them */
	const Case cases[] = {{0, true}, {100, true}, {399, true}, {401, false}, {900, false}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.ms);
		fill_period(source, T0 + c.ms * 1000000ull);
		EXPECT_EQ(tick(source)[0], c.audible ? 1.0f : 0.0f);
	}
	zub_hotkey_enable_callback_rerouting(false);
}

TEST_F(SourceAudioTest, SubmixSourcesFillTheFirstTwoMixesWithoutVolume)
{
	zub_source_info info = {};
	info.id = "test_submix";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_AUDIO | ZUB_SOURCE_SUBMIX;
	info.get_name = [](void *) { return "submix"; };
	// The source serves as its own data, so destroy has nothing to free.
	info.create = [](zub_data_t *, zub_source_t *source) -> void * { return source; };
	info.destroy = [](void *) {};
	zub_register_source(&info);

	zub_source_t *source = zub_source_create("test_submix", "submix", nullptr, nullptr);
	sources_.push_back(source);
	zub_source_set_volume(source, 0.5f);
	push(source, 1024, T0);
	tick(source);
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		SCOPED_TRACE(mix);
		// Mixes 0 and 1 carry the input at 1.0 although the volume is 0.5, and the other mixes
		// stay silent.
		float expected = mix < 2 ? 1.0f : 0.0f;
		EXPECT_EQ(source->audio.output.output[mix].data[0][0], expected);
		EXPECT_EQ(source->audio.output.output[mix].data[1][1023], expected);
	}
}

TEST_F(SourceAudioTest, CaptureCallbacksSeeTheMutedStateOfThePush)
{
	struct Seen {
		int calls = 0;
		bool muted = false;
		uint32_t frames = 0;
	} seen;
	auto callback = [](void *param, zub_source_t *, const audio_data *data, bool muted) {
		Seen *s = static_cast<Seen *>(param);
		s->calls++;
		s->muted = muted;
		// Copies the count instead of keeping the pointer, since the data belongs to the caller.
		s->frames = data->frames;
	};
	zub_source_t *source = make_source("tapped");
	zub_source_add_audio_capture_callback(source, callback, &seen);
	push(source, 480, T0);
	EXPECT_EQ(seen.calls, 1);
	EXPECT_FALSE(seen.muted);
	EXPECT_EQ(seen.frames, 480u);

	zub_source_enable_push_to_mute(source, true);
	zub_hotkey_enable_callback_rerouting(true);
	// The mute comes from the held key, not from zub_source_set_muted, and the callback has to see
	// it on the very next push.
	zub_hotkey_trigger_routed_callback(source->push_to_mute_key, true);
	push(source, 480, T0 + 10000000ull);
	EXPECT_TRUE(seen.muted);
	zub_hotkey_enable_callback_rerouting(false);

	zub_source_remove_audio_capture_callback(source, callback, &seen);
	push(source, 480, T0 + 20000000ull);
	// Two calls from three pushes: the last one came after the removal.
	EXPECT_EQ(seen.calls, 2);
}

TEST_F(SourceAudioTest, SettersEmitSignalsWhoseHandlersMayChangeTheValue)
{
	zub_source_t *source = make_source("signals");
	signal_handler_t *signals = zub_source_get_signal_handler(source);
	auto halve = [](void *, calldata_t *data) {
		// The setter reads the value back from the calldata after the signal, so what a handler
		// writes here becomes the stored volume: 0.8 / 2 = 0.4.
		calldata_set_float(data, "volume", calldata_float(data, "volume") / 2);
	};
	signal_handler_connect(signals, "volume", halve, nullptr);
	zub_source_set_volume(source, 0.8f);
	EXPECT_FLOAT_EQ(zub_source_get_volume(source), 0.4f);
	/* the value passed in is the one mixed */
	push(source, 1024, T0);
	// The stored and the mixed volume differ here: the handler's 0.4 is reported, while the
	// samples are scaled by the 0.8 passed in.
	EXPECT_FLOAT_EQ(tick(source)[0], 0.8f);
	signal_handler_disconnect(signals, "volume", halve, nullptr);

	zub_source_set_audio_mixers(source, 0x5);
	EXPECT_EQ(zub_source_get_audio_mixers(source), 0x5u);
	zub_source_enable_push_to_mute(source, true);
	EXPECT_TRUE(zub_source_push_to_mute_enabled(source));
	zub_source_set_audio_active(source, false);
	EXPECT_FALSE(zub_source_audio_active(source));
	EXPECT_EQ(zub_source_get_speaker_layout(source), SPEAKERS_STEREO);
}

TEST_F(SourceAudioTest, NullArgumentsAreRefused)
{
	LogCapture log;
	zub_source_output_audio(nullptr, nullptr);
	zub_source_t *source = make_source("nulls");
	zub_source_output_audio(source, nullptr);
	zub_source_get_audio_mix(source, nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_source_output_audio: Null 'source' parameter"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_source_output_audio: Null 'audio_in' parameter"));
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_source_get_audio_mix: Null 'audio' parameter"));
	// A null source counts as pending, so a caller that skips pending sources, as a composite does
	// with its child, skips it too.
	EXPECT_TRUE(zub_source_audio_pending(nullptr));
	EXPECT_EQ(zub_source_get_balance_value(nullptr), 0.5f) << "the centre is neutral";
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_source_get_balance_value: Null 'source' parameter"));
}
