/* Shared pieces of the output tests: a fresh core per test with the test encoder, output
 * and service types registered, raw media opened by the test, and the recording test
 * output's state. */
#pragma once

#include "zub-internal.h"
#include "zub-encoder-internal.h"
#include "zub-output-internal.h"
#include "zub-service-internal.h"
#include "log-capture.h"
#include "media-io/video-io.h"
#include "media-io/audio-io.h"
#include "media-io/video-frame.h"
#include "util/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "time-scale.h"

/* Registers the test types of this folder: "test_video" and "test_audio" (null encoders
 * scripted through their settings), "test_texture_video" (a shared-texture encoder),
 * "test_x264" and "test_aac" (real encoders), the outputs "test_encoded_av",
 * "test_encoded_video", "test_raw_av", "test_flv" and the service "test_service". */
void register_test_types();

/* Settings of the null encoders:
 *   "keyint"      every n-th frame is a keyframe, from frame 0 (default 1)
 *   "fail_at"     the n-th encode call (from 1) fails (default 0: never)
 *   "fail_create" create returns null
 *   "type_sei"    bytes the type's get_sei_data gives (default none)
 * Packet bytes: 00 00 00 01, 0x65 (key) or 0x41, the low byte of the frame count. */

/* The shared-texture test encoder's instance: (lock key, next key) per encode call. */
struct TextureEncoderState {
	int fail_at = 0; /* setting "fail_at": the n-th call (from 1) fails */
	std::mutex mutex;
	std::vector<std::pair<uint64_t, uint64_t>> keys;
	uint8_t bytes[5] = {0, 0, 0, 1, 0x65};

	std::vector<std::pair<uint64_t, uint64_t>> snapshot()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return keys;
	}
};

/* What the recording outputs saw; reached through the output's instance data. */
struct TestOutputState {
	zub_output_t *output = nullptr;
	uint32_t begin_flags = 0; /* setting "begin_flags": what start begins with (0: all) */
	std::mutex mutex;
	std::vector<struct encoder_packet> packets; /* shared copies */
	std::vector<uint64_t> arrival;              /* per packet, from one process-wide count */
	int null_packets = 0;
	int raw_frames = 0;
	std::vector<std::pair<size_t, struct audio_data>> raw_audio; /* mix, block (no data) */
	std::atomic<bool> started{false};

	~TestOutputState();
	size_t count();
	std::vector<struct encoder_packet> snapshot();
};

inline TestOutputState *state_of(zub_output_t *output)
{
	return static_cast<TestOutputState *>(zub_obj_get_data(output));
}

/* Waits (at most 10 s) until done() holds. */
inline bool wait_until(const std::function<bool()> &done)
{
	const auto end = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

/* Counts the signals of an output by name. */
class SignalCounter
{
      public:
	SignalCounter(zub_output_t *output, const std::vector<std::string> &names);
	~SignalCounter();
	int count(const std::string &name);
	long long last_code = 0;
	std::string last_error;

      private:
	struct Slot {
		SignalCounter *owner;
		std::string name;
	};
	static void on_signal(void *param, calldata_t *data);
	zub_output_t *output_;
	std::vector<Slot *> slots_;
	std::mutex mutex_;
	std::vector<std::string> seen_;
};

class OutputsTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Opens a raw video output (I420 at 64 x 36, 30 fps unless given); closed at teardown. */
	video_t *open_video(uint32_t width = 64, uint32_t height = 36, uint32_t fps = 30,
			    enum video_format format = VIDEO_FORMAT_I420);
	/* Opens a raw audio output (48 kHz stereo float planar, silence); closed at teardown. */
	audio_t *open_audio();
	/* Publishes count frames at ts, ts + interval, ...; fill writes each picture. */
	void push_frames(video_t *video, int count, uint64_t ts, uint64_t interval,
			 const std::function<void(struct video_frame &, int)> &fill = nullptr);

	/* A "test_flv" output recording to path through new "test_x264" and "test_aac"
	 * encoders on video_ and audio_, not started; the caller releases all three. */
	struct FlvRecording {
		zub_output_t *output = nullptr;
		zub_encoder_t *video = nullptr;
		zub_encoder_t *audio = nullptr;
	};
	FlvRecording flv_recording(const char *path);

	zub_encoder_t *video_encoder(const char *name, zub_data_t *settings = nullptr);
	zub_output_t *encoded_video_output(const char *name, zub_encoder_t *encoder);

	LogCapture log;
	profiler_name_store_t *names_ = nullptr;
	video_t *video_ = nullptr;
	audio_t *audio_ = nullptr;
};
