/* Real peer: pictures from the raw video output, written as a y4m file by a receiver,
 * are read back by ffprobe with the size, format, rate and frame count sent. */
#include "receiver.h"
#include "peer-process.h"
#include "media-io/video-io.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <string>

namespace
{

// The writer, the conversion request and the raw case share this size, while the probe's expected
// lines spell out 640, 360 and 12 as text, so a change here must be made there too.
constexpr uint32_t out_w = 640, out_h = 360;
constexpr int frame_count = 12;

/* Writes each delivered I420 picture of out_w x out_h as one y4m frame. */
class Y4mWriter
{
      public:
	// A failed open leaves file_ null and skips the header; callers check ok() first, because
	// write() uses file_ unchecked.
	explicit Y4mWriter(const std::string &path) : file_(fopen(path.c_str(), "wb"))
	{
		if (file_)
			fprintf(file_, "YUV4MPEG2 W%u H%u F30000:1001 Ip A1:1 C420jpeg\n", out_w,
				out_h);
	}
	~Y4mWriter() { close(); }
	void close()
	{
		if (file_)
			fclose(file_);
		// Clearing the pointer lets the destructor run after an explicit close() without closing
		// the file twice.
		file_ = nullptr;
	}
	bool ok() const { return file_ != nullptr; }

	void write(const struct video_data *frame)
	{
		fputs("FRAME\n", file_);
		const uint32_t widths[3] = {out_w, out_w / 2, out_w / 2};
		const uint32_t heights[3] = {out_h, out_h / 2, out_h / 2};
		// Rows go out one by one because linesize may exceed the visible width, while y4m planes
		// are packed. One picture is 640 * 360 + 2 * 320 * 180 = 345600 bytes.
		for (int p = 0; p < 3; p++)
			for (uint32_t y = 0; y < heights[p]; y++)
				fwrite(frame->data[p] + (size_t)y * frame->linesize[p], 1,
				       widths[p], file_);
	}

      private:
	FILE *file_;
};

struct Y4mCase {
	const char *name;
	enum video_format format;
	uint32_t width, height;
	// When false, the output is connected without a conversion, so format and size must already be
	// what Y4mWriter expects.
	bool convert;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of raw bytes.
void PrintTo(const Y4mCase &c, std::ostream *os)
{
	*os << c.name;
}

const Y4mCase y4m_cases[] = {
    {"RawI420", VIDEO_FORMAT_I420, out_w, out_h, false},
    {"ScaledFromNV12At720p", VIDEO_FORMAT_NV12, 1280, 720, true},
};

class Y4mPeer : public testing::TestWithParam<Y4mCase>
{
};

TEST_P(Y4mPeer, FfprobeReadsWhatTheOutputDelivered)
{
	const Y4mCase &c = GetParam();
	const std::string path =
	    std::string("media-video-") + c.name + "-" + std::to_string(getpid()) + ".y4m";

	struct video_output_info info = {};
	info.name = "y4m";
	info.format = c.format;
	info.fps_num = 30000;
	info.fps_den = 1001;
	info.width = c.width;
	info.height = c.height;
	info.cache_size = 16;
	info.colorspace = VIDEO_CS_709;
	info.range = VIDEO_RANGE_PARTIAL;
	video_t *video = nullptr;
	ASSERT_EQ(video_output_open(&video, &info), VIDEO_OUTPUT_SUCCESS);

	Y4mWriter writer(path);
	ASSERT_TRUE(writer.ok());
	Receiver rx;
	rx.on_frame = [&](struct video_data *frame) { writer.write(frame); };
	const struct video_scale_info to_i420 = {VIDEO_FORMAT_I420, out_w, out_h,
						 VIDEO_RANGE_PARTIAL, VIDEO_CS_709};
	ASSERT_TRUE(
	    video_output_connect(video, c.convert ? &to_i420 : nullptr, Receiver::callback, &rx));

	const uint64_t ft = video_output_get_frame_time(video);
	for (int i = 0; i < frame_count; i++) {
		struct video_frame f;
		ASSERT_TRUE(video_output_lock_frame(video, &f, 1, ft * (uint64_t)i));
		// Luma climbs by 16 per picture, from 16 to 16 + 11 * 16 = 192, which stays inside partial
		// range.
		memset(f.data[0], 16 + i * 16, (size_t)f.linesize[0] * c.height);
		memset(f.data[1], 128, (size_t)f.linesize[1] * (c.height / 2));
		// NV12 keeps both chroma channels in plane 1, so only I420 has a third plane to fill with
		// neutral 128.
		if (f.data[2])
			memset(f.data[2], 128, (size_t)f.linesize[2] * (c.height / 2));
		video_output_unlock_frame(video);
	}
	ASSERT_TRUE(rx.wait_for(frame_count));
	video_output_disconnect(video, Receiver::callback, &rx);
	video_output_close(video);
	// Closing flushes the buffered tail; otherwise ffprobe could read a truncated last frame.
	writer.close();

	const peer::Result probe =
	    peer::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
		       "-show_entries", "stream=width,height,pix_fmt,r_frame_rate,nb_read_frames",
		       "-of", "default=noprint_wrappers=1", path},
		      30000);
	// Removed ahead of the assertions, so a failed probe does not leave the file behind.
	unlink(path.c_str());
	ASSERT_TRUE(probe.started) << "ffprobe not found";
	ASSERT_FALSE(probe.timed_out);
	ASSERT_EQ(probe.exit_status, 0) << probe.output;
	// The newline ending each expected line keeps a longer number, such as width=6400, from
	// matching.
	for (const char *line : {"width=640\n", "height=360\n", "pix_fmt=yuv420p\n",
				 "r_frame_rate=30000/1001\n", "nb_read_frames=12\n"})
		EXPECT_NE(probe.output.find(line), std::string::npos) << line << probe.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, Y4mPeer, testing::ValuesIn(y4m_cases),
			 [](const testing::TestParamInfo<Y4mCase> &info) {
				 return std::string(info.param.name);
			 });

} // namespace
