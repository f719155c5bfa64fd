// Output objects: creation, the signals of a run, configuration refused while active,
// raw outputs' audio framing per mix, and outputs bound to services.
#include "outputs-test.h"

#include <map>

namespace
{

// Drives output objects through their public calls and checks what comes back: return values, log
// lines, signals, and the packets or raw blocks the test types record in the state behind
// state_of. A test wires encoders, raw media or a service to an output, starts it, may push
// timestamped frames, stops it and then releases everything. Stopping finishes asynchronously, so
// checks on a finished run come after a wait_until on the output going inactive. The constant here
// is the frame spacing in nanoseconds, 1000000000 / 30 rounded down.
constexpr uint64_t kInterval = 33333333;

} // namespace

using OutputTest = OutputsTest;

TEST_F(OutputTest, UnregisteredOrFailedTypesGiveOutputsThatCannotStart)
{
	// An unknown type still yields a real object: it keeps the requested id and must be released
	// like any other, and it is the start call that reports the failure.
	zub_output_t *missing = zub_output_create("no_such", "m", nullptr, nullptr);
	ASSERT_NE(missing, nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "Output ID 'no_such' not found"));
	EXPECT_TRUE(log.has(LOG_ERROR, "Failed to create output 'm'!"));
	EXPECT_STREQ(zub_output_get_id(missing), "no_such");
	EXPECT_FALSE(zub_output_start(missing));
	// With no working type behind the output the getters answer with fixed fallbacks, -1 for the
	// connect time and 0 for the byte count.
	EXPECT_EQ(zub_output_get_connect_time_ms(missing), -1);
	EXPECT_EQ(zub_output_get_total_bytes(missing), 0u);
	zub_output_release(missing);
	EXPECT_TRUE(log.has(LOG_DEBUG, "output 'm' destroyed"));

	EXPECT_EQ(zub_get_output_flags("test_raw_av"),
		  (uint32_t)(ZUB_OUTPUT_AV | ZUB_OUTPUT_CAN_PAUSE | ZUB_OUTPUT_MULTI_TRACK));
	EXPECT_STREQ(zub_output_get_display_name("test_raw_av"), "Test output");
	EXPECT_FALSE(zub_output_start(nullptr));
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_output_start: Null 'output' parameter"));
}

TEST_F(OutputTest, ARunSignalsInOrderAndConfigurationWaitsForItsEnd)
{
	open_video();
	zub_encoder_t *encoder = video_encoder("v");
	zub_encoder_t *other = video_encoder("w");
	zub_encoder_t *audio = zub_audio_encoder_create("test_audio", "a", nullptr, 0, nullptr);
	zub_output_t *output = encoded_video_output("o", encoder);
	// Connected before the start, since "starting" is raised during the start call and a later
	// listener would miss it.
	SignalCounter signals(output,
			      {"starting", "activate", "start", "stopping", "stop", "deactivate"});

	ASSERT_TRUE(zub_output_start(output));
	EXPECT_TRUE(zub_output_active(output));
	for (const char *name : {"starting", "activate", "start"})
		EXPECT_EQ(signals.count(name), 1) << name;

	// Each entry pairs a call made during the run with the warning it must log. The two wrong-type
	// calls also hit an active output yet must warn about the type, so that check cannot sit
	// behind the refusal for being active.
	struct Refusal {
		std::function<void()> call;
		const char *warning;
	} refusals[] = {
	    {[&] { zub_output_set_video_encoder(output, other); },
	     "zub_output_set_video_encoder: tried to set video encoder on output \"o\" while the "
	     "output is still active!"},
	    {[&] { zub_output_set_video_encoder(output, audio); },
	     "zub_output_set_video_encoder: encoder passed is not a video encoder"},
	    {[&] { zub_output_set_audio_encoder(output, encoder, 0); },
	     "zub_output_set_audio_encoder: encoder passed is not an audio encoder"},
	    {[&] { zub_output_set_preferred_size(output, 32, 18); },
	     "output 'o': Cannot set the preferred resolution while the output is active"},
	    {[&] { zub_encoder_set_scaled_size(encoder, 32, 18); },
	     "encoder 'v': Cannot set the scaled resolution while the encoder is active"},
	};
	for (const Refusal &r : refusals) {
		r.call();
		EXPECT_TRUE(log.has(LOG_WARNING, r.warning)) << r.warning;
	}
	// The refused calls must have changed nothing: the first encoder is still set and the width is
	// still 64, not the 32 that was asked for.
	EXPECT_EQ(zub_output_get_video_encoder(output), encoder);
	EXPECT_EQ(zub_output_get_width(output), 64u);

	push_frames(video_, 3, 1000000000, kInterval);
	// Encoding runs behind the push, so the stop waits until all three packets have arrived;
	// otherwise the total of 3 checked below could come out lower.
	ASSERT_TRUE(wait_until([&] { return state_of(output)->count() == 3; }));

	zub_output_stop(output);
	ASSERT_TRUE(wait_until(
	    [&] { return signals.count("deactivate") == 1 && !zub_output_active(output); }));
	EXPECT_EQ(signals.count("stopping"), 1);
	EXPECT_EQ(signals.count("stop"), 1);
	EXPECT_EQ(signals.last_code, 0);
	EXPECT_EQ(zub_output_get_total_frames(output), 3);
	EXPECT_TRUE(log.has(LOG_INFO, "Output 'o': Total frames output: 3"));

	zub_output_set_preferred_size(output, 32, 18);
	EXPECT_EQ(zub_encoder_get_width(encoder), 32u) << "applied to the encoder once idle";

	/* A new run starts after the previous one ended. */
	ASSERT_TRUE(zub_output_start(output));
	// The counter spans both runs, one start from each, so 2 means the second run signalled
	// exactly once.
	EXPECT_EQ(signals.count("start"), 2);
	zub_output_stop(output);

	zub_output_release(output);
	zub_encoder_release(audio);
	zub_encoder_release(other);
	zub_encoder_release(encoder);
}

