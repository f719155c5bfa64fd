/* The raw video output driven with synthetic timestamps: parameters, the frame cache and
 * its skip rule, repeated frames, receivers with and without scaling, counters. */
#include "log-capture.h"
#include "receiver.h"
#include "media-io/video-io.h"
#include "util/bmem.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>

namespace
{

// Pushes frames with hand-picked timestamps through a video output and checks what reaches the
// receivers on its video thread. make_info and open_output build the output, produce writes a
// tagged frame into its cache, and a Receiver records each delivery. Deliveries and counters
// change on another thread, so the tests wait for them before comparing. A Receiver declared after
// its output is destroyed before it, so it has to be disconnected, or the output stopped, while it
// still exists.
struct video_output_info make_info(enum video_format format, uint32_t w, uint32_t h,
				   size_t cache = 16, uint32_t num = 30, uint32_t den = 1)
{
	struct video_output_info info = {};
	info.name = "test";
	info.format = format;
	info.fps_num = num;
	info.fps_den = den;
	info.width = w;
	info.height = h;
	info.cache_size = cache;
	info.colorspace = VIDEO_CS_709;
	info.range = VIDEO_RANGE_PARTIAL;
	return info;
}

// Closes the output on every way out of a test, including the early return of a failed ASSERT.
struct OutputCloser {
	void operator()(video_t *v) const { video_output_close(v); }
};
using Output = std::unique_ptr<video_t, OutputCloser>;

Output open_output(const struct video_output_info &info)
{
	video_t *video = nullptr;
	EXPECT_EQ(video_output_open(&video, &info), VIDEO_OUTPUT_SUCCESS);
	return Output(video);
}

/* Locks, stamps plane 0 byte 0 with tag and every other plane byte 0 likewise, unlocks. */
bool produce(video_t *video, uint8_t tag, uint64_t timestamp, int count = 1,
	     struct video_frame *written = nullptr)
{
	struct video_frame frame;
	// Fails when the cache is full. In that case nothing was locked, so there must be no unlock.
	if (!video_output_lock_frame(video, &frame, count, timestamp))
		return false;
	frame.data[0][0] = tag;
	// Copies the plane pointers and line sizes, not the pixels. A test can then tell whether a
	// receiver was given these very planes or others.
	if (written)
		*written = frame;
	video_output_unlock_frame(video);
	return true;
}

struct OpenCase {
	const char *name;
	uint32_t width, height, num, den;
	int result;
};

void PrintTo(const OpenCase &c, std::ostream *os)
{
	*os << c.name;
}

// Each INVALIDPARAM row has a single zero among otherwise valid values. The last row has valid
// parameters, but its frames would need 65536 * 65536 * 4 bytes, or 16 GiB, so it is the
// allocation that fails, with a different result.
const OpenCase open_cases[] = {
    {"Valid", 64, 36, 30, 1, VIDEO_OUTPUT_SUCCESS},
    {"ZeroWidth", 0, 36, 30, 1, VIDEO_OUTPUT_INVALIDPARAM},
    {"ZeroHeight", 64, 0, 30, 1, VIDEO_OUTPUT_INVALIDPARAM},
    {"ZeroNumerator", 64, 36, 0, 1, VIDEO_OUTPUT_INVALIDPARAM},
    {"ZeroDenominator", 64, 36, 30, 0, VIDEO_OUTPUT_INVALIDPARAM},
    {"FramesAboveTheCap", 65536, 65536, 30, 1, VIDEO_OUTPUT_FAIL},
};

class VideoOutputOpen : public testing::TestWithParam<OpenCase>
{
};

TEST_P(VideoOutputOpen, Result)
{
	const OpenCase &c = GetParam();
	const struct video_output_info info =
	    make_info(VIDEO_FORMAT_RGBA, c.width, c.height, 4, c.num, c.den);
	const long allocs = bnum_allocs();
	// A marker that is not a real address: a failed open must leave the caller's pointer as it
	// was. It is only compared, since close is called just for a successful open.
	video_t *video = (video_t *)0x1;
	EXPECT_EQ(video_output_open(&video, &info), c.result);
	if (c.result == VIDEO_OUTPUT_SUCCESS) {
		EXPECT_FALSE(video_output_stopped(video));
		video_output_close(video);
	} else {
		EXPECT_EQ(video, (video_t *)0x1);
	}
	// Covers both ways: a failed open gives back what it had allocated, and a close frees
	// everything the open took.
	EXPECT_EQ(bnum_allocs(), allocs);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoOutputOpen, testing::ValuesIn(open_cases),
			 [](const testing::TestParamInfo<OpenCase> &info) {
				 return std::string(info.param.name);
			 });

TEST(VideoOutput, InfoFrameTimeAndCacheLimit)
{
	// Asks for 40 cache entries and expects the limit of 16 below. The frame time is 1001 *
	// 1000000000 / 30000 = 33366666.67 ns, cut to whole nanoseconds.
	Output video = open_output(make_info(VIDEO_FORMAT_NV12, 640, 360, 40, 30000, 1001));
	const struct video_output_info *info = video_output_get_info(video.get());
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->cache_size, 16u);
	EXPECT_EQ(video_output_get_frame_time(video.get()), 33366666u);
	EXPECT_DOUBLE_EQ(video_output_get_frame_rate(video.get()), 30000.0 / 1001.0);
	EXPECT_EQ(video_output_get_format(video.get()), VIDEO_FORMAT_NV12);
	EXPECT_EQ(video_output_get_width(video.get()), 640u);
	EXPECT_EQ(video_output_get_height(video.get()), 360u);
	EXPECT_FALSE(video_output_active(video.get()));
}

