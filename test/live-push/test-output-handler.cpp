/* The output handler over the real core: the profile's words choose the encoders and
 * their settings, the recording presets and paths, the stream output by service URL, the
 * archive track, the delay and reconnect settings and the notifications; plus the plain
 * choice functions in tables. */
/* The output's reconnect settings are read from its record; its header goes before Qt's
 * keywords. */
#include "core/outputs/zub-output-internal.h"

#include "push-core-fixture.h"
#include "simple-output.h"

#include "aac-bitrate-map.h"
#include "output-choices.h"
#include "log-capture.h"
#include "studio-functions.h"

#include <zub.h>
#include <zub-encoder.h>

#include <gtest/gtest.h>

#include <memory>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{

// These rows call plain functions, so the test needs no running core and no fixture. The two
// columns part on an unknown word: the stream choice falls back to "zub_x264" while the recording
// choice gives null, as "QSV" and the empty word show.
TEST(OutputChoices, EncoderTypesAndOutputTypes)
{
	// Words match by case: "qsv" picks the hardware type, "QSV" is unknown. The flag matters for
	// "nvenc", which becomes "zox_nvenc" when it is true.
	struct {
		const char *choice;
		bool zox;
		const char *stream, *recording;
	} encoders[] = {
	    {"x264", false, "zub_x264", "zub_x264"},
	    {"x264_lowcpu", false, "zub_x264", "zub_x264"},
	    {"QSV", false, "zub_x264", nullptr},
	    {"qsv", false, "zub_qsv11", "zub_qsv11"},
	    {"amd", false, "amd_amf_h264", "amd_amf_h264"},
	    {"nvenc", false, "ffmpeg_nvenc", "ffmpeg_nvenc"},
	    {"nvenc", true, "zox_nvenc", "zox_nvenc"},
	    {"", false, "zub_x264", nullptr},
	};
	for (const auto &c : encoders) {
		SCOPED_TRACE(c.choice);
		EXPECT_STREQ(StreamEncoderType(c.choice, c.zox), c.stream);
		// EXPECT_STREQ takes null on either side and holds two nulls equal, so a nullptr row
		// demands a null result.
		EXPECT_STREQ(RecordingEncoderType(c.choice, c.zox), c.recording);
	}

	// A null or empty URL still gets an output, the RTMP one, so callers need no check of their
	// own before asking.
	struct {
		const char *url, *type;
	} outputs[] = {
	    {nullptr, "rtmp_output"},
	    {"", "rtmp_output"},
	    {"ftl://h", "ftl_output"},
	    {"rtmps://h/app", "rtmp_output"},
	    {"rtmp://h/app", "rtmp_output"},
	    {"srt://h:9000", "ffmpeg_mpegts_muxer"},
	    {"udp://h:1234", "ffmpeg_mpegts_muxer"},
	};
	// Writing a null char pointer to a stream is undefined, hence the "null" text for the first
	// row's message.
	for (const auto &c : outputs)
		EXPECT_STREQ(OutputTypeForUrl(c.url), c.type) << (c.url ? c.url : "null");
}

TEST(OutputChoices, RecordingQualityAndContainer)
{
	// Larger frames get a higher number: "Small" goes from 17 at 640x360 to 21 at 1280x720, "HQ"
	// from 14 at 1280x720 to 16 at 3840x2160. With the low-CPU flag "Small" stays at 21 even for
	// 1920x1080. RecordingPresets expects the same 14 and 21 as its "crf" settings.
	struct {
		const char *quality;
		bool low_cpu;
		unsigned cx, cy;
		int q;
	} qualities[] = {
	    {"HQ", false, 1280, 720, 14},    {"Small", true, 1920, 1080, 21},
	    {"Small", false, 640, 360, 17},  {"HQ", false, 3840, 2160, 16},
	    {"Small", false, 1280, 720, 21},
	};
	for (const auto &c : qualities)
		EXPECT_EQ(RecordingQuality(c.quality, c.low_cpu, c.cx, c.cy), c.q)
		    << c.quality << " " << c.cx;

	// Remuxing swaps mp4 for mkv but leaves mov alone, and lossless wins over both the format and
	// the remux flag: mp4 with both set gives avi.
	struct {
		const char *format;
		bool remux, lossless;
		const char *container;
	} containers[] = {
	    {"mp4", true, false, "mkv"},  {"mp4", false, false, "mp4"}, {"mov", true, false, "mov"},
	    {"flv", false, false, "flv"}, {"mp4", true, true, "avi"},
	};
	for (const auto &c : containers)
		EXPECT_EQ(RecordingContainer(c.format, c.remux, c.lossless), c.container);
}

