// Encoder objects: creation and type queries, kind checks, scaling, rerouting, packet
// delivery to several outputs, keyframe withholding, SEI bytes, deferred destruction and
// encoders that fail.
#include "outputs-test.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace
{

// One frame at 30 frames per second in nanoseconds, rounded down from 33333333.3.
constexpr uint64_t kInterval = 33333333;

std::vector<uint8_t> bytes_of(const struct encoder_packet &packet)
{
	return std::vector<uint8_t>(packet.data, packet.data + packet.size);
}

// The caller owns the result and must release it; the tests do so right after handing it to an
// encoder.
zub_data_t *settings_with(const char *key, long long value)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, key, value);
	return settings;
}

} // namespace

using EncoderTest = OutputsTest;

TEST_F(EncoderTest, CreationQueriesAndUnregisteredIds)
{
	zub_encoder_t *video = zub_video_encoder_create("test_video", "v", nullptr, nullptr);
	ASSERT_NE(video, nullptr);
	EXPECT_STREQ(zub_encoder_get_id(video), "test_video");
	EXPECT_STREQ(zub_encoder_get_codec(video), "h264");
	EXPECT_EQ(zub_encoder_get_type(video), ZUB_ENCODER_VIDEO);
	EXPECT_TRUE(log.has(LOG_DEBUG, "encoder 'v' (test_video) created"));

	zub_data_t *settings = zub_encoder_get_settings(video);
	EXPECT_EQ(zub_data_get_int(settings, "keyint"), 1) << "defaults are applied at creation";
	zub_data_release(settings);

	/* The other kind's id is refused without a log line; null id or name gives null. */
	EXPECT_EQ(zub_audio_encoder_create("test_video", "a", nullptr, 0, nullptr), nullptr);
	EXPECT_EQ(zub_video_encoder_create(nullptr, "x", nullptr, nullptr), nullptr);
	EXPECT_EQ(zub_video_encoder_create("test_video", nullptr, nullptr, nullptr), nullptr);

	/* An unregistered id makes an encoder that can never initialise. */
	zub_encoder_t *missing = zub_video_encoder_create("no_such", "m", nullptr, nullptr);
	// Unlike a null argument or an id of the other kind, an unknown id still gives an object. It
	// keeps the id it was asked for and fails only when an instance is to be made.
	ASSERT_NE(missing, nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "Encoder ID 'no_such' not found"));
	EXPECT_STREQ(zub_encoder_get_id(missing), "no_such");
	EXPECT_FALSE(encoder_prepare_instance(missing));

	EXPECT_STREQ(zub_encoder_get_display_name("test_audio"), "Test audio");
	EXPECT_EQ(zub_get_encoder_caps("test_texture_video"), ZUB_ENCODER_CAP_PASS_TEXTURE);
	EXPECT_EQ(zub_get_encoder_codec("no_such"), nullptr);
	EXPECT_EQ(zub_encoder_defaults("no_such"), nullptr);

	zub_encoder_release(missing);
	zub_encoder_release(video);
	EXPECT_TRUE(log.has(LOG_DEBUG, "encoder 'v' destroyed"));
}

// A call meant for the other kind of encoder must log a warning that names the function and the
// encoder, and a query must then give 0 or null.
TEST_F(EncoderTest, KindSpecificOperationsWarnAndChangeNothing)
{
	open_video();
	zub_encoder_t *video = video_encoder("v");
	zub_encoder_t *audio = zub_audio_encoder_create("test_audio", "a", nullptr, 0, nullptr);

	struct Case {
		std::function<void()> call;
		const char *warning;
	} cases[] = {
	    {[&] { zub_encoder_set_scaled_size(audio, 10, 10); },
	     "zub_encoder_set_scaled_size: encoder 'a' is not a video encoder"},
	    {[&] { EXPECT_EQ(zub_encoder_get_width(audio), 0u); },
	     "zub_encoder_get_width: encoder 'a' is not a video encoder"},
	    {[&] { EXPECT_EQ(zub_encoder_get_height(audio), 0u); },
	     "zub_encoder_get_height: encoder 'a' is not a video encoder"},
	    {[&] { EXPECT_EQ(zub_encoder_get_sample_rate(video), 0u); },
	     "zub_encoder_get_sample_rate: encoder 'v' is not an audio encoder"},
	    {[&] { EXPECT_EQ(zub_encoder_get_frame_size(video), 0u); },
	     "zub_encoder_get_frame_size: encoder 'v' is not an audio encoder"},
	    {[&] { zub_encoder_set_video(audio, video_); },
	     "zub_encoder_set_video: encoder 'a' is not a video encoder"},
	    {[&] { EXPECT_EQ(zub_encoder_video(audio), nullptr); },
	     "zub_encoder_video: encoder 'a' is not a video encoder"},
	};
	for (const Case &c : cases) {
		c.call();
		EXPECT_TRUE(log.has(LOG_WARNING, c.warning)) << c.warning;
	}
	EXPECT_EQ(zub_encoder_audio(audio), nullptr) << "the audio output was never set";

	/* Null handles log at debug level and give nothing. */
	EXPECT_EQ(zub_encoder_get_name(nullptr), nullptr);
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_encoder_get_name: Null 'encoder' parameter"));

	EXPECT_EQ(zub_encoder_get_width(video), 64u);
	// Before a scaled size is set the width is 64; afterwards scaling counts as enabled and the
	// height query gives the scaled 18.
	zub_encoder_set_scaled_size(video, 32, 18);
	EXPECT_TRUE(zub_encoder_scaling_enabled(video));
	EXPECT_EQ(zub_encoder_get_height(video), 18u);

	zub_encoder_release(audio);
	zub_encoder_release(video);
}

