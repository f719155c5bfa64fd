/* Link mode 6 end to end: studio frames (in place of the main window's raw video
 * callback) go through PushVideoFrame and the capture observer into the master engine,
 * two scripted co-hosts join and are reported with their seats, and nginx-rtmp receives
 * the 528x564 relay at 30 fps with the host tile showing the studio picture, the two seat
 * tiles the co-hosts' colours and the relay layout text in its SEI units. */
#include "master-fixture.h"

#include "nginx-rtmp.h"
#include "peer-process.h"
#include "process-events-until.h"

#include "media-io/video-io.h"

#include <QElapsedTimer>

#include <fstream>
#include <iterator>
#include <thread>

namespace
{

constexpr int kWidth = 640, kHeight = 360;
constexpr int kCanvasW = 528, kCanvasH = 564;
const std::string kRoom = "6006";

/* The studio picture: a bright left half and a dark right half, neutral chroma. */
std::vector<uint8_t> StudioPicture()
{
	std::vector<uint8_t> p((size_t)kWidth * kHeight * 3 / 2, 128);
	for (int y = 0; y < kHeight; y++)
		for (int x = 0; x < kWidth; x++)
			p[(size_t)y * kWidth + x] = x < kWidth / 2 ? 200 : 60;
	return p;
}

/* The stand-in's colour of a remote user (its README: a colour made from the uid),
 * BT.601 limited-range luma. */
int RemoteLuma(uint32_t uid)
{
	const uint32_t rgb = (uid * 2654435761u) >> 8;
	const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
	return 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8);
}

std::string ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

using LinkMode6Relay = MasterTest;

} // namespace