/* The output's end runs on a thread of its own after "stop": a new start waits for it. */
void WaitInactive(SimpleOutput *h)
{
	// 500 rounds of 20 ms bound the wait at about ten seconds, so an output that never ends fails
	// the test instead of hanging it.
	for (int i = 0; i < 500 && h->StreamingActive(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	// A failed ASSERT returns from this helper only; the calling test goes on with its next line.
	ASSERT_FALSE(h->StreamingActive());
}

// The core is started once for the whole suite, while the profile, owner and handler are new for
// each test, so settings written by one test do not reach the next.
class OutputHandlerTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		std::string error;
		ASSERT_TRUE(StartPushCore(error)) << error;
	}
	static void TearDownTestSuite() { StopPushCore(); }

	void SetUp() override { owner = std::make_unique<TestOwner>(profile.config()); }
	void TearDown() override
	{
		// The handler goes first because it works through the owner and its service. Whatever
		// service a test leaves in owner->service is released here, so assigning one hands over
		// the reference; services kept in locals are released by the tests themselves.
		handler.reset();
		zub_service_release(owner->service);
		config_close(owner->global);
	}

	SimpleOutput *Make()
	{
		// The new handler is built before the assignment destroys the previous one, so both exist
		// for a moment. Pointers from an earlier Make(), and the encoders and outputs read through
		// them, must not be used afterwards.
		handler = std::make_unique<SimpleOutput>(owner.get());
		return handler.get();
	}
	// Numbers are also written as text through this helper, for example "ABitrate" as "100". Words
	// that choose encoders have to be set before Make(), since the tests read the result from the
	// new handler straight away.
	void Set(const char *section, const char *key, const char *value)
	{
		config_set_string(profile.config(), section, key, value);
	}

	// Members are destroyed in reverse order, so the profile, whose config the owner was given,
	// outlives both the owner and the handler.
	TestProfile profile;
	std::unique_ptr<TestOwner> owner;
	std::unique_ptr<SimpleOutput> handler;
};

TEST_F(OutputHandlerTest, StreamEncoderByChoice)
{
	// The "nvenc" row below expects "ffmpeg_nvenc", which holds only while the core has no
	// "zox_nvenc" type; with it the choice function would pick the other one.
	ASSERT_FALSE(HasEncoderType("zox_nvenc"));
	struct {
		const char *choice, *type;
	} cases[] = {
	    {"x264", "zub_x264"},      {"QSV", "zub_x264"},  {"whatever", "zub_x264"},
	    {"nvenc", "ffmpeg_nvenc"}, {"qsv", "zub_qsv11"}, {"amd", "amd_amf_h264"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.choice);
		Set("SimpleOutput", "StreamEncoder", c.choice);
		// A new handler for each row, since the encoder type is settled by the time Make()
		// returns.
		SimpleOutput *h = Make();
		EXPECT_STREQ(zub_encoder_get_id(h->StreamVideoEncoder()), c.type);
		EXPECT_STREQ(zub_encoder_get_name(h->StreamVideoEncoder()), "simple_h264_stream");
		/* "Stream" quality: the recording shares the stream's encoders. */
		EXPECT_EQ(h->RecordingVideoEncoder(), h->StreamVideoEncoder());
		// Comparing pointers shows that the very same encoder objects are shared, not just
		// encoders of the same type.
		EXPECT_EQ(h->RecordingAudioEncoder(), h->StreamAudioEncoder());
		EXPECT_FALSE(h->UsesRecordingPreset());
		EXPECT_STREQ(zub_output_get_id(h->FileOutput()), "ffmpeg_muxer");
	}
}

