/* Audio code conversions between the core and FFmpeg: layouts, sample formats and the
 * choice of a supported sample rate. */
#include "ffmpeg-audio-formats.h"

#include <gtest/gtest.h>

namespace
{

// Each pair is checked in both directions, so changing one of the two mappings without the other
// fails here.
TEST(SpeakerLayouts, MapOneToOneBothWays)
{
	struct {
		enum speaker_layout speakers;
		// One bit per speaker in FFmpeg's channel order. 2.1 is 0x7, that is front left, front
		// right and front centre, not the low-frequency bit.
		uint64_t mask;
	} cases[] = {{SPEAKERS_MONO, 0x4},      {SPEAKERS_STEREO, 0x3},    {SPEAKERS_2POINT1, 0x7},
		     {SPEAKERS_4POINT0, 0x107}, {SPEAKERS_4POINT1, 0x10F}, {SPEAKERS_5POINT1, 0x3F},
		     {SPEAKERS_7POINT1, 0x63F}};
	for (const auto &c : cases) {
		EXPECT_EQ(ffmpeg_channel_mask(c.speakers), c.mask) << c.speakers;
		EXPECT_EQ(ffmpeg_speaker_layout(c.mask), c.speakers) << std::hex << c.mask;
	}
}

TEST(SpeakerLayouts, UnknownOnEitherSideMapsToNothing)
{
	// Codes without a layout, a negative one included, must give an empty mask rather than a
	// neighbour's.
	for (int code : {0, 7, 9, -1})
		EXPECT_EQ(ffmpeg_channel_mask((enum speaker_layout)code), 0u) << code;
	/* 5.1 with side speakers and 2.1 with a low-frequency channel have no counterpart */
	for (uint64_t mask : {0x0ull, 0x60Full, 0xBull, 0x1ull})
		EXPECT_EQ(ffmpeg_speaker_layout(mask), SPEAKERS_UNKNOWN) << std::hex << mask;
}

// An unsupported format still returns a usable value, 16-bit interleaved, so only the flag tells
// it apart from a real AV_SAMPLE_FMT_S16.
TEST(SampleFormats, CounterpartsAndFallback)
{
	struct {
		enum AVSampleFormat in;
		enum audio_format out;
		bool supported;
	} cases[] = {
	    {AV_SAMPLE_FMT_U8, AUDIO_FORMAT_U8BIT, true},
	    {AV_SAMPLE_FMT_S16, AUDIO_FORMAT_16BIT, true},
	    {AV_SAMPLE_FMT_S32, AUDIO_FORMAT_32BIT, true},
	    {AV_SAMPLE_FMT_FLT, AUDIO_FORMAT_FLOAT, true},
	    {AV_SAMPLE_FMT_U8P, AUDIO_FORMAT_U8BIT_PLANAR, true},
	    {AV_SAMPLE_FMT_S16P, AUDIO_FORMAT_16BIT_PLANAR, true},
	    {AV_SAMPLE_FMT_S32P, AUDIO_FORMAT_32BIT_PLANAR, true},
	    {AV_SAMPLE_FMT_FLTP, AUDIO_FORMAT_FLOAT_PLANAR, true},
	    {AV_SAMPLE_FMT_DBL, AUDIO_FORMAT_16BIT, false},
	    {AV_SAMPLE_FMT_S64P, AUDIO_FORMAT_16BIT, false},
	    {AV_SAMPLE_FMT_NONE, AUDIO_FORMAT_16BIT, false},
	};
	for (const auto &c : cases) {
		// Starts as the opposite of the expected value, so a call that leaves the flag unwritten
		// is caught.
		bool supported = !c.supported;
		EXPECT_EQ(ffmpeg_to_audio_format(c.in, &supported), c.out) << c.in;
		EXPECT_EQ(supported, c.supported) << c.in;
		// The flag is optional; passing null must not change the format.
		EXPECT_EQ(ffmpeg_to_audio_format(c.in, nullptr), c.out) << c.in;
	}
}

TEST(SampleRates, ClosestSupportedRateFirstOnTies)
{
	// Rate lists end with 0.
	static const int rates_48_44[] = {48000, 44100, 0};
	static const int rates_32_48[] = {32000, 48000, 0};
	static const int rates_tie[] = {40000, 48000, 0};
	static const int empty[] = {0};
	struct {
		const int *rates;
		int target, want;
	} cases[] = {
	    {rates_48_44, 44100, 44100}, {rates_32_48, 44100, 48000}, {rates_tie, 44000, 40000},
	    {rates_tie, 48000, 48000},   {nullptr, 22050, 22050},     {empty, 22050, 22050},
	};
	// 44000 lies 4000 from both 40000 and 48000, and the first one listed wins. A null or empty
	// list returns the target unchanged.
	for (const auto &c : cases)
		EXPECT_EQ(ffmpeg_closest_sample_rate(c.rates, c.target), c.want) << c.target;
}

} // namespace
