/* The RTMP push end to end with real peers: signed in and queried against the
 * live-service stand-in, the core renders a colour scene with a tone at 1280x720, 30 fps
 * (the live show's scene) and RtmpPusher pushes it for 10 s to nginx-rtmp while a "Stream"-quality
 * recording runs. ffprobe reads nginx's recording (codecs, size, keyframes a second apart,
 * user-data SEI on every keyframe), the studio units are read from its Annex B stream, and the
 * stand-in's media-log journal holds the push's start and stop.  Also: a closed ingest port, and an
 * ingest restart ridden out by the reconnect. */
#include "push-core-fixture.h"
#include "rtmp-pusher.h"

#include "chat-room-manager.h"
#include "live-net/live-net-fixture.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "text-helpers.h"
#include "user-voice-call.h"

#include <zub-scene.h>
#include <zub.h>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace
{

std::string ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

void Sleep(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class RtmpPushEndToEnd : public LiveNetTest
{
      protected:
	static void SetUpTestSuite()
	{
		LiveNetTest::SetUpTestSuite();
		std::string error;
		ASSERT_TRUE(StartPushCore(error, 1280, 720)) << error;
		scene_ = BuildShowScene();
		ASSERT_TRUE(scene_);
		zub_set_output_source(0, zub_scene_get_source(scene_));
	}
	static void TearDownTestSuite()
	{
		zub_set_output_source(0, nullptr);
		zub_scene_release(scene_);
		StopPushCore();
	}

	void SetUp() override
	{
		LiveNetTest::SetUp();
		ASSERT_TRUE(nginx.start());
		ASSERT_TRUE(ls().set_ingest_port(nginx.port()));
		StandInAccount account;
		account.taviid = "10001";
		account.session_id = "S-e2e";
		account.room_id = "R-e2e";
		account.encryp_id = "4242";
		account.name = "host";
		ASSERT_TRUE(ls().add_account(account));
		chatRoomManager &store = chatRoomManager::get_instance();
		store.SetTaviid(account.taviid);
		store.SetSessionId(account.session_id);
		store.SetRoomId(account.room_id);
		store.SetEncrypId(account.encryp_id);

		config_t *p = profile.config();
		config_set_uint(p, "SimpleOutput", "VBitrate", 2500);
		config_set_uint(p, "SimpleOutput", "ABitrate", 160);
		config_set_string(p, "SimpleOutput", "RecFormat", "mkv");
	}
	void TearDown() override
	{
		pusher.reset();
		CUserVoiceCall::ReleaseInstance();
		nginx.stop();
	}

	/* The push address from the stand-in, in the pusher's parameters. */
	PusherParams Query()
	{
		QueryPubInfo info;
		std::string error;
		EXPECT_EQ(CUserVoiceCall::GetInstance()->getLiveQuerypub(0, 1, 111, 1280, 720, 0,
									 info, error),
			  0)
		    << error;
		PusherParams params;
		params.encrypId = "4242";
		params.roomid = "R-e2e";
		params.businessType = 111;
		params.provider = info.provider;
		params.pushServer = info.pushServer;
		params.pushKey = info.pushKey;
		params.encodeParam.EncodeWidth = 1280;
		params.encodeParam.EncodeHeight = 720;
		params.encodeParam.VideoBitRate = 2500;
		params.encodeParam.AuidoBitRate = 160;
		return params;
	}

	RtmpPusher *Make()
	{
		pusher = std::make_unique<RtmpPusher>(&window, &handler);
		return pusher.get();
	}

	static zub_scene_t *scene_;
	NginxRtmp nginx;
	TestProfile profile;
	TestMainWindow window{profile.config()};
	TestPusherHandler handler;
	std::unique_ptr<RtmpPusher> pusher;
};

zub_scene_t *RtmpPushEndToEnd::scene_ = nullptr;

TEST_F(RtmpPushEndToEnd, TenSecondsToNginx)
{
	const PusherParams params = Query();
	ASSERT_EQ(params.pushServer, nginx.url());
	const std::string stream = params.pushKey.substr(0, params.pushKey.find('?'));

	RtmpPusher *p = Make();
	p->StartRecord();
	ASSERT_TRUE(handler.events.wait_for("RecordStarted"));
	const int64_t t0 = GetLocalTimeMs();
	ASSERT_EQ(p->StartPush(params), 0);
	ASSERT_TRUE(handler.events.wait_for("RtmpStarted"));
	/* Ten seconds of stream: 300 frames, which a loaded machine may take longer to
	 * render (bounded). */
	for (int i = 0; i < 300 && p->GetTotalFrames() < 300; i++)
		Sleep(100);
	EXPECT_GE(p->GetTotalFrames(), 300);
	p->StopRtmp();
	const int64_t t1 = GetLocalTimeMs();
	p->StopRecord();
	ASSERT_TRUE(handler.events.wait_for("RecordStopped"));
	const int32_t stop_code = p->StopCode();
	pusher.reset();
	ASSERT_TRUE(nginx.wait_sessions_ended(1));
	for (const std::string &e : handler.events.events())
		EXPECT_EQ(e.find("Error"), std::string::npos) << e;

	/* Codecs and size. */
	const std::string recording = nginx.recording(stream);
	const std::string streams = peer::probe_json(recording, "stream=codec_name,width,height");
	EXPECT_NE(streams.find("\"h264\""), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"aac\""), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"width\": 1280"), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"height\": 720"), std::string::npos) << streams;

	/* Keyframes a second apart, each with user-data SEI side data. */
	const peer::Result frames =
	    peer::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_frames",
		       "-show_entries", "frame=key_frame,pts_time:frame_side_data=side_data_type",
		       "-of", "compact", recording});
	ASSERT_TRUE(frames.ok());
	std::istringstream lines(frames.output);
	std::string line;
	std::vector<double> keyframes;
	int with_sei = 0;
	while (std::getline(lines, line)) {
		if (line.find("key_frame=1") == std::string::npos)
			continue;
		const size_t at = line.find("pts_time=");
		keyframes.push_back(std::stod(line.substr(at + 9)));
		if (line.find("User Data Unregistered") != std::string::npos)
			with_sei++;
	}
	ASSERT_GE(keyframes.size(), 9u);
	EXPECT_EQ(with_sei, (int)keyframes.size());
	for (size_t i = 1; i < keyframes.size(); i++)
		EXPECT_NEAR(keyframes[i] - keyframes[i - 1], 1.0, 1.0 / 30 + 0.002) << i;

	/* The studio units in the Annex B stream. */
	const std::string annexb = nginx.dir() + "/video.h264";
	ASSERT_TRUE(peer::run({"ffmpeg", "-v", "error", "-y", "-i", recording, "-map", "0:v", "-c",
			       "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264", annexb})
			.ok());
	const std::string bytes = ReadFile(annexb);
	const std::string id = "tavia9a427d1tzub";
	int units = 0;
	for (size_t at = bytes.find(id); at != std::string::npos; at = bytes.find(id, at + 1)) {
		ASSERT_GE(at, 7u);
		EXPECT_EQ(bytes.compare(at - 7, 6, std::string("\0\0\0\1\6\5", 6)), 0);
		const size_t length = (uint8_t(bytes[at + 16]) << 8) | uint8_t(bytes[at + 17]);
		const std::string text = bytes.substr(at + 18, length);
		cJSON *json = cJSON_Parse(text.c_str());
		ASSERT_TRUE(json) << text;
		for (const char *key : {"mid", "w", "h"})
			EXPECT_STREQ(cJSON_GetObjectItem(json, key)->valuestring, "0") << text;
		const int64_t ts = std::stoll(cJSON_GetObjectItem(json, "ts")->valuestring);
		EXPECT_GE(ts, t0);
		EXPECT_LE(ts, t1);
		cJSON_Delete(json);
		units++;
	}
	EXPECT_GE(units, (int)keyframes.size() - 1);

	/* The media log: the push's start (the ingest's address) after the connection, then
	 * its stop with the stop code. */
	int start = -1, stop = -1, i = 0;
	for (const StandInMediaLog &record : ls().media_log()) {
		if (record.type == "v2.pushStart") {
			start = i;
			/* The server address field holds what the RTMP output reports after
			 * each attempt (the empty text); the push URL names the ingest. */
			const size_t comma = record.body.find(',');
			EXPECT_EQ(record.body.compare(comma, 2, ",,"), 0) << record.body;
			EXPECT_NE(record.body.find("rtmp%3A%2F%2F127.0.0.1%3A" +
						   std::to_string(nginx.port())),
				  std::string::npos)
			    << record.body;
		} else if (record.type == "v2.pushStop") {
			stop = i;
			const size_t comma = record.body.find(',');
			EXPECT_EQ(record.body.substr(comma + 1,
						     record.body.find(',', comma + 1) - comma - 1),
				  std::to_string(stop_code))
			    << record.body;
		}
		i++;
	}
	EXPECT_GE(start, 0);
	EXPECT_GT(stop, start);

	/* The recording made alongside. */
	const std::vector<std::string> files = list_dir(profile.recordings());
	ASSERT_EQ(files.size(), 1u);
	const std::string format =
	    peer::probe_json(profile.recordings() + "/" + files[0], "format=duration");
	const size_t at = format.find("\"duration\": \"");
	ASSERT_NE(at, std::string::npos) << format;
	EXPECT_GT(std::stod(format.substr(at + 13)), 8.0);
}