/* One bitrate, the nearest one the AAC encoders offer, feeds the type choice, the stream
 * and archive encoders' settings and the alternative encoder of an "opus" output. */
TEST_F(OutputHandlerTest, AudioBitrateIsTheNearestOffered)
{
	Set("SimpleOutput", "ABitrate", "100");
	// The expected value comes from the bitrate map instead of a fixed number. The check after it
	// makes sure that 100 is not itself on offer, or the test would pass without any rounding.
	const int nearest = FindNearestAacBitrate(100);
	ASSERT_NE(nearest, 100);
	SimpleOutput *h = Make();
	EXPECT_EQ(h->StreamAudioBitrate(), nearest);
	EXPECT_STREQ(zub_encoder_get_id(h->StreamAudioEncoder()), AacEncoderForBitrate(nearest));
	EXPECT_STREQ(zub_encoder_get_name(h->StreamAudioEncoder()), "simple_aac");
	EXPECT_STREQ(zub_encoder_get_name(h->ArchiveAudioEncoder()), "simple_archive_aac");

	owner->service = MakeService("rtmp_custom", "rtmp://127.0.0.1:1/live");
	ASSERT_TRUE(h->SetupStreaming(owner->service));
	// The settings are read after SetupStreaming(); the encoder types above were already fixed by
	// Make(). Nothing is started here, so no server has to listen.
	EXPECT_EQ(EncoderInt(h->StreamAudioEncoder(), "bitrate"), nearest);
	EXPECT_EQ(EncoderInt(h->ArchiveAudioEncoder(), "bitrate"), nearest);
	EXPECT_EQ(EncoderString(h->StreamAudioEncoder(), "rate_control"), "CBR");
	EXPECT_EQ(EncoderInt(h->StreamVideoEncoder(), "bitrate"), 2000);
	EXPECT_EQ(EncoderInt(h->StreamVideoEncoder(), "keyint_sec"), 1);

	// A second setup with a service of another type replaces the RTMP output by an FTL one. That
	// output takes "opus", so track 0 holds a separate encoder instead of "simple_aac", with the
	// same rounded bitrate.
	zub_service_t *ftl = MakeService("rtmp_custom", "ftl://127.0.0.1");
	ASSERT_TRUE(h->SetupStreaming(ftl));
	EXPECT_STREQ(zub_output_get_id(h->StreamOutput()), "ftl_output");
	zub_encoder_t *alt = zub_output_get_audio_encoder(h->StreamOutput(), 0);
	ASSERT_TRUE(alt);
	EXPECT_STREQ(zub_encoder_get_name(alt), "alt_audio_enc");
	EXPECT_STREQ(zub_encoder_get_codec(alt), "opus");
	EXPECT_EQ(EncoderInt(alt, "bitrate"), nearest);
	zub_service_release(ftl);
}

TEST_F(OutputHandlerTest, RecommendedBitratesUnlessIgnored)
{
	Set("SimpleOutput", "VBitrate", "2500");
	Set("SimpleOutput", "ABitrate", "160");
	// With false the service's recommendation replaces the profile's figures: video 2500 becomes
	// 1000, audio 160 becomes 64, for the archive encoder too. With true the profile's own 2500
	// and 160 stand.
	for (bool ignore : {false, true}) {
		SCOPED_TRACE(ignore);
		config_set_bool(profile.config(), "Stream1", "IgnoreRecommended", ignore);
		// TearDown() releases only the service that is in place at the end, so the one being
		// replaced is released here.
		zub_service_release(owner->service);
		owner->service = MakeService("tavi_test_service", "rtmp://h/app", nullptr, true);
		SimpleOutput *h = Make();
		// Update() alone brings the settings to the encoders; no stream has to be set up first.
		h->Update();
		EXPECT_EQ(EncoderInt(h->StreamVideoEncoder(), "bitrate"), ignore ? 2500 : 1000);
		EXPECT_EQ(EncoderInt(h->StreamAudioEncoder(), "bitrate"), ignore ? 160 : 64);
		EXPECT_EQ(EncoderInt(h->ArchiveAudioEncoder(), "bitrate"), ignore ? 160 : 64);
	}
}

