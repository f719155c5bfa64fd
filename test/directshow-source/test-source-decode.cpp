/* What the settings do to the pictures of "dshow_input": the colour range of raw and JPEG
 * pictures, compressed cameras decoded with and without "hw_decode" (switching it logs
 * nothing and H.264 keeps decoding), and the rotation a camera reports. */
#include "source-test.h"

#include "capture-kit.h"
#include "dshow-test.h"
#include "zub-internal.h"
#include "zub-source-internal.h"

#include <chrono>
#include <thread>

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

TEST_F(SourceTest, TheReportedRotationIsFollowedOnlyWithAutorotation)
{
	const std::string yuy2 = SmallClip("rot.yuy2", {"-pix_fmt", "yuyv422", "-f", "rawvideo"});
	for (bool autorotation : {true, false}) {
		SCOPED_TRACE(autorotation);
		/* The library asks this camera for its roll at every sample. */
		dshow_script::Device cam =
		    Camera(L"Logitech StreamCam", L"usb#rot", {CameraPin("YUY2", W, H, yuy2)});
		cam.roll = {90};
		Script({cam});
		zub_source_t *source =
		    Make("{\"video_device_id\": \"" + IdOf(cam) +
			 "\", \"autorotation\": " + (autorotation ? "true" : "false") + "}");
		ASSERT_FALSE(WaitFrames(source).empty());
		EXPECT_EQ(source->async_rotation, autorotation ? 90 : 0);
		zub_source_release(source);
		sources.clear();
	}
}
