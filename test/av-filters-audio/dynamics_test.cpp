/* Compressor, limiter and expander: coefficients, gain computation and presets. */
#include "audio-filter-common.h"
#include "compressor-internal.h"
#include "dynamics-dsp.h"
#include "filter-harness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

class Dynamics : public ::testing::Test
{
      protected:
	// Every expected number in the fixture's tests rests on this format: the time constants and
	// buffer lengths are counted in samples at 48 kHz, and the filters see two channels. It has to
	// be open before a harness creates its filter.
	void SetUp() override { fake_audio_set(48000, SPEAKERS_STEREO); }
	void TearDown() override { fake_audio_close(); }
};

// Takes the largest absolute sample over all planes in the half-open range [from, to). Indexes are
// not checked, so to must not exceed the block's frame count; an empty range gives 0.
float peak(const Block &b, uint32_t from, uint32_t to)
{
	float p = 0.0f;
	for (const auto &plane : b.planes)
		for (uint32_t i = from; i < to; i++)
			p = std::max(p, std::fabs(plane[i]));
	return p;
}

TEST_F(Dynamics, CompressorDefaultsAt48kHz)
{
	FilterHarness f(compressor_filter);
	auto *cd = f.as<compressor_data>();
	// Both coefficients have the form exp(-1 / (rate * seconds)): 6 ms is 288 samples and gives
	// 0.996534, 60 ms is 2880 samples and gives 0.999653.
	EXPECT_NEAR(cd->attack_gain, 0.996534f, 1e-6f);
	EXPECT_NEAR(cd->release_gain, 0.999653f, 1e-6f);
	// The slope is 1 - 1/ratio, so 0.9 stands for a ratio of 10.
	EXPECT_NEAR(cd->slope, 0.9f, 1e-6f);
	EXPECT_FLOAT_EQ(cd->output_gain, 1.0f);
	// 10 ms at 48 kHz.
	EXPECT_EQ(cd->envelope_buf_len, 480u);
	EXPECT_EQ(cd->num_channels, 2u);
	EXPECT_EQ(cd->sidechain_name, nullptr);
}

TEST(DynamicsGain, SteadyEnvelopeMapsThroughThresholdAndSlope)
{
	// The expected gain is slope * (threshold - envelope), capped at 0 dB, plus the output gain.
	// First row: 0.9 * (-18 + 8) = -9 dB. Second row: 0.9 * 2 would be a boost of 1.8 dB, so the
	// cap leaves 0.
	const struct {
		float env_db, threshold, slope, output_db, expect_db;
	} cases[] = {
	    {-8.0f, -18.0f, 0.9f, 0.0f, -9.0f}, /* compressor defaults */
	    {-20.0f, -18.0f, 0.9f, 0.0f, 0.0f}, /* below the threshold */
	    {-3.0f, -18.0f, 0.0f, 6.0f, 6.0f},  /* ratio 1: only the output gain */
	    {0.0f, -6.0f, 1.0f, 0.0f, -6.0f},   /* limiter */
	};
	for (const auto &c : cases) {
		// The signal is a constant 1.0, so each processed sample is the applied gain itself and
		// can be read back in decibels.
		std::vector<float> env(16, decibels_to_gain(c.env_db)), x(16, 1.0f);
		float *planes[1] = {x.data()};
		dynamics_apply_gain(env.data(), planes, 1, 16, c.threshold, c.slope,
				    decibels_to_gain(c.output_db));
		EXPECT_NEAR(gain_to_decibels(x[7]), c.expect_db, 1e-3f) << c.env_db;
	}
}

TEST(DynamicsEnvelope, KeepsTheLoudestChannelAndCarriesTheLastValue)
{
	std::vector<float> a(8, 0.2f), b(8, -0.8f), env(8);
	// The null plane in the middle must be skipped without ending the scan, since the loudest
	// channel comes after it. That channel is negative, so the envelope must also work on absolute
	// values.
	float *planes[3] = {a.data(), nullptr, b.data()};
	float carried = 0.0f;
	// With a coefficient of 0 for the rise, the envelope jumps from the carried 0 to 0.8 at the
	// first sample, which is why all eight values are equal.
	dynamics_envelope(env.data(), planes, 3, 8, 0.0f, 0.5f, &carried);
	for (float e : env)
		EXPECT_FLOAT_EQ(e, 0.8f);
	EXPECT_FLOAT_EQ(carried, 0.8f);
}

TEST_F(Dynamics, CompressorRatioOneAppliesOnlyOutputGain)
{
	FilterHarness f(compressor_filter, [](zub_data_t *s) {
		zub_data_set_double(s, "ratio", 1.0);
		zub_data_set_double(s, "output_gain", 6.0);
	});
	Block b(2, 1024, 0, [](size_t, uint32_t i) { return 0.9f * std::sin(0.05f * i); });
	const Block ref(2, 1024, 0, [](size_t, uint32_t i) { return 0.9f * std::sin(0.05f * i); });
	f.filter(&b.audio);
	// 6 dB is a factor of 10^(6/20) = 1.9953. The step of 37 samples visits different phases of
	// the sine without comparing every sample.
	for (uint32_t i = 0; i < 1024; i += 37)
		ASSERT_NEAR(b.planes[1][i], ref.planes[1][i] * 1.9953f, 1e-4f);
	/* Blocks longer than the initial 10 ms buffer grow it. */
	EXPECT_EQ(f.as<compressor_data>()->envelope_buf_len, 1024u);
}