/* Each case starts a recording (its file output may refuse: only the settings matter)
 * and reads what the handler gave the file output and the recording encoders. */
TEST_F(OutputHandlerTest, RecordingPresets)
{
	// path_key differs because the FFmpeg output keeps its target under "url" and the muxer under
	// "path". A crf of -1 marks the rows without a recording encoder of their own: "Lossless" uses
	// the output's encoders and "Stream" shares the stream's.
	struct Case {
		const char *quality, *encoder, *format;
		bool remux;
		unsigned cx, cy;
		const char *output_id, *path_key, *extension;
		long long crf;
		const char *preset;
	} cases[] = {
	    {"Lossless", "x264", "mp4", true, 1280, 720, "ffmpeg_output", "url", ".avi", -1, ""},
	    {"HQ", "x264", "mov", false, 1280, 720, "ffmpeg_muxer", "path", ".mov", 14, "veryfast"},
	    {"Small", "x264_lowcpu", "mp4", true, 1920, 1080, "ffmpeg_muxer", "path", ".mkv", 21,
	     "ultrafast"},
	    {"Stream", "x264", "mp4", false, 1280, 720, "ffmpeg_muxer", "path", ".mp4", -1, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.quality);
		Set("SimpleOutput", "RecQuality", c.quality);
		Set("SimpleOutput", "RecEncoder", c.encoder);
		Set("SimpleOutput", "RecFormat", c.format);
		config_set_bool(profile.config(), "Video", "AutoRemux", c.remux);
		// The output size feeds the quality choice: "Small" with "x264_lowcpu" at 1920x1080 must
		// end as crf 21.
		config_set_uint(profile.config(), "Video", "OutputCX", c.cx);
		config_set_uint(profile.config(), "Video", "OutputCY", c.cy);
		SimpleOutput *h = Make();
		zub_output_t *file = h->FileOutput();
		ASSERT_TRUE(file);
		EXPECT_STREQ(zub_output_get_id(file), c.output_id);

		if (h->StartRecording()) {
			ASSERT_TRUE(owner->events.wait_for("RecordStarted"));
			/* The FFmpeg output ignores a stop that comes before its own start has
			 * finished (and then never ends): stop once frames arrived. */
			for (int i = 0; i < 500 && zub_output_get_total_frames(file) == 0; i++)
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			// Waiting for the stop event keeps the next row's Make() from destroying a handler
			// whose recording still runs.
			h->StopRecording(true);
			ASSERT_TRUE(owner->events.wait_for("RecordStopped"));
		}
		const std::string path = OutputString(file, c.path_key);
		// rfind() with position 0 can match only at the start, so this asks whether the path
		// begins with the recordings folder.
		EXPECT_EQ(path.rfind(profile.recordings() + "/", 0), 0u) << path;
		EXPECT_EQ(path.substr(path.size() - 4), c.extension) << path;

		// The mixers value is a bit mask, so 1 means bit 0 alone.
		if (h->UsesFFmpegOutput()) {
			/* Track 1 only, through the output's own encoders. */
			EXPECT_EQ(zub_output_get_mixers(file), 1u);
			EXPECT_EQ(OutputString(file, "format_name"), "avi");
			EXPECT_EQ(OutputString(file, "video_encoder"), "utvideo");
			EXPECT_EQ(OutputString(file, "audio_encoder"), "pcm_s16le");
			EXPECT_EQ(h->RecordingVideoEncoder(), nullptr);
		} else if (c.crf >= 0) {
			zub_encoder_t *video = h->RecordingVideoEncoder();
			ASSERT_TRUE(video);
			// "HQ" and "Small" must have an encoder separate from the stream's, or the recording
			// settings checked below would change the live picture as well.
			EXPECT_NE(video, h->StreamVideoEncoder());
			EXPECT_STREQ(zub_encoder_get_name(video), "simple_h264_recording");
			EXPECT_EQ(EncoderInt(video, "crf"), c.crf);
			EXPECT_EQ(EncoderString(video, "rate_control"), "CRF");
			EXPECT_EQ(EncoderString(video, "preset"), c.preset);
			EXPECT_EQ(EncoderString(video, "profile"), "high");
			EXPECT_EQ(EncoderInt(h->RecordingAudioEncoder(), "bitrate"), 192);
			EXPECT_STREQ(zub_encoder_get_name(h->RecordingAudioEncoder()),
				     "simple_aac_recording");
			EXPECT_EQ(zub_output_get_video_encoder(file), video);
		} else {
			EXPECT_EQ(zub_output_get_video_encoder(file), h->StreamVideoEncoder());
			EXPECT_EQ(zub_output_get_audio_encoder(file, 0), h->StreamAudioEncoder());
		}
		// Without this the next row's wait could be met by the events of the recording just
		// finished.
		owner->events.clear();
	}
}

