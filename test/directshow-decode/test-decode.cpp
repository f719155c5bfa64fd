/* Frame decoding of the capture module: MJPEG and H.264 pictures and AAC audio made by
 * ffmpeg decoded into the core's records (formats, ranges, colour spaces, transfers,
 * timestamps), decoders that need more input, hardware decoding that falls back to
 * software, and the FFmpeg log callback. */
#include "ffmpeg-decode.h"

#include "media-io/video-matrices.h"
#include "peer-process.h"
#include "unique-temp-dir.h"
#include "util/base.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

namespace
{

/* Collects the core's log lines while alive. */
class LogCapture
{
      public:
	LogCapture() { base_set_log_handler(handler, this); }
	~LogCapture() { base_set_log_handler(nullptr, nullptr); }
	std::vector<std::pair<int, std::string>> lines()
	{
		std::lock_guard<std::mutex> l(lock);
		return captured;
	}

      private:
	static void handler(int level, const char *format, va_list args, void *param)
	{
		auto *self = static_cast<LogCapture *>(param);
		char buf[4096];
		vsnprintf(buf, sizeof(buf), format, args);
		std::lock_guard<std::mutex> l(self->lock);
		self->captured.emplace_back(level, buf);
	}
	std::mutex lock;
	std::vector<std::pair<int, std::string>> captured;
};

/* A file made by ffmpeg from args (output appended); its bytes, empty on failure. */
std::vector<uint8_t> Make(const std::string &name, std::vector<std::string> args)
{
	// The file exists only during this call: it is read into memory on success and removed either
	// way, so names can be reused. A failed run leaves the vector empty, which the callers check
	// first.
	std::string path = unique_temp_dir() + name;
	std::vector<std::string> cmd = {"ffmpeg", "-v", "error", "-y"};
	cmd.insert(cmd.end(), args.begin(), args.end());
	cmd.push_back(path);
	std::vector<uint8_t> bytes;
	if (peer::run(cmd, 120000).ok()) {
		std::ifstream in(path, std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(in), {});
	}
	unlink(path.c_str());
	return bytes;
}

/* Decodes every access unit of an Annex B stream (split at its delimiters) and the
 * drained rest; the first picture's record and timestamp. */
struct Picture {
	bool ok = false;
	zub_source_frame2 frame = {};
	long long ts = 0;
};

// cuts are the inner boundaries, so n of them make n + 1 pieces: cuts {500} in 900 bytes give
// 0-500 with time 1000 and 500-900 with time 1001. With no cuts the data goes in as one piece. The
// loop stops at the first picture, and ok stays false when a call fails or the data ends without
// one.
Picture DecodeFirst(CaptureDecoder &decoder, const std::vector<uint8_t> &data,
		    enum video_range_type range, const std::vector<size_t> &cuts)
{
	Picture picture;
	size_t start = 0;
	for (size_t i = 0; i <= cuts.size() && !picture.ok; i++) {
		size_t end = i < cuts.size() ? cuts[i] : data.size();
		long long ts = 1000 + (long long)i;
		bool got = false;
		if (!capture_decode_video(&decoder, data.data() + start, end - start, &ts, range,
					  &picture.frame, &got))
			return picture;
		if (got) {
			picture.ok = true;
			picture.ts = ts;
		}
		start = end;
	}
	return picture;
}

/* Where each access unit delimiter (00 00 00 01 09) starts. */
std::vector<size_t> AccessUnits(const std::vector<uint8_t> &data)
{
	std::vector<size_t> cuts;
	// Starts at 1 so that a delimiter at the very start of the stream makes no cut, which would
	// give an empty first piece. The low five bits of the byte after the start code are the NAL
	// type, and 9 is the access unit delimiter.
	for (size_t i = 1; i + 4 < data.size(); i++)
		if (!data[i] && !data[i + 1] && !data[i + 2] && data[i + 3] == 1 &&
		    (data[i + 4] & 0x1F) == 9)
			cuts.push_back(i);
	return cuts;
}

// The list lacks the output path, which Make appends; the colour options have to stand before it
// to apply to the output. aud=1 makes x264 write the delimiters that AccessUnits looks for.
std::vector<std::string> H264(const std::string &pixfmt, std::vector<std::string> colour)
{
	/* Enough pictures for the decoder's frame threads to hand one out. */
	std::vector<std::string> args = {
	    "-f",           "lavfi",     "-i",       "testsrc2=size=320x240:rate=30",
	    "-frames:v",    "30",        "-c:v",     "libx264",
	    "-preset",      "ultrafast", "-pix_fmt", pixfmt,
	    "-x264-params", "aud=1"};
	args.insert(args.end(), colour.begin(), colour.end());
	args.insert(args.end(), {"-f", "h264"});
	return args;
}

class Decode : public ::testing::Test
{
      protected:
	void TearDown() override { capture_decoder_free(&decoder); }
	CaptureDecoder decoder = {};
};

} // namespace

