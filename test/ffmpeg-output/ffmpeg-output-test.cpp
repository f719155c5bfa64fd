/* The FFmpeg output test fixture, the direct instance and the probe helpers. */
#include "ffmpeg-output-test.h"
#include "ffmpeg-output.h"
#include "ffmpeg-media.h"
#include "peer-process.h"

#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "util/platform.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <thread>

#include "time-scale.h"

// Gives the tests two ways to drive the output. DirectOutput builds an instance's locks and queue
// by hand and calls the FFmpeg set-up on it, while FFmpegOutputTest goes through a running core.
// In the fixture, SetUp starts the core, create_output opens the raw media when needed and
// connects on_stop, and then start_and_wait, push_frames and stop_and_wait follow in that order,
// as record_frames runs them. The stop count and code that on_stop stores are what the waits poll.
// ffmpeg_text returns its key, so texts need no lookup.
const char *ffmpeg_text(const char *key)
{
	return key;
}

namespace
{

// Tests the condition before the clock, so one that already holds returns without sleeping, and
// one that comes true during the last sleep still counts. The limit passes through scaled, and the
// steady clock keeps changes of the system time out of it.
bool wait_for(const std::function<bool()> &done, int timeout_ms = 10000)
{
	const auto end =
	    std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(timeout_ms));
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

/* A 440 Hz sine in every mix. */
uint64_t sine_frames = 0;
// Fills every mix, whatever the mixer mask. The position is kept in sine_frames between calls,
// because a 440 Hz period is about 109.1 samples at 48 kHz: starting each block at zero would put
// a jump in the wave.
bool sine(void *, uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *mixes)
{
	for (uint32_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++) {
		const float v =
		    (float)(0.25 * sin(2.0 * M_PI * 440.0 * (double)(sine_frames + i) / 48000.0));
		for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
			for (int ch = 0; ch < 2; ch++)
				mixes[mix].data[ch][i] = v;
	}
	sine_frames += AUDIO_OUTPUT_FRAMES;
	return true;
}

} // namespace

TempPath::TempPath(const char *suffix)
{
	std::string tmpl = std::string("/tmp/tavi-ffout-XXXXXX") + suffix;
	// mkstemps needs the suffix length to find the six X before it, and writes the chosen name
	// into tmpl. It also creates the file, which reserves the name; the descriptor is closed
	// because the tests use the path.
	const int fd = mkstemps(&tmpl[0], (int)strlen(suffix));
	if (fd >= 0)
		close(fd);
	path_ = tmpl;
}

TempPath::~TempPath()
{
	unlink(path_.c_str());
}

std::vector<std::string> probe_lines(const std::vector<std::string> &args)
{
	std::vector<std::string> full = {"ffprobe", "-v", "error"};
	full.insert(full.end(), args.begin(), args.end());
	const peer::Result r = peer::run(full, 60000);
	// Not an ASSERT, which gtest allows only in functions returning void. After a failure the
	// output is still split and returned.
	EXPECT_TRUE(r.ok()) << r.output;
	std::vector<std::string> lines;
	std::istringstream in(r.output);
	// Empty lines are dropped, so callers can compare the result with an exact list.
	for (std::string line; std::getline(in, line);)
		if (!line.empty())
			lines.push_back(line);
	return lines;
}

// Starts no write thread, so packets queued by the media paths stay there for queued_streams to
// read.
DirectOutput::DirectOutput()
{
	pthread_mutex_init(&instance.write_mutex, nullptr);
	pthread_mutex_init(&instance.deactivate_mutex, nullptr);
	pthread_rwlock_init(&instance.data_lock, nullptr);
	os_sem_init(&instance.write_sem, 0);
	os_event_init(&instance.stop_event, OS_EVENT_TYPE_AUTO);
}

// The queue holds pointers, so each packet is freed before the array. The locks go last, in the
// reverse order of their creation, when nothing here needs them any more.
DirectOutput::~DirectOutput()
{
	for (size_t i = 0; i < instance.packets.num; i++)
		av_packet_free(&instance.packets.array[i]);
	da_free(instance.packets);
	ffmpeg_data_free(&instance.ff_data);
	os_event_destroy(instance.stop_event);
	os_sem_destroy(instance.write_sem);
	pthread_rwlock_destroy(&instance.data_lock);
	pthread_mutex_destroy(&instance.deactivate_mutex);
	pthread_mutex_destroy(&instance.write_mutex);
}