TEST_F(OutputHandlerTest, ReplayBufferAndUnknownRecordingEncoder)
{
	Set("SimpleOutput", "RecQuality", "Small");
	// "none" is no known encoder word, and with quality "Small" there is no stream encoder to
	// share, so the recording encoder stays null.
	Set("SimpleOutput", "RecEncoder", "none");
	config_set_bool(profile.config(), "SimpleOutput", "RecRB", true);
	SimpleOutput *h = Make();
	EXPECT_EQ(h->RecordingVideoEncoder(), nullptr);
	ASSERT_TRUE(h->ReplayBuffer());
	EXPECT_STREQ(zub_output_get_id(h->ReplayBuffer()), "replay_buffer");
	/* Without a video encoder the recording cannot start. */
	EXPECT_FALSE(h->StartRecording());
	// The refused start has still left the recording's audio encoder on the replay buffer's first
	// track.
	EXPECT_EQ(zub_output_get_audio_encoder(h->ReplayBuffer(), 0), h->RecordingAudioEncoder());
}

/* The custom service has no output type of its own: its URL picks one.  A second setup of
 * the same type keeps the output and its connections. */
TEST_F(OutputHandlerTest, StreamOutputByServiceUrl)
{
	struct {
		const char *url, *type;
	} cases[] = {
	    {"ftl://127.0.0.1", "ftl_output"},
	    {"rtmps://127.0.0.1:1/live", "rtmp_output"},
	    {"srt://127.0.0.1:1", "ffmpeg_mpegts_muxer"},
	    {"", "rtmp_output"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.url);
		SimpleOutput *h = Make();
		zub_service_t *service = MakeService("rtmp_custom", c.url);
		ASSERT_TRUE(h->SetupStreaming(service));
		// Kept to compare after the second setup: an equal pointer shows that the output was
		// reused, not rebuilt with the same type.
		zub_output_t *first = h->StreamOutput();
		EXPECT_STREQ(zub_output_get_id(first), c.type);
		EXPECT_STREQ(zub_output_get_name(first), "simple_stream");
		EXPECT_EQ(zub_output_get_service(first), service);
		EXPECT_EQ(zub_output_get_video_encoder(first), h->StreamVideoEncoder());
		ASSERT_TRUE(h->SetupStreaming(service));
		EXPECT_EQ(h->StreamOutput(), first);
		zub_service_release(service);
	}
	/* A service with an output type of its own wins over its URL. */
	SimpleOutput *h = Make();
	// The URL alone would pick "ftl_output", so the type found below can only come from the
	// service.
	zub_service_t *own = MakeService("tavi_test_service", "ftl://x", "tavi_test_stream");
	ASSERT_TRUE(h->SetupStreaming(own));
	EXPECT_STREQ(zub_output_get_id(h->StreamOutput()), "tavi_test_stream");
	zub_service_release(own);
	/* The core makes an output of a type that does not exist; it cannot start. */
	zub_service_t *missing = MakeService("tavi_test_service", "rtmp://x", "no_such_output");
	ASSERT_TRUE(h->SetupStreaming(missing));
	// The capture begins after the setup, so the line it finds belongs to the failed start.
	LogCapture log;
	EXPECT_FALSE(h->StartStreaming(missing));
	EXPECT_TRUE(log.has_prefix("Stream output type 'no_such_output' failed to start!"));
	zub_service_release(missing);
}

