/* What the settings do to the pictures and sound of "dshow_input": the colour range of
 * raw and JPEG pictures, compressed cameras decoded with and without "hw_decode"
 * (switching it logs nothing and H.264 keeps decoding), AAC samples of two frames each
 * timed block by block, and the rotation a camera reports, passed to the core only when
 * it changes. */
#include "source-test.h"

#include "capture-kit.h"
#include "dshow-test.h"
#include "zub-internal.h"
#include "zub-source-audio.h"
#include "zub-source-internal.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{

std::atomic<int> rotation_calls{0};

} // namespace

/* Counts the source's calls to the core's rotation setter (this definition is the one the
 * source, linked into this program, reaches) and hands each on to the core. */
extern "C" void zub_source_set_async_rotation(zub_source_t *source, long rotation)
{
	using Setter = void (*)(zub_source_t *, long);
	static const Setter core =
	    reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "zub_source_set_async_rotation"));
	rotation_calls++;
	core(source, rotation);
}

namespace
{

constexpr int W = 160, H = 96;

std::string SmallClip(const char *name, std::vector<std::string> format)
{
	std::vector<std::string> args = {
	    "-f", "lavfi",
	    "-i", "testsrc2=size=" + std::to_string(W) + "x" + std::to_string(H) + ":rate=30",
	    "-t", "2"};
	args.insert(args.end(), format.begin(), format.end());
	return MakeMediaFile(name, args);
}

} // namespace

TEST_F(SourceTest, TheColourRangeSettingReachesRawAndJpegPictures)
{
	const std::string yuy2 = SmallClip("range.yuy2", {"-pix_fmt", "yuyv422", "-f", "rawvideo"});
	const std::string mjpeg =
	    SmallClip("range.mjpeg", {"-pix_fmt", "yuvj420p", "-c:v", "mjpeg", "-f", "mjpeg"});
	ASSERT_FALSE(yuy2.empty() || mjpeg.empty());
	struct {
		const char *fourcc;
		const char *range;
		enum video_format format;
		bool full;
	} cases[] = {
	    {"YUY2", "default", VIDEO_FORMAT_YUY2, false},
	    {"YUY2", "partial", VIDEO_FORMAT_YUY2, false},
	    {"YUY2", "full", VIDEO_FORMAT_YUY2, true},
	    /* A JPEG picture is full range unless the source says otherwise. */
	    {"MJPG", "default", VIDEO_FORMAT_I420, true},
	    {"MJPG", "partial", VIDEO_FORMAT_I420, false},
	    {"MJPG", "full", VIDEO_FORMAT_I420, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.fourcc) + " " + c.range);
		const bool jpeg = std::string(c.fourcc) == "MJPG";
		const dshow_script::Device cam =
		    Camera(L"Cam", L"usb#range",
			   {CameraPin(c.fourcc, W, H, jpeg ? mjpeg : yuy2,
				      jpeg ? dshow_script::Cut::jpeg : dshow_script::Cut::fixed)});
		Script({cam});
		zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) +
					    "\", \"color_range\": \"" + c.range + "\"}");
		const std::vector<QueuedFrame> frames = WaitFrames(source);
		ASSERT_FALSE(frames.empty());
		EXPECT_EQ(frames.front().format, c.format);
		EXPECT_EQ(frames.front().full_range, c.full);
		zub_source_release(source);
		sources.clear();
	}
}

TEST_F(SourceTest, CompressedCamerasDecodeWithOrWithoutHardwareDecodingSilently)
{
	const std::string h264 = SmallClip("hw.h264", {"-c:v", "libx264", "-g", "60", "-bf", "0",
						       "-pix_fmt", "yuv420p", "-f", "h264"});
	const std::string mjpeg =
	    SmallClip("hw.mjpeg", {"-pix_fmt", "yuvj420p", "-c:v", "mjpeg", "-f", "mjpeg"});
	ASSERT_FALSE(h264.empty() || mjpeg.empty());
	struct {
		const char *fourcc;
		const std::string &file;
		dshow_script::Cut cut;
	} cases[] = {{"H264", h264, dshow_script::Cut::h264},
		     {"MJPG", mjpeg, dshow_script::Cut::jpeg}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.fourcc);
		const dshow_script::Device cam =
		    Camera(L"Cam", L"usb#hw", {CameraPin(c.fourcc, W, H, c.file, c.cut)});
		Script({cam});
		zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
		ASSERT_FALSE(WaitFrames(source).empty());

		/* Switched on: no hardware device here, so the decoder is rebuilt in software
		 * once and keeps decoding every picture (the H.264 one after its keyframe
		 * too, which a decoder rebuilt at every sample could not). */
		log.clear();
		UpdateSync(source, "{\"hw_decode\": true}");
		Drain(source);
		size_t decoded = 0;
		const uint64_t before = dshow_script::samples_delivered();
		ASSERT_TRUE(wait_until([&] {
			decoded += Drain(source).size();
			return dshow_script::samples_delivered() >= before + 45;
		}));
		EXPECT_GE(decoded, 35u);
		for (const LogCapture::Line &line : log.lines())
			EXPECT_GT(line.first, LOG_WARNING) << line.second;
		zub_source_release(source);
		sources.clear();
	}
}

