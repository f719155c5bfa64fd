/* Decibel conversions and the gain, noise gate and polarity filters. */
#include "audio-filter-common.h"
#include "filter-harness.h"
#include "simple-audio-dsp.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{

// Checks the code at two levels: the conversions and the noise gate state are called directly and
// compared with computed values, while the gain, gate and polarity filters run whole through the
// harness. The fixture provides the 48 kHz stereo output for the harness tests; the direct tests
// pass the rate to the gate themselves. A gate state is zeroed, configured and then processed, and
// it carries its detector level and attenuation from one call to the next.
class SimpleFilters : public ::testing::Test
{
      protected:
	void SetUp() override { fake_audio_set(48000, SPEAKERS_STEREO); }
	void TearDown() override { fake_audio_close(); }
};

TEST(Decibels, ToGainCoversFiniteAndNonFiniteValues)
{
	const float inf = std::numeric_limits<float>::infinity();
	const struct {
		float db;
		float gain;
	} cases[] = {
	    {0.0f, 1.0f}, {6.0f, 1.9953f}, {-30.0f, 0.031623f}, {-6.0f, 0.50119f},
	    {inf, 0.0f},  {-inf, 0.0f},    {NAN, 0.0f},
	};
	// The gain is 10^(dB/20), so 6 dB gives 1.9953. A value that is not finite gives 0, plus
	// infinity included, so it silences the sound instead of blowing it up.
	for (const auto &c : cases)
		EXPECT_NEAR(decibels_to_gain(c.db), c.gain, 1e-4f) << "db " << c.db;
}

TEST(Decibels, FromGainIsMinusInfinityOnlyForExactZero)
{
	EXPECT_EQ(gain_to_decibels(0.0f), -std::numeric_limits<float>::infinity());
	EXPECT_NEAR(gain_to_decibels(1.0f), 0.0f, 1e-6f);
	EXPECT_NEAR(gain_to_decibels(0.5f), -6.0206f, 1e-3f);
	EXPECT_TRUE(std::isfinite(gain_to_decibels(1e-30f)));
}

TEST_F(SimpleFilters, GainMultipliesEveryChannelBySettingInDecibels)
{
	const struct {
		double db;
		float factor;
	} cases[] = {{0.0, 1.0f}, {6.0, 1.9953f}, {-30.0, 0.031623f}};
	for (const auto &c : cases) {
		FilterHarness f(gain_filter,
				[&](zub_data_t *s) { zub_data_set_double(s, "db", c.db); });
		Block b(2, 64, 0,
			[](size_t ch, uint32_t i) { return (ch ? -0.25f : 0.5f) + i * 0.001f; });
		// The filter works in place and returns the block it was given, so the expected values
		// come from a second block filled the same way.
		const Block ref(2, 64, 0, [](size_t ch, uint32_t i) {
			return (ch ? -0.25f : 0.5f) + i * 0.001f;
		});
		ASSERT_EQ(f.filter(&b.audio), &b.audio);
		for (size_t ch = 0; ch < 2; ch++)
			for (uint32_t i = 0; i < 64; i++)
				ASSERT_NEAR(b.planes[ch][i], ref.planes[ch][i] * c.factor, 1e-4f)
				    << "db " << c.db;
	}
}

TEST_F(SimpleFilters, GainSkipsMissingPlanes)
{
	FilterHarness f(gain_filter, [](zub_data_t *s) { zub_data_set_double(s, "db", 6.0); });
	Block b(2, 8, 0, [](size_t, uint32_t) { return 0.5f; });
	b.audio.data[1] = nullptr;
	f.filter(&b.audio);
	EXPECT_NEAR(b.planes[0][0], 0.5f * 1.9953f, 1e-4f);
	// The block still owns the second plane's samples, which must stay as they were when the
	// filter sees a null pointer.
	EXPECT_EQ(b.planes[1][0], 0.5f);
}

TEST(NoiseGateRates, DefaultsAt48kHz)
{
	noise_gate_state g = {};
	noise_gate_configure(&g, 48000.0f, 2, -26.0f, -32.0f, 25, 200, 150);
	EXPECT_NEAR(g.open_threshold, 0.050119f, 1e-6f);
	EXPECT_NEAR(g.close_threshold, 0.025119f, 1e-6f);
	// 25 ms at 48 kHz is 1200 frames, so each frame adds 1/1200; 150 ms of release is 7200 frames
	// in the same way.
	EXPECT_NEAR(g.attack_rate, 1.0f / 1200.0f, 1e-9f);
	EXPECT_NEAR(g.release_rate, 1.0f / 7200.0f, 1e-9f);
	EXPECT_NEAR(g.hold_time, 0.2f, 1e-7f);
	EXPECT_NEAR(g.decay_rate, 0.000039f, 5e-7f);
	EXPECT_NEAR(g.sample_period, 1.0f / 48000.0f, 1e-12f);
}

/* Runs frames of constant level through a gate and returns the per-frame attenuation. */
std::vector<float> gate_trace(noise_gate_state &g, float level, uint32_t frames)
{
	std::vector<float> x(frames, level), y(frames, level);
	float *planes[2] = {x.data(), y.data()};
	noise_gate_process(&g, planes, frames);
	// Dividing out the constant input leaves the attenuation; at level 0 there is nothing to
	// divide by and the trace is 0.
	for (uint32_t i = 0; i < frames; i++)
		x[i] = level != 0.0f ? x[i] / level : 0.0f;
	return x;
}