namespace
{

// Runs while the instance is being made, the one time rerouting is accepted. What comes back from
// the target type is returned as this encoder's data, and the target's record takes over from that
// of test_reroute.
void *reroute_create(zub_data_t *, zub_encoder_t *encoder)
{
	return zub_encoder_create_rerouted(encoder, "test_video_alt");
}

const char *reroute_name(void *)
{
	return "Reroute";
}

void reroute_destroy(void *) {}

bool reroute_encode(void *, struct encoder_frame *, struct encoder_packet *, bool *)
{
	return false;
}

} // namespace

TEST_F(EncoderTest, ReroutingWorksOnlyFromInsideCreate)
{
	struct zub_encoder_info info = {};
	info.id = "test_reroute";
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "h264";
	info.get_name = reroute_name;
	info.create = reroute_create;
	info.destroy = reroute_destroy;
	info.encode = reroute_encode;
	zub_register_encoder(&info);

	zub_encoder_t *encoder = zub_video_encoder_create("test_reroute", "r", nullptr, nullptr);
	// The encoder has no instance yet: reroute_create runs only in encoder_prepare_instance below,
	// so this direct call is refused.
	EXPECT_EQ(zub_encoder_create_rerouted(encoder, "test_video_alt"), nullptr)
	    << "outside a create callback";
	EXPECT_TRUE(encoder_prepare_instance(encoder));
	// The base type says "h264" and the target "H264", so the letter case tells which record
	// answers.
	EXPECT_STREQ(zub_encoder_get_codec(encoder), "H264")
	    << "the current record is the target's";
	EXPECT_STREQ(zub_encoder_get_id(encoder), "test_reroute") << "the id stays the base one";
	zub_encoder_release(encoder);
}

TEST_F(EncoderTest, InstanceIsMadeUnderTheLockOfSettingUpdates)
{
	/* An output may update an encoder (a bitrate change) on its own thread while another
	 * output starts it: the instance is made from the settings under the lock the updates
	 * take.  ThreadSanitizer reports a race otherwise. */
	zub_encoder_t *encoder = video_encoder("v");
	std::atomic<int> updates{0};
	std::atomic<bool> made{false};
	std::thread changer([&] {
		// keyint switches between 2 and 3, so each update changes a value, and this goes on until
		// the instance has been made.
		for (int i = 0; !made.load(); i++) {
			zub_data_t *change = settings_with("keyint", 2 + i % 2);
			zub_encoder_update(encoder, change);
			zub_data_release(change);
			++updates;
		}
	});
	// Ten finished updates show that the thread is running, so the instance is made while updates
	// keep coming.
	while (updates.load() < 10)
		std::this_thread::yield();
	const bool prepared = encoder_prepare_instance(encoder);
	// Set only after the call has returned, so that updates go on for as long as it takes. The
	// thread uses the encoder and must be joined before the release.
	made = true;
	changer.join();
	EXPECT_TRUE(prepared);
	zub_encoder_release(encoder);
}