TEST_F(SourceTest, TheReportedRotationIsPassedOnOnlyWhenItChangesAndWithAutorotation)
{
	const std::string yuy2 = SmallClip("rot.yuy2", {"-pix_fmt", "yuyv422", "-f", "rawvideo"});
	/* The library asks this camera for its roll at every picture; the answers go round
	 * this list, so the roll changes at every third picture. */
	const std::vector<LONG> roll = {90, 90, 90, 180, 180, 180};
	for (bool autorotation : {true, false}) {
		SCOPED_TRACE(autorotation);
		dshow_script::Device cam =
		    Camera(L"Logitech StreamCam", L"usb#rot", {CameraPin("YUY2", W, H, yuy2)});
		cam.roll = roll;
		Script({cam});
		rotation_calls = 0;
		const uint64_t before = dshow_script::samples_delivered();
		zub_source_t *source =
		    Make("{\"video_device_id\": \"" + IdOf(cam) +
			 "\", \"autorotation\": " + (autorotation ? "true" : "false") + "}");
		ASSERT_TRUE(wait_until([&] {
			Drain(source);
			return dshow_script::samples_delivered() >= before + 12;
		}));
		/* Stopped, so every picture asked for its roll has been handled: the last
		 * reference's destruction runs on the core's destroy queue, so it is waited for
		 * (a picture it still handles would count in the next round). */
		zub_source_release(source);
		sources.clear();
		zub_wait_for_destroy_queue();
		const uint64_t pictures = dshow_script::samples_delivered() - before;
		const int changes = (int)((pictures + 2) / 3);
		EXPECT_EQ(rotation_calls.load(), autorotation ? changes : 0)
		    << pictures << " pictures";
	}
}

/* Collects the timestamps of the blocks a source hands the core. */
struct AudioTimes {
	std::mutex mutex;
	std::vector<uint64_t> times;
	std::vector<uint32_t> frames;

	static void Capture(void *param, zub_source_t *, const struct audio_data *audio, bool)
	{
		auto *self = static_cast<AudioTimes *>(param);
		std::lock_guard<std::mutex> lock(self->mutex);
		self->times.push_back(audio->timestamp);
		self->frames.push_back(audio->frames);
	}
};

/* A camera whose AAC samples carry two frames each: the packet decodes into two blocks of
 * 1024 samples, output at the sample's start and 213333 units of 100 ns after it. */
TEST_F(SourceTest, AnAacSampleOfTwoFramesGivesTwoBlocksTimedOneFrameApart)
{
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	const std::string yuy2 = SmallClip("aac.yuy2", {"-pix_fmt", "yuyv422", "-f", "rawvideo"});
	const std::string aac =
	    MakeMediaFile("two.aac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
				      "-t", "2", "-ac", "2", "-c:a", "aac", "-f", "adts"});
	ASSERT_FALSE(yuy2.empty() || aac.empty());
	constexpr int64_t kInterval = 426667; /* two frames of 1024 samples at 48 kHz */
	dshow_script::Pin aacPin;
	aacPin.name = L"Audio";
	aacPin.types = {dshow_script::audio_type(0x00FF, 2, 48000, 16)};
	aacPin.source.file = aac;
	aacPin.source.cut = dshow_script::Cut::adts;
	aacPin.source.frames_per_sample = 2;
	aacPin.source.interval = kInterval;
	const dshow_script::Device cam =
	    Camera(L"Cam", L"usb#aac", {CameraPin("YUY2", W, H, yuy2), aacPin});
	Script({cam});

	AudioTimes seen;
	zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
	ASSERT_NE(source, nullptr);
	zub_source_add_audio_capture_callback(source, AudioTimes::Capture, &seen);
	ASSERT_TRUE(wait_until([&] {
		Drain(source);
		std::lock_guard<std::mutex> lock(seen.mutex);
		return seen.times.size() >= 12;
	}));
	zub_source_remove_audio_capture_callback(source, AudioTimes::Capture, &seen);

	std::lock_guard<std::mutex> lock(seen.mutex);
	/* The capture may begin at either block of a sample; start at a sample's first. */
	size_t first = 0;
	while (first < seen.times.size() && (seen.times[first] / 100) % kInterval != 0)
		first++;
	ASSERT_LT(first + 8, seen.times.size());
	for (size_t i = first; i + 1 < seen.times.size(); i += 2) {
		SCOPED_TRACE(i);
		const uint64_t start = seen.times[i];
		EXPECT_EQ(start % 100, 0u);
		EXPECT_EQ((start / 100) % kInterval, 0u) << "a sample's start time";
		EXPECT_EQ(seen.times[i + 1], start + 213333 * 100);
		EXPECT_EQ(seen.frames[i], 1024u);
		EXPECT_EQ(seen.frames[i + 1], 1024u);
	}
}
