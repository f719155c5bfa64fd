/* The audio resampler: sample formats, rates and layouts, the mono up-mix, delay
 * reporting and buffer growth, all checked on measured sample values. */
#include <gtest/gtest.h>

#include "log-capture.h"
#include "media-io/audio-resampler.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

/* Planar float source planes, one vector per channel. */
using Planes = std::vector<std::vector<float>>;

// Planes hold raw bytes in the destination format, so value_at needs the matching
// audio_convert_info to read them. The frame count is a running sum, while offsets gets one entry
// per successful feed, which lets a test look at the delay block by block.
struct Output {
	std::vector<std::vector<uint8_t>> planes; /* appended over every call */
	uint32_t frames = 0;
	std::vector<uint64_t> offsets;
};

// Owns the resampler handle from construction to destruction. Creation can yield null, which the
// constructor doesn't report, so the tests check get() before the first feed.
class Resampler
{
      public:
	Resampler(const audio_convert_info &dst, const audio_convert_info &src)
	    : dst_(dst), rs_(audio_resampler_create(&dst, &src))
	{
	}
	~Resampler() { audio_resampler_destroy(rs_); }
	audio_resampler_t *get() const { return rs_; }

	/* Converts one block and appends it to out. */
	bool feed(const uint8_t *const input[], uint32_t frames, Output &out)
	{
		// The resampler fills this array with pointers to its own output. Nothing is freed here,
		// and the bytes are copied out before the next call is made.
		uint8_t *planes[MAX_AV_PLANES] = {};
		uint32_t out_frames = 0;
		uint64_t offset = 0;
		if (!audio_resampler_resample(rs_, planes, &out_frames, &offset, input, frames))
			return false;
		// Interleaved formats use one plane and planar ones use one per channel; bytes is the size
		// of a single plane. For 700 stereo frames of 16-bit audio that is one plane of 2800
		// bytes, or two planes of 1400 bytes each.
		const size_t n = get_audio_planes(dst_.format, dst_.speakers);
		const size_t bytes = get_audio_size(dst_.format, dst_.speakers, out_frames);
		// After the first call this leaves the size as it is, so the bytes of earlier blocks stay
		// and the new ones go after them.
		out.planes.resize(n);
		for (size_t i = 0; i < n; i++)
			out.planes[i].insert(out.planes[i].end(), planes[i], planes[i] + bytes);
		out.frames += out_frames;
		out.offsets.push_back(offset);
		return true;
	}

	// Feeds a window of the source planes. The caller must keep first + frames within each vector
	// and pass no more than MAX_AV_PLANES channels.
	bool feed(const Planes &in, size_t first, uint32_t frames, Output &out)
	{
		const uint8_t *input[MAX_AV_PLANES] = {};
		// The offset is added to the float pointer before the cast, so first counts samples and
		// not bytes.
		for (size_t i = 0; i < in.size(); i++)
			input[i] = reinterpret_cast<const uint8_t *>(in[i].data() + first);
		return feed(input, frames, out);
	}

      private:
	audio_convert_info dst_;
	audio_resampler_t *rs_;
};

/* Sample value of channel ch at frame f, as a double in the format's own scale. */
double value_at(const Output &out, const audio_convert_info &fmt, size_t ch, size_t f)
{
	const size_t bytes = get_audio_bytes_per_channel(fmt.format);
	const bool planar = is_audio_planar(fmt.format);
	const size_t channels = get_audio_channels(fmt.speakers);
	// Interleaved samples lie frame by frame. For 16-bit stereo, channel 1 of frame 3 starts at
	// byte (3 * 2 + 1) * 2 = 14; in a planar format the same sample starts at byte 3 * 2 = 6 of
	// plane 1.
	const uint8_t *p = planar ? out.planes[ch].data() + f * bytes
				  : out.planes[0].data() + (f * channels + ch) * bytes;
	switch (fmt.format) {
	case AUDIO_FORMAT_U8BIT:
	case AUDIO_FORMAT_U8BIT_PLANAR:
		return *p;
	case AUDIO_FORMAT_16BIT:
	case AUDIO_FORMAT_16BIT_PLANAR: {
		int16_t v;
		// The storage is a byte vector, so the sample is copied into a typed variable instead of
		// being read through a cast pointer. A double holds each int16_t, int32_t and float value
		// exactly, which allows the tests to compare with equality.
		memcpy(&v, p, sizeof(v));
		return v;
	}
	case AUDIO_FORMAT_32BIT:
	case AUDIO_FORMAT_32BIT_PLANAR: {
		int32_t v;
		memcpy(&v, p, sizeof(v));
		return v;
	}
	// Both float layouts end up here.
	default: {
		float v;
		memcpy(&v, p, sizeof(v));
		return v;
	}
	}
}

