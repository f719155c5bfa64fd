/* Shared pieces of the FFmpeg output tests: a fresh core per test with "ffmpeg_output"
 * registered, raw media the test opens (a moving picture and a sine in every mix), an
 * instance driven without the core for the media paths, and ffprobe helpers. */
#pragma once

#include "zub.h"
#include "ffmpeg-output-internal.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

/* A path in the temporary folder with the suffix, removed when the object goes. */
class TempPath
{
      public:
	explicit TempPath(const char *suffix);
	~TempPath();
	const std::string &str() const { return path_; }
	const char *c_str() const { return path_.c_str(); }

      private:
	std::string path_;
};

/* ffprobe's "csv=p=0" lines for the arguments (the file last). */
std::vector<std::string> probe_lines(const std::vector<std::string> &args);

/* The output instance with its locks and queue, without the core: the media paths run
 * on it directly.  init sets up the FFmpeg data from config. */
class DirectOutput
{
      public:
	DirectOutput();
	~DirectOutput();
	bool init(const struct ffmpeg_output_config &config);
	/* Stream indices of the queued packets, oldest first. */
	std::vector<int> queued_streams();

	struct ffmpeg_output_instance instance = {};
};

/* A configuration for a file target: 160 x 90 I420 at 30 fps, 48 kHz stereo. */
struct ffmpeg_output_config file_config(const std::string &url, const char *format_name);

class FFmpegOutputTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Opens the raw pipelines: I420 160 x 90 at 30 fps, 48 kHz stereo float planar. */
	void open_media();
	/* An "ffmpeg_output" on the test's media with the mixer mask; released at
	 * teardown. */
	zub_output_t *create_output(zub_data_t *settings, size_t mixers = 1);
	/* Starts the output and waits (bounded) until it captures data or stopped. */
	bool start_and_wait();
	/* Pushes count pictures on the real clock, each delivered before the next. */
	bool push_frames(int count);
	/* Stops the output and waits (bounded) for its "stop" signal. */
	bool stop_and_wait();
	/* Waits (bounded) for a "stop" signal. */
	bool wait_stopped();
	/* Waits (bounded) until the output is no longer active: the stop signal can come a
	 * moment before the output's active flag falls. */
	bool wait_inactive();
	/* A whole run: starts the output, pushes count pictures and stops it, which must end
	 * in success; fails the test at the first step that does not happen. */
	void record_frames(int count);

	LogCapture log;
	profiler_name_store_t *names_ = nullptr;
	video_t *video_ = nullptr;
	audio_t *audio_ = nullptr;
	zub_output_t *output_ = nullptr;
	std::atomic<int> stop_code_{1};
	std::atomic<int> stops_{0};
	uint64_t clock_start_ = 0;
	int frame_index_ = 0;

      private:
	static void on_stop(void *param, calldata_t *data);
};
