/* Shared pieces of the FFmpeg video encoder tests: a fresh core per test, a raw video
 * pipeline of the test's choosing and encoder objects bound to it, and the fixed texts
 * the tests give the encoders for their locale keys. */
#pragma once

#include "zub.h"
#include "log-capture.h"
#include "media-io/video-io.h"

#include <gtest/gtest.h>

#include <string>

/* Texts the encoders get for the keys of their composed errors (see texts.cpp). */
extern const char kNvencErrorText[];     /* "NVENC.Error" */
extern const char kBadGpuText[];         /* "NVENC.BadGPUIndex" */
extern const char kGenericErrorText[];   /* "NVENC.GenericError" */
extern const char kCheckDriversText[];   /* "NVENC.CheckDrivers" */
extern const char kEncoderErrorText[];   /* "Encoder.Error" */
extern const char kEncoderTimeoutText[]; /* "Encoder.Timeout" */

struct VideoFormat {
	enum video_format format = VIDEO_FORMAT_I420;
	uint32_t width = 160;
	uint32_t height = 96;
	uint32_t fps_num = 30;
	uint32_t fps_den = 1;
	enum video_colorspace colorspace = VIDEO_CS_709;
	enum video_range_type range = VIDEO_RANGE_PARTIAL;
};

class VideoEncTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Opens the raw video pipeline (closed at teardown). */
	video_t *open_video(const VideoFormat &format = VideoFormat());
	/* An encoder object (of an id no type has) named "enc" on the pipeline, with
	 * settings referenced; released at teardown. */
	zub_encoder_t *encoder_on_video(zub_data_t *settings);

	/* True when some captured line contains text. */
	bool logged(const std::string &text) const;

	LogCapture log;
	profiler_name_store_t *names_ = nullptr;
	video_t *video_ = nullptr;
	zub_encoder_t *encoder_ = nullptr;
};
