/* Shared fixture of the camera source tests: a started core with "dshow_input" registered
 * from the module's static library, scripted cameras over the capture-graph stand-in,
 * sources made with a synchronous first activation, and the frames and audio the core
 * queued for a source. */
#pragma once

#include "dshow-input.h"
#include "dshow-script.h"
#include "log-capture.h"
#include "zub.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

/* What the core queued of one frame: its record and the first byte of each plane. */
struct QueuedFrame {
	enum video_format format;
	uint32_t width, height;
	bool flip, full_range;
	uint64_t timestamp;
	uint32_t linesize[4];
	int first[4]; /* -1 for a plane the frame has not */
};

/* A pin offering one FourCC type (YUY2, NV12, MJPG, ...) at width x height, 30 fps, whose
 * samples come from file cut as given. */
dshow_script::Pin CameraPin(const char *fourcc, int width, int height, const std::string &file,
			    dshow_script::Cut cut = dshow_script::Cut::fixed);
/* A video capture device with that name and path. */
dshow_script::Device Camera(const std::wstring &name, const std::wstring &path,
			    std::vector<dshow_script::Pin> pins);
/* A PCM audio output pin (16-bit) with samples from file. */
dshow_script::Pin PcmPin(int channels, int rate, const std::string &file);
/* The device id text of a scripted device. */
std::string IdOf(const dshow_script::Device &device);
/* A file of bytes: each run (count, value) in turn. */
std::string MakeRuns(const std::string &name, const std::vector<std::pair<size_t, uint8_t>> &runs);
/* A file made by ffmpeg from args (output appended, in the test's temporary folder). */
std::string MakeMediaFile(const std::string &name, const std::vector<std::string> &args);

class SourceTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Sets the stand-in's devices (paced unless unpaced). */
	static void Script(std::vector<dshow_script::Device> devices, bool unpaced = false);
	/* A "dshow_input" source with these settings (JSON) whose first activation ran before
	 * this returns ("synchronous_activate" added); released at teardown. */
	zub_source_t *Make(const std::string &json);
	/* Updates the source's settings with json and waits until the activation ran. */
	void UpdateSync(zub_source_t *source, const std::string &json);
	/* The frames queued so far (emptying the queue). */
	static std::vector<QueuedFrame> Drain(zub_source_t *source);
	/* Waits (bounded) until at least one frame was queued and drains. */
	static std::vector<QueuedFrame> WaitFrames(zub_source_t *source);
	/* Lines at level whose text starts with prefix. */
	int CountPrefix(int level, const std::string &prefix) const;

	LogCapture log;
	std::vector<zub_source_t *> sources;
};
