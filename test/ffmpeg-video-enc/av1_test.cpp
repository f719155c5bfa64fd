// The AV1 encoders: raw format choice, settings, the sequence header, the queue-duration
// check on an injected clock, and 5 s of each encoder's packets read back by ffprobe.
#include "video-enc-test.h"
#include "ffmpeg-av1.h"
#include "peer-process.h"

#include "media-io/video-frame.h"

#include <cstdio>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{

/* The injected clock: start, plus step per read. */
uint64_t clock_now = 0;
// A step of 0 holds the clock still, so a test can move it by adding to clock_now itself.
uint64_t clock_step = 0;
uint64_t test_clock(void)
{
	// The value from before the step is returned: with start 1000000000 and step 33333333 the
	// first read gives 1000000000 and the second 1033333333.
	const uint64_t now = clock_now;
	clock_now += clock_step;
	return now;
}

// Installs test_clock for one scope. Both values are set before the clock goes in, so no read sees
// those of an earlier test. The clock state is global, so two guards must not overlap.
struct ClockGuard {
	ClockGuard(uint64_t start, uint64_t step)
	{
		clock_now = start;
		clock_step = step;
		av1_set_clock(test_clock);
	}
	// Runs on an early return from a failed ASSERT too, so the injected clock does not stay for
	// the next test.
	~ClockGuard() { av1_set_clock(nullptr); }
};

using CreateFn = void *(*)(zub_data_t *, zub_encoder_t *);

/* Raw pictures in the encoder's input format, filled with a moving pattern. */
class RawPictures
{
      public:
	RawPictures(enum video_format format, uint32_t width, uint32_t height)
	{
		video_frame_init(&frame_, format, width, height);
		format_ = format;
		width_ = width;
		height_ = height;
	}
	// One free through the first plane's pointer ends the buffer. Frames from next() hold the same
	// pointers and must not be used afterwards, and the object is passed by reference, since a
	// copy would free the block twice.
	~RawPictures() { bfree(frame_.data[0]); }

	// Draws over the one shared buffer and returns pointers into it, so a picture must be encoded
	// before the next is asked for.
	struct encoder_frame next(int index)
	{
		// I010 keeps each 10-bit sample in 16 bits; the other formats are taken as one byte per
		// sample.
		const size_t sample = format_ == VIDEO_FORMAT_I010 ? 2 : 1;
		for (int p = 0; p < 3 && frame_.data[p]; p++) {
			// The planes after the first have half the rows, which fits 4:2:0 only: for height 96
			// the luma has 96 rows and each chroma plane 48.
			const uint32_t rows = p ? height_ / 2 : height_;
			// linesize counts bytes, so it is divided by the sample size; the padding at the end
			// of a row is filled as well.
			for (uint32_t y = 0; y < rows; y++)
				for (uint32_t x = 0; x < frame_.linesize[p] / sample; x++) {
					// The pattern moves by 3 per picture and wraps at 256: the top left sample is
					// 0 in picture 0, 3 in picture 1 and 2 in picture 86 (258 & 255).
					const uint16_t v = (uint16_t)((x + y + index * 3) & 0xff);
					// The shift by 2 spreads 0..255 over 0..1020, which stays within the 10-bit
					// maximum of 1023.
					if (sample == 2)
						((uint16_t *)(frame_.data[p] +
							      y * frame_.linesize[p]))[x] = v << 2;
					else
						frame_.data[p][y * frame_.linesize[p] + x] =
						    (uint8_t)v;
				}
		}
		struct encoder_frame out = {};
		for (int p = 0; p < MAX_AV_PLANES; p++) {
			out.data[p] = frame_.data[p];
			out.linesize[p] = frame_.linesize[p];
		}
		out.frames = 1;
		// pts counts pictures, not time units, which matches the rate of fps over 1 in the IVF
		// header.
		out.pts = index;
		return out;
	}

      private:
	struct video_frame frame_ = {};
	enum video_format format_;
	uint32_t width_, height_;
};

