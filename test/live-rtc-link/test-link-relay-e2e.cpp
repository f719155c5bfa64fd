/* The co-host link window and the PK channel end to end: the core renders the live show's
 * scene at 1280×720, the window feeds it to its AgoraPusher, a scripted member joins the
 * stand-in's channel, and the relay reaches nginx-rtmp; ffmpeg decodes a frame of the
 * recording (the member's colour in the member's rectangle, the studio scene in the rest;
 * the PK host's half and the opponent's) and the SEI carries the window's layout JSON. */
#include "main-window-services.h"
#include "nginx-rtmp.h"
#include "normal-link-wnd.h"
#include "peer-process.h"
#include "pk-wnd.h"
#include "process-events-until.h"
#include "push-core-fixture.h"
#include "relay-readback.h"
#include "rtc-test-control.h"

#include <zub.h>

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{

using readback::kHeight;
using readback::kWidth;

/* The main window as both windows ask it: volumes and no PK view. */
class LinkMainWindow : public QObject, public MainWindowServices
{
      public:
	void SetDisplayAffinity(QWidget *) override {}
	int GetMicVolume() const override { return 100; }
	int GetPlaybackVolume() const override { return 100; }
	unsigned long long GetPkVideoWinId() const override { return 0; }
};

PusherParams RelayParams(const std::string &channel, const std::string &uid,
			 const NginxRtmp &nginx, const std::string &key)
{
	PusherParams p;
	p.accountId = "acc-e2e";
	p.encrypId = uid;
	p.roomid = "e2e";
	p.channelName = channel;
	p.dynamicKey = "key";
	p.videoEnabled = true;
	p.pushServer = nginx.url();
	p.pushKey = key;
	p.outputWidth = kWidth;
	p.outputHeight = kHeight;
	p.encodeParam.EncodeWidth = kWidth;
	p.encodeParam.EncodeHeight = kHeight;
	p.encodeParam.FPS = 25;
	p.encodeParam.VideoBitRate = 8000;
	p.encodeParam.sampleRate = 48000;
	p.encodeParam.audioChannel = 2;
	p.encodeParam.AuidoBitRate = 128;
	p.transcodeParam = p.encodeParam;
	return p;
}

/* The luma a flat region of the colour 0xRRGGBB gets (BT.601, limited range). */
int LumaOf(uint32_t rgb)
{
	const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
	return 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8);
}

double Mean(const std::string &luma, int x0, int x1, int y0, int y1)
{
	double sum = 0;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++)
			sum += (uint8_t)luma[(size_t)y * kWidth + x];
	return sum / ((double)(x1 - x0) * (y1 - y0));
}

/* The extra-info text of the last SEI unit in the recording (up to the JSON's end). */
std::string LastSeiText(const std::string &recording)
{
	const std::string file = readback::ReadFile(recording);
	const std::string uuid((const char *)rtc_test::extra_info_sei_uuid(), 16);
	const size_t at = file.rfind(uuid);
	if (at == std::string::npos)
		return std::string();
	const size_t end = file.find("\n}", at);
	return end == std::string::npos ? std::string()
					: file.substr(at + 16, end + 2 - at - 16);
}

/* Waits (bounded) until the relay of the engine has encoded at least n frames. */
bool WaitRelayed(agora::rtc::IRtcEngine *engine, int n)
{
	for (int i = 0; i < 300; i++) {
		const auto relays = rtc_test::relays(engine);
		if (!relays.empty() && relays[0].frames >= n)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return false;
}

int Relayed(agora::rtc::IRtcEngine *engine)
{
	const auto relays = rtc_test::relays(engine);
	return relays.empty() ? 0 : relays[0].frames;
}

class LinkRelayEndToEnd : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		std::string error;
		ASSERT_TRUE(StartPushCore(error, kWidth, kHeight)) << error;
	}
	static void TearDownTestSuite() { StopPushCore(); }
	void SetUp() override
	{
		ASSERT_TRUE(nginx.start()) << nginx.error_log();
		scene = BuildShowScene();
		ASSERT_NE(scene, nullptr);
		zub_set_output_source(0, zub_scene_get_source(scene));
		struct video_scale_info conversion = {VIDEO_FORMAT_I420, kWidth, kHeight,
						      VIDEO_RANGE_DEFAULT, VIDEO_CS_DEFAULT};
		ASSERT_TRUE(zub_add_raw_video_callback(&conversion, readback::LumaGrab::receive,
						       &studio));
	}
	void TearDown() override
	{
		zub_remove_raw_video_callback(readback::LumaGrab::receive, &studio);
		zub_set_output_source(0, nullptr);
		zub_scene_release(scene);
		EXPECT_TRUE(rtc_test::wait_no_engines());
	}
	/* Ends the ingest and decodes frame n of the recording of key. */
	std::string Decode(const std::string &key, int n)
	{
		EXPECT_TRUE(nginx.wait_sessions_ended(1)) << nginx.error_log();
		nginx.stop();
		EXPECT_EQ(nginx.log_count("too big"), 0) << nginx.error_log();
		return readback::DecodedLuma(nginx.recording(key), n);
	}
	std::vector<uint8_t> Studio()
	{
		std::lock_guard<std::mutex> lock(studio.mutex);
		return studio.luma;
	}

	NginxRtmp nginx;
	zub_scene_t *scene = nullptr;
	readback::LumaGrab studio;
	LinkMainWindow window;
};