/* Names of this process's threads as the system shows them (15 bytes at most). */
std::vector<std::string> thread_names()
{
	std::vector<std::string> names;
	DIR *dir = opendir("/proc/self/task");
	if (!dir)
		return names;
	while (struct dirent *entry = readdir(dir)) {
		if (entry->d_name[0] == '.')
			continue;
		// A thread can end between the listing and this open. The name then stays empty and
		// matches nothing.
		std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
		std::string name;
		std::getline(comm, name);
		names.push_back(name);
	}
	closedir(dir);
	return names;
}

TEST(VideoOutput, ThreadRunsUnderItsNameUntilStopped)
{
	// Linux keeps 15 bytes of a thread name, which leaves "video-io: video" to compare.
	const std::string shown = std::string("video-io: video thread").substr(0, 15);
	auto running = [&] {
		const std::vector<std::string> names = thread_names();
		return std::count(names.begin(), names.end(), shown);
	};
	// Counting from a baseline keeps the test independent of other threads that carry the same
	// name.
	const long before = running();
	Output video = open_output(make_info(VIDEO_FORMAT_I420, 32, 18, 2));
	ASSERT_TRUE(wait_until([&] { return running() == before + 1; }));
	video_output_stop(video.get());
	/* A joined thread can stay listed for a moment while the kernel finishes its exit. */
	EXPECT_TRUE(wait_until([&] { return running() == before; }));
}

TEST(VideoOutput, NullOutputAnswersWithDefaults)
{
	EXPECT_EQ(video_output_get_info(nullptr), nullptr);
	EXPECT_EQ(video_output_get_format(nullptr), VIDEO_FORMAT_NONE);
	EXPECT_EQ(video_output_get_width(nullptr), 0u);
	EXPECT_EQ(video_output_get_height(nullptr), 0u);
	EXPECT_EQ(video_output_get_frame_rate(nullptr), 0.0);
	EXPECT_EQ(video_output_get_frame_time(nullptr), 0u);
	// A null output counts as stopped, unlike the other queries here, which answer with null,
	// zero, false or NONE.
	EXPECT_TRUE(video_output_stopped(nullptr));
	EXPECT_FALSE(video_output_active(nullptr));
	struct video_frame frame;
	EXPECT_FALSE(video_output_lock_frame(nullptr, &frame, 1, 0));
	EXPECT_FALSE(video_output_connect(nullptr, nullptr, Receiver::callback, nullptr));
	// These four calls return nothing to check; the test is that they come back at all.
	video_output_unlock_frame(nullptr);
	video_output_disconnect(nullptr, Receiver::callback, nullptr);
	video_output_stop(nullptr);
	video_output_close(nullptr);
}

