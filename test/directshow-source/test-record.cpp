/* Cameras with their sound recorded through the core: an H.264 camera with AAC audio and
 * a YUY2 camera with 48 kHz PCM, each the output source of a core rendering on Mesa,
 * recorded 5 s through x264, "ffmpeg_aac" and "flv_output"; ffprobe reads both streams,
 * about 150 pictures and sound that is not silent. */
#include "source-test.h"

#include "dshow-test.h"
#include "peer-process.h"
#include "unique-temp-dir.h"
#include "zub-display.h"
#include "zub-encoder.h"
#include "zub-output.h"
#include "zub-video.h"
#include "util/platform.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{

// Records scripted cameras with their sound through x264, AAC and an FLV output, then judges the
// file with ffprobe. SetUp starts the core through the base fixture, loads the plugins and sets up
// 30 fps video and 48 kHz stereo audio. For each camera the test scripts the device, makes a
// source, lets Record run the encoders on it, and checks streams, picture count and loudness
// through Probe. The size below is shared by the camera, the canvas and the output, so no scaling
// is involved.
constexpr uint32_t kW = 1280, kH = 720;

std::string Probe(const std::vector<std::string> &args)
{
	// Limits ffprobe's messages to errors, so the output can be parsed as plain values.
	std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
	cmd.insert(cmd.end(), args.begin(), args.end());
	return peer::run(cmd, 120000).output;
}

class RecordTest : public SourceTest
{
      protected:
	void SetUp() override
	{
		// Without this variable, libraries that look for an X display find none, so rendering does
		// not depend on the desktop of the machine.
		unsetenv("DISPLAY");
		zub_add_data_path(TAVI_CORE_DATA_DIR);
		SourceTest::SetUp();
		zub_add_module_path(TAVI_RUNDIR "/zub-plugins/64bit",
				    TAVI_RUNDIR "/data/zub-plugins/%module%");
		zub_load_all_modules();

		struct zub_video_info ovi = {};
		ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
		ovi.fps_num = 30;
		ovi.fps_den = 1;
		ovi.base_width = ovi.output_width = kW;
		ovi.base_height = ovi.output_height = kH;
		ovi.output_format = VIDEO_FORMAT_I420;
		ovi.gpu_conversion = true;
		ovi.colorspace = VIDEO_CS_709;
		ovi.range = VIDEO_RANGE_PARTIAL;
		ovi.scale_type = ZUB_SCALE_BICUBIC;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
		ASSERT_TRUE(zub_reset_audio(&ai));
	}

	void TearDown() override
	{
		// Channel 0 is cleared before the base class releases the sources and shuts down the core.
		zub_set_output_source(0, nullptr);
		SourceTest::TearDown();
		zub_remove_data_path(TAVI_CORE_DATA_DIR);
	}

	/* Records the source 5 s into path; false when the output did not run. */
	bool Record(zub_source_t *source, const std::string &path)
	{
		// Channel 0 feeds the core's picture and sound mix, which the two encoders below read.
		zub_set_output_source(0, source);
		zub_data_t *vs = zub_data_create();
		zub_data_set_int(vs, "bitrate", 2500);
		zub_data_set_string(vs, "rate_control", "CBR");
		zub_data_set_int(vs, "keyint_sec", 1);
		zub_data_set_string(vs, "preset", "veryfast");
		zub_encoder_t *video = zub_video_encoder_create("zub_x264", "x264", vs, nullptr);
		zub_data_release(vs);
		zub_data_t *as = zub_data_create();
		zub_data_set_int(as, "bitrate", 160);
		zub_encoder_t *audio =
		    zub_audio_encoder_create("ffmpeg_aac", "aac", as, 0, nullptr);
		zub_data_release(as);
		zub_data_t *os = zub_data_create();
		zub_data_set_string(os, "path", path.c_str());
		zub_output_t *output = zub_output_create("flv_output", "record", os, nullptr);
		zub_data_release(os);
		bool ran = false;
		// If an encoder or the output could not be created, nothing is started and the result
		// stays false.
		if (video && audio && output) {
			zub_encoder_set_video(video, zub_get_video());
			zub_encoder_set_audio(audio, zub_get_audio());
			zub_output_set_video_encoder(output, video);
			zub_output_set_audio_encoder(output, audio, 0);
			ran = zub_output_start(output);
			if (ran) {
				std::this_thread::sleep_for(std::chrono::seconds(5));
				zub_output_stop(output);
				// The output may still be active after the stop call. Waiting up to 200 x 50 ms,
				// or 10 s, gives it time to finish the file before it is released and probed.
				for (int i = 0; i < 200 && zub_output_active(output); i++)
					std::this_thread::sleep_for(std::chrono::milliseconds(50));
			}
		}
		// The output uses both encoders, so it is let go first.
		zub_output_release(output);
		zub_encoder_release(video);
		zub_encoder_release(audio);
		zub_set_output_source(0, nullptr);
		return ran;
	}
};

} // namespace