// The caller owns the result and releases it. A keyint_sec of 0 leaves the keyframe interval to
// the encoder.
zub_data_t *av1_settings(int keyint_sec, int preset)
{
	zub_data_t *settings = zub_data_create();
	av1_get_defaults(settings);
	zub_data_set_int(settings, "keyint_sec", keyint_sec);
	zub_data_set_int(settings, "preset", preset);
	zub_data_set_int(settings, "bitrate", 300);
	return settings;
}

// Appends the lowest byte first: 320 (0x0140) in 2 bytes becomes 40 01. At most 8 bytes may be
// asked for, as a wider shift of a 64-bit value is undefined.
void put_le(std::vector<uint8_t> &out, uint64_t value, int bytes)
{
	for (int i = 0; i < bytes; i++)
		out.push_back((uint8_t)(value >> (8 * i)));
}

/* An IVF file around AV1 packets (pts, bytes). */
std::vector<uint8_t> ivf_file(uint32_t width, uint32_t height, uint32_t fps,
			      const std::vector<std::pair<int64_t, std::vector<uint8_t>>> &packets)
{
	// The header fields must add up to the 32 bytes that it states as its own length:
	// 4+2+2+4+2+2+4+4+4+4.
	std::vector<uint8_t> out = {'D', 'K', 'I', 'F'};
	put_le(out, 0, 2);
	put_le(out, 32, 2);
	out.insert(out.end(), {'A', 'V', '0', '1'});
	put_le(out, width, 2);
	put_le(out, height, 2);
	// Rate and scale: at 30 over 1, a packet with pts 30 lies at one second.
	put_le(out, fps, 4);
	put_le(out, 1, 4);
	put_le(out, packets.size(), 4);
	put_le(out, 0, 4);
	for (const auto &p : packets) {
		// Each packet has 12 bytes in front, its size and its pts; the size counts the payload
		// alone.
		put_le(out, p.second.size(), 4);
		put_le(out, (uint64_t)p.first, 8);
		out.insert(out.end(), p.second.begin(), p.second.end());
	}
	return out;
}

/* Runs frames through an encoder instance; packets (pts, bytes) and keyframe flags. */
struct EncodeRun {
	// packets and keyframes grow together, so the same index in both means the same packet.
	std::vector<std::pair<int64_t, std::vector<uint8_t>>> packets;
	std::vector<bool> keyframes;
	bool ok = true;
};

/* Feeds pictures until packets packets came out (the encoders hold back up to a few
 * seconds of pictures for their look-ahead), at most four times as many pictures. */
EncodeRun encode_frames(void *instance, RawPictures &pictures, size_t packets)
{
	EncodeRun run;
	// For 150 packets at most 600 pictures go in. Running out of pictures leaves ok true with
	// fewer packets, so a caller has to check the count as well.
	for (int i = 0; run.packets.size() < packets && i < (int)packets * 4 && run.ok; i++) {
		struct encoder_frame frame = pictures.next(i);
		struct encoder_packet packet = {};
		bool received = false;
		run.ok = av1_encode(instance, &frame, &packet, &received);
		if (run.ok && received) {
			// The bytes are copied, so the run can still be used after the instance is destroyed.
			run.packets.emplace_back(
			    packet.pts,
			    std::vector<uint8_t>(packet.data, packet.data + packet.size));
			run.keyframes.push_back(packet.keyframe);
		}
	}
	return run;
}

} // namespace

class Av1Test : public VideoEncTest
{
};

TEST_F(Av1Test, TenBitPipelinesEncodeFromI010AndTheRestFromI420)
{
	const struct {
		enum video_format asked, given;
	} cases[] = {
	    {VIDEO_FORMAT_I010, VIDEO_FORMAT_I010}, {VIDEO_FORMAT_P010, VIDEO_FORMAT_I010},
	    {VIDEO_FORMAT_NV12, VIDEO_FORMAT_I420}, {VIDEO_FORMAT_I420, VIDEO_FORMAT_I420},
	    {VIDEO_FORMAT_BGRA, VIDEO_FORMAT_I420}, {VIDEO_FORMAT_I444, VIDEO_FORMAT_I420},
	};
	for (const auto &c : cases) {
		struct video_scale_info info = {};
		info.format = c.asked;
		av1_get_video_info(nullptr, &info);
		EXPECT_EQ(info.format, c.given) << get_video_format_name(c.asked);
	}
}

