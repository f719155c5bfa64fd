/* The video encoder test fixture and the texts behind the encoders' locale keys. */
#include "video-enc-test.h"
#include "ffmpeg-media.h"

#include <cstring>

// Gives each test a freshly started core, opens a raw video output on demand and binds an encoder
// object to it. The output and the encoder are kept in members, through which TearDown finds them
// again. ffmpeg_text looks locale keys up among the constants here.
const char kNvencErrorText[] = "NVENC failed: %1";
const char kBadGpuText[] = "GPU %1 is not there";
const char kGenericErrorText[] = "generic NVENC trouble";
const char kCheckDriversText[] = "check the drivers";
const char kEncoderErrorText[] = "%1 failed with %2";
const char kEncoderTimeoutText[] = "%1 fell %2 seconds behind";

const char *ffmpeg_text(const char *key)
{
	static const struct {
		const char *key, *text;
	} texts[] = {
	    {"NVENC.Error", kNvencErrorText},          {"NVENC.BadGPUIndex", kBadGpuText},
	    {"NVENC.GenericError", kGenericErrorText}, {"NVENC.CheckDrivers", kCheckDriversText},
	    {"Encoder.Error", kEncoderErrorText},      {"Encoder.Timeout", kEncoderTimeoutText},
	};
	for (const auto &t : texts)
		if (strcmp(t.key, key) == 0)
			return t.text;
	// A key without an entry comes back as the very pointer passed in, so a test sees the key
	// itself, for example "NVENC.TooManySessions".
	return key;
}

void VideoEncTest::SetUp()
{
	names_ = profiler_name_store_create();
	ASSERT_TRUE(zub_startup("en-US", nullptr, names_));
}

void VideoEncTest::TearDown()
{
	// The encoder goes before the core, and the name store last because the core was started with
	// it.
	zub_encoder_release(encoder_);
	zub_shutdown();
	video_output_close(video_);
	profiler_name_store_free(names_);
}

video_t *VideoEncTest::open_video(const VideoFormat &format)
{
	struct video_output_info info = {};
	info.name = "encoder test video";
	info.format = format.format;
	info.fps_num = format.fps_num;
	info.fps_den = format.fps_den;
	info.width = format.width;
	info.height = format.height;
	info.cache_size = 4;
	info.colorspace = format.colorspace;
	info.range = format.range;
	EXPECT_EQ(video_output_open(&video_, &info), VIDEO_OUTPUT_SUCCESS);
	return video_;
}

zub_encoder_t *VideoEncTest::encoder_on_video(zub_data_t *settings)
{
	// A test that needs another size or format calls open_video first; otherwise the VideoFormat
	// defaults apply.
	if (!video_)
		open_video();
	// This overwrites encoder_, so a test that makes several must release or keep the earlier one
	// itself.
	encoder_ = zub_video_encoder_create("video_enc_test_object", "enc", settings, nullptr);
	zub_encoder_set_video(encoder_, video_);
	return encoder_;
}

bool VideoEncTest::logged(const std::string &text) const
{
	for (const auto &line : log.lines())
		if (line.second.find(text) != std::string::npos)
			return true;
	return false;
}