TEST_F(Decode, PixelFormatTable)
{
	// The YUVJ formats share the entry of their plain counterparts, since full range is carried in
	// the record's range and not in its format. NV21, which is NV12 with the chroma order swapped,
	// has no match and gives NONE.
	struct {
		AVPixelFormat av;
		video_format core;
	} cases[] = {
	    {AV_PIX_FMT_YUV420P, VIDEO_FORMAT_I420},  {AV_PIX_FMT_YUVJ420P, VIDEO_FORMAT_I420},
	    {AV_PIX_FMT_YUYV422, VIDEO_FORMAT_YUY2},  {AV_PIX_FMT_YUV422P, VIDEO_FORMAT_I422},
	    {AV_PIX_FMT_YUVJ422P, VIDEO_FORMAT_I422}, {AV_PIX_FMT_UYVY422, VIDEO_FORMAT_UYVY},
	    {AV_PIX_FMT_NV12, VIDEO_FORMAT_NV12},     {AV_PIX_FMT_RGBA, VIDEO_FORMAT_RGBA},
	    {AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA},     {AV_PIX_FMT_YUV420P10LE, VIDEO_FORMAT_I010},
	    {AV_PIX_FMT_YVYU422, VIDEO_FORMAT_YVYU},  {AV_PIX_FMT_BGR0, VIDEO_FORMAT_BGRX},
	    {AV_PIX_FMT_P010LE, VIDEO_FORMAT_P010},   {AV_PIX_FMT_YUV444P, VIDEO_FORMAT_NONE},
	    {AV_PIX_FMT_GRAY8, VIDEO_FORMAT_NONE},    {AV_PIX_FMT_NV21, VIDEO_FORMAT_NONE},
	};
	for (const auto &c : cases)
		EXPECT_EQ(capture_video_format(c.av), c.core) << av_get_pix_fmt_name(c.av);
}

