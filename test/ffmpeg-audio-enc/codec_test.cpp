/* FFmpeg audio encoders opened for the core's audio through the real libraries: encoder
 * choice, rate choice, layouts, frame sizes, refusals, and encoding a sine with AAC and
 * Opus. */
#include "ffmpeg-audio-codec.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// One encoder request. The defaults describe a plain stereo AAC encoder at 48000 Hz and bitrate
// 128, so a test changes only the field it is about and passes the rest through open() as they
// are.
struct Pipeline {
	const char *codec = "aac";
	const char *fallback = nullptr;
	long long bitrate = 128;
	uint32_t rate = 48000;
	enum speaker_layout speakers = SPEAKERS_STEREO;
};

class AudioCodec : public ::testing::Test
{
      protected:
	// enc is null when a test's last open() was refused, so the destroy call has to accept null.
	void TearDown() override { ffmpeg_audio_codec_destroy(enc); }

	// Turns a Pipeline into the codec's setup and keeps the result in enc. It may be called again
	// within a test, because it first drops the previous error text and encoder. The fixed name
	// "a" is the one that shows up in the log prefixes the tests compare.
	struct ffmpeg_audio_codec *open(const Pipeline &s)
	{
		struct ffmpeg_audio_setup setup = {};
		setup.name = "a";
		setup.codec_name = s.codec;
		setup.fallback_name = s.fallback;
		setup.bitrate = s.bitrate;
		setup.sample_rate = s.rate;
		// The channel count is derived from the layout, so the two agree; SPEAKERS_UNKNOWN gives
		// zero channels, which one test uses to make opening fail.
		setup.channels = get_audio_channels(s.speakers);
		setup.speakers = s.speakers;
		dstr_free(&last_error);
		// This has to come before enc is overwritten, or the earlier encoder would leak.
		ffmpeg_audio_codec_destroy(enc);
		enc = ffmpeg_audio_codec_create(&setup, &last_error);
		return enc;
	}

	// Asks the open encoder which audio it wants delivered. Call it only after open() has
	// succeeded.
	struct audio_convert_info wanted()
	{
		struct audio_convert_info info = {};
		ffmpeg_audio_codec_wanted(enc, &info);
		return info;
	}

	/* Encodes `frames` frames of a 440 Hz sine in the codec's own format. */
	std::vector<std::vector<uint8_t>> encode_sine(int frames, int *empty_calls,
						      std::vector<int64_t> *pts = nullptr)
	{
		std::vector<std::vector<uint8_t>> packets;
		int channels = enc->context->ch_layout.nb_channels;
		enum AVSampleFormat fmt = enc->context->sample_fmt;
		bool planar = av_sample_fmt_is_planar(fmt);
		// One buffer per plane, each holding a whole frame: two of 4096 bytes for stereo AAC, a
		// single one of 3840 bytes for libopus.
		std::vector<std::vector<uint8_t>> planes(
		    enc->audio_planes, std::vector<uint8_t>(enc->frame_size_bytes));
		for (int f = 0; f < frames; f++) {
			for (int i = 0; i < enc->frame_size; i++) {
				// The sample index runs on across frames, so the sine has no phase jump at a frame
				// border. With 1024-sample frames, sample 0 of frame 1 is number 1024, at 21.3 ms
				// for 48000 Hz.
				double t =
				    (double)(f * enc->frame_size + i) / enc->context->sample_rate;
				double v = 0.5 * std::sin(2 * M_PI * 440 * t);
				for (int c = 0; c < channels; c++) {
					// In planar formats audio_size is the step of one channel's samples; in
					// interleaved ones it covers all channels. For 16-bit stereo on one plane it
					// is 4, so channel 1 of sample i lies at i * 4 + 2.
					uint8_t *dst =
					    planar ? planes[c].data() + i * enc->audio_size
						   : planes[0].data() + i * enc->audio_size +
							 c * (enc->audio_size / channels);
					// Anything that is not float is written as 16-bit, so a codec with another
					// sample format needs its own branch here. The amplitude of 0.5 peaks near
					// 16383, well inside the int16_t range.
					if (fmt == AV_SAMPLE_FMT_FLT || fmt == AV_SAMPLE_FMT_FLTP) {
						float s = (float)v;
						memcpy(dst, &s, sizeof(s));
					} else {
						int16_t s = (int16_t)(v * 32767);
						memcpy(dst, &s, sizeof(s));
					}
				}
			}
			// Entries beyond the planes in use stay null.
			uint8_t *data[MAX_AV_PLANES] = {};
			for (int p = 0; p < enc->audio_planes; p++)
				data[p] = planes[p].data();
			struct ffmpeg_audio_packet packet = {};
			// Starts as true so that the codec has to clear it itself when a frame yields no
			// packet.
			bool received = true;
			// EXPECT rather than ASSERT, because a fatal assertion needs a function that returns
			// void.
			EXPECT_TRUE(ffmpeg_audio_codec_encode(enc, data, &packet, &received));
			if (!received) {
				(*empty_calls)++;
				continue;
			}
			// The bytes are copied, so the result does not depend on how long the codec keeps its
			// packet buffer.
			packets.emplace_back(packet.data, packet.data + packet.size);
			EXPECT_EQ(packet.sample_rate, (uint32_t)enc->context->sample_rate);
			if (pts)
				pts->push_back(packet.pts);
		}
		return packets;
	}