bool DirectOutput::init(const struct ffmpeg_output_config &config)
{
	return ffmpeg_data_init(&instance.ff_data, &config);
}

// Reads the queue without write_mutex, which relies on no other thread working on the instance.
std::vector<int> DirectOutput::queued_streams()
{
	std::vector<int> streams;
	for (size_t i = 0; i < instance.packets.num; i++)
		streams.push_back(instance.packets.array[i]->stream_index);
	return streams;
}

// Leaves the encoder choice to the test. A null format name becomes an empty string, since a
// std::string must not be assigned from null.
struct ffmpeg_output_config file_config(const std::string &url, const char *format_name)
{
	struct ffmpeg_output_config c;
	c.url = url;
	c.format_name = format_name ? format_name : "";
	c.video_bitrate = 500;
	c.audio_bitrate = 128;
	c.format = AV_PIX_FMT_YUV420P;
	c.color_range = AVCOL_RANGE_MPEG;
	c.color_primaries = AVCOL_PRI_BT709;
	c.color_trc = AVCOL_TRC_BT709;
	c.colorspace = AVCOL_SPC_BT709;
	// Source and scaled size are equal, so the configuration asks for no resizing.
	c.width = c.scale_width = 160;
	c.height = c.scale_height = 90;
	c.audio_mixes = 1;
	c.audio_mix_count = 1;
	c.video_info.format = VIDEO_FORMAT_I420;
	c.video_info.fps_num = 30;
	c.video_info.fps_den = 1;
	c.video_info.width = 160;
	c.video_info.height = 90;
	c.has_video_info = true;
	c.audio_info.samples_per_sec = 48000;
	c.audio_info.format = AUDIO_FORMAT_FLOAT_PLANAR;
	c.audio_info.speakers = SPEAKERS_STEREO;
	c.has_audio_info = true;
	return c;
}

// The name store comes first because the core is started with it. If an ASSERT fails here, gtest
// skips the test body but still runs TearDown.
void FFmpegOutputTest::SetUp()
{
	names_ = profiler_name_store_create();
	ASSERT_TRUE(zub_startup("en-US", nullptr, names_));
	zub_register_output(&ffmpeg_output_info);
}

void FFmpegOutputTest::TearDown()
{
	// Null when the test made no output. The handler is disconnected before the release, so no
	// late signal reaches a fixture that is going away.
	if (output_) {
		signal_handler_disconnect(zub_output_get_signal_handler(output_), "stop", on_stop,
					  this);
		zub_output_release(output_);
	}
	// The order matters: the output goes first, then the core, and only then the media the output
	// was set on and the name store the core was given.
	zub_shutdown();
	video_output_close(video_);
	audio_output_close(audio_);
	profiler_name_store_free(names_);
}

void FFmpegOutputTest::open_media()
{
	struct video_output_info vi = {};
	vi.name = "ffmpeg output test video";
	vi.format = VIDEO_FORMAT_I420;
	vi.fps_num = 30;
	vi.fps_den = 1;
	vi.width = 160;
	vi.height = 90;
	vi.cache_size = 4;
	vi.colorspace = VIDEO_CS_709;
	vi.range = VIDEO_RANGE_PARTIAL;
	ASSERT_EQ(video_output_open(&video_, &vi), VIDEO_OUTPUT_SUCCESS);

	struct audio_output_info ai = {};
	ai.name = "ffmpeg output test audio";
	ai.samples_per_sec = 48000;
	ai.format = AUDIO_FORMAT_FLOAT_PLANAR;
	ai.speakers = SPEAKERS_STEREO;
	ai.input_callback = sine;
	ASSERT_EQ(audio_output_open(&audio_, &ai), AUDIO_OUTPUT_SUCCESS);
}