TEST_F(RecordTest, CamerasWithTheirSoundAreRecordedThroughTheCore)
{
	const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
	// A key frame every 30 pictures gives one a second, and without B-frames the pictures are
	// stored in the order they are shown.
	const std::string h264 =
	    MakeMediaFile("rec.h264", {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30",
				       "-t", "4", "-c:v", "libx264", "-preset", "veryfast", "-g",
				       "30", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"});
	const std::string aac =
	    MakeMediaFile("rec.aac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
				      "-t", "4", "-ac", "2", "-c:a", "aac", "-f", "adts"});
	// One second is enough and keeps the file small: 1280 x 720 x 2 bytes x 30 pictures is already
	// 55296000 bytes.
	const std::string yuy2 =
	    MakeMediaFile("rec.yuy2", {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30",
				       "-t", "1", "-pix_fmt", "yuyv422", "-f", "rawvideo"});
	const std::string pcm =
	    MakeMediaFile("rec.pcm", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
				      "-t", "4", "-ac", "2", "-f", "s16le"});
	ASSERT_FALSE(h264.empty() || aac.empty() || yuy2.empty() || pcm.empty());

	dshow_script::Pin aacPin;
	aacPin.name = L"Audio";
	// Format tag 0x00FF declares AAC, where PcmPin passes 1 for PCM. The file has ADTS framing, so
	// the samples are cut by its frames and not by a fixed size.
	aacPin.types = {dshow_script::audio_type(0x00FF, 2, 48000, 16)};
	aacPin.source.file = aac;
	aacPin.source.cut = dshow_script::Cut::adts;

	struct {
		const char *what;
		dshow_script::Device camera;
	} cases[] = {
	    {"H.264 with AAC",
	     Camera(L"Cam", L"usb#h264",
		    {CameraPin("H264", kW, kH, h264, dshow_script::Cut::h264), aacPin})},
	    {"YUY2 with PCM",
	     Camera(L"Cam", L"usb#yuy2", {CameraPin("YUY2", kW, kH, yuy2), PcmPin(2, 48000, pcm)})},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Script({c.camera});
		// Buffering 2 is the sheet's "Buffering.Disable" entry.
		zub_source_t *source =
		    Make("{\"video_device_id\": \"" + IdOf(c.camera) + "\", \"buffering\": 2}");
		ASSERT_NE(source, nullptr);
		const std::string path = unique_temp_dir() + "record.flv";
		ASSERT_TRUE(Record(source, path));

		// ffprobe prints the fields in its own order, codec name before type, whatever order is
		// asked for; hence "h264,video" below.
		const std::string streams = Probe(
		    {"-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0", path});
		EXPECT_NE(streams.find("h264,video"), std::string::npos) << streams;
		EXPECT_NE(streams.find("aac,audio"), std::string::npos) << streams;
		// The count comes from decoding the stream, so it does not rely on a number in the file's
		// header.
		const int frames =
		    atoi(Probe({"-count_frames", "-select_streams", "v:0", "-show_entries",
				"stream=nb_read_frames", "-of", "csv=p=0", path})
			     .c_str());
		/* 150 at 30 frames a second; on a loaded machine the encoder may skip some. */
		EXPECT_GE(frames, 120);
		// 15 pictures above 150 leave half a second for the time the stop takes.
		EXPECT_LE(frames, 165);
		// With reset=0 the statistics run on from the start, so the last line printed holds the
		// level of the whole recording.
		const std::string rms =
		    Probe({"-f", "lavfi", "-i", "amovie=" + path + ",astats=metadata=1:reset=0",
			   "-show_entries", "frame_tags=lavfi.astats.Overall.RMS_level", "-of",
			   "csv=p=0"});
		// The search starts before the final newline. For "-21.5\n-21.0\n", 12 characters, it
		// starts at index 10 and finds the newline at 5, so the text from 6, "-21.0", is read.
		// With a single line nothing is found and the text is read from its start.
		const size_t last = rms.find_last_of('\n', rms.size() >= 2 ? rms.size() - 2 : 0);
		const double level =
		    atof(rms.substr(last == std::string::npos ? 0 : last + 1).c_str());
		EXPECT_GT(level, -40.0) << "RMS level " << level << " dB";
		RecordProperty(std::string("frames_") +
				   (c.camera.path == L"usb#h264" ? "h264" : "yuy2"),
			       frames);
		// Released in each pass so that the next camera starts without this one. The list is
		// cleared because TearDown would otherwise release the source again.
		zub_source_release(source);
		sources.clear();
		unlink(path.c_str());
	}
}