/* Start and stop through the test output: the delay turns "starting" and "stopping" into
 * the delay notifications, and the settings reach the output. */
TEST_F(OutputHandlerTest, DelayReconnectAndNotifications)
{
	zub_service_t *service = MakeService("tavi_test_service", "rtmp://x", "tavi_test_stream");
	// The owner takes over this reference, which is why the test never releases the service.
	owner->service = service;

	config_set_bool(profile.config(), "Output", "DelayEnable", true);
	config_set_int(profile.config(), "Output", "DelaySec", 20);
	config_set_bool(profile.config(), "Output", "Reconnect", true);
	config_set_uint(profile.config(), "Output", "MaxRetries", 7);
	config_set_uint(profile.config(), "Output", "RetryDelay", 3);
	SimpleOutput *h = Make();
	ASSERT_TRUE(h->SetupStreaming(service));
	ASSERT_TRUE(h->StartStreaming(service));
	// wait_for() is given the bare event name, while the recorded list read below also holds the
	// arguments, such as "RtmpDelayStarting(20)".
	ASSERT_TRUE(owner->events.wait_for("RtmpDelayStarting"));
	EXPECT_TRUE(h->DelayActive());
	zub_output_t *out = h->StreamOutput();
	// The retry figures are read straight from the output's record, for which the internal header
	// is included at the top.
	EXPECT_EQ(out->reconnect_retry_max, 7);
	EXPECT_EQ(out->reconnect_retry_sec, 3);
	EXPECT_EQ(zub_output_get_delay(out), 20u);
	EXPECT_EQ(OutputString(out, "bind_ip"), "default");
	h->StopStreaming(false);
	ASSERT_TRUE(owner->events.wait_for("RtmpDelayStopping"));
	// The first stop leaves the delayed stream running out; the second, with true, ends it without
	// waiting for the 20 seconds.
	h->StopStreaming(true);
	ASSERT_TRUE(owner->events.wait_for("RtmpStopped"));
	EXPECT_FALSE(h->DelayActive());
	auto events = owner->events.events();
	ASSERT_GE(events.size(), 2u);
	EXPECT_EQ(events[0], "RtmpDelayStarting(20)");
	EXPECT_EQ(events[1], "RtmpDelayStopping(20)");
	// Other events may come between, so just the first two and the last are pinned; the last
	// carries code 0 and an empty text.
	EXPECT_EQ(events.back(), "RtmpStopped(0,)");
	WaitInactive(h);

	/* No delay and no reconnect: "starting" says nothing, "stopping" is a plain stop. */
	owner->events.clear();
	// The same handler is kept: the delay and reconnect settings are read again for each stream,
	// unlike the encoder choice.
	config_set_bool(profile.config(), "Output", "DelayEnable", false);
	config_set_bool(profile.config(), "Output", "Reconnect", false);
	ASSERT_TRUE(h->SetupStreaming(service));
	ASSERT_TRUE(h->StartStreaming(service));
	ASSERT_TRUE(owner->events.wait_for("RtmpStarted"));
	EXPECT_TRUE(h->StreamingActive());
	// The pointer from the first run is still good because a setup of the same type keeps the
	// output. "MaxRetries" is still 7 in the profile, yet with reconnect off the output gets 0.
	EXPECT_EQ(out->reconnect_retry_max, 0);
	h->StopStreaming(false);
	ASSERT_TRUE(owner->events.wait_for("RtmpStopped"));
	events = owner->events.events();
	EXPECT_EQ(events,
		  (std::vector<std::string>{"RtmpStarted", "RtmpStopping", "RtmpStopped(0,)"}));
	WaitInactive(h);
}

