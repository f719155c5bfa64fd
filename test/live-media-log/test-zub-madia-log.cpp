/* zubMadiaLog over the real core: a pusher view holding a real "rtmp_output" (never
 * started) and outputs whose codec texts the test registers, the canvas frame rate and
 * size after video resets, and the values the RTMP status callbacks store. */
#include "record-session.h"

#include "push-types.h"
#include "zub-madia-log.h"

#include "zub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

/* The two things zubMadiaLog reads of its pusher. */
class TestPusher : public MediaLogPusherView
{
      public:
	PusherParams params;
	// Not owned: the test holds the reference and must keep it for as long as this pointer is
	// used.
	zub_output_t *output = nullptr;
	const PusherParams &GetPusherParams() const override { return params; }
	zub_output_t *GetStreamOutput() const override { return output; }
};

const char *output_name(void *)
{
	return "codec test";
}
// Hands out a non-null address that carries no data, so all outputs can share it and the destroy
// callback has nothing to free.
void *output_create(zub_data_t *, zub_output_t *)
{
	static int token;
	return &token;
}
void output_destroy(void *) {}
bool output_start(void *)
{
	return false;
}
void output_stop(void *, uint64_t) {}
void output_packet(void *, struct encoder_packet *) {}

// Registers an output kind that differs from the others only in its id and codec text. Callers
// pass literals, so the pointers stay valid however long the core keeps them.
void register_codec_output(const char *id, const char *codecs)
{
	struct zub_output_info info = {};
	info.id = id;
	info.flags = ZUB_OUTPUT_VIDEO | ZUB_OUTPUT_ENCODED;
	info.encoded_video_codecs = codecs;
	info.get_name = output_name;
	info.create = output_create;
	info.destroy = output_destroy;
	info.start = output_start;
	info.stop = output_stop;
	info.encoded_packet = output_packet;
	zub_register_output(&info);
}

// Canvas and output get the same size, so nothing is scaled. The result must be checked, or a
// refused reset would leave the earlier rate and size in place.
bool reset_video(uint32_t num, uint32_t den, uint32_t width, uint32_t height)
{
	struct zub_video_info ovi = {};
	ovi.graphics_module = "gfx-opengl.dll";
	ovi.fps_num = num;
	ovi.fps_den = den;
	ovi.base_width = width;
	ovi.base_height = height;
	ovi.output_width = width;
	ovi.output_height = height;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	return zub_reset_video(&ovi) == ZUB_VIDEO_SUCCESS;
}

// Releases the reference from zub_output_create on every way out of a scope, including the early
// return of a failed ASSERT.
struct OutputRelease {
	void operator()(zub_output_t *o) const { zub_output_release(o); }
};
using OutputRef = std::unique_ptr<zub_output_t, OutputRelease>;

// All tests share one running core, so video settings and registered outputs carry over from one
// test to the next. A test that reads the canvas therefore resets the video itself first.
class MadiaLogTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		session_ = new RecordSession();
		ASSERT_TRUE(session_->start("en-US", TEST_RUN_TREE));
		register_codec_output("tavi_test_x264", "x264");
		register_codec_output("tavi_test_x264_h264", "x264,h264");
	}
	static void TearDownTestSuite()
	{
		delete session_;
		session_ = nullptr;
	}
	static RecordSession *session_;
};

RecordSession *MadiaLogTest::session_ = nullptr;

} // namespace

TEST_F(MadiaLogTest, BeforeSetPusherOnlyStoredValuesAnswer)
{
	// A real canvas exists before the log is asked, so the zero rate and size below come from the
	// absent pusher and not from absent video.
	ASSERT_TRUE(reset_video(30, 1, 320, 180));
	zubMadiaLog log;
	EXPECT_EQ(log.GetFrameRate(), 0);
	EXPECT_EQ(log.GetVideoBitrate(), 0);
	EXPECT_EQ(log.GetAudioBitrate(), 0);
	EXPECT_EQ(log.GetTargetVideoBitrate(), 0);
	EXPECT_EQ(log.GetTotalFrames(), 0);
	EXPECT_EQ(log.GetCodecIsX264(), 0);
	EXPECT_EQ(log.GetCanvasSize(), std::make_pair(0, 0));
	EXPECT_EQ(log.GetServerIp(), "0.0.0.0");
	EXPECT_EQ(log.GetConnectDuration(), 0);
	EXPECT_EQ(log.GetSentBytes(), 0);
	EXPECT_EQ(log.GetLayoutText(), "[(0)]");
	EXPECT_EQ(log.GetRemoteUsers(), "");
	EXPECT_EQ(log.GetChannelInfo(), "null");
	EXPECT_EQ(log.GetPushActive(), 1);
}