/* Full scale of a format as value_at reads it: (offset, scale) with value = offset +
 * scale * level. */
void scale_of(enum audio_format format, double &offset, double &scale)
{
	// Only unsigned 8-bit has its silence away from zero: a level of 0.5 reads as 128 + 128 * 0.5
	// = 192, and -0.25 reads as 96.
	offset = 0.0;
	switch (format) {
	case AUDIO_FORMAT_U8BIT:
	case AUDIO_FORMAT_U8BIT_PLANAR:
		offset = 128.0;
		scale = 128.0;
		break;
	case AUDIO_FORMAT_16BIT:
	case AUDIO_FORMAT_16BIT_PLANAR:
		scale = 32768.0;
		break;
	case AUDIO_FORMAT_32BIT:
	case AUDIO_FORMAT_32BIT_PLANAR:
		scale = 2147483648.0;
		break;
	default:
		scale = 1.0;
	}
}

// Fills each channel with one unchanging level, so a test can compare any frame without working
// out its position in a waveform. levels needs at least one entry per channel.
Planes constant(size_t channels, const std::vector<float> &levels, size_t frames)
{
	Planes p(channels);
	for (size_t ch = 0; ch < channels; ch++)
		p[ch].assign(frames, levels[ch]);
	return p;
}

} // namespace

// The silent channel is at index 2 for 2.1 and at index 3 for 4.1 and 7.1. The 5.1 row differs:
// all six of its channels are expected at full level.
TEST(AudioResampler, MonoUpMixReachesEverySpeakerButTheLowFrequencyOne)
{
	struct Case {
		enum speaker_layout layout;
		std::vector<float> gains; /* per destination channel, in layout order */
	};
	const Case cases[] = {
	    {SPEAKERS_STEREO, {1, 1}},
	    {SPEAKERS_2POINT1, {1, 1, 0}},
	    {SPEAKERS_4POINT0, {1, 1, 1, 1}},
	    {SPEAKERS_4POINT1, {1, 1, 1, 0, 1}},
	    {SPEAKERS_5POINT1, {1, 1, 1, 1, 1, 1}},
	    {SPEAKERS_7POINT1, {1, 1, 1, 0, 1, 1, 1, 1}},
	};
	// Rate and sample format match the destination, which leaves the channel mix as the one thing
	// that can change a value. Gains of 0 and 1 on 0.5 give exact floats, so no tolerance is
	// needed.
	const audio_convert_info src = {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_MONO};
	const Planes in = constant(1, {0.5f}, 1024);

	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "layout " << c.layout);
		const audio_convert_info dst = {48000, AUDIO_FORMAT_FLOAT_PLANAR, c.layout};
		Resampler rs(dst, src);
		ASSERT_NE(rs.get(), nullptr);
		Output out;
		ASSERT_TRUE(rs.feed(in, 0, 1024, out));
		ASSERT_EQ(out.frames, 1024u);
		ASSERT_EQ(out.planes.size(), c.gains.size());
		for (size_t ch = 0; ch < c.gains.size(); ch++)
			for (size_t f = 0; f < out.frames; f++)
				ASSERT_EQ(value_at(out, dst, ch, f), 0.5 * c.gains[ch])
				    << "channel " << ch << " frame " << f;
	}
}