// Keeps one output per test, since TearDown releases just the one in output_. The media are opened
// on the first call unless the test did so itself, and on_stop is connected before any start, so
// no stop signal is missed.
zub_output_t *FFmpegOutputTest::create_output(zub_data_t *settings, size_t mixers)
{
	if (!video_)
		open_media();
	output_ = zub_output_create("ffmpeg_output", "ffout", settings, nullptr);
	zub_output_set_media(output_, video_, audio_);
	zub_output_set_mixers(output_, mixers);
	signal_handler_connect(zub_output_get_signal_handler(output_), "stop", on_stop, this);
	return output_;
}

void FFmpegOutputTest::on_stop(void *param, calldata_t *data)
{
	auto *test = static_cast<FFmpegOutputTest *>(param);
	// The code is stored before the count rises, so a waiter that sees the new count reads the
	// code that belongs to it.
	test->stop_code_ = (int)calldata_int(data, "code");
	test->stops_++;
}

// True means the wait ended, not that the output runs: a stop ends it too, so that a failed
// connect does not use up the whole limit. Callers that need a running output check stops_ as
// well.
bool FFmpegOutputTest::start_and_wait()
{
	if (!zub_output_start(output_))
		return false;
	return wait_for([&] {
		auto *inst =
		    static_cast<struct ffmpeg_output_instance *>(zub_obj_get_data(output_));
		return (!inst->connecting && zub_output_active(output_) && inst->active) ||
		       stops_ > 0;
	});
}

bool FFmpegOutputTest::push_frames(int count)
{
	// Integer division gives 33333333 ns, so 150 pictures span 4999999950 ns, 50 ns short of five
	// seconds.
	const uint64_t interval = 1000000000ULL / 30;
	if (!clock_start_)
		clock_start_ = os_gettime_ns();
	for (int i = 0; i < count; i++, frame_index_++) {
		// Each time is worked out from the first picture's, so a late wake-up does not shift the
		// pictures after it. The start and the index outlive the call, and a further call carries
		// on along the same time line.
		const uint64_t ts = clock_start_ + (uint64_t)frame_index_ * interval;
		os_sleepto_ns(ts);
		// Read before the picture is handed over; read later, the count might already include it
		// and the wait below would see no change.
		const uint32_t delivered = video_output_get_total_frames(video_);
		struct video_frame frame;
		if (!video_output_lock_frame(video_, &frame, 1, ts))
			return false;
		// The ramp moves by 4 levels per picture and wraps at 256: x 159, y 89 in picture 10 gives
		// 288, stored as 32. Rows are stepped by linesize, which may be larger than the width.
		for (uint32_t y = 0; y < 90; y++)
			for (uint32_t x = 0; x < 160; x++)
				frame.data[0][y * frame.linesize[0] + x] =
				    (uint8_t)(x + y + frame_index_ * 4);
		for (int p = 1; p < 3; p++)
			for (uint32_t y = 0; y < 45; y++)
				memset(frame.data[p] + y * frame.linesize[p], 128 + p * 20, 80);
		video_output_unlock_frame(video_);
		if (!wait_for([&] { return video_output_get_total_frames(video_) != delivered; }))
			return false;
	}
	return true;
}

bool FFmpegOutputTest::stop_and_wait()
{
	// Taken before the stop, so an earlier stop signal cannot satisfy the wait.
	const int before = stops_;
	/* Stop once the last picture's time on screen has ended, as a host's stop comes
	 * after what it saw: the output drops packets whose time is at or past the stop. */
	if (clock_start_)
		os_sleepto_ns(clock_start_ + (uint64_t)frame_index_ * (1000000000ULL / 30));
	zub_output_stop(output_);
	return wait_for([&] { return stops_ > before && !zub_output_active(output_); });
}

bool FFmpegOutputTest::wait_stopped()
{
	return wait_for([&] { return stops_ > 0; });
}

bool FFmpegOutputTest::wait_inactive()
{
	return wait_for([&] { return !zub_output_active(output_); });
}

void FFmpegOutputTest::record_frames(int count)
{
	ASSERT_TRUE(start_and_wait());
	// start_and_wait also returns true when the output stopped by itself, and this check tells the
	// two apart.
	ASSERT_EQ(stops_, 0) << zub_output_get_last_error(output_);
	ASSERT_TRUE(push_frames(count));
	ASSERT_TRUE(stop_and_wait());
	EXPECT_EQ(stop_code_, ZUB_OUTPUT_SUCCESS);
}