TEST_F(Decode, H264PicturesCarryTheirFormatColourSpaceAndTransfer)
{
	// Matrix and transfer together choose the space: the same bt709 matrix gives VIDEO_CS_709 with
	// the bt709 transfer and VIDEO_CS_SRGB with iec61966-2-1, and bt2020nc splits into PQ and HLG
	// in the same way.
	struct {
		const char *what;
		std::string pixfmt;
		std::vector<std::string> colour;
		video_format format;
		video_colorspace space;
		uint8_t trc;
	} cases[] = {
	    {"untagged 4:2:0", "yuv420p", {}, VIDEO_FORMAT_I420, VIDEO_CS_DEFAULT, ZUB_TRC_DEFAULT},
	    {"BT.709",
	     "yuv420p",
	     {"-colorspace", "bt709", "-color_trc", "bt709"},
	     VIDEO_FORMAT_I420,
	     VIDEO_CS_709,
	     ZUB_TRC_SRGB},
	    {"sRGB",
	     "yuv420p",
	     {"-colorspace", "bt709", "-color_trc", "iec61966-2-1"},
	     VIDEO_FORMAT_I420,
	     VIDEO_CS_SRGB,
	     ZUB_TRC_SRGB},
	    {"BT.601",
	     "yuv420p",
	     {"-colorspace", "smpte170m", "-color_trc", "smpte170m"},
	     VIDEO_FORMAT_I420,
	     VIDEO_CS_601,
	     ZUB_TRC_SRGB},
	    {"FCC with gamma 2.8",
	     "yuv420p",
	     {"-colorspace", "fcc", "-color_trc", "gamma28"},
	     VIDEO_FORMAT_I420,
	     VIDEO_CS_601,
	     ZUB_TRC_SRGB},
	    {"PQ",
	     "yuv420p10le",
	     {"-colorspace", "bt2020nc", "-color_trc", "smpte2084"},
	     VIDEO_FORMAT_I010,
	     VIDEO_CS_2100_PQ,
	     ZUB_TRC_PQ},
	    {"HLG",
	     "yuv420p10le",
	     {"-colorspace", "bt2020nc", "-color_trc", "arib-std-b67"},
	     VIDEO_FORMAT_I010,
	     VIDEO_CS_2100_HLG,
	     ZUB_TRC_HLG},
	    {"4:2:2", "yuv422p", {}, VIDEO_FORMAT_I422, VIDEO_CS_DEFAULT, ZUB_TRC_DEFAULT},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<uint8_t> stream = Make("clip.h264", H264(c.pixfmt, c.colour));
		ASSERT_FALSE(stream.empty());
		// The rounds share the fixture's decoder, so the previous one is freed before init fills
		// the record again.
		capture_decoder_free(&decoder);
		ASSERT_EQ(capture_decoder_init(&decoder, AV_CODEC_ID_H264, false), 0);
		Picture p = DecodeFirst(decoder, stream, VIDEO_RANGE_DEFAULT, AccessUnits(stream));
		ASSERT_TRUE(p.ok);
		EXPECT_EQ(p.frame.format, c.format);
		EXPECT_EQ(p.frame.range, VIDEO_RANGE_PARTIAL);
		EXPECT_EQ(p.frame.trc, c.trc);
		EXPECT_EQ(p.frame.width, 320u);
		EXPECT_EQ(p.frame.height, 240u);
		EXPECT_FALSE(p.frame.flip);
		// The colour space is checked through the values derived from it. memcmp asks for exact
		// equality, so the record's numbers must come from the same space, range and format.
		float matrix[16], lo[3], hi[3];
		ASSERT_TRUE(video_format_get_parameters_for_format(c.space, VIDEO_RANGE_PARTIAL,
								   c.format, matrix, lo, hi));
		EXPECT_EQ(memcmp(matrix, p.frame.color_matrix, sizeof(matrix)), 0);
		EXPECT_EQ(memcmp(lo, p.frame.color_range_min, sizeof(lo)), 0);
		/* The picture's time is the time of the sample it came from. */
		EXPECT_GE(p.ts, 1000);
	}
}

TEST_F(Decode, MJPEGRangeFollowsThePictureUnlessTheSourceSetsOne)
{
	std::vector<uint8_t> jpeg =
	    Make("picture.jpg", {"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1",
				 "-pix_fmt", "yuvj420p", "-f", "mjpeg"});
	ASSERT_FALSE(jpeg.empty());
	// The JPEG is full range, so the default follows it to FULL; the PARTIAL row shows that a
	// range set by the source wins over the picture's.
	struct {
		video_range_type source, expected;
	} cases[] = {{VIDEO_RANGE_DEFAULT, VIDEO_RANGE_FULL},
		     {VIDEO_RANGE_PARTIAL, VIDEO_RANGE_PARTIAL},
		     {VIDEO_RANGE_FULL, VIDEO_RANGE_FULL}};
	for (const auto &c : cases) {
		capture_decoder_free(&decoder);
		ASSERT_EQ(capture_decoder_init(&decoder, AV_CODEC_ID_MJPEG, false), 0);
		Picture p = DecodeFirst(decoder, jpeg, c.source, {});
		if (!p.ok) {
			/* Frame threads may hold the picture back until the decoder is drained. */
			long long ts = 0;
			bool got = false;
			// A null packet tells FFmpeg that the input is over, so it lets go of the pictures it
			// holds. The decode call with no data then just collects.
			avcodec_send_packet(decoder.context, nullptr);
			ASSERT_TRUE(capture_decode_video(&decoder, nullptr, 0, &ts, c.source,
							 &p.frame, &got));
			p.ok = got;
		}
		ASSERT_TRUE(p.ok);
		EXPECT_EQ(p.frame.format, VIDEO_FORMAT_I420);
		EXPECT_EQ(p.frame.range, c.expected);
	}
}