	// Owned by the fixture; null before the first open() and after a refused one.
	struct ffmpeg_audio_codec *enc = nullptr;
	struct dstr last_error = {};
	LogCapture log;

      public:
	// Runs after TearDown, when the encoder that was created with this error string is already
	// gone.
	~AudioCodec() override { dstr_free(&last_error); }
};

/* ---- choice of encoder, rate and layout ---- */

struct RateCase {
	const char *codec;
	uint32_t pipeline_rate;
	// Expected both in the codec context and in the format reported back to the core.
	uint32_t want_rate;
};

// GoogleTest finds this overload through the namespace of the type and uses it to name a failing
// case; without it the struct would be printed as raw bytes.
void PrintTo(const RateCase &c, std::ostream *os)
{
	*os << c.codec << " at " << c.pipeline_rate;
}

// AudioCodec already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class SampleRateChoice : public AudioCodec, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P(SampleRateChoice, ClosestRateTheCodecLists)
{
	const RateCase &c = GetParam();
	Pipeline s;
	s.codec = c.codec;
	s.rate = c.pipeline_rate;
	// The message is evaluated only on failure, and then relies on the refusal having logged at
	// least one line.
	ASSERT_NE(open(s), nullptr) << log.lines().back().second;
	EXPECT_EQ(enc->context->sample_rate, (int)c.want_rate);
	EXPECT_EQ(wanted().samples_per_sec, c.want_rate);
}

// Distance decides: 50000 is 2000 away from 48000, and for Opus 22050 is 1950 away from 24000 but
// 6050 from 16000.
INSTANTIATE_TEST_SUITE_P(Codecs, SampleRateChoice,
			 ::testing::Values(RateCase{"aac", 44100, 44100},
					   RateCase{"aac", 48000, 48000},
					   RateCase{"aac", 50000, 48000},
					   RateCase{"libopus", 44100, 48000},
					   RateCase{"libopus", 22050, 24000},
					   /* a codec without a rate list takes the pipeline's */
					   RateCase{"pcm_s16le", 44100, 44100}));

struct LayoutCase {
	const char *codec;
	enum speaker_layout speakers;
	// Ends with the channel mask in hexadecimal, whose set bits match the channel count: 63f has
	// eight, 10f has five.
	const char *info_line;
};

void PrintTo(const LayoutCase &c, std::ostream *os)
{
	*os << c.codec << " layout " << c.speakers;
}

class ChannelLayouts : public AudioCodec, public ::testing::WithParamInterface<LayoutCase>
{
};

