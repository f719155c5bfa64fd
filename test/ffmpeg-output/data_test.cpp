// The FFmpeg side of the output without the core: which streams a configuration makes,
// encoder options it cannot set, HDR metadata, masked URLs in errors, and the media
// paths on an instance (mix to track, audio before the first picture).
#include "ffmpeg-output-test.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace
{

/* A picture of the configuration's size in I420, grey. */
struct Picture {
	// I420 halves the chroma in both directions, so 160 x 90 luma bytes go with two planes of 80 x
	// 45.
	std::vector<uint8_t> y = std::vector<uint8_t>(160 * 90, 100);
	std::vector<uint8_t> u = std::vector<uint8_t>(80 * 45, 128);
	std::vector<uint8_t> v = std::vector<uint8_t>(80 * 45, 128);
	// Hands out pointers into the vectors, not copies, so the Picture must outlive each video_data
	// made from it. The line sizes equal the plane widths because the rows lie end to end without
	// padding.
	struct video_data data(uint64_t ts)
	{
		struct video_data d = {};
		d.data[0] = y.data();
		d.data[1] = u.data();
		d.data[2] = v.data();
		d.linesize[0] = 160;
		d.linesize[1] = d.linesize[2] = 80;
		d.timestamp = ts;
		return d;
	}
};

/* 1024 frames of stereo float planar silence. */
struct AudioBlock {
	std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);
	// Planar sound has one pointer per channel: 1024 frames are 1024 floats, or 4096 bytes, behind
	// each of the two. The block keeps ownership and must stay alive while the audio_data is in
	// use.
	struct audio_data data(uint64_t ts)
	{
		struct audio_data d = {};
		d.data[0] = (uint8_t *)left.data();
		d.data[1] = (uint8_t *)right.data();
		d.frames = 1024;
		d.timestamp = ts;
		return d;
	}
};

// Searches the text of the captured lines whatever their level, for cases where the wording around
// the match is not fixed.
bool any_line_contains(const LogCapture &log, const std::string &text)
{
	for (const auto &l : log.lines())
		if (l.second.find(text) != std::string::npos)
			return true;
	return false;
}

} // namespace

// Runs init once per row on a fresh instance and file, so no row sees streams left by the one
// before. Each row is checked through the instance's own fields and through the container's stream
// count.
TEST(OutputData, StreamsFollowTheFormatNameAndEncoderChoice)
{
	const struct {
		const char *name;
		const char *format_name;
		const char *video_encoder;
		int video_encoder_id;
		const char *audio_encoder;
		bool video, audio;
		const char *suffix;
	} cases[] = {
	    /* A format name without video encoder name or id writes no video. */
	    {"no video encoder", "matroska", "", 0, "pcm_s16le", false, true, ".mkv"},
	    {"video by id", "matroska", "", AV_CODEC_ID_UTVIDEO, "", true, false, ".mkv"},
	    {"both by name", "avi", "utvideo", 0, "pcm_s16le", true, true, ".avi"},
	    /* Without a format name the guessed format brings its own codecs. */
	    {"guessed", "", "", 0, "", true, true, ".nut"},
	};
	for (const auto &c : cases) {
		TempPath path(c.suffix);
		struct ffmpeg_output_config config = file_config(path.str(), c.format_name);
		config.video_encoder = c.video_encoder;
		config.video_encoder_id = c.video_encoder_id;
		config.audio_encoder = c.audio_encoder;
		// Declared after the path, so it is destroyed first: the FFmpeg data is freed before the
		// file is unlinked.
		DirectOutput out;
		// Fatal on failure, because the checks below read data.output, which needs an init that
		// succeeded.
		ASSERT_TRUE(out.init(config)) << c.name << ": " << out.instance.ff_data.last_error;
		const struct ffmpeg_output_data &data = out.instance.ff_data;
		EXPECT_EQ(data.video != nullptr, c.video) << c.name;
		EXPECT_EQ(data.num_audio_streams, c.audio ? 1 : 0) << c.name;
		// The two flags add up as integers: video and audio together expect 2 streams, audio alone
		// 1. This also catches a stream in the container that the instance's own fields do not
		// show.
		EXPECT_EQ(data.output->nb_streams, (unsigned)(c.video + c.audio)) << c.name;
	}
}

