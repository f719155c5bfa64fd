/* The RTC pusher end to end: the core renders the live show's scene at 1280×720, its raw
 * video callback feeds AgoraPusher, the pusher joins the stand-in's channel and has the
 * mix relayed to nginx-rtmp with a one-region layout; ffprobe and ffmpeg read the
 * recording back (codecs, size, rate, the layout text in the SEI, the picture). */
#include "agora-pusher.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "push-core-fixture.h"
#include "relay-readback.h"
#include "rtc-test-control.h"

#include <zub.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace
{

using readback::kHeight;
using readback::kWidth;
const std::string kLayoutText = "{\"has\":[],\"cuids\":\"host\"}";

/* Hands each studio frame to the pusher and keeps the latest luma plane. */
struct StudioFeed : readback::LumaGrab {
	AgoraPusher *pusher = nullptr;
	static void receive(void *param, struct video_data *frame)
	{
		auto *self = static_cast<StudioFeed *>(param);
		self->pusher->PushVideoFrame(frame, kHeight);
		self->take(frame);
	}
};

/* Lists the relay's publish results. */
class PublishOwner : public IPusherEventHandler
{
      public:
	void onStreamPublished(const char *url, int error) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		results.push_back(error);
		changed.notify_all();
	}
	bool wait_published()
	{
		std::unique_lock<std::mutex> lock(mutex);
		return changed.wait_for(lock, std::chrono::seconds(15),
					[&] { return !results.empty(); });
	}
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<int> results;
};

class AgoraPusherEndToEnd : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		std::string error;
		ASSERT_TRUE(StartPushCore(error, kWidth, kHeight)) << error;
	}
	static void TearDownTestSuite() { StopPushCore(); }
};

TEST_F(AgoraPusherEndToEnd, StudioSceneIsRelayedToNginxWithTheLayoutText)
{
	NginxRtmp nginx;
	ASSERT_TRUE(nginx.start()) << nginx.error_log();
	zub_scene_t *scene = BuildShowScene();
	ASSERT_NE(scene, nullptr);
	zub_set_output_source(0, zub_scene_get_source(scene));

	PublishOwner owner;
	StudioFeed feed;
	int compared = -1; /* the recorded frame compared with the studio's picture */
	{
		AgoraPusher pusher(&owner);
		feed.pusher = &pusher;
		PusherParams params;
		params.encrypId = "31337";
		params.roomid = "e2e";
		params.channelName = "b10-e2e";
		params.dynamicKey = "key";
		params.videoEnabled = true;
		params.pushServer = nginx.url();
		params.pushKey = "b10relay";
		params.encodeParam.FPS = 25;
		params.transcodeParam.FPS = 25;
		params.transcodeParam.VideoBitRate = 8000;
		params.transcodeParam.sampleRate = 48000;
		ASSERT_EQ(pusher.Start(params), 0);

		TranscodeLayout layout;
		layout.width = kWidth;
		layout.height = kHeight;
		layout.audioChannels = 2;
		layout.audioBitrate = 64;
		TranscodeRegion own;
		own.uid = params.encrypId;
		own.width = own.height = 1.0f;
		layout.relayRegions.push_back(own);
		layout.layoutRegions = layout.relayRegions;
		layout.extraInfo = kLayoutText;
		pusher.SetTranscodeLayout(layout);

		struct video_scale_info conversion = {};
		conversion.format = VIDEO_FORMAT_I420;
		conversion.width = kWidth;
		conversion.height = kHeight;
		conversion.range = VIDEO_RANGE_DEFAULT;
		conversion.colorspace = VIDEO_CS_DEFAULT;
		ASSERT_TRUE(zub_add_raw_video_callback(&conversion, StudioFeed::receive, &feed));
		ASSERT_TRUE(owner.wait_published());
		EXPECT_EQ(owner.results[0], 0);
		/* Keyframes every 25 frames: a few of them, and SEI units with them.  The relay
		 * composes black until the first studio frame reaches the engine, which on a
		 * slow machine is well into the stream: the frames count from that one. */
		int first = -1;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
		while (std::chrono::steady_clock::now() < deadline) {
			const auto relays = rtc_test::relays(pusher.Engine());
			const int frames = relays.empty() ? 0 : relays[0].frames;
			if (first < 0 && rtc_test::pushed_frames(pusher.Engine()).count > 0)
				first = frames;
			if (first >= 0 && frames >= first + 100) {
				compared = frames - 10;
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		zub_remove_raw_video_callback(StudioFeed::receive, &feed);
		pusher.Release();
	}
	zub_set_output_source(0, nullptr);
	zub_scene_release(scene);
	ASSERT_TRUE(nginx.wait_sessions_ended(1)) << nginx.error_log();
	nginx.stop();

	const std::string recording = nginx.recording("b10relay");
	const std::string streams = peer::probe_json(
	    recording, "stream=codec_name,width,height,sample_rate,channels");
	EXPECT_NE(streams.find("\"codec_name\": \"h264\""), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"width\": 1280"), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"height\": 720"), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"codec_name\": \"aac\""), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"sample_rate\": \"48000\""), std::string::npos) << streams;
	EXPECT_NE(streams.find("\"channels\": 2"), std::string::npos) << streams;
	const std::string sei =
	    std::string((const char *)rtc_test::extra_info_sei_uuid(), 16) + kLayoutText;
	EXPECT_NE(readback::ReadFile(recording).find(sei), std::string::npos);

	ASSERT_GE(compared, 0) << "the relay did not encode 100 frames of the studio's picture";
	const std::string luma = readback::DecodedLuma(recording, compared);
	ASSERT_EQ(luma.size(), (size_t)kWidth * kHeight);
	std::lock_guard<std::mutex> lock(feed.mutex);
	ASSERT_EQ(feed.luma.size(), luma.size());
	EXPECT_GE(readback::Psnr(luma, feed.luma, 0, kWidth, 0, kHeight), 30.0);
}

} // namespace