TEST_F(MadiaLogTest, AnswersFromThePusherAndTheCanvas)
{
	TestPusher pusher;
	pusher.params.encodeParam.VideoBitRate = 2500;
	pusher.params.encodeParam.AuidoBitRate = 160;
	OutputRef rtmp(zub_output_create("rtmp_output", "push statistics rtmp", nullptr, nullptr));
	ASSERT_TRUE(rtmp);
	pusher.output = rtmp.get();
	// Declared after the pusher and the output, so it is destroyed before the things it points to.
	zubMadiaLog log;
	log.SetPusher(&pusher);
	EXPECT_EQ(log.GetVideoBitrate(), 2500);
	EXPECT_EQ(log.GetTargetVideoBitrate(), 2500);
	EXPECT_EQ(log.GetAudioBitrate(), 160);
	EXPECT_EQ(log.GetTargetAudioBitrate(), 160);
	EXPECT_EQ(log.GetTotalFrames(), 0);

	struct Rate {
		uint32_t num, den;
		int32_t expected;
	};
	// The log is not told of the resets, so it has to read the core on each call. 30000/1001 is
	// 29.97 and is cut to 29, not rounded to 30.
	for (const Rate &r : {Rate{30000, 1001, 29}, Rate{60, 1, 60}}) {
		ASSERT_TRUE(reset_video(r.num, r.den, 640, 360));
		EXPECT_EQ(log.GetFrameRate(), r.expected) << r.num << "/" << r.den;
		EXPECT_EQ(log.GetCanvasSize(), std::make_pair(640, 360));
	}

	struct Codec {
		const char *output_id;
		int32_t expected;
	};
	// The whole codec text must be "x264": the list "x264,h264" contains it and still gives 0.
	for (const Codec &c : {Codec{"rtmp_output", 0}, Codec{"tavi_test_x264", 1},
			       Codec{"tavi_test_x264_h264", 0}}) {
		OutputRef output(zub_output_create(c.output_id, c.output_id, nullptr, nullptr));
		ASSERT_TRUE(output) << c.output_id;
		pusher.output = output.get();
		EXPECT_EQ(log.GetCodecIsX264(), c.expected) << c.output_id;
	}
	// The loop's last output was released when its round ended, so the old pointer must not be
	// used again. Null also shows that a pusher without an output answers 0.
	pusher.output = nullptr;
	EXPECT_EQ(log.GetCodecIsX264(), 0);
	EXPECT_EQ(log.GetTotalFrames(), 0);
}

TEST_F(MadiaLogTest, StoredValuesPassUnchanged)
{
	zubMadiaLog log;
	log.SetTotalSize(-123456);
	// The size is widened with its sign: it stays -123456 and does not become 4294843840.
	EXPECT_EQ(log.GetSentBytes(), (int64_t)-123456);
	log.SetConnectDuration(-1);
	EXPECT_EQ(log.GetConnectDuration(), -1);
	log.SetServerIp("203.0.113.7");
	EXPECT_EQ(log.GetServerIp(), "203.0.113.7");
	log.SetServerIp(nullptr);
	EXPECT_EQ(log.GetServerIp(), "");

	/* The status callback replaces the address while the collector copies it: every copy
	 * is one of the two texts, whole. */
	const std::string a = "198.51.100.1", b = "2001:db8:0:0:0:0:0:1";
	std::atomic<bool> done{false};
	// Odd rounds store a, even rounds b, so the text changes on every call. The two differ in
	// length and content, so a mixed copy would match neither.
	std::thread writer([&]() {
		for (int i = 0; i < 20000; i++)
			log.SetServerIp((i & 1 ? a : b).c_str());
		done = true;
	});
	while (!done) {
		const std::string ip = log.GetServerIp();
		// Empty is allowed because the reader may come before the writer's first store, while the
		// text from the null above still stands.
		ASSERT_TRUE(ip == a || ip == b || ip.empty()) << ip;
	}
	writer.join();
}