TEST_F(Decode, ADecoderThatNeedsMoreInputGivesNoOutput)
{
	std::vector<uint8_t> stream = Make("clip.h264", H264("yuv420p", {}));
	ASSERT_FALSE(stream.empty());
	ASSERT_EQ(capture_decoder_init(&decoder, AV_CODEC_ID_H264, false), 0);
	/* The parameter sets alone hold no picture. */
	std::vector<size_t> cuts = AccessUnits(stream);
	size_t slice = 0;
	// Finds the first IDR slice, NAL type 5, after a start code; the bytes before it hold the
	// parameter sets and no picture. slice stays 0 when none is found, which the ASSERT catches.
	for (size_t i = 4; i + 4 < stream.size() && !slice; i++)
		if (!stream[i] && !stream[i + 1] && stream[i + 2] == 1 &&
		    (stream[i + 3] & 0x1F) == 5)
			slice = i;
	ASSERT_GT(slice, 0u);
	long long ts = 777;
	// Starts true so that the call has to clear it; needing more input is no failure.
	bool got = true;
	zub_source_frame2 frame = {};
	EXPECT_TRUE(capture_decode_video(&decoder, stream.data(), slice, &ts, VIDEO_RANGE_DEFAULT,
					 &frame, &got));
	EXPECT_FALSE(got);
	EXPECT_EQ(ts, 777);
}

TEST_F(Decode, HardwareDecodingWithoutADeviceDecodesInSoftwareSilently)
{
	std::vector<uint8_t> stream = Make("clip.h264", H264("yuv420p", {}));
	ASSERT_FALSE(stream.empty());
	LogCapture log;
	ASSERT_EQ(capture_decoder_init(&decoder, AV_CODEC_ID_H264, true), 0);
	EXPECT_FALSE(decoder.hw);
	EXPECT_EQ(decoder.hw_device_ctx, nullptr);
	Picture p = DecodeFirst(decoder, stream, VIDEO_RANGE_DEFAULT, AccessUnits(stream));
	EXPECT_TRUE(p.ok);
	EXPECT_TRUE(log.lines().empty());
}

TEST_F(Decode, InitFailsWithoutADecoder)
{
	EXPECT_EQ(capture_decoder_init(&decoder, AV_CODEC_ID_NONE, false), -1);
	EXPECT_FALSE(capture_decoder_valid(&decoder));
	capture_decoder_free(&decoder); /* a zero record is fine */
}

TEST_F(Decode, PacketBufferGrowsOnlyAndKeepsZeroPadding)
{
	std::vector<uint8_t> bytes(100, 0xAB);
	ASSERT_TRUE(capture_decoder_copy_packet(&decoder, bytes.data(), 100));
	// 100 bytes plus the 64 of padding FFmpeg wants after its input. The shorter packet keeps this
	// size, so old 0xAB bytes lie behind it, and its own padding, bytes 10 to 73, has to be
	// cleared again.
	EXPECT_EQ(decoder.packet_size, 164u);
	ASSERT_TRUE(capture_decoder_copy_packet(&decoder, bytes.data(), 10));
	EXPECT_EQ(decoder.packet_size, 164u);
	for (size_t i = 10; i < 74; i++)
		EXPECT_EQ(decoder.packet_buffer[i], 0) << i;
	EXPECT_EQ(decoder.packet_buffer[9], 0xAB);
}