TEST_F(OutputHandlerTest, ArchiveTrackRules)
{
	zub_service_t *custom = MakeService("rtmp_custom", "rtmp://127.0.0.1:1/live");
	owner->global = config_create((profile.folder() + "/global.ini").c_str());
	config_set_bool(profile.config(), "Output", "DelayEnable", true);
	config_set_int(profile.config(), "Output", "DelaySec", 30);
	// A custom server needs both the profile's flag and the global one; either alone leaves the
	// second track empty.
	struct {
		bool vod, global;
		bool on_track;
	} cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.vod) + std::to_string(c.global));
		config_set_bool(profile.config(), "SimpleOutput", "VodTrackEnabled", c.vod);
		config_set_bool(owner->global, "General", "EnableCustomServerVodTrack", c.global);
		SimpleOutput *h = Make();
		ASSERT_TRUE(h->SetupStreaming(custom));
		ASSERT_TRUE(h->StartStreaming(custom));
		// Audio index 0 is the stream's own track and index 1 the archive's.
		EXPECT_EQ(zub_output_get_audio_encoder(h->StreamOutput(), 1),
			  c.on_track ? h->ArchiveAudioEncoder() : nullptr);
		h->StopStreaming(true);
	}

	/* Clearing the track leaves an encoder of another name in place. */
	config_set_bool(profile.config(), "SimpleOutput", "VodTrackEnabled", false);
	SimpleOutput *h = Make();
	ASSERT_TRUE(h->SetupStreaming(custom));
	// The handler's own archive encoder is called "simple_archive_aac"; a different name is what
	// keeps this one on the track when the start clears it.
	zub_encoder_t *other =
	    zub_audio_encoder_create("ffmpeg_aac", "other_track", nullptr, 1, nullptr);
	zub_encoder_set_audio(other, zub_get_audio());
	zub_output_set_audio_encoder(h->StreamOutput(), other, 1);
	ASSERT_TRUE(h->StartStreaming(custom));
	EXPECT_EQ(zub_output_get_audio_encoder(h->StreamOutput(), 1), other);
	h->StopStreaming(true);
	// The handler and its output go before the test drops its reference to the encoder that sits
	// on the output's track.
	handler.reset();
	zub_encoder_release(other);

	/* Another service: only with "UseAdvanced" and a service of the VOD-track list. */
	zub_service_t *listed = MakeService("tavi_test_service", "rtmp://x", "tavi_test_stream");
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "service", "twitch");
	zub_service_update(listed, settings);
	zub_data_release(settings);
	config_set_bool(profile.config(), "SimpleOutput", "VodTrackEnabled", true);
	// The global flag is still true from the last row above, yet it does not help here: that one
	// is for custom servers, and a listed service depends on "UseAdvanced".
	for (bool advanced : {false, true}) {
		config_set_bool(profile.config(), "SimpleOutput", "UseAdvanced", advanced);
		SimpleOutput *o = Make();
		ASSERT_TRUE(o->SetupStreaming(listed));
		ASSERT_TRUE(o->StartStreaming(listed));
		EXPECT_EQ(zub_output_get_audio_encoder(o->StreamOutput(), 1),
			  advanced ? o->ArchiveAudioEncoder() : nullptr);
		o->StopStreaming(true);
	}
	zub_service_release(listed);
	zub_service_release(custom);
}

} // namespace