TEST(VideoOutput, FullCacheRepeatsTheNewestFrameAsSkipped)
{
	LogCapture log;
	Output video = open_output(make_info(VIDEO_FORMAT_I420, 32, 18, 3));
	const uint64_t ft = video_output_get_frame_time(video.get());
	Receiver rx;
	ASSERT_TRUE(video_output_connect(video.get(), nullptr, Receiver::callback, &rx));

	// The hold has to be in place before the first frame, or the video thread could deliver it and
	// free its cache entry too early.
	rx.hold();
	ASSERT_TRUE(produce(video.get(), 1, 1000));
	// From here on entry 1 is known to be occupied, so how many more frames fit no longer depends
	// on thread timing.
	ASSERT_TRUE(rx.wait_held());
	/* Entry 1 is being delivered; two more fit, the fourth does not. */
	EXPECT_TRUE(produce(video.get(), 2, 2000));
	EXPECT_TRUE(produce(video.get(), 3, 3000));
	// The refused frame is not stored. It becomes one more repeat of the newest entry, so the
	// fourth delivery has tag 3 and time 3000 + ft, and neither tag 4 nor time 4000 ever appears.
	EXPECT_FALSE(produce(video.get(), 4, 4000));
	rx.release();

	ASSERT_TRUE(rx.wait_for(4));
	const std::vector<Delivery> got = rx.deliveries();
	ASSERT_EQ(got.size(), 4u);
	const uint8_t tags[] = {1, 2, 3, 3};
	const uint64_t times[] = {1000, 2000, 3000, 3000 + ft};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(got[i].first_byte, tags[i]) << i;
		EXPECT_EQ(got[i].timestamp, times[i]) << i;
	}

	/* The count of a delivery is taken once every receiver has had it. */
	ASSERT_TRUE(wait_until([&] { return video_output_get_total_frames(video.get()) == 4; }));
	// The receiver is the last user, so its leaving writes the report checked below: 1 skipped of
	// 4 in total is 25.0%.
	video_output_disconnect(video.get(), Receiver::callback, &rx);
	EXPECT_EQ(video_output_get_skipped_frames(video.get()), 1u);
	EXPECT_TRUE(log.has(LOG_INFO, "Video stopped, number of skipped frames due to encoding "
				      "lag: 1/4 (25.0%)"))
	    << log.dump();
}

TEST(VideoOutput, RequestedRepeatsAreNotSkippedFrames)
{
	LogCapture log;
	Output video = open_output(make_info(VIDEO_FORMAT_NV12, 32, 18, 4));
	const uint64_t ft = video_output_get_frame_time(video.get());
	Receiver rx;
	ASSERT_TRUE(video_output_connect(video.get(), nullptr, Receiver::callback, &rx));

	// One locked frame with a count of 3 is delivered three times, one frame time apart: at 500,
	// 33333833 and 66667166. All three carry the same tag.
	ASSERT_TRUE(produce(video.get(), 7, 500, 3));
	ASSERT_TRUE(rx.wait_for(3));
	const std::vector<Delivery> got = rx.deliveries();
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(got[i].timestamp, 500 + i * ft);
		EXPECT_EQ(got[i].first_byte, 7);
	}

	ASSERT_TRUE(wait_until([&] { return video_output_get_total_frames(video.get()) == 3; }));
	video_output_disconnect(video.get(), Receiver::callback, &rx);
	EXPECT_EQ(video_output_get_skipped_frames(video.get()), 0u);
	// The report is written only when frames were skipped, so leaving with a count of zero stays
	// silent.
	EXPECT_FALSE(log.has_prefix(LOG_INFO, "Video stopped")) << log.dump();
}

TEST(VideoOutput, FramesArriveInOrderAcrossTheWholeCache)
{
	Output video = open_output(make_info(VIDEO_FORMAT_Y800, 16, 16, 16));
	Receiver rx;
	ASSERT_TRUE(video_output_connect(video.get(), nullptr, Receiver::callback, &rx));

	/* Several passes around the ring, never more than the cache ahead. */
	const int frames = 50;
	for (int i = 0; i < frames; i++) {
		// Before frame i is written, at least i - 8 deliveries are done, so no more than 9 frames
		// are outstanding once it is in. That stays below the 16 entries, and the 50 frames still
		// go round the ring about three times.
		if (i >= 8) {
			ASSERT_TRUE(rx.wait_for(i - 8));
		}
		ASSERT_TRUE(produce(video.get(), (uint8_t)i, 1000 * (uint64_t)i));
	}
	ASSERT_TRUE(rx.wait_for(frames));
	const std::vector<Delivery> got = rx.deliveries();
	for (int i = 0; i < frames; i++) {
		EXPECT_EQ(got[i].first_byte, (uint8_t)i);
		EXPECT_EQ(got[i].timestamp, 1000 * (uint64_t)i);
	}
	EXPECT_EQ(video_output_get_skipped_frames(video.get()), 0u);
	video_output_disconnect(video.get(), Receiver::callback, &rx);
}