// Mixes one unknown option with a known one and expects init to succeed, a warning for the first
// and none for the second.
TEST(OutputData, AnOptionTheEncoderDoesNotKnowIsReportedAndTheEncoderStillOpens)
{
	const struct {
		const char *encoder;
		bool x264_hint;
	} cases[] = {{"utvideo", false}, {"libx264", true}};
	for (const auto &c : cases) {
		TempPath path(".mkv");
		struct ffmpeg_output_config config = file_config(path.str(), "matroska");
		config.video_encoder = c.encoder;
		// The unknown option comes first, so a parser that gave up at the first failure would
		// never reach threads.
		config.video_settings = "no_such_option=7 threads=2";
		// The capture has to exist before init, since the warnings are logged while the encoder is
		// set up.
		LogCapture log;
		DirectOutput out;
		ASSERT_TRUE(out.init(config)) << c.encoder;
		EXPECT_TRUE(log.has(LOG_WARNING, "Failed to set no_such_option=7")) << c.encoder;
		EXPECT_FALSE(log.has_prefix("Failed to set threads")) << c.encoder;
		// Comparing with the flag tests both directions: the x264 hint must appear for libx264 and
		// must be absent for utvideo.
		EXPECT_EQ(log.has(LOG_WARNING, "If you're trying to set x264 parameters, use "
					       "x264-params=name=value:name=value"),
			  c.x264_hint)
		    << c.encoder;
	}
}