TEST_F(Decode, AnAACPacketOfTwoFramesGivesTwoBlocks)
{
	std::vector<uint8_t> adts =
	    Make("audio.aac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
			       "1", "-ac", "2", "-c:a", "aac", "-f", "adts"});
	ASSERT_GT(adts.size(), 14u);
	/* Two ADTS frames in one packet. */
	auto frameLength = [&](size_t pos) {
		// The ADTS length has 13 bits: two from byte 3, eight from byte 4 and the top three of
		// byte 5. With zero in the first two, 0x20 and 0x7F give 32 * 8 + 3 = 259. It includes the
		// header, so adding it to a frame's start leads to the next frame.
		return ((size_t)(adts[pos + 3] & 3) << 11) | ((size_t)adts[pos + 4] << 3) |
		       (adts[pos + 5] >> 5);
	};
	size_t first = frameLength(0);
	size_t both = first + frameLength(first);
	ASSERT_EQ(capture_decoder_init(&decoder, AV_CODEC_ID_AAC, false), 0);
	zub_source_audio audio = {};
	bool got = false;
	// One call hands out one block even when the packet holds two. The call with no data fetches
	// the second, and one more succeeds with got false, which marks the end.
	ASSERT_TRUE(capture_decode_audio(&decoder, adts.data(), both, &audio, &got));
	ASSERT_TRUE(got);
	EXPECT_EQ(audio.frames, 1024u);
	EXPECT_EQ(audio.samples_per_sec, 48000u);
	EXPECT_EQ(audio.format, AUDIO_FORMAT_FLOAT_PLANAR);
	EXPECT_EQ(audio.speakers, SPEAKERS_STEREO);
	ASSERT_TRUE(capture_decode_audio(&decoder, nullptr, 0, &audio, &got));
	ASSERT_TRUE(got);
	EXPECT_EQ(audio.frames, 1024u);
	ASSERT_TRUE(capture_decode_audio(&decoder, nullptr, 0, &audio, &got));
	EXPECT_FALSE(got);
}

TEST_F(Decode, FFmpegLinesBecomeWarningsWithPrefixes)
{
	/* FFmpeg's own callback still runs: its text goes to standard error. */
	char path[] = "/tmp/tavi-dshow-decode-stderr-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	// Descriptor 2 itself is redirected, so whatever is written to standard error lands in the
	// file; the copy allows it to be put back.
	int saved = dup(2);
	dup2(fd, 2);
	// Limits FFmpeg's own printing, which is why "info 1" must not show up in the file.
	av_log_set_level(AV_LOG_WARNING);

	LogCapture log;
	auto call = [](int level, const char *format, ...) {
		va_list args;
		va_start(args, format);
		capture_ffmpeg_log(nullptr, level, format, args);
		va_end(args);
	};
	call(AV_LOG_WARNING, "queue %d full\n", 3);
	call(AV_LOG_ERROR, "bad %s\n", "marker");
	call(AV_LOG_FATAL, "gone\n");
	// Sent without a newline to show that the log line looks the same either way: the others lose
	// theirs.
	call(AV_LOG_PANIC, "gone too");
	call(AV_LOG_INFO, "info %d\n", 1);
	call(AV_LOG_VERBOSE, "verbose\n");
	call(AV_LOG_DEBUG, "debug\n");
	// Of these two, the first is passed on and the second is dropped, from the log and from
	// FFmpeg's own output alike. That memory lasts for the process, so this test needs to be the
	// first to send the message.
	call(AV_LOG_ERROR, "unable to decode APP fields: %s\n", "first");
	call(AV_LOG_ERROR, "unable to decode APP fields: %s\n", "second");

	// Flushed while descriptor 2 still points at the file, or buffered text would end up in the
	// real standard error. That is put back before the checks so that their messages are seen.
	fflush(stderr);
	dup2(saved, 2);
	close(saved);
	std::ifstream in(path);
	std::string printed((std::istreambuf_iterator<char>(in)), {});
	close(fd);
	unlink(path);

	std::vector<std::pair<int, std::string>> expected = {
	    {LOG_WARNING, "warning: queue 3 full"},
	    {LOG_WARNING, "error:   bad marker"},
	    {LOG_WARNING, "fatal:   gone"},
	    {LOG_WARNING, "fatal:   gone too"},
	    /* Once in the process only. */
	    {LOG_WARNING, "error:   unable to decode APP fields: first"},
	};
	EXPECT_EQ(log.lines(), expected);
	EXPECT_NE(printed.find("queue 3 full"), std::string::npos) << printed;
	EXPECT_NE(printed.find("bad marker"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("info 1"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("second"), std::string::npos) << printed;
}