TEST_F(OutputTest, CanBeginNeedsWhatTheFlagsName)
{
	open_video();
	zub_encoder_t *video = video_encoder("v");
	zub_encoder_t *audio = zub_audio_encoder_create("test_audio", "a", nullptr, 0, nullptr);
	zub_output_t *output = zub_output_create("test_encoded_av", "o", nullptr, nullptr);

	// Zero flags mean the needs of the output's own type, here video and audio, while explicit
	// flags replace them. The same video-only setup therefore fails with 0 and passes with
	// ZUB_OUTPUT_VIDEO. Audio counts when it sits on track 0; an encoder on track 1 alone does not
	// satisfy it.
	struct Case {
		const char *name;
		zub_encoder_t *video;
		zub_encoder_t *track0;
		zub_encoder_t *track1;
		uint32_t flags;
		bool expected;
	} cases[] = {
	    {"nothing set", nullptr, nullptr, nullptr, 0, false},
	    {"video only, flags name both", video, nullptr, nullptr, 0, false},
	    {"video only, video flag", video, nullptr, nullptr, ZUB_OUTPUT_VIDEO, true},
	    {"audio track 0", video, audio, nullptr, 0, true},
	    {"audio on track 1 only", video, nullptr, audio, 0, false},
	};
	// Every case sets all three slots, nulls included, so that no encoder carries over from the
	// case before.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		zub_output_set_video_encoder(output, c.video);
		zub_output_set_audio_encoder(output, c.track0, 0);
		zub_output_set_audio_encoder(output, c.track1, 1);
		EXPECT_EQ(zub_output_can_begin_data_capture(output, c.flags), c.expected);
	}

	zub_output_set_audio_encoder(output, audio, 9);
	EXPECT_EQ(zub_output_get_audio_encoder(output, 9), nullptr) << "past the last track";

	/* The error of the first encoder that has one is the output's. */
	zub_encoder_set_last_error(audio, "audio error");
	// The last case above left the video encoder set and the audio encoder on track 1. The video
	// encoder has no error yet and track 0 is empty, so the search has to pass both to reach this
	// one.
	EXPECT_STREQ(zub_output_get_last_error(output), "audio error");
	zub_encoder_set_last_error(video, "video error");
	// Video is looked at before audio, so its error now hides the audio error, which is still set.
	EXPECT_STREQ(zub_output_get_last_error(output), "video error");
	zub_output_set_last_error(output, "own error");
	// The output's own error takes precedence over those of its encoders.
	EXPECT_STREQ(zub_output_get_last_error(output), "own error");

	zub_output_release(output);
	zub_encoder_release(audio);
	zub_encoder_release(video);
}