TEST_F(Av1Test, KeyframeIntervalComesFromSecondsOrStaysFfmpegsDefault)
{
	// Seconds times the frame rate, rounded down: 2 x 30 gives 60, and 2 x 30000 / 1001 = 59.94
	// gives 59.
	const struct {
		int keyint_sec;
		uint32_t fps_num, fps_den;
		const char *logged;
	} cases[] = {
	    {2, 30, 1, "\tkeyint:       60\n"},
	    {2, 30000, 1001, "\tkeyint:       59\n"},
	    {0, 30, 1, "\tkeyint:       -1\n"}, /* libsvtav1 leaves it to SVT-AV1 */
	};
	for (const auto &c : cases) {
		VideoFormat format;
		format.fps_num = c.fps_num;
		format.fps_den = c.fps_den;
		// The output is replaced in each pass because the frame rate under test belongs to it, not
		// to the settings.
		video_output_close(video_);
		video_ = nullptr;
		open_video(format);
		zub_data_t *settings = av1_settings(c.keyint_sec, 12);
		zub_encoder_release(encoder_);
		zub_encoder_t *encoder = encoder_on_video(settings);
		// Without this, a line logged by an earlier pass could satisfy the checks below.
		log.clear();
		void *instance = svt_av1_create(settings, encoder);
		ASSERT_NE(instance, nullptr);
		EXPECT_TRUE(logged(c.logged)) << c.logged;
		EXPECT_TRUE(logged("[AV1 encoder: 'enc'] settings:\n\tencoder:      SVT-AV1\n"));
		av1_destroy(instance);
		zub_data_release(settings);
	}
}

TEST_F(Av1Test, FallingSixSecondsBehindEndsTheEncoderWithATimeout)
{
	zub_data_t *settings = av1_settings(0, 12);
	zub_encoder_t *encoder = encoder_on_video(settings);
	void *instance = svt_av1_create(settings, encoder);
	ASSERT_NE(instance, nullptr);
	RawPictures pictures(VIDEO_FORMAT_I420, 160, 96);

	/* The first call reads t0, every later one t0 + 6 s: the first packet, a fraction
	 * of a second into the stream, comes 6 s late. */
	ClockGuard clock(1000000000ULL, 0);
	struct encoder_frame first = pictures.next(0);
	struct encoder_packet packet = {};
	bool received = false;
	ASSERT_TRUE(av1_encode(instance, &first, &packet, &received));
	clock_now += 6000000000ULL;

	// Calls succeed while the encoder still holds pictures back, so the failure shows only once a
	// packet comes out; the bound ends the wait if none does.
	bool ok = true;
	for (int i = 1; i < 120 && ok; i++) {
		struct encoder_frame frame = pictures.next(i);
		ok = av1_encode(instance, &frame, &packet, &received);
	}
	EXPECT_FALSE(ok);
	ASSERT_NE(zub_encoder_get_last_error(encoder), nullptr);
	EXPECT_STREQ(zub_encoder_get_last_error(encoder), "SVT-AV1 fell 5 seconds behind");
	EXPECT_TRUE(log.has(LOG_ERROR, "[AV1 encoder: 'enc'] Encoding queue duration surpassed 5 "
				       "seconds, terminating encoder"));
	// A failed encode does not free the instance; that stays with the caller.
	av1_destroy(instance);
	zub_data_release(settings);
}

struct Av1Peer {
	const char *name;
	CreateFn create;
	int preset;
	// The format of the video output, not of the encoder's input: P010 is encoded from I010 and
	// read back as yuv420p10le.
	enum video_format pipeline;
	uint32_t width, height; /* AOM's 4 x 4 tiles need 256 x 256 at least */
	const char *pix_fmt;
	bool header; /* the first packet gives a sequence header */
};