// One encoder serves both outputs and runs until the last of them stops. The default keyint of 1
// makes each frame a keyframe, so neither output has to wait and both get the same five packets.
TEST_F(EncoderTest, SharedEncoderDeliversToEveryOutputLastStartedFirst)
{
	open_video();
	zub_encoder_t *encoder = video_encoder("v");
	zub_output_t *first = encoded_video_output("first", encoder);
	zub_output_t *second = encoded_video_output("second", encoder);

	ASSERT_TRUE(zub_output_start(first));
	ASSERT_TRUE(zub_output_start(second));

	push_frames(video_, 5, 1000000000, kInterval);
	// Packets are delivered on another thread, so the counts are waited for and not read at once.
	ASSERT_TRUE(wait_until([&] { return state_of(first)->count() == 5; }));
	ASSERT_TRUE(wait_until([&] { return state_of(second)->count() == 5; }));

	auto a = state_of(first)->snapshot();
	auto b = state_of(second)->snapshot();
	for (size_t i = 0; i < 5; i++) {
		EXPECT_EQ(bytes_of(a[i]), bytes_of(b[i]));
		EXPECT_LT(state_of(second)->arrival[i], state_of(first)->arrival[i])
		    << "the output started last gets each packet first";
		EXPECT_EQ(a[i].pts, (int64_t)i);
		// The first frame's 1000000000 ns are 1000000 us, and each later frame adds a thirtieth of
		// a second: i = 4 gives 1133333.
		EXPECT_EQ(a[i].clock_dts_us, 1000000 + (int64_t)i * 1000000 / 30);
	}

	zub_output_stop(first);
	zub_output_stop(second);
	ASSERT_TRUE(
	    wait_until([&] { return !zub_output_active(first) && !zub_output_active(second); }));
	EXPECT_FALSE(zub_encoder_active(encoder)) << "the last receiver stopped it";
	zub_output_release(first);
	zub_output_release(second);
	zub_encoder_release(encoder);
}

// keyint 4 puts keyframes at frames 0, 4, 8 and 12. The first output gets frames 0 to 14; the late
// one joins after frame 8, is given nothing for 9 to 11 and then gets 12, 13 and 14, still under
// the encoder's own numbering.
TEST_F(EncoderTest, ReceiversGetNothingBeforeTheirFirstKeyframe)
{
	open_video();
	zub_data_t *settings = settings_with("keyint", 4);
	zub_encoder_t *encoder = video_encoder("v", settings);
	zub_data_release(settings);
	zub_output_t *output = encoded_video_output("o", encoder);

	ASSERT_TRUE(zub_output_start(output));
	push_frames(video_, 9, 1000000000, kInterval);
	ASSERT_TRUE(wait_until([&] { return state_of(output)->count() == 9; }))
	    << state_of(output)->count();

	/* A second output joining at frame 9 waits for frame 12, the next keyframe. */
	zub_output_t *late = encoded_video_output("late", encoder);
	ASSERT_TRUE(zub_output_start(late));
	push_frames(video_, 6, 1000000000 + 9 * kInterval, kInterval);
	// Waiting for the first output is enough: the output started last gets each packet first, so
	// late already has its three.
	ASSERT_TRUE(wait_until([&] { return state_of(output)->count() == 15; }));
	auto packets = state_of(late)->snapshot();
	ASSERT_EQ(packets.size(), 3u);
	EXPECT_TRUE(packets[0].keyframe);
	EXPECT_EQ(packets[0].pts, 12);

	zub_output_release(late);
	zub_output_release(output);
	zub_encoder_release(encoder);
}

namespace
{

// Globals steer the provider because the callback takes no argument of the test's own. Each case
// sets them before its output starts.
std::vector<uint8_t> provider_bytes = {0, 0, 0, 1, 6, 5, 1, 0x42, 0x80};
int provider_calls = 0;
int provider_result = 0;
bool provider_null = false;

// The caller gets a pointer into provider_bytes and must not free it. The size stays 9 even when
// the pointer is null, so a caller has to test the pointer and not the size.
int test_provider(uint8_t **data, uint32_t *size)
{
	provider_calls++;
	*data = provider_null ? nullptr : provider_bytes.data();
	*size = (uint32_t)provider_bytes.size();
	return provider_result;
}

} // namespace