// Changes only the transfer characteristic between rows. The peak level is set in each of them, so
// a peak of 1000 alone must not bring the metadata into an SDR stream.
TEST(OutputData, PqAndHlgPicturesCarryMasteringDisplayMetadata)
{
	const struct {
		enum AVColorTransferCharacteristic transfer;
		bool metadata;
	} cases[] = {
	    {AVCOL_TRC_SMPTE2084, true},
	    {AVCOL_TRC_ARIB_STD_B67, true},
	    {AVCOL_TRC_BT709, false},
	    {AVCOL_TRC_IEC61966_2_1, false},
	};
	for (const auto &c : cases) {
		TempPath path(".mkv");
		struct ffmpeg_output_config config = file_config(path.str(), "matroska");
		config.video_encoder = "utvideo";
		config.color_trc = c.transfer;
		config.hdr_nominal_peak_level = 1000.0f;
		DirectOutput out;
		ASSERT_TRUE(out.init(config));
		size_t size = 0;
		auto *mdm = (const AVMasteringDisplayMetadata *)av_stream_get_side_data(
		    out.instance.ff_data.video, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
		// The lookup gives null when the stream has no such side data. That is the expected result
		// for BT.709 and sRGB, whose rows end here instead of reading the fields.
		ASSERT_EQ(mdm != nullptr, c.metadata) << c.transfer;
		if (!mdm)
			continue;
		// av_cmp_q compares values, not numerator and denominator, so 34/50 would match 17/25 as
		// well. The first index is the primary in red, green, blue order and the second is x or y:
		// red x is 0.68, green y 0.69 and blue x 0.15.
		EXPECT_EQ(av_cmp_q(mdm->display_primaries[0][0], av_make_q(17, 25)), 0);
		EXPECT_EQ(av_cmp_q(mdm->display_primaries[1][1], av_make_q(69, 100)), 0);
		EXPECT_EQ(av_cmp_q(mdm->display_primaries[2][0], av_make_q(3, 20)), 0);
		EXPECT_EQ(av_cmp_q(mdm->white_point[0], av_make_q(3127, 10000)), 0);
		EXPECT_EQ(av_cmp_q(mdm->white_point[1], av_make_q(329, 1000)), 0);
		// The maximum follows hdr_nominal_peak_level: 1000.0f in the configuration becomes 1000/1
		// here.
		EXPECT_EQ(av_cmp_q(mdm->max_luminance, av_make_q(1000, 1)), 0);
		// Only the numerator is compared, so zero is accepted over whatever denominator was
		// chosen.
		EXPECT_EQ(mdm->min_luminance.num, 0);
		EXPECT_TRUE(mdm->has_primaries && mdm->has_luminance);
	}
}

// The rows fail at three successive stages: finding the format, opening the file and writing the
// header. Each stage builds its own message, so each has to mask the URL.
TEST(OutputData, ErrorsNameTheUrlWithItsSecretsMasked)
{
	const struct {
		const char *url;
		const char *format_name;
		const char *prefix;
	} cases[] = {
	    {"srt://ingest.example:9000/live/hidden-key?passphrase=hidden-pass", "no_such_format",
	     "Couldn't find matching output format with parameters: name=no_such_format, "
	     "url=srt://ingest.example:9000/live/***?passphrase=***, mime=(NULL)"},
	    {"/nonexistent-tavi-dir/out.avi?token=hidden-token", "avi",
	     "Couldn't open '/nonexistent-tavi-dir/out.avi?token=***', "},
	    /* MP4 has no place for utvideo: the file opens, its header does not. */
	    {"/tmp/tavi-ffout-header.mp4?token=hidden-token", "mp4",
	     "Error opening '/tmp/tavi-ffout-header.mp4?token=***': "},
	};
	for (const auto &c : cases) {
		struct ffmpeg_output_config config = file_config(c.url, c.format_name);
		config.video_encoder = "utvideo";
		config.audio_encoder = "pcm_s16le";
		// The MP4 row gets as far as creating its file, which this removes under the whole URL,
		// query included. It is declared before the output, so the unlink comes after the output
		// has been destroyed. For the other rows there is nothing to remove.
		struct RemoveAfter {
			const char *path;
			~RemoveAfter() { unlink(path); }
		} remove_after{c.url};
		LogCapture log;
		DirectOutput out;
		EXPECT_FALSE(out.init(config));
		const std::string &error = out.instance.ff_data.last_error;
		// rfind with position 0 can match only at the start, which makes this a "begins with"
		// test. The rest of the message is the system's or FFmpeg's error text and is left open.
		EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
		EXPECT_TRUE(log.has(LOG_WARNING, "ffmpeg_data_init failed"));
		// Every secret in the table contains "hidden", so one search covers the key, the
		// passphrase and the tokens.
		EXPECT_FALSE(any_line_contains(log, "hidden")) << c.url;
	}
}

// Bits 0 and 2 of 0b101 are set, so mix 0 belongs to audio[0] and mix 2 to audio[1]: tracks are
// numbered by set bits, not by mix index.
TEST(OutputData, MixesZeroAndTwoOfMask101FeedTheTwoAudioTracks)
{
	TempPath path(".mkv");
	struct ffmpeg_output_config config = file_config(path.str(), "matroska");
	config.audio_encoder = "pcm_s16le";
	config.audio_mixes = 0b101;
	// Must agree with the number of bits set in audio_mixes, here two.
	config.audio_mix_count = 2;
	DirectOutput out;
	ASSERT_TRUE(out.init(config));
	const struct ffmpeg_output_data &data = out.instance.ff_data;
	ASSERT_EQ(data.num_audio_streams, 2);
	const int first = data.audio[0].stream->index, second = data.audio[1].stream->index;

	AudioBlock block;
	struct audio_data a = block.data(1000);
	// With a format name and no video encoder there is no video stream, so sound is accepted
	// without waiting for a picture.
	ffmpeg_output_raw_audio2(&out.instance, 1, &a);
	EXPECT_TRUE(out.queued_streams().empty()) << "mix 1 is not in the mask";
	// Mix 2 is fed before mix 0 on purpose. A mapping by order of arrival would put the first
	// track at the front of the queue, while the right one puts the second track there.
	ffmpeg_output_raw_audio2(&out.instance, 2, &a);
	ffmpeg_output_raw_audio2(&out.instance, 0, &a);
	const std::vector<int> streams = out.queued_streams();
	ASSERT_FALSE(streams.empty());
	EXPECT_EQ(streams.front(), second);
	EXPECT_EQ(streams.back(), first);
	EXPECT_EQ(out.instance.audio_start_ts, 1000u);
}

// Sends sound at 500, a picture at 1000 and sound at 1001. Only the last block may reach the
// queue.
TEST(OutputData, AudioBeforeTheFirstPictureIsDroppedWhenThereIsVideo)
{
	TempPath path(".mkv");
	struct ffmpeg_output_config config = file_config(path.str(), "matroska");
	config.video_encoder = "utvideo";
	config.audio_encoder = "pcm_s16le";
	DirectOutput out;
	ASSERT_TRUE(out.init(config));
	const int video = out.instance.ff_data.video->index;
	const int audio = out.instance.ff_data.audio[0].stream->index;

	AudioBlock block;
	struct audio_data early = block.data(500);
	ffmpeg_output_raw_audio2(&out.instance, 0, &early);
	EXPECT_TRUE(out.queued_streams().empty());
	// A dropped block must not set the start time either, or the sound would later be timed from
	// 500.
	EXPECT_EQ(out.instance.audio_start_ts, 0u);

	Picture picture;
	struct video_data frame = picture.data(1000);
	receive_video(&out.instance, &frame);
	EXPECT_EQ(out.instance.video_start_ts, 1000u);
	struct audio_data later = block.data(1001);
	ffmpeg_output_raw_audio2(&out.instance, 0, &later);
	/* The picture may still sit in the encoder's frame threads; the sound is queued. */
	const std::vector<int> streams = out.queued_streams();
	// Exactly one audio packet shows that the later block got through and that the early one was
	// not held back and queued after it.
	EXPECT_EQ(std::count(streams.begin(), streams.end(), audio), 1);
	EXPECT_LE(std::count(streams.begin(), streams.end(), video), 1);
	EXPECT_EQ(out.instance.audio_start_ts, 1001u);
}