TEST_F(LinkMode6Relay, StudioAndTwoCoHostsReachNginxComposed)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start()) << nginx.error_log();
	chatRoomManager::get_instance().SetRoomId(kRoom);
	SeatWindow window;
	manager().SetLinkMode(6, nginx.url() + "/mode6", &window);
	call()->set_link_mode(6);

	/* The main window's start in an RTC push mode. */
	ASSERT_EQ(call()->MasterInitSDK(kTestAppId), 1);
	CAgoraObject *object = CAgoraObject::PeekAgoraObject();
	object->SetEventTargets(nullptr, &window);
	ASSERT_TRUE(object->SetCameraIndexParam(true));
	object->SetKeepPrerotation(false);
	ASSERT_TRUE(object->EnableVideo(true));
	ASSERT_TRUE(object->SetVideoEncoderConfiguration(kWidth, kHeight, 1000));
	object->SetAudioProfile();

	const std::vector<uint8_t> picture = StudioPicture();
	std::atomic<bool> stop{false};
	std::thread feeder([&] {
		video_data frame = {};
		frame.data[0] = (uint8_t *)picture.data();
		frame.data[1] = frame.data[0] + kWidth * kHeight;
		frame.data[2] = frame.data[1] + kWidth * kHeight / 4;
		frame.linesize[0] = kWidth;
		frame.linesize[1] = frame.linesize[2] = kWidth / 2;
		while (!stop) {
			manager().PushVideoFrame(kWidth, kHeight, &frame);
			std::this_thread::sleep_for(std::chrono::milliseconds(33));
		}
	});
	ASSERT_TRUE(call()->MasterJoinChannel(""));
	agora::rtc::IRtcEngine *engine = object->GetEngine();
	ASSERT_TRUE(process_events_until(
	    [&] {
		    const auto relays = rtc_test::relays(engine);
		    return !relays.empty() && relays[0].frames >= 30;
	    },
	    15000));
	rtc_test::add_remote_user(kRoom, 1001);
	rtc_test::add_remote_user(kRoom, 1002);
	ASSERT_TRUE(process_events_until([&] { return manager().Seats().size() == 2; }, 15000));
	/* The co-hosts were reported with their seats. */
	std::vector<std::string> seats_reported;
	for (const std::string &t : targets())
		if (path_of(t) == "/m/zubpage/connSuccess")
			seats_reported.push_back(query_value(t, "positionIndex"));
	EXPECT_EQ(seats_reported, (std::vector<std::string>{"1", "2"}));
	/* Three more seconds of the composed relay. */
	const int frames_then = rtc_test::relays(engine).at(0).frames;
	ASSERT_TRUE(process_events_until(
	    [&] { return rtc_test::relays(engine).at(0).frames >= frames_then + 90; }, 15000));

	manager().StopChannelStream();
	EXPECT_TRUE(rtc_test::relays(engine).empty());
	EXPECT_EQ(call()->MasterLeaveChannel(), 1);
	ASSERT_TRUE(process_events_until([&] { return window.offline_seen().size() >= 6; }));
	stop = true;
	feeder.join();
	object->SetEventTargets(nullptr, nullptr);
	call()->ReleaseDeviceManagers();
	rtc_test::remove_remote_user(kRoom, 1001);
	rtc_test::remove_remote_user(kRoom, 1002);
	ASSERT_TRUE(nginx.wait_sessions_ended(1)) << nginx.error_log();
	nginx.stop();

	const std::string recording = nginx.recording("mode6");
	const std::string streams =
	    peer::probe_json(recording, "stream=codec_name,width,height,avg_frame_rate");
	EXPECT_NE(streams.find("\"codec_name\": \"h264\""), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"width\": 528"), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"height\": 564"), std::string::npos) << streams;
	/* FLV times are whole milliseconds: 30 fps reads as 1000/33. */
	const size_t rate_at = streams.find("\"avg_frame_rate\": \"");
	ASSERT_NE(rate_at, std::string::npos) << streams;
	int num = 0, den = 0;
	ASSERT_EQ(sscanf(streams.c_str() + rate_at, "\"avg_frame_rate\": \"%d/%d", &num, &den), 2);
	ASSERT_GT(den, 0);
	EXPECT_NEAR((double)num / den, 30.0, 0.5) << streams;

	/* A frame near the end, after both co-hosts sat down. */
	peer::Result count =
	    peer::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
		       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", recording});
	ASSERT_TRUE(count.ok());
	const int frames = atoi(count.output.c_str());
	ASSERT_GT(frames, 100) << count.output;
	peer::Result raw =
	    peer::run({"ffmpeg", "-v", "error", "-i", recording, "-vf",
		       "select=eq(n\\," + std::to_string(frames - 20) + ")", "-frames:v", "1", "-f",
		       "rawvideo", "-pix_fmt", "yuv420p", "-"});
	ASSERT_TRUE(raw.ok());
	ASSERT_EQ(raw.output.size(), (size_t)kCanvasW * kCanvasH * 3 / 2);
	auto luma = [&](int x, int y) {
		return (int)(uint8_t)raw.output[(size_t)y * kCanvasW + x];
	};
	/* Host tile (12, 0, 138 x 141): the picture's two halves. */
	EXPECT_NEAR(luma(12 + 30, 70), 200, 12);
	EXPECT_NEAR(luma(12 + 108, 70), 60, 12);
	/* Seat 1 (0, 156) and seat 2 (177, 156): the co-hosts' colours. */
	EXPECT_NEAR(luma(88, 257), RemoteLuma(1001), 8);
	EXPECT_NEAR(luma(265, 257), RemoteLuma(1002), 8);
	/* Seat 3 is empty: the black background. */
	EXPECT_NEAR(luma(440, 257), 16, 8);

	/* The relay's SEI units carry the relay layout text with both co-hosts seated. */
	const std::string bytes = ReadFile(recording);
	const std::string head =
	    std::string((const char *)rtc_test::extra_info_sei_uuid(), 16) + "{\"ts\": ";
	EXPECT_NE(bytes.find(head), std::string::npos);
	const size_t seated = bytes.find("\"mfuid\" : [{\"h\":0.146900, \"id\":\"12345\"");
	EXPECT_NE(seated, std::string::npos);
	EXPECT_NE(bytes.find("{\"id\":\"1001\"},{\"id\":\"1002\"}"), std::string::npos);
}