// With keyint 2 the four frames have keyframes at 0 and 2. The first starts with the type's own
// SEI; at the second the provider is asked, once per run. Its bytes go in front only if it returns
// 0 and a pointer that is not null; otherwise the packet stays as the encoder made it.
TEST_F(EncoderTest, SeiBytesPrecedeKeyframesFromTheSecondOn)
{
	struct Case {
		const char *name;
		bool set_provider;
		int result;
		bool null_bytes;
		bool prefixed;
	} cases[] = {
	    {"provider gives bytes", true, 0, false, true},
	    {"provider fails", true, 1, false, false},
	    {"provider gives no bytes", true, 0, true, false},
	    {"no provider", false, 0, false, false},
	};

	open_video();
	// The video output stays open over the cases, so the time runs on by four frames each round,
	// while each new encoder counts pts from 0 again.
	uint64_t ts = 1000000000;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		provider_calls = 0;
		provider_result = c.result;
		provider_null = c.null_bytes;
		zub_encoder_set_get_sei_callback(c.set_provider ? test_provider : nullptr);

		zub_data_t *settings = zub_data_create();
		zub_data_set_int(settings, "keyint", 2);
		zub_data_set_string(settings, "type_sei", "TYPE");
		zub_encoder_t *encoder = video_encoder("v", settings);
		zub_data_release(settings);
		zub_output_t *output = encoded_video_output("o", encoder);
		ASSERT_TRUE(zub_output_start(output));
		push_frames(video_, 4, ts, kInterval);
		ts += 4 * kInterval;
		ASSERT_TRUE(wait_until([&] { return state_of(output)->count() == 4; }));

		auto packets = state_of(output)->snapshot();
		const std::vector<uint8_t> own = {0, 0, 0, 1, 0x65};
		auto first = bytes_of(packets[0]);
		EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "TYPE")
		    << "the first keyframe carries the type's own SEI";

		auto second_key = bytes_of(packets[2]);
		std::vector<uint8_t> expected;
		if (c.prefixed)
			expected = provider_bytes;
		// With the provider's bytes the packet has 9 + 5 + 1 = 15 bytes, without them the
		// encoder's own 6.
		expected.insert(expected.end(), own.begin(), own.end());
		expected.push_back(2);
		EXPECT_EQ(second_key, expected);
		EXPECT_TRUE(packets[2].keyframe);
		EXPECT_EQ(packets[2].pts, 2);
		EXPECT_EQ(bytes_of(packets[1]).size(), 6u) << "non-keyframes are untouched";
		EXPECT_EQ(provider_calls, c.set_provider ? 1 : 0);

		zub_output_stop(output);
		zub_output_release(output);
		zub_encoder_release(encoder);
	}
	// The callback is not tied to an encoder, so it is cleared for the tests that follow.
	zub_encoder_set_get_sei_callback(nullptr);
}

// The active output keeps the encoder alive after the test gives up its reference. From then on
// the test must not use the encoder pointer, so it follows the destruction through the log.
TEST_F(EncoderTest, ReleasedWhileInUseLivesUntilTheOutputStops)
{
	open_video();
	zub_encoder_t *encoder = video_encoder("v");
	zub_output_t *output = encoded_video_output("o", encoder);
	ASSERT_TRUE(zub_output_start(output));

	zub_encoder_release(encoder);
	EXPECT_FALSE(log.has(LOG_DEBUG, "encoder 'v' destroyed"));
	push_frames(video_, 2, 1000000000, kInterval);
	ASSERT_TRUE(wait_until([&] { return state_of(output)->count() == 2; }));

	zub_output_stop(output);
	ASSERT_TRUE(wait_until([&] { return log.has(LOG_DEBUG, "encoder 'v' destroyed"); }));
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));
	EXPECT_EQ(zub_output_get_video_encoder(output), nullptr)
	    << "the destroyed encoder left the output";
	zub_output_release(output);
}