// Levels 0.5 and -0.25 are fractions by powers of two, so each format represents them without
// rounding. In 16-bit, 0.5 * 32768 = 16384 and -0.25 * 32768 = -8192; in 32-bit, 0.5 * 2147483648
// = 1073741824.
TEST(AudioResampler, SampleFormatsAtTheSameRateConvertExactly)
{
	struct Case {
		enum audio_format format;
		double left, right; /* expected values in the format's own scale */
	};
	const Case cases[] = {
	    {AUDIO_FORMAT_U8BIT, 192, 96},
	    {AUDIO_FORMAT_16BIT, 16384, -8192},
	    {AUDIO_FORMAT_32BIT, 1073741824.0, -536870912.0},
	    {AUDIO_FORMAT_FLOAT, 0.5, -0.25},
	    {AUDIO_FORMAT_U8BIT_PLANAR, 192, 96},
	    {AUDIO_FORMAT_16BIT_PLANAR, 16384, -8192},
	    {AUDIO_FORMAT_32BIT_PLANAR, 1073741824.0, -536870912.0},
	    {AUDIO_FORMAT_FLOAT_PLANAR, 0.5, -0.25},
	};
	const audio_convert_info src = {44100, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO};
	const Planes in = constant(2, {0.5f, -0.25f}, 700);

	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "format " << c.format);
		const audio_convert_info dst = {44100, c.format, SPEAKERS_STEREO};
		Resampler rs(dst, src);
		ASSERT_NE(rs.get(), nullptr);
		Output out;
		ASSERT_TRUE(rs.feed(in, 0, 700, out));
		ASSERT_EQ(out.frames, 700u);
		// With equal rates no frames are held back: all 700 come out of the one call and the
		// reported delay is zero.
		EXPECT_EQ(out.offsets[0], 0u);
		ASSERT_EQ(out.planes.size(), is_audio_planar(c.format) ? 2u : 1u);
		for (size_t f = 0; f < out.frames; f++) {
			ASSERT_EQ(value_at(out, dst, 0, f), c.left) << f;
			ASSERT_EQ(value_at(out, dst, 1, f), c.right) << f;
		}

		/* And back: the interleaved or integer form returns to the same floats. */
		const audio_convert_info back = src;
		// The former destination now describes the source, so the bytes just produced are fed back
		// unchanged.
		Resampler rev(back, dst);
		ASSERT_NE(rev.get(), nullptr);
		const uint8_t *planes[MAX_AV_PLANES] = {};
		// These pointers borrow from out, which must stay alive and unmodified through the feed
		// below. Entries past the last plane remain null.
		for (size_t i = 0; i < out.planes.size(); i++)
			planes[i] = out.planes[i].data();
		Output round;
		ASSERT_TRUE(rev.feed(planes, out.frames, round));
		ASSERT_EQ(round.frames, 700u);
		EXPECT_EQ(value_at(round, back, 0, 350), 0.5);
		EXPECT_EQ(value_at(round, back, 1, 350), -0.25);
	}
}

// The source is a mono tone in each case, so the stereo and 5.1 rows also go through the up-mix.
// Front left receives the mono signal at full gain, which is why its level can be held against the
// source amplitude.
TEST(AudioResampler, RateConversionKeepsPitchLevelAndLength)
{
	struct Case {
		uint32_t from, to;
		enum audio_format format;
		enum speaker_layout layout;
	};
	const Case cases[] = {
	    {48000, 44100, AUDIO_FORMAT_16BIT, SPEAKERS_STEREO},
	    {44100, 48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO},
	    {48000, 16000, AUDIO_FORMAT_32BIT_PLANAR, SPEAKERS_MONO},
	    {22050, 48000, AUDIO_FORMAT_FLOAT, SPEAKERS_5POINT1},
	    {32000, 96000, AUDIO_FORMAT_U8BIT, SPEAKERS_STEREO},
	};
	const double tone = 1000.0, amplitude = 0.5;
	const uint32_t block = 1024, blocks = 24;

	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " format "
						<< c.format << " layout " << c.layout);
		const audio_convert_info src = {c.from, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_MONO};
		const audio_convert_info dst = {c.to, c.format, c.layout};
		Planes in(1);
		// The whole tone is generated in one run and then cut into blocks, so its phase continues
		// over block edges. Making each block from zero would add jumps that disturb the pitch and
		// level measurements.
		for (uint32_t i = 0; i < block * blocks; i++)
			in[0].push_back((float)(amplitude * sin(2 * M_PI * tone * i / c.from)));

		Resampler rs(dst, src);
		ASSERT_NE(rs.get(), nullptr);
		Output out;
		for (uint32_t b = 0; b < blocks; b++)
			ASSERT_TRUE(rs.feed(in, (size_t)b * block, block, out));

		/* Length: all but what the filter still holds. */
		const double expected = (double)block * blocks * c.to / c.from;
		EXPECT_LE(out.frames, expected + 1);
		EXPECT_GE(out.frames, expected - 0.01 * expected);

		/* Pitch from rising zero crossings, level from the RMS, on the front left
		 * speaker past the filter's start. */
		double offset, scale;
		scale_of(c.format, offset, scale);
		// A fiftieth of a second, or 882 frames at 44100.
		const size_t skip = c.to / 50;
		double sum_sq = 0.0;
		size_t crossings = 0, first = 0, last = 0;
		double prev = 0.0;
		for (size_t f = skip; f < out.frames; f++) {
			const double v = (value_at(out, dst, 0, f) - offset) / scale;
			sum_sq += v * v;
			// On the first pass prev is still its initial value and not a sample, so that pass
			// can't count as a crossing.
			if (f > skip && prev < 0.0 && v >= 0.0) {
				if (!crossings)
					first = f;
				last = f;
				crossings++;
			}
			prev = v;
		}
		// This also guards the division below, since more than one crossing means last and first
		// differ.
		ASSERT_GT(crossings, 10u);
		// N crossings enclose N - 1 periods. At 48000 a 1000 Hz tone rises through zero every 48
		// frames, so 11 crossings span 480 frames and give 10 * 48000 / 480 = 1000.
		const double freq = (double)(crossings - 1) * c.to / (double)(last - first);
		EXPECT_NEAR(freq, tone, tone * 0.005);
		// A sine of amplitude 0.5 has an RMS of about 0.354. The tolerance of 0.02 leaves room for
		// the coarse steps of the 8-bit case.
		const double rms = sqrt(sum_sq / (out.frames - skip));
		EXPECT_NEAR(rms, amplitude / sqrt(2.0), 0.02);
	}
}