struct ConnectCase {
	const char *name;
	// False passes a null conversion; the conversion field is then ignored.
	bool with_conversion;
	struct video_scale_info conversion;
	bool connects;
	// True when the receiver must get converted pictures in buffers of its own instead of the
	// output's planes.
	bool scaled;
	// The log line expected when connects is false, null otherwise.
	const char *error;
};

void PrintTo(const ConnectCase &c, std::ostream *os)
{
	*os << c.name;
}

/* Output: I420 64 x 36, Rec. 709, partial range. */
const ConnectCase connect_cases[] = {
    {"NoConversion", false, {}, true, false, nullptr},
    {"SameFormatOtherColourSpace",
     true,
     {VIDEO_FORMAT_I420, 64, 36, VIDEO_RANGE_FULL, VIDEO_CS_601},
     true,
     false,
     nullptr},
    {"ZeroSizeMeansOutputSize",
     true,
     {VIDEO_FORMAT_I420, 0, 0, VIDEO_RANGE_DEFAULT, VIDEO_CS_DEFAULT},
     true,
     false,
     nullptr},
    {"OtherSize",
     true,
     {VIDEO_FORMAT_I420, 32, 18, VIDEO_RANGE_DEFAULT, VIDEO_CS_DEFAULT},
     true,
     true,
     nullptr},
    {"OtherFormat",
     true,
     {VIDEO_FORMAT_NV12, 0, 0, VIDEO_RANGE_DEFAULT, VIDEO_CS_DEFAULT},
     true,
     true,
     nullptr},
    {"Yvyu",
     true,
     {VIDEO_FORMAT_YVYU, 64, 36, VIDEO_RANGE_DEFAULT, VIDEO_CS_DEFAULT},
     false,
     false,
     "video_input_init: Bad scale conversion type"},
    {"Ayuv",
     true,
     {VIDEO_FORMAT_AYUV, 64, 36, VIDEO_RANGE_DEFAULT, VIDEO_CS_DEFAULT},
     false,
     false,
     "video_input_init: Bad scale conversion type"},
    {"SizeTheScalerRefuses",
     true,
     {VIDEO_FORMAT_RGBA, 40000, 40000, VIDEO_RANGE_DEFAULT, VIDEO_CS_DEFAULT},
     false,
     false,
     "video_input_init: Failed to create scaler"},
};

class VideoOutputConnect : public testing::TestWithParam<ConnectCase>
{
};

TEST_P(VideoOutputConnect, ReceiverGetsOutputPlanesOrItsOwn)
{
	const ConnectCase &c = GetParam();
	const struct video_scale_info *conversion = c.with_conversion ? &c.conversion : nullptr;
	LogCapture log;
	Output video = open_output(make_info(VIDEO_FORMAT_I420, 64, 36, 4));
	Receiver rx, warm_up;
	/* The receiver list keeps its storage once grown.  No frame has been produced, so
	 * the video thread allocates nothing meanwhile. */
	ASSERT_TRUE(video_output_connect(video.get(), nullptr, Receiver::callback, &warm_up));
	video_output_disconnect(video.get(), Receiver::callback, &warm_up);
	// Taken after the warm-up so that growth of the receiver list does not count as a leak.
	const long allocs = bnum_allocs();

	ASSERT_EQ(video_output_connect(video.get(), conversion, Receiver::callback, &rx),
		  c.connects);
	EXPECT_EQ(video_output_active(video.get()), c.connects);
	if (c.connects) {
		/* The same pair twice is refused; leaving frees what the receiver held. */
		EXPECT_FALSE(video_output_connect(video.get(), nullptr, Receiver::callback, &rx));
		video_output_disconnect(video.get(), Receiver::callback, &rx);
		EXPECT_FALSE(video_output_active(video.get()));
	} else {
		EXPECT_TRUE(log.has(LOG_ERROR, c.error)) << log.dump();
	}
	// Holds for both outcomes: a refused connection must also free whatever it had set up before
	// it failed.
	EXPECT_EQ(bnum_allocs(), allocs);
	if (!c.connects)
		return;

	// The connection was undone for the allocation check, so a case that connects needs a new one
	// before frames can arrive.
	ASSERT_TRUE(video_output_connect(video.get(), conversion, Receiver::callback, &rx));
	struct video_frame written;
	ASSERT_TRUE(produce(video.get(), 77, 10, 1, &written));
	ASSERT_TRUE(rx.wait_for(1));
	const Delivery d = rx.deliveries()[0];
	EXPECT_EQ(d.timestamp, 10u);
	if (c.scaled) {
		// A scaled receiver must not be handed the cache's own plane.
		EXPECT_NE(d.data[0], written.data[0]);
		// A width of 0 stands for the output's 64. The scaled cases are I420 and NV12 with one
		// luma byte per pixel, so the line size equals the width.
		const uint32_t w = c.conversion.width ? c.conversion.width : 64;
		EXPECT_EQ(d.linesize[0], w);
	} else {
		for (int i = 0; i < MAX_AV_PLANES; i++) {
			EXPECT_EQ(d.data[i], written.data[i]);
			EXPECT_EQ(d.linesize[i], written.linesize[i]);
		}
	}
	video_output_disconnect(video.get(), Receiver::callback, &rx);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoOutputConnect, testing::ValuesIn(connect_cases),
			 [](const testing::TestParamInfo<ConnectCase> &info) {
				 return std::string(info.param.name);
			 });