TEST(NoiseGateTiming, OpensOnSecondLoudFrameAndFadesInWithAttack)
{
	const struct {
		int attack_ms;
		float at_second_frame;
		size_t still_fading; /* a frame before full level (0: none) */
		size_t full;         /* a frame at full level */
	} cases[] = {
	    {0, 1.0f, 0, 1}, /* zero attack: full level as soon as it opens */
	    {25, 1.0f / 1200, 1150, 1210},
	};
	for (const auto &c : cases) {
		noise_gate_state g = {};
		noise_gate_configure(&g, 48000.0f, 2, -26.0f, -32.0f, c.attack_ms, 200, 150);
		auto att = gate_trace(g, 0.5f, 2000);
		/* The first loud frame after silence opens and closes the gate in one go. */
		EXPECT_EQ(att[0], 0.0f) << c.attack_ms;
		// With 25 ms of attack, frame n is at n/1200: frame 1150 has reached only 0.958, and frame
		// 1210 is a few frames past the end of the fade.
		EXPECT_NEAR(att[1], c.at_second_frame, 1e-6f) << c.attack_ms;
		if (c.still_fading) {
			EXPECT_LT(att[c.still_fading], 1.0f) << c.attack_ms;
		}
		EXPECT_FLOAT_EQ(att[c.full], 1.0f) << c.attack_ms;
	}
}

TEST(NoiseGateTiming, HoldsAfterClosingThenReleases)
{
	const struct {
		int release_ms;
		size_t silent_after; /* frames from the release start to silence */
	} cases[] = {
	    {0, 0},
	    {150, 7300},
	};
	for (const auto &c : cases) {
		noise_gate_state g = {};
		noise_gate_configure(&g, 48000.0f, 2, -26.0f, -32.0f, 0, 200, c.release_ms);
		// 0.1 s of loud input with no attack opens the gate fully and leaves the detector at 0.5
		// for the decay below.
		gate_trace(g, 0.5f, 4800);
		ASSERT_TRUE(g.open);
		ASSERT_FLOAT_EQ(g.attenuation, 1.0f);

		/* Quiet input: the detector decays from 0.5 to the close threshold in about
		 * 12160 frames, the gate then holds full level for 0.2 s (9600 frames). */
		auto att = gate_trace(g, 0.001f, 40000);
		size_t release = 0;
		// The first frame below full level marks the release; 12160 + 9600 = 21760 lies well
		// inside the range allowed.
		while (release < att.size() && att[release] == 1.0f)
			release++;
		EXPECT_GT(release, 21650u) << c.release_ms;
		EXPECT_LT(release, 21850u) << c.release_ms;
		EXPECT_EQ(att[release + c.silent_after], 0.0f) << c.release_ms;
		if (c.release_ms) {
			// Halfway through the 7200 release frames half the level is left.
			EXPECT_NEAR(att[release + 3600], 0.5f, 0.01f);
		}
	}
}

TEST_F(SimpleFilters, NoiseGateUpdateResetsToClosed)
{
	FilterHarness f(noise_gate_filter,
			[](zub_data_t *s) { zub_data_set_int(s, "attack_time", 0); });
	Block loud(2, 4800, 0, [](size_t, uint32_t) { return 0.5f; });
	f.filter(&loud.audio);
	ASSERT_EQ(loud.planes[0][4799], 0.5f);

	f.update([](zub_data_t *s) { zub_data_set_int(s, "attack_time", 25); });
	Block again(2, 4800, 0, [](size_t, uint32_t) { return 0.5f; });
	f.filter(&again.audio);
	/* Closed and silent after the update, so the source fades in once more. */
	EXPECT_EQ(again.planes[0][0], 0.0f);
	// Frame n is at n/1200, so frame 100 gives 0.5 * 0.0833 = 0.0417.
	EXPECT_NEAR(again.planes[1][100], 0.5f * 100.0f / 1200.0f, 1e-5f);
}

TEST_F(SimpleFilters, InvertPolarityTwiceRestoresInputAndStopsAtFirstMissingPlane)
{
	FilterHarness f(invert_polarity_filter);
	// The filter keeps no data of its own: its instance is the source pointer.
	EXPECT_EQ(f.data, &f.source);

	auto gen = [](size_t c, uint32_t i) { return std::sin(0.01f * i + c); };
	Block b(3, 256, 0, gen);
	const Block ref(3, 256, 0, gen);
	f.filter(&b.audio);
	EXPECT_EQ(b.planes[0][5], -ref.planes[0][5]);
	EXPECT_EQ(b.planes[2][5], -ref.planes[2][5]);
	f.filter(&b.audio);
	EXPECT_EQ(b.planes, ref.planes);

	b.audio.data[1] = nullptr;
	f.filter(&b.audio);
	EXPECT_EQ(b.planes[0][5], -ref.planes[0][5]);
	// Plane 2 comes after the missing plane 1, so it is not inverted.
	EXPECT_EQ(b.planes[2][5], ref.planes[2][5]);
}

} // namespace