class Av1PeerTest : public VideoEncTest, public ::testing::WithParamInterface<Av1Peer>
{
};

TEST_P(Av1PeerTest, FiveSecondsOfPacketsReadByFfprobeAsAv1)
{
	const Av1Peer &p = GetParam();
	VideoFormat format;
	format.format = p.pipeline;
	format.width = p.width;
	format.height = p.height;
	open_video(format);
	zub_data_t *settings = av1_settings(1, p.preset);
	zub_encoder_t *encoder = encoder_on_video(settings);
	void *instance = p.create(settings, encoder);
	ASSERT_NE(instance, nullptr);

	uint8_t *header = nullptr;
	// Starts at 1 so that the 0 expected below proves the call wrote it.
	size_t header_size = 1;
	// Before the first packet there is no header yet, but asking for it still succeeds.
	EXPECT_TRUE(av1_get_extra_data(instance, &header, &header_size));
	EXPECT_EQ(header, nullptr);
	EXPECT_EQ(header_size, 0u);

	/* The clock keeps pace with the pictures, as in a live run. */
	ClockGuard clock(1000000000ULL, 1000000000ULL / 30);
	struct video_scale_info asked = {};
	asked.format = p.pipeline;
	// Turns the pipeline format into the one the encoder takes, such as NV12 into I420, because
	// RawPictures fills planar 4:2:0 only.
	av1_get_video_info(instance, &asked);
	RawPictures pictures(asked.format, p.width, p.height);
	EncodeRun run = encode_frames(instance, pictures, 150);
	ASSERT_TRUE(run.ok);
	ASSERT_EQ(run.packets.size(), 150u);
	// Asked again now that packets have come out, and before the instance goes.
	av1_get_extra_data(instance, &header, &header_size);
	EXPECT_EQ(header != nullptr, p.header);
	EXPECT_EQ(header_size > 0, p.header);
	av1_destroy(instance);
	zub_data_release(settings);

	ASSERT_FALSE(run.packets.empty());
	// A decoder can start only at a keyframe, so the stream has to begin with one.
	EXPECT_TRUE(run.keyframes[0]);

	// A writable array, since mkstemp puts the real name in place of the X characters.
	char path[] = "/tmp/tavi-av1-XXXXXX";
	const int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	const std::vector<uint8_t> file = ivf_file(p.width, p.height, 30, run.packets);
	ASSERT_EQ(write(fd, file.data(), file.size()), (ssize_t)file.size());
	close(fd);

	// Only errors are logged, so a good run prints a single line such as "av1,160,96,yuv420p,150".
	// -count_packets fills nb_read_packets, and p=0 drops the section name in front.
	const peer::Result r = peer::run(
	    {"ffprobe", "-v", "error", "-count_packets", "-show_entries",
	     "stream=codec_name,width,height,pix_fmt,nb_read_packets", "-of", "csv=p=0", path},
	    60000);
	// Removed before the result is checked, so a failed probe leaves no file behind.
	unlink(path);
	ASSERT_TRUE(r.ok()) << r.output;
	EXPECT_EQ(r.output, "av1," + std::to_string(p.width) + "," + std::to_string(p.height) +
				"," + p.pix_fmt + ",150\n");
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Encoders, Av1PeerTest,
    ::testing::Values(
	Av1Peer{"svt", svt_av1_create, 12, VIDEO_FORMAT_I420, 160, 96, "yuv420p", true},
	Av1Peer{"svt_10bit", svt_av1_create, 12, VIDEO_FORMAT_P010, 160, 96, "yuv420p10le", true},
	Av1Peer{"aom", aom_av1_create, 8, VIDEO_FORMAT_NV12, 320, 256, "yuv420p", true}),
    [](const ::testing::TestParamInfo<Av1Peer> &info) { return std::string(info.param.name); });