TEST(VideoOutput, NullCallbackIsRefused)
{
	Output video = open_output(make_info(VIDEO_FORMAT_I420, 64, 36, 4));
	EXPECT_FALSE(video_output_connect(video.get(), nullptr, nullptr, nullptr));
	EXPECT_FALSE(video_output_active(video.get()));
}

TEST(VideoOutput, ScalingReceiverGetsConvertedPicturesInThreeRotatingFrames)
{
	Output video = open_output(make_info(VIDEO_FORMAT_I420, 64, 36, 8));
	Receiver scaled, plain;
	const struct video_scale_info to_nv12 = {VIDEO_FORMAT_NV12, 32, 18, VIDEO_RANGE_PARTIAL,
						 VIDEO_CS_709};
	std::vector<uint8_t> chroma;
	// A Delivery keeps only the first byte of plane 0, so the first U and V of the NV12 chroma
	// plane are collected here, on the video thread.
	scaled.on_frame = [&](struct video_data *f) {
		chroma.push_back(f->data[1][0]);
		chroma.push_back(f->data[1][1]);
	};
	ASSERT_TRUE(video_output_connect(video.get(), &to_nv12, Receiver::callback, &scaled));
	ASSERT_TRUE(video_output_connect(video.get(), nullptr, Receiver::callback, &plain));

	for (uint8_t i = 0; i < 4; i++) {
		struct video_frame f;
		ASSERT_TRUE(video_output_lock_frame(video.get(), &f, 1, i));
		// Flat planes have no edges for the scaler to blend, so each value should survive scaling.
		// The tolerance of 1 below allows for rounding.
		memset(f.data[0], 100 + i, f.linesize[0] * 36);
		memset(f.data[1], 60, f.linesize[1] * 18);
		memset(f.data[2], 180, f.linesize[2] * 18);
		video_output_unlock_frame(video.get());
	}
	ASSERT_TRUE(scaled.wait_for(4));
	// A delivery is counted before on_frame runs, so the wait for scaled alone does not show that
	// the last two chroma bytes are in.
	ASSERT_TRUE(plain.wait_for(4));

	const std::vector<Delivery> got = scaled.deliveries();
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(got[i].first_byte, 100 + i, 1);
		EXPECT_EQ(got[i].linesize[0], 32u);
		// 16 chroma pairs of two bytes make a row as long as the luma row.
		EXPECT_EQ(got[i].linesize[1], 32u);
		EXPECT_EQ(got[i].timestamp, (uint64_t)i);
		EXPECT_NEAR(chroma[i * 2], 60, 1);
		EXPECT_NEAR(chroma[i * 2 + 1], 180, 1);
	}
	// Converted pictures go round three frames: the first three differ and the fourth reuses the
	// first. A receiver that wants to keep a picture longer than that has to copy it.
	EXPECT_NE(got[0].data[0], got[1].data[0]);
	EXPECT_NE(got[1].data[0], got[2].data[0]);
	EXPECT_NE(got[0].data[0], got[2].data[0]);
	EXPECT_EQ(got[0].data[0], got[3].data[0]);

	// The receiver without a conversion sees the luma values exactly as they were written,
	// whatever the other one asked for.
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(plain.deliveries()[i].first_byte, 100 + i);

	video_output_disconnect(video.get(), Receiver::callback, &scaled);
	video_output_disconnect(video.get(), Receiver::callback, &plain);
}