TEST_F(OutputTest, RawOutputsFrameEachMixFromTheirFirstVideoFrame)
{
	open_video();
	open_audio();
	zub_output_t *output = zub_output_create("test_raw_av", "raw", nullptr, nullptr);
	zub_output_set_media(output, video_, audio_);
	// A bit mask of mixes: bits 0 and 2 give the value 5, so mix 1 must never show up among the
	// recorded blocks.
	zub_output_set_mixers(output, (1 << 0) | (1 << 2));
	ASSERT_TRUE(zub_output_start(output));

	/* Audio runs on the real clock; without a video frame nothing is handed out. */
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_TRUE(state_of(output)->raw_audio.empty());

	// Taken from the real clock that audio also runs on, so that audio timestamps can be compared
	// with this frame's.
	const uint64_t video_start = os_gettime_ns();
	push_frames(video_, 1, video_start, kInterval);
	// Blocks are appended from another thread, hence the lock. Three blocks per mix give at least
	// two steps from the first timestamp to check below.
	ASSERT_TRUE(wait_until([&] {
		std::lock_guard<std::mutex> lock(state_of(output)->mutex);
		size_t mix0 = 0, mix2 = 0;
		for (auto &block : state_of(output)->raw_audio) {
			mix0 += block.first == 0;
			mix2 += block.first == 2;
		}
		return mix0 >= 3 && mix2 >= 3;
	}));
	zub_output_stop(output);
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));

	// Blocks of both mixes arrive in one list, so they are split by mix before each timeline is
	// checked on its own.
	std::map<size_t, std::vector<uint64_t>> stamps;
	for (auto &block : state_of(output)->raw_audio) {
		EXPECT_EQ(block.second.frames, 1024u);
		EXPECT_TRUE(block.first == 0 || block.first == 2);
		stamps[block.first].push_back(block.second.timestamp);
	}
	EXPECT_EQ(state_of(output)->raw_frames, 1);
	for (auto &mix : stamps) {
		SCOPED_TRACE(mix.first);
		EXPECT_GE(mix.second[0], video_start) << "audio starts at the first video frame";
		// Offsets are measured from the mix's first block, multiplying before dividing so that
		// rounding does not add up. Block 1 lies 21333333 ns after block 0, and block 3 exactly
		// 64000000 ns, where three rounded steps would give 63999999.
		for (size_t i = 1; i < mix.second.size(); i++)
			EXPECT_EQ(mix.second[i] - mix.second[0], i * 1024 * 1000000000ULL / 48000)
			    << "each mix keeps its own 1024-frame clock";
	}
	zub_output_release(output);
}

TEST_F(OutputTest, ServiceBoundOutputsStartOnlyWhenTheServiceAgrees)
{
	open_video();
	zub_encoder_t *encoder = video_encoder("v");
	zub_output_t *output = zub_output_create("test_service_video", "o", nullptr, nullptr);
	// With the encoder in place, the service is the one thing still missing when the first start
	// is refused.
	zub_output_set_video_encoder(output, encoder);

	EXPECT_FALSE(zub_output_start(output)) << "no service";
	EXPECT_TRUE(log.has(LOG_DEBUG, "zub_service_initialize: Null 'service' parameter"));

	// The key names a boolean setting switched on for the service, which decides how it behaves
	// when the output starts.
	struct Case {
		const char *name;
		const char *key;
		bool started;
	} cases[] = {
	    {"service refuses", "refuse", false},
	    {"service without instance", "fail_create", false},
	    {"service agrees", "none", true},
	};
	// The same output goes through all cases, so a refused start must leave it able to take
	// another service and start later.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		zub_data_t *settings = zub_data_create();
		zub_data_set_bool(settings, c.key, true);
		zub_service_t *service =
		    zub_service_create("test_service", c.name, settings, nullptr);
		zub_data_release(settings);
		zub_output_set_service(output, service);
		EXPECT_EQ(zub_output_get_service(output), service);

		EXPECT_EQ(zub_output_start(output), c.started);
		if (c.started) {
			EXPECT_TRUE(service->active);
			/* Released while streaming: it lives until the output deactivates it. */
			zub_service_release(service);
			EXPECT_FALSE(log.has(LOG_DEBUG, "service 'service agrees' destroyed"));
			zub_output_stop(output);
			ASSERT_TRUE(wait_until([&] {
				return log.has(LOG_DEBUG,
						    "service 'service agrees' destroyed");
			}));
			ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));
			// Once the run is over and the service destroyed, the output must not keep a pointer
			// to it.
			EXPECT_EQ(zub_output_get_service(output), nullptr);
		} else {
			zub_service_release(service);
		}
	}
	zub_output_release(output);
	zub_encoder_release(encoder);
}