// Follows one layout through three places: the logged mask, the layout reported back to the core
// and the channel count in the codec context.
TEST_P(ChannelLayouts, PipelineLayoutGoesToTheCodecAndBack)
{
	const LayoutCase &c = GetParam();
	Pipeline s;
	s.codec = c.codec;
	s.speakers = c.speakers;
	ASSERT_NE(open(s), nullptr);
	EXPECT_TRUE(log.has(LOG_INFO, c.info_line));
	EXPECT_EQ(wanted().speakers, c.speakers);
	EXPECT_EQ(enc->context->ch_layout.nb_channels, (int)get_audio_channels(c.speakers));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelLayouts,
    ::testing::Values(
	LayoutCase{"aac", SPEAKERS_MONO,
		   "[FFmpeg aac encoder: 'a'] bitrate: 128, channels: 1, channel_layout: 4\n"},
	LayoutCase{"aac", SPEAKERS_STEREO,
		   "[FFmpeg aac encoder: 'a'] bitrate: 128, channels: 2, channel_layout: 3\n"},
	LayoutCase{"aac", SPEAKERS_5POINT1,
		   "[FFmpeg aac encoder: 'a'] bitrate: 128, channels: 6, channel_layout: 3f\n"},
	LayoutCase{"pcm_s16le", SPEAKERS_2POINT1,
		   "[FFmpeg pcm_s16le encoder: 'a'] bitrate: 128, channels: 3, "
		   "channel_layout: 7\n"},
	LayoutCase{"pcm_s16le", SPEAKERS_4POINT1,
		   "[FFmpeg pcm_s16le encoder: 'a'] bitrate: 128, channels: 5, "
		   "channel_layout: 10f\n"},
	LayoutCase{"pcm_s16le", SPEAKERS_7POINT1,
		   "[FFmpeg pcm_s16le encoder: 'a'] bitrate: 128, channels: 8, "
		   "channel_layout: 63f\n"}));

TEST_F(AudioCodec, SecondNameUsedWhenTheFirstIsMissing)
{
	Pipeline s;
	s.codec = "no-such-encoder";
	s.fallback = "opus";
	ASSERT_NE(open(s), nullptr);
	// The type takes the name that was actually found, and so does the log prefix checked next.
	EXPECT_STREQ(enc->type, "opus");
	EXPECT_TRUE(
	    log.has(LOG_INFO, "[FFmpeg opus encoder: 'a'] ---------------------------------"));
	/* FFmpeg's own Opus encoder is experimental and opens only with the lowered
	 * compliance the encoder asks for */
	EXPECT_EQ(enc->context->strict_std_compliance, -2);
}

/* ---- frame sizes and planes ---- */

struct FrameCase {
	const char *codec;
	int frame_size;
	enum audio_format format;
	int planes;
	// Size of one plane, not of the whole frame: an interleaved plane includes both channels (960
	// * 2 * 2 = 3840), a planar one holds a single channel (1024 * 4 = 4096).
	size_t frame_bytes;
};

void PrintTo(const FrameCase &c, std::ostream *os)
{
	*os << c.codec;
}

class FrameShape : public AudioCodec, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(FrameShape, FrameSizePlanesAndFormat)
{
	const FrameCase &c = GetParam();
	Pipeline s;
	s.codec = c.codec;
	ASSERT_NE(open(s), nullptr);
	EXPECT_EQ(enc->frame_size, c.frame_size);
	EXPECT_EQ(enc->audio_planes, c.planes);
	EXPECT_EQ(enc->frame_size_bytes, c.frame_bytes);
	EXPECT_EQ(wanted().format, c.format);
	// encode_sine increments this without a null check, so it must exist although its value is not
	// examined. The three frames only have to be accepted in the shape checked above.
	int empty = 0;
	encode_sine(3, &empty);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, FrameShape,
    ::testing::Values(FrameCase{"aac", 1024, AUDIO_FORMAT_FLOAT_PLANAR, 2, 1024 * 4},
		      FrameCase{"libopus", 960, AUDIO_FORMAT_16BIT, 1, 960 * 2 * 2},
		      /* codecs without a fixed frame size run with 1024-sample frames */
		      FrameCase{"pcm_s16le", 1024, AUDIO_FORMAT_16BIT, 1, 1024 * 2 * 2},
		      /* planar 16-bit is asked for as planar, one plane per channel */
		      FrameCase{"pcm_s16be_planar", 1024, AUDIO_FORMAT_16BIT_PLANAR, 2, 1024 * 2}));

/* ---- refusals ---- */

struct RefusalCase {
	const char *codec;
	long long bitrate;
	const char *warning;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
	*os << c.codec << " at " << c.bitrate;
}

class Refusals : public AudioCodec, public ::testing::WithParamInterface<RefusalCase>
{
};