TEST_F(LinkRelayEndToEnd, CoHostMemberIsStackedBesideTheStudioWithTheLayoutInTheSei)
{
	QWidget parent;
	QVBoxLayout box(&parent);
	int joined_at = 0, decode_at = 0;
	{
		NormalLinkWnd link(&parent, &box);
		link.SetMainWindowServices(&window);
		PusherParams params = RelayParams("b11-e2e-link", "1001", nginx, "cohost");
		params.encodeParam.EncodeWidth = 1270;
		ASSERT_EQ(link.StartPush_Agora(params), 0);
		agora::rtc::IRtcEngine *engine = link.m_pAgoraPusher->Engine();
		ASSERT_TRUE(WaitRelayed(engine, 10));
		rtc_test::add_remote_user("b11-e2e-link", 2001);
		ASSERT_TRUE(process_events_until(
		    [&] { return rtc_test::live_transcoding(engine).users.size() == 2; }, 10000));
		joined_at = Relayed(engine);
		/* Past the next keyframe (one a second) with the member's layout. */
		decode_at = joined_at + 40;
		ASSERT_TRUE(WaitRelayed(engine, decode_at + 15));
		const auto relays = rtc_test::relays(engine);
		ASSERT_EQ(relays.size(), 1u);
		EXPECT_TRUE(relays[0].publishing);
		link.StopPush_Agora();
		rtc_test::remove_remote_user("b11-e2e-link", 2001);
		QCoreApplication::processEvents();
	}
	const std::string luma = Decode("cohost", decode_at);
	ASSERT_EQ(luma.size(), (size_t)kWidth * kHeight);
	const std::vector<uint8_t> studio_luma = Studio();
	ASSERT_EQ(studio_luma.size(), luma.size());

	/* One member: x 0.71875 (920 px), the full height; edges left out of the measure. */
	EXPECT_LT(readback::Spread(luma, 924, 1276, 4, 716), 2.0);
	EXPECT_NEAR(Mean(luma, 924, 1276, 4, 716), LumaOf(rtc_test::remote_user_colour(2001)), 3);
	EXPECT_GE(readback::Psnr(luma, studio_luma, 0, 916, 0, kHeight), 30.0);

	const std::string sei = LastSeiText(nginx.recording("cohost"));
	const size_t has = sei.find("\"has\":\t[{");
	ASSERT_NE(has, std::string::npos) << sei;
	EXPECT_NE(sei.find("\"id\":\t\"2001\"", has), std::string::npos) << sei;
	EXPECT_NE(sei.find("\"x\":\t0.71875", has), std::string::npos) << sei;
	EXPECT_NE(sei.find("\"w\":\t1280"), std::string::npos) << sei;
}

TEST_F(LinkRelayEndToEnd, PkStayShowsTheHostHalfAndTheOpponentHalf)
{
	std::atomic<int> beats{0};
	PkHeartbeatHooks hooks = PkHeartbeatHooks::System();
	hooks.heartbeat = [&](int) { beats++; };
	hooks.quit = [](int, int, int) {};
	hooks.createDynamicKey = [] {};
	int decode_at = 0;
	{
		PKWnd pk(&window, hooks);
		std::atomic<int> published{0};
		QObject::connect(&pk, &PKWnd::signal_StreamPublished, [&] { published++; });
		ASSERT_EQ(pk.StartPK(RelayParams("b11-e2e-pk", "1001", nginx, "pk")), 0);
		ASSERT_TRUE(process_events_until([&] { return published == 1; }, 15000));
		agora::rtc::IRtcEngine *engine = pk.m_pAgoraPusher->Engine();
		rtc_test::add_remote_user("b11-e2e-pk", 3003);
		ASSERT_TRUE(process_events_until(
		    [&] { return rtc_test::live_transcoding(engine).users.size() == 2; }, 10000));
		decode_at = Relayed(engine) + 40;
		ASSERT_TRUE(WaitRelayed(engine, decode_at + 15));
		/* The studio reaches the channel only after the publish, and keeps coming. */
		EXPECT_GT(rtc_test::pushed_frames(engine).count, 40);
		EXPECT_EQ(pk.StopPK(), 0);
		rtc_test::remove_remote_user("b11-e2e-pk", 3003);
		QCoreApplication::processEvents();
		EXPECT_GE(beats.load(), 1);
	}
	const std::string luma = Decode("pk", decode_at);
	ASSERT_EQ(luma.size(), (size_t)kWidth * kHeight);
	const std::vector<uint8_t> studio_luma = Studio();
	ASSERT_EQ(studio_luma.size(), luma.size());

	/* The host's half: the studio squeezed to 640 columns (every other one). */
	std::vector<uint8_t> studio_half(luma.size(), 0);
	for (int y = 0; y < kHeight; y++)
		for (int x = 0; x < kWidth / 2; x++)
			studio_half[(size_t)y * kWidth + x] = studio_luma[(size_t)y * kWidth + 2 * x];
	EXPECT_GE(readback::Psnr(luma, studio_half, 0, 636, 0, kHeight), 25.0);
	EXPECT_GT(readback::Spread(luma, 0, 636, 0, kHeight), 10.0);
	/* The opponent's half: its colour. */
	EXPECT_LT(readback::Spread(luma, 644, 1276, 4, 716), 2.0);
	EXPECT_NEAR(Mean(luma, 644, 1276, 4, 716), LumaOf(rtc_test::remote_user_colour(3003)), 3);

	const std::string sei = LastSeiText(nginx.recording("pk"));
	EXPECT_NE(sei.find("\"cuids\""), std::string::npos) << sei;
	EXPECT_LT(sei.find("1001"), sei.find("3003")) << sei;
}

} // namespace