TEST_F(OutputTest, ARunEndedByTheTypeReportsItsCodeAndError)
{
	open_video();
	struct Case {
		const char *name;
		int code;
		const char *error;
	} cases[] = {
	    {"success", 0, nullptr},
	    {"disconnected", ZUB_OUTPUT_DISCONNECTED, "connection lost"},
	    {"type's own code", -7, "refused by the server"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		zub_encoder_t *encoder = video_encoder("v");
		zub_output_t *output = encoded_video_output("o", encoder);
		SignalCounter signals(output, {"stop", "deactivate"});
		ASSERT_TRUE(zub_output_start(output));

		// Set before the stop is signalled, because the stop signal carries the error text along
		// with the code.
		zub_output_set_last_error(output, c.error);
		zub_output_signal_stop(output, c.code);
		ASSERT_TRUE(wait_until([&] {
			return signals.count("deactivate") == 1 && !zub_output_active(output);
		}));
		EXPECT_EQ(signals.count("stop"), 1);
		EXPECT_EQ(signals.last_code, c.code);
		// A case without an error expects an empty string in the signal.
		EXPECT_EQ(signals.last_error, c.error ? c.error : "");
		EXPECT_FALSE(zub_encoder_active(encoder));

		/* Stopping an output that is no longer running does nothing more. */
		zub_output_stop(output);
		EXPECT_EQ(signals.count("stop"), 1);
		zub_output_release(output);
		zub_encoder_release(encoder);
	}
}

TEST_F(OutputTest, EndingARunStopsOnlyWhatItStarted)
{
	open_video();
	open_audio();
	zub_encoder_t *video = video_encoder("v");
	zub_encoder_t *audio = zub_audio_encoder_create("test_audio", "a", nullptr, 0, nullptr);
	zub_encoder_set_audio(audio, audio_);

	/* Another output keeps the audio encoder running throughout. */
	zub_output_t *audio_user = zub_output_create("test_encoded_av", "user", nullptr, nullptr);
	zub_output_set_video_encoder(audio_user, video_encoder("v2"));
	zub_output_set_audio_encoder(audio_user, audio, 0);

	zub_data_t *settings = zub_data_create();
	// Makes this output begin its capture with video alone, although an audio encoder is attached
	// to it as well.
	zub_data_set_int(settings, "begin_flags", ZUB_OUTPUT_VIDEO);
	zub_output_t *video_only = zub_output_create("test_encoded_av", "vo", settings, nullptr);
	zub_data_release(settings);
	zub_output_set_video_encoder(video_only, video);
	zub_output_set_audio_encoder(video_only, audio, 0);

	ASSERT_TRUE(zub_output_start(audio_user));
	ASSERT_TRUE(zub_output_start(video_only));
	// One callback belongs to the other output; had this run started the audio encoder too, there
	// would be two.
	EXPECT_EQ(audio->callbacks.num, 1u) << "the video-only run never started the audio";
	EXPECT_EQ(video->paired_encoder, nullptr);

	/* Its end asks the audio encoder to stop too, which leaves the other user's run. */
	zub_output_stop(video_only);
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(video_only); }));
	EXPECT_FALSE(zub_encoder_active(video));
	EXPECT_TRUE(zub_encoder_active(audio));
	// The encoder's instance must survive as well, since the other output is still being fed by
	// it.
	EXPECT_NE(zub_obj_get_data(audio), nullptr);

	// The encoder was created inline above and no variable holds it, so its pointer is fetched
	// while the output can still be asked, for the release at the end.
	zub_encoder_t *v2 = zub_output_get_video_encoder(audio_user);
	zub_output_stop(audio_user);
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(audio_user); }));
	// With its last user gone the audio encoder stops, which shows that the earlier stop request
	// left no stray callback behind.
	EXPECT_FALSE(zub_encoder_active(audio));
	zub_output_release(audio_user);
	zub_output_release(video_only);
	zub_encoder_release(v2);
	zub_encoder_release(audio);
	zub_encoder_release(video);
}