TEST(VideoOutput, ReceiverLeavingDuringItsCallbackDoesNotRobTheNextOne)
{
	Output video = open_output(make_info(VIDEO_FORMAT_Y800, 16, 16, 4));
	Receiver leaving, staying;
	video_t *v = video.get();
	// This disconnect runs on the video thread, in the middle of the pass over the receivers. It
	// must neither deadlock nor make that pass step over the receiver after the removed one.
	leaving.on_frame = [&](struct video_data *) {
		video_output_disconnect(v, Receiver::callback, &leaving);
	};
	ASSERT_TRUE(video_output_connect(v, nullptr, Receiver::callback, &leaving));
	ASSERT_TRUE(video_output_connect(v, nullptr, Receiver::callback, &staying));

	ASSERT_TRUE(produce(v, 1, 1));
	// Waiting for the very first frame is the point: if staying were skipped once, it would have
	// one delivery fewer and the next wait, for 2, would time out.
	ASSERT_TRUE(staying.wait_for(1));
	ASSERT_TRUE(produce(v, 2, 2));
	ASSERT_TRUE(staying.wait_for(2));
	EXPECT_EQ(leaving.deliveries().size(), 1u);
	EXPECT_TRUE(video_output_active(v));
	video_output_disconnect(v, Receiver::callback, &staying);
	EXPECT_FALSE(video_output_active(v));
}

TEST(VideoOutput, FirstUserResetsCountersAndLastUserReportsThem)
{
	LogCapture log;
	Output video = open_output(make_info(VIDEO_FORMAT_I420, 32, 18, 4));
	video_t *v = video.get();

	// An attached GPU encoder is a user of the output just as a receiver is. The counters are
	// reset when the first user comes and reported when the last one goes.
	video_output_gpu_encoder_attach(v);
	for (int i = 0; i < 3; i++)
		video_output_count_gpu_frame(v);
	video_output_count_gpu_skipped(v);
	// A skipped frame is not added to the total by itself, so the two counts are 3 and 1.
	EXPECT_EQ(video_output_get_total_frames(v), 3u);
	EXPECT_EQ(video_output_get_skipped_frames(v), 1u);

	/* A receiver joining while the GPU encoder runs keeps the counts. */
	Receiver rx;
	ASSERT_TRUE(video_output_connect(v, nullptr, Receiver::callback, &rx));
	EXPECT_EQ(video_output_get_total_frames(v), 3u);
	// The encoder is still attached, so the receiver is not the last user and no report may appear
	// yet.
	video_output_disconnect(v, Receiver::callback, &rx);
	EXPECT_FALSE(log.has_prefix(LOG_INFO, "Video stopped")) << log.dump();

	video_output_gpu_encoder_detach(v);
	EXPECT_TRUE(log.has(LOG_INFO, "Video stopped, number of skipped frames due to encoding "
				      "lag: 1/3 (33.3%)"))
	    << log.dump();

	/* The next first user starts from zero. */
	ASSERT_TRUE(video_output_connect(v, nullptr, Receiver::callback, &rx));
	EXPECT_EQ(video_output_get_total_frames(v), 0u);
	EXPECT_EQ(video_output_get_skipped_frames(v), 0u);
	// The receiver is already connected, so this attach resets nothing and the detach reports
	// nothing. The one counted frame stays visible until the receiver leaves.
	video_output_gpu_encoder_attach(v);
	video_output_count_gpu_frame(v);
	video_output_gpu_encoder_detach(v);
	EXPECT_EQ(video_output_get_total_frames(v), 1u);
	video_output_disconnect(v, Receiver::callback, &rx);
}

TEST(VideoOutput, StoppedOutputKeepsItsCounters)
{
	Output video = open_output(make_info(VIDEO_FORMAT_I420, 32, 18, 4));
	Receiver rx;
	ASSERT_TRUE(video_output_connect(video.get(), nullptr, Receiver::callback, &rx));
	ASSERT_TRUE(produce(video.get(), 1, 1, 2));
	ASSERT_TRUE(rx.wait_for(2));

	// Stopping ends the video thread first, so the total can be read below without waiting, even
	// though a delivery is counted only after the receivers have had it.
	video_output_stop(video.get());
	EXPECT_TRUE(video_output_stopped(video.get()));
	EXPECT_EQ(video_output_get_total_frames(video.get()), 2u);
	// A second stop must do nothing, and the output still answers queries until it is closed. The
	// frame time at 30 frames per second is 1000000000 / 30, cut to 33333333.
	video_output_stop(video.get());
	EXPECT_EQ(video_output_get_frame_time(video.get()), 33333333u);
}

} // namespace