TEST_F(RtmpPushEndToEnd, ClosedIngestPortIsAPushError)
{
	PusherParams params = Query();
	params.pushServer = "rtmp://127.0.0.1:" + std::to_string(peer::free_port()) + "/live";
	RtmpPusher *p = Make();
	ASSERT_EQ(p->StartPush(params), 0);
	ASSERT_TRUE(handler.events.wait_for("RtmpPushError"));
	ASSERT_TRUE(handler.events.wait_for("RtmpStopped"));
	const std::vector<std::string> events = handler.events.events();
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].rfind("RtmpPushError(", 0), 0u);
	EXPECT_EQ(events[1].rfind("RtmpStopped(", 0), 0u);
	p->StopRtmp();
}

TEST_F(RtmpPushEndToEnd, ARecordingAskedForAsTheLastOneStopsRecordsToo)
{
	/* The stopped recording is still being ended (its output active) when the next one
	 * is asked for: the next one runs all the same, in a file of its own. */
	auto files = [this] {
		std::vector<std::string> found;
		for (const auto &entry : std::filesystem::directory_iterator(profile.recordings()))
			found.push_back(entry.path().string());
		std::sort(found.begin(), found.end());
		return found;
	};
	/* The count-th file holds encoded media (the encoders may start late on a slow build). */
	auto recorded = [&](size_t count) {
		for (int i = 0; i < 200; i++) {
			const std::vector<std::string> found = files();
			std::error_code ec;
			if (found.size() == count &&
			    std::filesystem::file_size(found.back(), ec) > 64 * 1024 && !ec)
				return true;
			Sleep(100);
		}
		return false;
	};
	RtmpPusher *p = Make();
	p->StartRecord();
	ASSERT_TRUE(handler.events.wait_for("RecordStarted"));
	ASSERT_TRUE(recorded(1));
	handler.events.clear();
	p->StopRecord();
	p->StartRecord();
	ASSERT_TRUE(handler.events.wait_for("RecordStopped"));
	ASSERT_TRUE(handler.events.wait_for("RecordStarted")) << "the second recording started";
	ASSERT_TRUE(recorded(2));
	handler.events.clear();
	p->StopRecord();
	ASSERT_TRUE(handler.events.wait_for("RecordStopped"));
	pusher.reset();

	const std::vector<std::string> made = files();
	ASSERT_EQ(made.size(), 2u);
	for (const std::string &file : made) {
		const std::string streams = peer::probe_json(file, "stream=codec_name");
		EXPECT_NE(streams.find("\"h264\""), std::string::npos) << file << streams;
	}
}

