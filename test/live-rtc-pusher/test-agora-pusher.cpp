/* AgoraPusher against the RTC stand-in: the start and its failures, the release, the
 * frame worker's rate and frame intake, the relay's transcoding, the metadata pacing, the
 * engine's events as reports to the owner, the private audio parameters, and the key
 * renewal without an engine. */
#include "rtc-pusher-fixture.h"

#include "process-events-until.h"
#include "widget-test.h"

#include "util/base.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

bool Contains(const std::vector<std::string> &list, const std::string &item)
{
	// Whole strings are compared, so an expected call must carry its arguments and spaces exactly.
	return std::find(list.begin(), list.end(), item) != list.end();
}

/* The comma-separated field at index of a record text "{a,b,...}". */
std::string Field(const std::string &record, size_t index)
{
	// Starts behind the brace and steps over one comma per index: in "{a,b,c}" index 2 moves at
	// from 1 to 3 to 5 and yields "c". The field must exist, since a failed find gives npos, and
	// npos + 1 is 0, the front of the text again.
	size_t at = 1;
	for (size_t i = 0; i < index; i++)
		at = record.find(',', at) + 1;
	return record.substr(at, record.find_first_of(",}", at) - at);
}

void WaitPushed(agora::rtc::IRtcEngine *engine, int count)
{
	// Gives up after 1000 naps of 10 ms, about 10 s, without saying so; callers check the count
	// themselves.
	for (int i = 0; i < 1000 && rtc_test::pushed_frames(engine).count < count; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

using AgoraPusherStart = RtcPusherTest;

// One relay session from start to release. The calls are read from the engine while it lives and
// from last_released_calls once Release has dropped it.
TEST_F(AgoraPusherStart, JoinsRelaysRecordsAndReleases)
{
	const std::string server = "rtmp://127.0.0.1:1/live";
	{
		AgoraPusher pusher(&owner);
		ASSERT_EQ(pusher.Start(TestParams(server, "room-key")), 0);
		agora::rtc::IRtcEngine *engine = pusher.Engine();
		ASSERT_NE(engine, nullptr);
		ASSERT_TRUE(owner.wait_for("onLocalJoinChannel(b10-room,12345,1)"));
		ASSERT_TRUE(rtc_test::drain_events(engine));
		// This is a copy, so it is taken after the join has been reported and the events drained.
		const std::vector<std::string> calls = rtc_test::engine_calls(engine);
		/* No application id in the parameters: the built-in one, globally. */
		EXPECT_EQ(calls[0], "initialize 5f1e2d0c7b6a59483726150f4e3d2c1b 4294967295 -1 1");
		// Presence is checked here, not order. The size, 1800, the device ids and the key come
		// from TestParams; the double space in the joinChannel text is part of the match.
		for (const char *call :
		     {"enableVideo", "setExternalVideoSource 1 0",
		      "setVideoEncoderConfiguration 1280x720 24 -1 1800 500 0 0 0", "enableAudio",
		      "setChannelProfile 1", "setAudioProfile 5 3", "setClientRole 1",
		      "joinChannel b10-room 12345  dyn-key-secret", "addPublishStreamUrl 1",
		      "registerMediaMetadataObserver 0"})
			EXPECT_TRUE(Contains(calls, call)) << call;
		// The audio observer is registered when SetAudioObserverSwitch was turned on before the
		// start, which this test does not do.
		EXPECT_FALSE(Contains(calls, "registerAudioFrameObserver"));
		EXPECT_EQ(rtc_test::audio_device_calls(engine),
			  (std::vector<std::string>{"setRecordingDevice mic-1",
						    "setPlaybackDevice speaker-1"}));
		// The posted record carries the whole relay address with its key, unlike the log lines
		// checked below.
		const std::string start = posted.wait_for("v3.pushStart");
		ASSERT_FALSE(start.empty());
		EXPECT_EQ(Field(start, 5), "1280");
		EXPECT_EQ(Field(start, 6), "720");
		EXPECT_EQ(Field(start, 7), server + "/room-key");
		/* The relay's address with its key never reaches the log. */
		EXPECT_FALSE(LinesWith("开始转推：").empty());
		// Lines with the key are judged only if they name the pusher: "ushe" is found in both
		// "pusher" and "Pusher".
		for (const LoggedLine &line : LinesWith("room-key"))
			EXPECT_EQ(line.text.find("ushe"), std::string::npos) << line.text;
		EXPECT_EQ(pusher.Release(), 0);
		EXPECT_EQ(pusher.Engine(), nullptr);
	}
	const std::vector<std::string> released = rtc_test::last_released_calls();
	// The relay has to be removed directly before the channel is left, so the entry right after
	// the removal must be leaveChannel.
	const auto remove = std::find(released.begin(), released.end(), "removePublishStreamUrl");
	ASSERT_NE(remove, released.end());
	EXPECT_EQ(*(remove + 1), "leaveChannel");
	const std::string stop = posted.wait_for("v3.pushStop");
	ASSERT_FALSE(stop.empty());
	// Field 1 of the stop record is the error code: 0 after this undisturbed session, 17 in
	// EngineEventsReachTheOwner, where an error came first.
	EXPECT_EQ(Field(stop, 1), "0");
	EXPECT_TRUE(rtc_test::wait_no_engines());
	EXPECT_FALSE(LinesWith("============== pusher: AgoraPusher Release").empty());
}

TEST_F(AgoraPusherStart, WithoutServerOrKeyThereIsNoRelayAndTheSettingNamesTheAppId)
{
	// Stays set for the whole test, so the last start shows that an id in the parameters goes
	// before the setting, as the setting goes before the built-in id.
	setenv("TAVI_RTC_APP_ID", "00112233445566778899aabbccddeeff", 1);
	// One round lacks the key, the other the server; a relay needs both.
	for (const PusherParams &params : {TestParams("rtmp://127.0.0.1:1/live", ""),
					   TestParams("", "room-key")}) {
		AgoraPusher pusher(&owner);
		StartJoined(pusher, params);
		const std::vector<std::string> calls = rtc_test::engine_calls(pusher.Engine());
		EXPECT_EQ(calls[0], "initialize 00112233445566778899aabbccddeeff 4294967295 -1 1");
		EXPECT_FALSE(Contains(calls, "addPublishStreamUrl 1"));
		pusher.Release();
		// What was never added must not be removed at the release either.
		EXPECT_FALSE(Contains(rtc_test::last_released_calls(), "removePublishStreamUrl"));
		EXPECT_TRUE(rtc_test::wait_no_engines());
	}
	/* The parameters' own id wins. */
	PusherParams params = TestParams();
	params.appId = "ffeeddccbbaa99887766554433221100";
	AgoraPusher pusher(&owner);
	ASSERT_GE(pusher.Start(params), 0);
	EXPECT_EQ(rtc_test::engine_calls(pusher.Engine())[0],
		  "initialize ffeeddccbbaa99887766554433221100 4294967295 -1 1");
}

TEST_F(AgoraPusherStart, FailuresAnswerMinusOneWithTheirLines)
{
	// The first three cases break an engine step under a good user id. The last two break on the
	// id itself: one is no number, the other, 99999999999, is past the int32 maximum of
	// 2147483647. The codes in the log lines differ, but Start answers -1 in each case.
	struct Case {
		const char *fail;
		const char *encrypId;
		const char *line;
	} cases[] = {
	    {"create", "12345", "createAgoraRtcEngine Error"},
	    {"initialize", "12345", "AgoraPusher AgoraEngine initialize Error, -1"},
	    {"join", "12345", "AgoraPusher JoinChannel Error, -5"},
	    {"", "not-a-number", "AgoraPusher Start: the user id is not a decimal int32"},
	    {"", "99999999999", "AgoraPusher Start: the user id is not a decimal int32"},
	};
	for (const Case &c : cases) {
		setenv("TAVI_RTC_FAIL", c.fail, 1);
		// Emptied for each case, so that the count of exactly one line below belongs to this start
		// alone.
		ClearLoggedLines();
		PusherParams params = TestParams("rtmp://127.0.0.1:1/live", "k");
		params.encrypId = c.encrypId;
		{
			AgoraPusher pusher(&owner);
			EXPECT_EQ(pusher.Start(params), -1) << c.fail << c.encrypId;
			ASSERT_EQ(LinesWith(c.line).size(), 1u) << c.line;
			EXPECT_EQ(LinesWith(c.line)[0].level, LOG_ERROR);
			// Leaving by continue destroys the pusher and goes to the next case; the checks below
			// are for the bad ids.
			if (!strcmp(c.encrypId, "12345"))
				continue;
			/* A bad user id ends the start with the engine already gone. */
			EXPECT_EQ(pusher.Engine(), nullptr);
			EXPECT_TRUE(rtc_test::wait_no_engines());
		}
		EXPECT_TRUE(rtc_test::wait_no_engines());
	}
	// A failed start is told by its return value and the log, never by a report to the owner, in
	// all five cases.
	EXPECT_TRUE(owner.events().empty());
}

using AgoraPusherFrames = RtcPusherTest;

TEST_F(AgoraPusherFrames, PushIntervalFollowsTheEncodeRate)
{
	// The interval is a second divided by the rate, cut to whole nanoseconds: 1000000000 / 30 is
	// 33333333. Rates 0 and 60 are not taken as they are and get the 40 ms of 25 fps.
	const struct {
		int fps;
		int64_t ns;
	} cases[] = {{0, 40000000}, {60, 40000000}, {25, 40000000}, {30, 33333333}};
	for (const auto &c : cases) {
		PusherParams params = TestParams();
		params.encodeParam.FPS = c.fps;
		AgoraPusher pusher(&owner);
		ASSERT_GE(pusher.Start(params), 0);
		EXPECT_EQ(pusher.PushIntervalNs(), c.ns) << c.fps;
	}
}

TEST_F(AgoraPusherFrames, WorkerRepeatsTheLastFrameAtThePushRate)
{
	AgoraPusher pusher(&owner);
	StudioFrame before(1280, 720, 9);
	/* Without an engine nothing is taken and no worker starts. */
	pusher.PushVideoFrame(&before.data, before.height);
	StartJoined(pusher, TestParams());
	agora::rtc::IRtcEngine *engine = pusher.Engine();
	// Still nothing pushed after the join: the frame handed in before the start was dropped, not
	// kept for later.
	EXPECT_EQ(rtc_test::pushed_frames(engine).count, 0);

	// Read before the frame is handed over, and the end is read after the last record, so elapsed
	// covers the whole span of the time stamps.
	const auto pushed = std::chrono::steady_clock::now();
	StudioFrame frame(1280, 720, 40);
	pusher.PushVideoFrame(&frame.data, frame.height);
	WaitPushed(engine, 1);
	/* The worker's next tick can come before the read on a loaded machine. */
	const rtc_test::PushedRecord first = rtc_test::pushed_frames(engine);
	ASSERT_GE(first.count, 1);
	if (first.count == 1) {
		EXPECT_EQ(first.timestamp, 0);
	}
	// 21 pushes are the first one and 20 intervals of 40 ms, so at least 800 ms of repeating one
	// frame.
	WaitPushed(engine, 21);
	const rtc_test::PushedRecord later = rtc_test::pushed_frames(engine);
	const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
				 std::chrono::steady_clock::now() - pushed)
				 .count();
	/* With no new frame the one frame again and again. */
	ASSERT_GE(later.count, 21);
	EXPECT_EQ(later.stride, 1280);
	EXPECT_EQ(later.height, 720);
	EXPECT_EQ(later.i420, first.i420);
	// The compared length is that of the luma plane, which comes first in the pushed buffer.
	EXPECT_EQ(0, memcmp(later.i420.data(), frame.y.data(), frame.y.size()));
	/* Time stamps count from the first tick on the 40 ms grid, at least one interval
	 * apart (a late worker skips ticks rather than catching up), so never more than one
	 * push per interval of the time that passed. */
	EXPECT_EQ(later.timestamp % 40, 0);
	// With 21 pushes the last stamp is at least 20 × 40 = 800. Skipped ticks make it larger, never
	// smaller.
	EXPECT_GE(later.timestamp, (later.count - 1) * 40);
	EXPECT_LE(later.timestamp, elapsed);
}

TEST_F(AgoraPusherFrames, FramesOutsideTheChannelAreIgnoredAndTallerFramesCopiedWhole)
{
	AgoraPusher pusher(&owner);
	StartJoined(pusher, TestParams());
	agora::rtc::IRtcEngine *engine = pusher.Engine();

	/* Same line sizes, more lines: the stored frame grows with them. */
	StudioFrame small(1280, 720, 10), tall(1280, 1080, 70);
	pusher.PushVideoFrame(&small.data, small.height);
	WaitPushed(engine, 1);
	pusher.PushVideoFrame(&tall.data, tall.height);
	// Waits for the height and not for a count, because the worker may repeat the small frame
	// several times before it takes the tall one.
	for (int i = 0; i < 200 && rtc_test::pushed_frames(engine).height != 1080; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	rtc_test::PushedRecord pushed = rtc_test::pushed_frames(engine);
	ASSERT_EQ(pushed.height, 1080);
	ASSERT_EQ(pushed.i420.size(), (size_t)1280 * 1080 * 3 / 2);
	EXPECT_EQ(0, memcmp(pushed.i420.data(), tall.y.data(), tall.y.size()));
	// The planes lie one after another without gaps: for 1280×1080 U starts at byte 1382400, V at
	// 1728000, and the end is at 2073600.
	EXPECT_EQ(0, memcmp(pushed.i420.data() + tall.y.size(), tall.u.data(), tall.u.size()));
	EXPECT_EQ(0, memcmp(pushed.i420.data() + tall.y.size() + tall.u.size(), tall.v.data(),
			    tall.v.size()));

	/* An engine error takes the pusher out of the channel: new frames stay out, the
	 * worker goes on with the last one. */
	rtc_test::emit_error(engine, 17, "join refused");
	// The report shows that the pusher has handled the error; a frame pushed earlier could still
	// count as one inside the channel.
	ASSERT_TRUE(owner.wait_for("onError(17,join refused)"));
	StudioFrame after(1280, 720, 200);
	pusher.PushVideoFrame(&after.data, after.height);
	const int count = rtc_test::pushed_frames(engine).count;
	// Three more pushes give the worker time to show the new frame if it had been taken. Its
	// height of 720 and seed of 200 would differ from the tall frame's 1080 and 70.
	WaitPushed(engine, count + 3);
	pushed = rtc_test::pushed_frames(engine);
	EXPECT_GE(pushed.count, count + 3);
	EXPECT_EQ(pushed.height, 1080);
	EXPECT_EQ(0, memcmp(pushed.i420.data(), tall.y.data(), tall.y.size()));
}

using AgoraPusherRelay = RtcPusherTest;

TEST_F(AgoraPusherRelay, LayoutBecomesTheTranscodingWithItsCapsAndLogs)
{
	PusherParams params = TestParams("rtmp://127.0.0.1:1/live", "relay-key");
	// These differ from the encode parameters' 1800 and 25 fps, so the values read back below
	// prove that the transcoding uses transcodeParam. A rate of 32000 is not kept and becomes
	// 44100.
	params.transcodeParam.sampleRate = 32000;
	params.transcodeParam.VideoBitRate = 2000;
	params.transcodeParam.FPS = 15;
	AgoraPusher pusher(&owner);
	ASSERT_GE(pusher.Start(params), 0);
	TranscodeLayout layout;
	layout.width = 1280;
	layout.height = 736;
	layout.audioBitrate = 192;
	layout.audioChannels = 2;
	layout.extraInfo = "{\"layout\":3}";
	// Fractions of the 1280×736 canvas become pixels by cutting, not rounding: 0.696875 × 736 =
	// 512.9 gives 512, and 0.369318 × 1280 = 472.7 gives 472. The id "-2" is read as signed and
	// handed on as unsigned, 2^32 - 2 = 4294967294.
	const struct {
		const char *uid;
		float x, y, w, h;
		agora::rtc::uid_t want_uid;
		int want[4];
	} regions[] = {
	    {"12345", 0.0f, 0.0f, 1.0f, 1.0f, 12345u, {0, 0, 1280, 736}},
	    {"-2", 0.71875f, 0.0f, 0.28125f, 0.5f, 4294967294u, {920, 0, 360, 368}},
	    {"77", 0.599432f, 0.696875f, 0.369318f, 0.203125f, 77u, {767, 512, 472, 149}},
	};
	for (const auto &r : regions) {
		TranscodeRegion region;
		region.uid = r.uid;
		region.x = r.x;
		region.y = r.y;
		region.width = r.w;
		region.height = r.h;
		layout.relayRegions.push_back(region);
	}
	layout.layoutRegions = layout.relayRegions;
	EXPECT_EQ(pusher.SetTranscodeLayout(layout), 0);

	const rtc_test::TranscodingRecord t = rtc_test::live_transcoding(pusher.Engine());
	EXPECT_EQ(t.values.width, 1280);
	EXPECT_EQ(t.values.height, 736);
	EXPECT_EQ(t.values.videoBitrate, 2000);
	EXPECT_EQ(t.values.videoFramerate, 15);
	// The keyframe distance follows the frame rate: 15 frames at 15 fps is one second.
	EXPECT_EQ(t.values.videoGop, 15);
	EXPECT_EQ(t.values.videoCodecProfile, 100);
	// The layout asked for 192; 128 is the cap.
	EXPECT_EQ(t.values.audioBitrate, 128);
	EXPECT_EQ(t.values.audioSampleRate, 44100);
	EXPECT_EQ(t.values.audioChannels, 2);
	EXPECT_EQ(t.extra_info, "{\"layout\":3}");
	ASSERT_EQ(t.users.size(), 3u);
	for (size_t i = 0; i < 3; i++) {
		const agora::rtc::TranscodingUser &u = t.users[i];
		EXPECT_EQ(u.uid, regions[i].want_uid) << i;
		// The stacking follows the order of the regions and starts at 1, so a later region lies
		// over an earlier one.
		EXPECT_EQ(u.zOrder, (int)i + 1);
		EXPECT_EQ((std::vector<int>{u.x, u.y, u.width, u.height}),
			  (std::vector<int>(regions[i].want, regions[i].want + 4)))
		    << i;
		EXPECT_EQ(u.alpha, 1.0);
	}
	for (const char *line : {"============== AgoraPusher 转推参数", "audio bitrate:128",
				 "channel:2", "sample:44100", "video bitrate:2000", "FPS:15",
				 "转推SEI:{\"layout\":3}"})
		EXPECT_EQ(LinesWith(line).size(), 1u) << line;
	// The relay address is logged once, and the loop makes sure that no line shows it together
	// with the key.
	ASSERT_EQ(LinesWith("rtmp:rtmp://").size(), 1u);
	for (const LoggedLine &line : LinesWith("relay-key"))
		EXPECT_EQ(line.text.find("rtmp:"), std::string::npos) << line.text;

	/* 48000 is kept. */
	params.transcodeParam.sampleRate = 48000;
	// The first pusher is still running; each one answers for its own engine.
	AgoraPusher other(&owner);
	ASSERT_GE(other.Start(params), 0);
	other.SetTranscodeLayout(layout);
	EXPECT_EQ(rtc_test::live_transcoding(other.Engine()).values.audioSampleRate, 48000);
}

// FakeTicks takes no arguments, so the time it tells is kept outside it and moved by the test.
uint32_t fake_ms = 0;
uint32_t FakeTicks()
{
	return fake_ms;
}

TEST_F(AgoraPusherRelay, MetadataIsTheLayoutTextAtMostOncePerSecond)
{
	// No engine is started: the test plays the engine's part and calls the metadata callbacks
	// itself, which makes the pacing depend on fake_ms alone.
	AgoraPusher pusher(&owner);
	pusher.SetTickSource(FakeTicks);
	TranscodeLayout layout;
	layout.extraInfo = "{\"has\":[]}";
	pusher.SetTranscodeLayout(layout);
	unsigned char buffer[1024];
	int sent = 0;
	// 2296 ms are left before the wrap, so the poll at 2300 ms reads a tick of 4. The difference
	// of unsigned ticks must still come out right there.
	fake_ms = 4294965000u; /* the 32-bit tick count wraps during the polls */
	for (int poll = 0; poll < 50; poll++, fake_ms += 100) {
		agora::rtc::Metadata metadata;
		metadata.buffer = buffer;
		// On the way in size is the room in the buffer, on the way out the length of the text, so
		// it is set anew for each poll.
		metadata.size = sizeof(buffer);
		if (!pusher.onReadyToSendMetadata(metadata))
			continue;
		sent++;
		EXPECT_EQ(std::string((const char *)buffer, metadata.size), layout.extraInfo);
	}
	// The first poll sends at once, then those at 1000, 2000, 3000 and 4000 ms; the last poll is
	// at 4900.
	EXPECT_EQ(sent, 5);
	agora::rtc::Metadata again;
	again.buffer = buffer;
	again.size = sizeof(buffer);
	// The loop left the clock at 5000 ms, a full second after the last text, so one is due again.
	EXPECT_TRUE(pusher.onReadyToSendMetadata(again));
	// The limit is exact: 999 ms after a text is too early, 1000 ms is enough.
	fake_ms += 999;
	EXPECT_FALSE(pusher.onReadyToSendMetadata(again));
	fake_ms += 1;
	EXPECT_TRUE(pusher.onReadyToSendMetadata(again));
	/* A text past the engine's buffer is not sent cut. */
	layout.extraInfo.assign(2000, 'x');
	pusher.SetTranscodeLayout(layout);
	// Moves well past the pacing, so that the refusal below can only come from the length, 2000
	// against a maximum of 1024.
	fake_ms += 5000;
	EXPECT_FALSE(pusher.onReadyToSendMetadata(again));
	EXPECT_EQ(pusher.getMaxMetadataSize(), 1024);
}

TEST_F(AgoraPusherRelay, MetadataReachesAnotherEngineOfTheChannel)
{
	AgoraPusher pusher(&owner), listener(nullptr);
	TranscodeLayout layout;
	layout.extraInfo = "{\"has\":[1]}";
	StartJoined(pusher, TestParams());
	pusher.SetTranscodeLayout(layout);
	PusherParams other = TestParams();
	other.encrypId = "555";
	ASSERT_GE(listener.Start(other), 0);
	std::vector<std::string> received;
	// Two texts are awaited though the layout is set once: it is repeated about once a second, so
	// an engine that joins later gets it too. The wait ends after about 8 s.
	for (int i = 0; i < 800 && received.size() < 2; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		received = rtc_test::received_metadata(listener.Engine());
	}
	ASSERT_GE(received.size(), 2u);
	EXPECT_EQ(received[0], layout.extraInfo);
}

using AgoraPusherEvents = RtcPusherTest;

TEST_F(AgoraPusherEvents, EngineEventsReachTheOwner)
{
	// Declared outside the block, so that the stop record can be judged after the pusher is gone.
	std::string stop;
	{
		AgoraPusher pusher(&owner);
		StartJoined(pusher, TestParams());
		agora::rtc::IRtcEngine *engine = pusher.Engine();
		// Code 1008 is to be swallowed. It is emitted first and its absence is checked after error
		// 17 has arrived, so that a late report is not taken for a missing one.
		rtc_test::emit_error(engine, 1008, "ignored");
		// One remote user leads to three reports: the member, its video channel and its first
		// decoded picture.
		rtc_test::add_remote_user("b10-room", 4242);
		ASSERT_TRUE(owner.wait_for("onMemberJoinChannel(b10-room,4242,1)"));
		ASSERT_TRUE(owner.wait_for("onVideoChannelAdded(4242,10)"));
		ASSERT_TRUE(owner.wait_for("onFirstRemoteVideoDecoded(4242,640,360,20)"));
		rtc_test::remove_remote_user("b10-room", 4242, 1);
		ASSERT_TRUE(owner.wait_for("onMemberLeaveChannel(4242,1,1)"));
		rtc_test::emit_token_will_expire(engine, "old-key-secret");
		// The owner gets the key in full, since it has to renew it; the log shows asterisks in its
		// place.
		ASSERT_TRUE(owner.wait_for("onTokenPrivilegeWillExpire(old-key-secret)"));
		EXPECT_FALSE(LinesWith("AgoraPusher::onTokenPrivilegeWillExpire: ***").empty());
		EXPECT_TRUE(LinesWith("old-key-secret").empty());
		rtc_test::emit_connection_lost(engine);
		rtc_test::emit_connection_interrupted(engine);
		rtc_test::emit_request_token(engine);
		rtc_test::emit_error(engine, 17, "refused");
		ASSERT_TRUE(owner.wait_for("onError(17,refused)"));
		for (const char *line :
		     {"======== AgoraPusher::onConnectionLost()",
		      "======== AgoraPusher::onConnectionInterrupted()",
		      "======== AgoraPusher::onRequestToken()",
		      "============== pusher:AgoraPusher::onError:17,refused"})
			EXPECT_EQ(LinesWith(line).size(), 1u) << line;
		EXPECT_TRUE(LinesWith("onError:1008").empty());
		EXPECT_FALSE(owner.has("onError(1008,ignored)"));
		EXPECT_FALSE(LinesWith("用户进房成功：4242, elapsed:10").empty());

		pusher.onMediaLogPushZeroError();
		// The call is made on this thread, so no waiting is needed. The message is empty, which
		// leaves the comma at the end.
		EXPECT_TRUE(owner.has("onError(0,)"));
		pusher.Release();
		stop = posted.wait_for("v3.pushStop");
	}
	ASSERT_FALSE(stop.empty());
	// The stop record keeps 17: neither the ignored 1008 nor the 0 reported afterwards takes its
	// place.
	EXPECT_EQ(Field(stop, 1), "17");
}

TEST_F(AgoraPusherEvents, LeaveIsReportedAndRecordedAudioOnlyWithTheSwitch)
{
	AgoraPusher pusher(&owner);
	// The switch is set before the start, because the observer is registered while the engine is
	// being set up.
	pusher.SetAudioObserverSwitch(true);
	StartJoined(pusher, TestParams());
	EXPECT_TRUE(Contains(rtc_test::engine_calls(pusher.Engine()), "registerAudioFrameObserver"));
	agora::media::AudioFrame frame;
	frame.samples = 480;
	frame.channels = 2;
	/* The owner's answer is the observer's. */
	EXPECT_FALSE(pusher.onRecordAudioFrame(frame));
	// The report lists samples, bytes, channels and rate; 480 and the second 2 are the values set
	// above.
	EXPECT_TRUE(owner.has("onAudioFrame(480,2,2,48000)"));
	EXPECT_TRUE(pusher.onPlaybackAudioFrame(frame));
	EXPECT_FALSE(pusher.isMultipleChannelFrameWanted());
	// Without an owner the answer is true, so the false above did come from
	// RecordingOwner::onAudioFrame.
	AgoraPusher no_owner(nullptr);
	EXPECT_TRUE(no_owner.onRecordAudioFrame(frame));

	// Called on the engine directly, so the report comes from the engine's event while the pusher
	// is still unreleased.
	pusher.Engine()->leaveChannel();
	ASSERT_TRUE(owner.wait_for("onLocalLeaveChannel(0,0,1)"));
	pusher.Release();
	EXPECT_TRUE(Contains(rtc_test::last_released_calls(), "unregisterAudioFrameObserver"));
}

using AgoraPusherParameters = RtcPusherTest;

TEST_F(AgoraPusherParameters, VolumesAndMutesAreRecordedParameters)
{
	AgoraPusher pusher(&owner);
	ASSERT_GE(pusher.Start(TestParams()), 0);
	agora::rtc::IRtcEngine *engine = pusher.Engine();
	// Volumes are percentages, held to 0 to 100 and then multiplied by 4: 120 ends as 400 like
	// 100, -5 as 0, and 50 as 200.
	EXPECT_EQ(pusher.SetPlayoutSignalVolume(100), 0);
	EXPECT_EQ(pusher.SetPlayoutSignalVolume(120), 0);
	EXPECT_EQ(pusher.SetRecordSignalVolume(-5), 0);
	EXPECT_EQ(pusher.SetRecordSignalVolume(50), 0);
	// The file volume sets two parameters, the playout one and the published one, so eight calls
	// leave nine entries in the exact list below.
	EXPECT_EQ(pusher.SetFilePlayoutVolume(30), 0);
	EXPECT_EQ(pusher.MutePeers(true), 0);
	EXPECT_EQ(pusher.MuteMe(true), 0);
	EXPECT_EQ(pusher.MuteMe(false), 0);
	EXPECT_EQ(rtc_test::parameter_calls(engine),
		  (std::vector<std::string>{
		      "setInt che.audio.playout.signal.volume 400",
		      "setInt che.audio.playout.signal.volume 400",
		      "setInt che.audio.record.signal.volume 0",
		      "setInt che.audio.record.signal.volume 200",
		      "setInt che.audio.set_file_as_playout_volume 120",
		      "setInt che.audio.set_file_as_playout_publish_volume 120",
		      "setBool rtc.audio.mute_peers true",
		      "setParameters {\"rtc.audio.mute_me\":true}",
		      "setParameters {\"rtc.audio.mute_me\":false}",
		  }));
	pusher.Release();

	// The start still succeeds without the parameter interface; the setters answer -7, the same as
	// on a pusher that was never started.
	setenv("TAVI_RTC_FAIL", "params", 1);
	AgoraPusher without(&owner);
	ASSERT_GE(without.Start(TestParams()), 0);
	EXPECT_EQ(without.SetPlayoutSignalVolume(50), -7);
	EXPECT_EQ(without.SetRecordSignalVolume(50), -7);
	EXPECT_EQ(without.SetFilePlayoutVolume(50), -7);
	EXPECT_EQ(without.MutePeers(false), -7);
	EXPECT_EQ(without.MuteMe(true), -7);
	AgoraPusher idle(&owner);
	EXPECT_EQ(idle.SetPlayoutSignalVolume(50), -7);
	EXPECT_EQ(idle.GetPushBitrate(), 0);
}

TEST_F(AgoraPusherParameters, RemoteVideoAndKeyRenewal)
{
	AgoraPusher pusher(&owner);
	StartJoined(pusher, TestParams());
	int view = 0;
	// The recorded text ends in the word view and not in an address, so the address of a local
	// will do.
	EXPECT_EQ(pusher.setupRemoteVideo(4242, &view, 2), 0);
	EXPECT_EQ(pusher.RenewToken("new-key"), 0);
	const std::vector<std::string> calls = rtc_test::engine_calls(pusher.Engine());
	EXPECT_TRUE(Contains(calls, "setupRemoteVideo 4242 2 view"));
	EXPECT_TRUE(Contains(calls, "renewToken new-key"));
	pusher.Release();

	/* Without an engine, the host is told on the interface thread even when an engine
	 * thread asks. */
	bool on_gui = false, answered = false;
	QStringList texts;
	// Set up before the key is renewed, because the dialog opens inside the event loop run further
	// down and has to be answered from there.
	widgettest::answer_next_modal([&](QWidget *modal) {
		on_gui = QThread::currentThread() == qApp->thread();
		for (QLabel *label : modal->findChildren<QLabel *>())
			texts << label->text();
		answered = true;
		// The texts and the thread are noted before the dialog is closed; left open, it would keep
		// its own event loop running.
		modal->close();
	});
	int result = 0;
	std::thread asker([&] { result = pusher.RenewToken("late-key"); });
	// The interface thread is blocked in this join and handles no events. RenewToken must
	// therefore post the dialog and return -1 right away; if it waited for the answer, both
	// threads would hang.
	asker.join();
	EXPECT_EQ(result, -1);
	// Now the interface thread runs its events, and the posted dialog appears and is answered.
	ASSERT_TRUE(process_events_until([&] { return answered; }));
	EXPECT_TRUE(on_gui);
	// One label must hold exactly this text, not merely contain it.
	EXPECT_TRUE(texts.contains(QString::fromUtf8("AgoraEngine为空"))) << texts.join("|").toStdString();
}

} // namespace