TEST_F(Dynamics, LimiterBringsFullScaleSineToThresholdAndRecovers)
{
	FilterHarness f(limiter_filter);
	const float w = 2.0f * (float)M_PI * 1000.0f / 48000.0f;
	Block b(2, 4800, 0, [&](size_t, uint32_t i) { return std::sin(w * i); });
	f.filter(&b.audio);
	/* Almost instant: from the first cycle on, the peaks sit at -6 dB. */
	EXPECT_LE(peak(b, 0, 4800), 0.51f);
	// One cycle of 1 kHz is 48 samples, so this range starts with the second cycle. -6 dB is 0.501
	// in linear terms.
	EXPECT_NEAR(peak(b, 48, 4800), 0.5f, 0.01f);

	/* A quiet tone afterwards: the gain recovers with the 60 ms release. */
	Block q(2, 48000, 0, [&](size_t, uint32_t i) { return 0.1f * std::sin(w * i); });
	f.filter(&q.audio);
	// Within these 10 ms the envelope falls from about 1.0 to exp(-10/60) = 0.85, so the gain is
	// still near 0.5 / 0.85 = 0.59 and the 0.1 tone stays just under 0.06.
	EXPECT_LT(peak(q, 0, 480), 0.06f);
	// After 24000 samples, 500 ms, more than eight release times have passed and the gain is back
	// at 1.
	EXPECT_NEAR(peak(q, 24000, 48000), 0.1f, 0.002f);
}

TEST_F(Dynamics, ExpanderGateClampsReductionAtSixtyDecibels)
{
	FilterHarness f(expander_filter,
			[](zub_data_t *s) { zub_data_set_string(s, "presets", "gate"); });
	// Only the preset was set; the ratio and release time come from the defaults, which look at
	// the preset already present in the settings.
	EXPECT_EQ(zub_data_get_double(f.settings, "ratio"), 10.0);
	EXPECT_EQ(zub_data_get_int(f.settings, "release_time"), 125);

	/* 10 dB under the -40 dB threshold: 90 dB of reduction wanted, 60 applied. */
	const float level = decibels_to_gain(-50.0f);
	// Five one-second blocks let the smoothed gain settle; just the last sample of the last block
	// is measured.
	for (int k = 0; k < 5; k++) {
		Block b(2, 48000, 0, [&](size_t, uint32_t) { return level; });
		f.filter(&b.audio);
		if (k == 4) {
			EXPECT_NEAR(gain_to_decibels(b.planes[0][47999] / level), -60.0f, 0.1f);
			EXPECT_NEAR(gain_to_decibels(b.planes[1][47999] / level), -60.0f, 0.1f);
		}
	}
}

TEST_F(Dynamics, ExpanderLeavesSignalAboveThreshold)
{
	const char *detectors[] = {"RMS", "peak"};
	for (const char *d : detectors) {
		FilterHarness f(expander_filter,
				[&](zub_data_t *s) { zub_data_set_string(s, "detector", d); });
		// 20 dB above the -40 dB default threshold, so neither detector may reduce the level.
		const float level = decibels_to_gain(-20.0f);
		Block b(2, 9600, 0, [&](size_t, uint32_t) { return level; });
		f.filter(&b.audio);
		EXPECT_NEAR(b.planes[0][9599], level, 1e-5f) << d;
	}
}

TEST_F(Dynamics, ExpanderPresetSwitchResetsEverySetting)
{
	FilterHarness f(expander_filter,
			[](zub_data_t *s) { zub_data_set_string(s, "presets", "gate"); });
	f.update([](zub_data_t *s) {
		zub_data_set_double(s, "ratio", 4.0);
		zub_data_set_double(s, "threshold", -30.0);
		zub_data_set_int(s, "attack_time", 50);
		zub_data_set_int(s, "release_time", 400);
		zub_data_set_double(s, "output_gain", 3.0);
		zub_data_set_string(s, "detector", "peak");
	});
	// The preset did not change in this update, so the values set by hand survive; they are reset
	// by a change of preset.
	EXPECT_EQ(zub_data_get_double(f.settings, "ratio"), 4.0);

	f.update([](zub_data_t *s) { zub_data_set_string(s, "presets", "expander"); });
	const struct {
		const char *key;
		double value;
	} numbers[] = {{"ratio", 2.0},
		       {"threshold", -40.0},
		       {"attack_time", 10.0},
		       {"release_time", 50.0},
		       {"output_gain", 0.0}};
	for (const auto &n : numbers)
		EXPECT_EQ(zub_data_get_double(f.settings, n.key), n.value) << n.key;
	EXPECT_STREQ(zub_data_get_string(f.settings, "detector"), "RMS");
	EXPECT_STREQ(zub_data_get_string(f.settings, "presets"), "expander");

	/* And back to the gate: its own defaults. */
	f.update([](zub_data_t *s) { zub_data_set_string(s, "presets", "gate"); });
	EXPECT_EQ(zub_data_get_double(f.settings, "ratio"), 10.0);
	EXPECT_EQ(zub_data_get_int(f.settings, "release_time"), 125);
}

} // namespace