// These refusals are reported in the log alone and leave last_error empty, unlike a codec that is
// found but fails to open.
TEST_P(Refusals, CreationFailsWithWarning)
{
	const RefusalCase &c = GetParam();
	Pipeline s;
	s.codec = c.codec;
	s.bitrate = c.bitrate;
	EXPECT_EQ(open(s), nullptr);
	EXPECT_TRUE(log.has(LOG_WARNING, c.warning));
	EXPECT_TRUE(dstr_is_empty(&last_error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(RefusalCase{"no-such-encoder", 128,
				  "[FFmpeg no-such-encoder encoder: 'a'] Couldn't find encoder"},
		      RefusalCase{"aac", 0, "[FFmpeg aac encoder: 'a'] Invalid bitrate specified"},
		      /* 64-bit float samples have no core format: the core could not fill them */
		      RefusalCase{
			  "pcm_f64le", 128,
			  "[FFmpeg pcm_f64le encoder: 'a'] Unsupported sample format: dbl"}));

TEST_F(AudioCodec, CodecThatWillNotOpenSetsTheLastError)
{
	Pipeline s;
	s.codec = "libopus";
	s.speakers = SPEAKERS_UNKNOWN; /* no channels */
	EXPECT_EQ(open(s), nullptr);
	// Fatal, because the next line builds a string from the array, which must not be null.
	ASSERT_FALSE(dstr_is_empty(&last_error));
	std::string err = last_error.array;
	// rfind with position 0 tests for a prefix; the rest of the text comes from the libraries and
	// is not fixed here.
	EXPECT_EQ(err.rfind("Failed to open AAC codec: ", 0), 0u) << err;
	EXPECT_TRUE(log.has(LOG_WARNING, "[FFmpeg libopus encoder: 'a'] " + err));
}

/* ---- encoding ---- */

TEST_F(AudioCodec, AacEncodesASineAfterPriming)
{
	ASSERT_NE(open(Pipeline{}), nullptr);
	uint8_t *extra = nullptr;
	size_t extra_size = 0;
	ffmpeg_audio_codec_extra_data(enc, &extra, &extra_size);
	// Fatal, since two bytes are read below.
	ASSERT_GE(extra_size, 2u) << "AudioSpecificConfig";
	// The fields cross the byte border: 0x11 0x90 is 00010 0011 0010 000 in bits, which is object
	// type 2, rate index 3 and channel configuration 2.
	EXPECT_EQ(extra[0], 0x11); /* AAC LC, 48000 Hz */
	EXPECT_EQ(extra[1], 0x90); /* 2 channels */

	int empty = 0;
	std::vector<int64_t> pts;
	auto packets = encode_sine(40, &empty, &pts);
	EXPECT_GT(empty, 0) << "the first frames only prime the encoder";
	// Each of the 40 calls gives either one packet or an empty result, so none may be lost between
	// the two counts.
	EXPECT_EQ(packets.size() + empty, 40u);
	// Only differences are compared, because priming may shift the first timestamp away from zero.
	for (size_t i = 1; i < pts.size(); i++)
		EXPECT_EQ(pts[i] - pts[i - 1], 1024);
	for (const auto &p : packets)
		EXPECT_FALSE(p.empty());
}

TEST_F(AudioCodec, OpusEncodesASineWithItsHeader)
{
	Pipeline s;
	s.codec = "libopus";
	s.fallback = "opus";
	// The encoder runs at 48000 for this pipeline rate, which is why the timestamps below advance
	// by 960 and not by a count of 44100 Hz samples.
	s.rate = 44100;
	ASSERT_NE(open(s), nullptr);
	uint8_t *extra = nullptr;
	size_t extra_size = 0;
	ffmpeg_audio_codec_extra_data(enc, &extra, &extra_size);
	// Must hold before the eight signature bytes are read; they carry no terminator, hence the
	// explicit length.
	ASSERT_GE(extra_size, 19u);
	EXPECT_EQ(std::string((const char *)extra, 8), "OpusHead");

	int empty = 0;
	std::vector<int64_t> pts;
	auto packets = encode_sine(30, &empty, &pts);
	// Leaves room for up to five frames that return nothing while the encoder fills.
	EXPECT_GE(packets.size(), 25u);
	for (size_t i = 1; i < pts.size(); i++)
		EXPECT_EQ(pts[i] - pts[i - 1], 960) << "timestamps in 1/48000";
}

} // namespace