TEST_F(EncoderTest, FailingEncodersStopTheirOutputsWithTheirError)
{
	open_video();

	/* Create fails: the output refuses to start and reports the encoder's error. */
	zub_data_t *settings = zub_data_create();
	zub_data_set_bool(settings, "fail_create", true);
	// Making the encoder object succeeds even with fail_create, because the type's create runs
	// only when an output starts the encoder.
	zub_encoder_t *refusing = video_encoder("refusing", settings);
	zub_data_release(settings);
	zub_output_t *output = encoded_video_output("o", refusing);
	EXPECT_FALSE(zub_output_start(output));
	EXPECT_STREQ(zub_output_get_last_error(output), "test encoder refused to start");
	zub_output_release(output);
	zub_encoder_release(refusing);

	/* Encode fails at the third frame: the output is force-stopped and sees a null
	 * packet. */
	settings = settings_with("fail_at", 3);
	zub_encoder_t *failing = video_encoder("failing", settings);
	zub_data_release(settings);
	output = encoded_video_output("o2", failing);
	// Connected before the start, so that no signal is missed and the counts below are exact.
	SignalCounter signals(output, {"stopping", "stop", "deactivate"});
	ASSERT_TRUE(zub_output_start(output));
	push_frames(video_, 4, 1000000000, kInterval);

	/* The stop and the null packet come from the video thread, the rest from the
	 * end-of-capture thread. */
	ASSERT_TRUE(wait_until([&] {
		// The mutex guards null_packets, which another thread writes. The condition asks for each
		// of the effects, as they come from two threads and waiting for one would not prove the
		// others.
		std::lock_guard<std::mutex> lock(state_of(output)->mutex);
		return signals.count("deactivate") == 1 && signals.count("stop") == 1 &&
		       state_of(output)->null_packets == 1 && !zub_output_active(output);
	}));
	EXPECT_TRUE(log.has(LOG_ERROR, "Error encoding with encoder 'failing'"));
	EXPECT_EQ(signals.count("stopping"), 1);
	EXPECT_EQ(signals.count("stop"), 1);
	EXPECT_EQ(state_of(output)->null_packets, 1);
	// Frames 1 and 2 came through; the third failed, and the fourth produced no packet.
	EXPECT_EQ(state_of(output)->count(), 2u);
	EXPECT_FALSE(zub_output_active(output));
	EXPECT_FALSE(zub_encoder_active(failing));

	/* The encoder can start again: the next initialisation replaces the old instance. */
	ASSERT_TRUE(zub_output_start(output));
	EXPECT_TRUE(zub_encoder_active(failing));
	zub_output_stop(output);
	zub_output_release(output);
	zub_encoder_release(failing);
}

TEST_F(EncoderTest, PairedAudioStartsExactlyAtTheFirstVideoFrame)
{
	open_video();
	open_audio();
	zub_encoder_t *video = video_encoder("v");
	zub_encoder_t *audio = zub_audio_encoder_create("test_audio", "a", nullptr, 0, nullptr);
	zub_encoder_set_audio(audio, audio_);
	zub_output_t *output = zub_output_create("test_encoded_av", "av", nullptr, nullptr);
	zub_output_set_video_encoder(output, video);
	zub_output_set_audio_encoder(output, audio, 0);
	ASSERT_TRUE(zub_output_start(output));
	// Starting the output pairs its two encoders, each pointing at the other, which ties the start
	// of the audio to that of the video.
	EXPECT_EQ(video->paired_encoder, audio);
	EXPECT_EQ(audio->paired_encoder, video);

	/* Audio blocks from the real clock arrive before the first video frame, which lands
	 * inside a later block: the earlier ones are dropped and the straddling one is cut. */
	ASSERT_TRUE(
	    wait_until([&] { return __atomic_load_n(&audio->first_received, __ATOMIC_ACQUIRE); }));
	// This lies 50 ms ahead of the clock the audio runs on, so audio already received comes before
	// the first video frame.
	const uint64_t video_start = os_gettime_ns() + 50000000;
	/* Later frames let the interleaver hand the first audio packet on. */
	push_frames(video_, 3, video_start, kInterval);
	ASSERT_TRUE(wait_until([&] {
		for (auto &packet : state_of(output)->snapshot()) {
			if (packet.type == ZUB_ENCODER_AUDIO)
				return true;
		}
		return false;
	}));

	/* Both start at the interleaver's common start, the first video frame. */
	for (auto &packet : state_of(output)->snapshot()) {
		// The loop ends at the first audio packet, so the packets up to and including that one
		// must be at 0. A second video frame ahead of the audio would show about 33333 here and
		// fail.
		EXPECT_EQ(packet.clock_dts_us, 0)
		    << (packet.type == ZUB_ENCODER_AUDIO ? "audio" : "video");
		if (packet.type == ZUB_ENCODER_AUDIO) {
			EXPECT_EQ(packet.pts, 0);
			EXPECT_EQ(packet.track_no, 0u);
			break;
		}
	}
	// The audio's start time was moved to the cut, so it equals the first video frame's time and
	// not the start of an audio block.
	EXPECT_EQ(audio->start_ts, video_start);

	zub_output_stop(output);
	zub_output_release(output);
	zub_encoder_release(audio);
	zub_encoder_release(video);
}