// The rates differ, so the filter has to keep some source samples between calls, and that
// remainder is what each later offset reports.
TEST(AudioResampler, DelayIsReportedInNanosecondsOfBufferedSource)
{
	const audio_convert_info src = {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO};
	const audio_convert_info dst = {44100, AUDIO_FORMAT_16BIT, SPEAKERS_STEREO};
	Resampler rs(dst, src);
	ASSERT_NE(rs.get(), nullptr);
	const Planes in = constant(2, {0.1f, 0.2f}, 1024 * 6);
	Output out;
	for (int b = 0; b < 6; b++)
		ASSERT_TRUE(rs.feed(in, (size_t)b * 1024, 1024, out));

	/* Nothing is buffered before the first block; afterwards a fraction of a
	 * millisecond of filter history at most, never a whole block. */
	EXPECT_EQ(out.offsets[0], 0u);
	for (size_t i = 1; i < out.offsets.size(); i++) {
		EXPECT_GT(out.offsets[i], 0u) << i;
		// One block of 1024 frames at 48000 lasts 21333333 ns in integer arithmetic; the ull
		// suffixes keep the product in 64 bits.
		EXPECT_LT(out.offsets[i], 1024ull * 1000000000ull / 48000) << i;
	}
}

// One resampler serves all sizes, so the output has to grow at 8192 and again at 20000, while the
// shorter blocks in between must report their own length and not that of an earlier, larger one.
TEST(AudioResampler, OutputBufferFollowsTheLargestBlock)
{
	const audio_convert_info src = {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO};
	const audio_convert_info dst = {48000, AUDIO_FORMAT_16BIT_PLANAR, SPEAKERS_STEREO};
	Resampler rs(dst, src);
	ASSERT_NE(rs.get(), nullptr);

	const uint32_t sizes[] = {64, 8192, 100, 20000, 1};
	for (uint32_t n : sizes) {
		SCOPED_TRACE(n);
		const Planes in = constant(2, {-0.5f, 0.25f}, n);
		// A fresh Output per block makes frames and the sample index relative to this block alone.
		Output out;
		ASSERT_TRUE(rs.feed(in, 0, n, out));
		ASSERT_EQ(out.frames, n);
		// The last frame is the one a too-short buffer would lose first. The expected values are
		// -0.5 * 32768 and 0.25 * 32768.
		EXPECT_EQ(value_at(out, dst, 0, n - 1), -16384);
		EXPECT_EQ(value_at(out, dst, 1, n - 1), 8192);
	}
}

TEST(AudioResampler, RefusesUnknownLayoutsAndNullHandles)
{
	const audio_convert_info good = {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO};
	const audio_convert_info layouts[] = {
	    {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_UNKNOWN},
	    {48000, AUDIO_FORMAT_FLOAT_PLANAR, (enum speaker_layout)7},
	    {48000, AUDIO_FORMAT_FLOAT_PLANAR, (enum speaker_layout)9},
	};
	// Each layout is tried first as the destination and then as the source. The inner braces give
	// each attempt its own LogCapture, so a count of one belongs to a single create call.
	for (const audio_convert_info &bad : layouts) {
		SCOPED_TRACE(bad.speakers);
		{
			LogCapture log;
			EXPECT_EQ(audio_resampler_create(&bad, &good), nullptr);
			EXPECT_EQ(log.count(), 1u);
			EXPECT_TRUE(log.has(LOG_ERROR, "swr_alloc_set_opts failed"));
		}
		{
			LogCapture log;
			EXPECT_EQ(audio_resampler_create(&good, &bad), nullptr);
			EXPECT_EQ(log.count(), 1u);
			EXPECT_TRUE(log.has(LOG_ERROR, "swr_alloc_set_opts failed"));
		}
	}

	EXPECT_EQ(audio_resampler_create(nullptr, &good), nullptr);
	EXPECT_EQ(audio_resampler_create(&good, nullptr), nullptr);

	uint8_t *out[MAX_AV_PLANES] = {};
	uint32_t frames = 7;
	uint64_t offset = 0;
	const uint8_t *in[MAX_AV_PLANES] = {};
	// A null handle must make resample return false, and destroying null must be harmless;
	// Resampler relies on the latter when creation has failed.
	EXPECT_FALSE(audio_resampler_resample(nullptr, out, &frames, &offset, in, 0));
	audio_resampler_destroy(nullptr);
}