TEST_F(RtmpPushEndToEnd, IngestRestartIsRiddenOut)
{
	config_set_bool(profile.config(), "Output", "Reconnect", true);
	config_set_uint(profile.config(), "Output", "RetryDelay", 1);
	config_set_uint(profile.config(), "Output", "MaxRetries", 10);
	const PusherParams params = Query();
	RtmpPusher *p = Make();
	ASSERT_EQ(p->StartPush(params), 0);
	ASSERT_TRUE(handler.events.wait_for("RtmpStarted"));
	Sleep(2000);
	ASSERT_TRUE(nginx.restart());
	/* The output reconnects to the new ingest: a second publish in its log (which the
	 * restart keeps), and the bytes grow again. */
	ASSERT_TRUE(nginx.wait_for_log("publish: name=", 2, 15000));
	Sleep(500);
	const uint64_t bytes = zub_output_get_total_bytes(p->GetStreamOutput());
	for (int i = 0; i < 150 && zub_output_get_total_bytes(p->GetStreamOutput()) <= bytes; i++)
		Sleep(100);
	EXPECT_GT(zub_output_get_total_bytes(p->GetStreamOutput()), bytes);
	EXPECT_TRUE(p->OutputHandler()->StreamingActive());
	for (const std::string &e : handler.events.events())
		EXPECT_EQ(e.find("RtmpStopped"), std::string::npos) << e;
	p->StopRtmp();
}

} // namespace
