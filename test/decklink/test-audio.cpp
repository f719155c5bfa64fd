/* Audio capture: the channels asked of the card and the speaker layout for each saved
 * channel format, repacking to the kept channels with the third and fourth exchanged,
 * packet times held to the expected time, and immediate timestamps without buffering. */
#include "decklink-test.h"

#include "util/platform.h"

#include <cmath>

namespace
{

constexpr int64_t kId = 21;
const char *const kModel = "DeckLink 8K Pro";
const std::vector<double> kFrequencies = {100, 200, 300, 400, 500, 600, 700, 800};

/* The card's sample of channel c at sample index i (as the driver makes them). */
int16_t card_sample(int c, uint64_t i)
{
	return (int16_t)std::lround(8000 *
				    std::sin(2 * M_PI * kFrequencies[c] / 48000.0 * (double)i));
}

/* First sample index of frame n of the 60 fps mode 5. */
uint64_t first_sample(uint64_t n)
{
	return n * 800;
}

} // namespace

class AudioTest : public DeckLinkCoreTest
{
      protected:
	int card_ = -1;
	void plug_card(int channels, const std::vector<int64_t> &jitter = {})
	{
		DeckLinkSimDevice card = capture_card(kModel, kId);
		card.max_audio_channels = channels;
		card_ = plug(card);
		decklink_sim_set_stepped(card_, true);
		DeckLinkSimSignal signal;
		signal.frequencies = kFrequencies;
		signal.audio_jitter_ns = jitter;
		decklink_sim_set_signal(card_, signal);
	}
	const struct zub_source_audio &record(zub_source_t *source)
	{
		return input_of(source)->GetInstance()->AudioRecord();
	}
};

TEST_F(AudioTest, ChannelFormatsChooseCardChannelsLayoutAndRepacking)
{
	const struct {
		const char *name;
		int device_channels;
		int saved;
		bool swap;
		uint32_t card_channels;
		enum speaker_layout layout;
		std::vector<int>
		    kept; /* card channel of each delivered channel; empty: unchanged */
	} cases[] = {
	    {"stereo", 8, 2, false, 2, SPEAKERS_STEREO, {}},
	    {"7 is saved as 5.1", 8, 7, false, 8, SPEAKERS_5POINT1, {0, 1, 2, 3, 4, 5}},
	    {"9 is saved as stereo", 8, 9, false, 2, SPEAKERS_STEREO, {}},
	    {"5.1 with swap", 8, 6, true, 8, SPEAKERS_5POINT1, {0, 1, 3, 2, 4, 5}},
	    {"2.1", 8, 3, false, 8, SPEAKERS_2POINT1, {0, 1, 2}},
	    {"4.1 with swap", 8, 5, true, 8, SPEAKERS_4POINT1, {0, 1, 3, 2, 4}},
	    {"7.1 with swap", 8, 8, true, 8, SPEAKERS_7POINT1, {0, 1, 3, 2, 4, 5, 6, 7}},
	    {"7.1 unchanged", 8, 8, false, 8, SPEAKERS_7POINT1, {}},
	    {"5.1 on a 2-channel device is unchanged", 2, 6, false, 8, SPEAKERS_5POINT1, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		plug_card(c.device_channels);
		zub_source_t *source = make_input(capture_json(
		    kId, kModel, 5,
		    "\"buffering\": true, \"channel_format\": " + std::to_string(c.saved) +
			", \"swap\": " + (c.swap ? "true" : "false")));
		ASSERT_NE(source, nullptr);
		ASSERT_TRUE(input_of(source)->IsCapturing());
		EXPECT_EQ(decklink_sim_input_state(card_).audio_channels, c.card_channels);

		ASSERT_TRUE(decklink_sim_step(card_, 2));
		const struct zub_source_audio &audio = record(source);
		EXPECT_EQ(audio.speakers, c.layout);
		EXPECT_EQ(audio.format, AUDIO_FORMAT_16BIT);
		EXPECT_EQ(audio.samples_per_sec, 48000u);
		ASSERT_EQ(audio.frames, first_sample(2) - first_sample(1));
		if (!c.kept.empty()) {
			const int16_t *samples = reinterpret_cast<const int16_t *>(audio.data[0]);
			const size_t n = c.kept.size();
			bool same = true;
			for (uint32_t i = 0; i < audio.frames && same; i++)
				for (size_t k = 0; k < n; k++)
					same =
					    same && samples[i * n + k] ==
							card_sample(c.kept[k], first_sample(1) + i);
			EXPECT_TRUE(same);
		}
		release_sources();
		decklink_sim_reset();
	}
}

TEST_F(AudioTest, NoChannelFormatEnablesNoAudio)
{
	plug_card(8);
	zub_source_t *source = make_input(capture_json(kId, kModel, 5, "\"channel_format\": 0"));
	ASSERT_NE(source, nullptr);
	EXPECT_EQ(decklink_sim_input_state(card_).audio_channels, 0u);
	ASSERT_TRUE(decklink_sim_step(card_, 1));
	EXPECT_EQ(record(source).frames, 0u);
}

TEST_F(AudioTest, PacketTimesAreHeldToTheExpectedTime)
{
	/* Frame 2's packet comes 15 ms late: it gets the expected time and the offset;
	 * frame 3 is then more than 1 ms early and resets it; frame 4's 5 ms stay. */
	plug_card(8, {0, 0, 15000000, 0, 5000000});
	zub_source_t *source = make_input(capture_json(kId, kModel, 1, "\"buffering\": true"));
	ASSERT_NE(source, nullptr);
	const uint64_t want[] = {0, 16666666, 33354167, 50041666, 71729166};
	for (uint64_t expected : want) {
		ASSERT_TRUE(decklink_sim_step(card_, 1));
		EXPECT_EQ(record(source).timestamp, expected);
	}
}

TEST_F(AudioTest, WithoutBufferingPacketsAreStampedNowMinusTheirDuration)
{
	plug_card(8);
	zub_source_t *source = make_input(capture_json(kId, kModel, 1, "\"buffering\": false"));
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(zub_source_async_unbuffered(source));
	for (int i = 0; i < 3; i++) {
		const uint64_t before = os_gettime_ns();
		ASSERT_TRUE(decklink_sim_step(card_, 1));
		const uint64_t after = os_gettime_ns();
		const struct zub_source_audio &audio = record(source);
		const uint64_t duration = (uint64_t)audio.frames * 1000000000ull / 48000;
		EXPECT_GE(audio.timestamp + duration, before);
		EXPECT_LE(audio.timestamp + duration, after);
	}
}
