/* Scripted 1280x720 cameras fed with one picture of ffmpeg's testsrc2 (YUY2, NV12, MJPEG)
 * through "dshow_input" into a core rendering on Mesa: the read-back matches ffmpeg's own
 * conversion of the same picture. */
#include "source-test.h"

#include "dshow-test.h"
#include "peer-process.h"
#include "source-read-back.h"
#include "util/platform.h"
#include "zub-source-object.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

namespace
{

constexpr uint32_t kW = 1280, kH = 720;

/* Keeps the newest RGBA picture of the core's output.  The callback runs on the output's
 * thread and copies into the one kept buffer: a receiver slower than the frame rate (a
 * fresh 3.6 MB picture per frame costs that under a checked build) makes the output hand
 * out its older frames again and again, and the pictures taken fall ever further behind. */
struct RgbaSink {
	std::mutex mutex;
	std::condition_variable cv;
	std::vector<uint8_t> last;
	size_t count = 0;

	static void Receive(void *param, struct video_data *data)
	{
		RgbaSink *self = static_cast<RgbaSink *>(param);
		std::lock_guard<std::mutex> lock(self->mutex);
		self->last.resize((size_t)kW * kH * 4);
		for (uint32_t y = 0; y < kH; y++)
			memcpy(&self->last[(size_t)y * kW * 4],
			       data->data[0] + (size_t)y * data->linesize[0], kW * 4);
		self->count++;
		self->cv.notify_all();
	}

	/* The first picture after `skip` more whose first pixel is opaque (with opaque
	 * false: transparent, as the canvas is with nothing drawn); empty after 40 s. */
	std::vector<uint8_t> Wait(bool opaque, int skip)
	{
		std::unique_lock<std::mutex> lock(mutex);
		std::vector<uint8_t> found;
		int seen = 0;
		size_t at = count;
		cv.wait_for(lock, std::chrono::seconds(40), [&] {
			if (count == at)
				return false;
			at = count;
			if (last.empty() || last[3] != (opaque ? 255 : 0) || seen++ < skip)
				return false;
			found = last;
			return true;
		});
		return found;
	}
};

std::vector<uint8_t> ReadAll(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class RenderTest : public SourceTest
{
      protected:
	void SetUp() override
	{
		unsetenv("DISPLAY");
		zub_add_data_path(TAVI_CORE_DATA_DIR);
		SourceTest::SetUp();
		ASSERT_EQ(reset_rgba_video(TAVI_GFX_OPENGL_MODULE, kW, kH, 30), ZUB_VIDEO_SUCCESS);
		ASSERT_TRUE(zub_add_raw_video_callback(nullptr, RgbaSink::Receive, &sink));
	}

	void TearDown() override
	{
		zub_remove_raw_video_callback(RgbaSink::Receive, &sink);
		for (zub_source_t *source : sources)
			zub_remove_main_render_callback(Draw, source);
		SourceTest::TearDown();
		zub_remove_data_path(TAVI_CORE_DATA_DIR);
	}

	static void Draw(void *param, uint32_t, uint32_t)
	{
		const bool previous = gs_set_linear_srgb(true);
		zub_source_video_render(static_cast<zub_source_t *>(param));
		gs_set_linear_srgb(previous);
	}

	RgbaSink sink;
};

} // namespace

TEST_F(RenderTest, CamerasRenderWhatFfmpegConvertsFromTheSamePicture)
{
	const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
	const std::vector<std::string> picture = {
	    "-f",        "lavfi", "-i", "testsrc2=size=" + size + ":rate=1,gblur=sigma=2",
	    "-frames:v", "1"};
	const std::string toRgba = "flags=bilinear+accurate_rnd+full_chroma_int,format=rgba";
	struct {
		const char *fourcc;
		std::vector<std::string> make;  /* after the picture */
		std::vector<std::string> refIn; /* how ffmpeg reads the camera file */
		const char *scale;              /* how it converts to RGBA */
		dshow_script::Cut cut;
	} cases[] = {
	    {"YUY2",
	     {"-pix_fmt", "yuyv422", "-f", "rawvideo"},
	     {"-f", "rawvideo", "-pix_fmt", "yuyv422", "-s", size},
	     "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:",
	     dshow_script::Cut::fixed},
	    {"NV12",
	     {"-pix_fmt", "nv12", "-f", "rawvideo"},
	     {"-f", "rawvideo", "-pix_fmt", "nv12", "-s", size},
	     "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:",
	     dshow_script::Cut::fixed},
	    /* A JPEG picture is full range; the decoder keeps its own range. */
	    {"MJPG",
	     {"-pix_fmt", "yuvj420p", "-c:v", "mjpeg", "-q:v", "2", "-f", "mjpeg"},
	     {"-f", "mjpeg"},
	     "scale=in_color_matrix=bt601:in_range=pc:out_range=pc:",
	     dshow_script::Cut::jpeg},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.fourcc);
		std::vector<std::string> make = picture;
		make.insert(make.end(), c.make.begin(), c.make.end());
		const std::string file = MakeMediaFile(std::string("render.") + c.fourcc, make);
		ASSERT_FALSE(file.empty());
		std::vector<std::string> ref = c.refIn;
		ref.insert(ref.end(),
			   {"-i", file, "-vf", std::string(c.scale) + toRgba, "-f", "rawvideo"});
		const std::string reference = MakeMediaFile(std::string("ref.") + c.fourcc, ref);
		ASSERT_FALSE(reference.empty());

		const dshow_script::Device cam =
		    Camera(L"Cam", L"usb#render", {CameraPin(c.fourcc, kW, kH, file, c.cut)});
		Script({cam});
		zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
		ASSERT_NE(source, nullptr);
		zub_add_main_render_callback(Draw, source);
		const std::vector<uint8_t> shown = sink.Wait(true, 3);
		zub_remove_main_render_callback(Draw, source);
		/* The next camera's picture must not be this one still on its way out. */
		ASSERT_FALSE(sink.Wait(false, 0).empty()) << "the output kept the camera's picture";
		for (const auto &l : log.lines())
			if (l.first <= LOG_WARNING)
				ADD_FAILURE() << l.second;
		ASSERT_FALSE(shown.empty()) << "no picture showed the camera";
		const double db = rgb_psnr(shown, ReadAll(reference));
		EXPECT_GE(db, 35.0);
		RecordProperty(std::string("psnr_") + c.fourcc, std::to_string(db));
		zub_source_release(source);
		sources.clear();
	}
}
