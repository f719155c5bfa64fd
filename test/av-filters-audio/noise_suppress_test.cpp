/* Noise suppression: 10 ms segments, one block of delay, resampling for RNNoise at
 * other rates, flushing on time jumps, and method switches reusing their states. */
#include "noise-suppress-harness.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{

constexpr uint64_t kMs = 1000000ULL;

class NoiseSuppress : public ::testing::Test
{
      protected:
	void SetUp() override { fake_audio_set(48000, SPEAKERS_STEREO); }
	void TearDown() override
	{
		// Recording is switched on by single tests and outlives their harness, so it is switched
		// off here for the next test.
		rnnoise_standin_record(false);
		fake_audio_close();
	}
	// As a member it is set up before SetUp and restored after TearDown, so a runtime folder
	// configured on the machine cannot change the results.
	ScopedEnv no_sdk{"NVAFX_SDK_DIR", nullptr};
};

// The offset continues the phase from one block to the next, and adding c shifts each channel by
// one radian so that the channels differ.
float tone(size_t c, uint32_t i, uint32_t offset, float rate)
{
	return 0.3f * std::sin(2.0f * (float)M_PI * 440.0f * (float)(i + offset) / rate + c);
}

TEST_F(NoiseSuppress, FirstBlockHeldBackThenHandedOnTenMillisecondsEarlier)
{
	const char *methods[] = {"speex", "rnnoise"};
	for (const char *m : methods) {
		FilterHarness f(noise_suppress_filter_v2, ns_method(m));
		auto *ng = f.as<noise_suppress_data>();
		EXPECT_EQ(ng->frames, 480u);
		EXPECT_EQ(ng->channels, 2u);
		// At 48 kHz no rate conversion is needed, so no resampler is created.
		EXPECT_EQ(ng->rnn_resampler, nullptr);

		const uint64_t t0 = 5000 * kMs;
		Block b1(2, 1024, t0, [](size_t c, uint32_t i) { return tone(c, i, 0, 48000); });
		// 1024 samples contain two whole segments, 960 samples; the other 64 wait. That is too
		// little to hand on a block of 1024, hence null.
		EXPECT_EQ(f.filter(&b1.audio), nullptr) << m;

		Block b2(2, 1024, t0 + 21 * kMs,
			 [](size_t c, uint32_t i) { return tone(c, i, 1024, 48000); });
		// Now 2048 samples have arrived, making four segments or 1920 processed samples, enough to
		// hand on the first block. Its frame count and time are the first block's, less 10 ms.
		struct zub_audio_data *out = f.filter(&b2.audio);
		ASSERT_NE(out, nullptr) << m;
		EXPECT_EQ(out->frames, 1024u);
		EXPECT_EQ(out->timestamp, t0 - 10 * kMs);
		EXPECT_NE(out->data[0], nullptr);
		EXPECT_NE(out->data[1], nullptr);
	}
}

TEST_F(NoiseSuppress, RnnoiseGetsWholeFramesScaledToSixteenBitRange)
{
	rnnoise_standin_record(true);
	FilterHarness f(noise_suppress_filter_v2);
	// Exactly two segments of 480, with a different level per channel so that the recorded frames
	// can be told apart.
	Block b(2, 960, 1000 * kMs, [](size_t c, uint32_t i) { return c ? -0.5f : 0.25f; });
	f.filter(&b.audio);
	ASSERT_EQ(rnnoise_standin_frames(), 4u); /* two segments, two channels */
	// Frames are recorded channel by channel within a segment: frame 0 is the first channel at
	// 0.25 * 32768 = 8192, frame 1 the second at -16384.
	EXPECT_FLOAT_EQ(rnnoise_standin_frame(0)[100], 0.25f * 32768.0f);
	EXPECT_FLOAT_EQ(rnnoise_standin_frame(1)[100], -0.5f * 32768.0f);
}

TEST_F(NoiseSuppress, At44kHzSegmentsAre441SamplesAndFramesTheLast480Resampled)
{
	// Replaces the fixture's output before the harness exists, because the filter takes its rate
	// and channel count from the output when it is created.
	fake_audio_set(44100, SPEAKERS_MONO);
	rnnoise_standin_record(true);
	FilterHarness f(noise_suppress_filter_v2);
	auto *ng = f.as<noise_suppress_data>();
	EXPECT_EQ(ng->frames, 441u);
	EXPECT_EQ(ng->channels, 1u);
	ASSERT_NE(ng->rnn_resampler, nullptr);
	ASSERT_NE(ng->rnn_resampler_back, nullptr);
	ASSERT_NE(ng->nvafx_resampler, nullptr);

	/* A constant level: once the resampler's filter is filled, every 480-sample
	 * frame carries that level over its whole length (the last samples of the
	 * resampled segment, not a zero-padded head). */
	for (int k = 0; k < 10; k++) {
		// Each block is exactly one 10 ms segment and the timestamps advance by 10 ms, so nothing
		// is flushed and each block yields one frame.
		Block b(1, 441, (1000 + 10 * k) * kMs, [](size_t, uint32_t) { return 0.5f; });
		f.filter(&b.audio);
	}
	ASSERT_EQ(rnnoise_standin_frames(), 10u);
	const float *last = rnnoise_standin_frame(9);
	// The tolerance of 200 is about 1.2 % of 16384 and leaves room for the resampler's ripple.
	EXPECT_NEAR(last[0], 0.5f * 32768.0f, 200.0f);
	EXPECT_NEAR(last[479], 0.5f * 32768.0f, 200.0f);
	/* The first segment: the resampler holds back part of it, so its frame begins
	 * with zeros where there were no resampled samples. */
	EXPECT_EQ(rnnoise_standin_frame(0)[0], 0.0f);
}

TEST_F(NoiseSuppress, JumpOfMoreThanOneSecondFlushesQueuedAudio)
{
	const struct {
		int64_t jump_ms;
		bool output;
	} cases[] = {
	    {21, true},     /* the next block as usual */
	    {1001, false},  /* forward jump */
	    {-1001, false}, /* a looping source going back */
	    {-999, true},
	};
	for (const auto &c : cases) {
		// Each case gets a new instance, so no queued audio or timestamp carries over from the
		// case before.
		FilterHarness f(noise_suppress_filter, ns_method("speex"));
		const uint64_t t0 = 10000 * kMs;
		Block b1(2, 1024, t0);
		ASSERT_EQ(f.filter(&b1.audio), nullptr);
		// Computed in signed arithmetic so that negative jumps work. The limit applies in both
		// directions: 999 ms back still counts as continuous, 1001 ms does not.
		Block b2(2, 1024, (uint64_t)((int64_t)t0 + c.jump_ms * (int64_t)kMs));
		struct zub_audio_data *out = f.filter(&b2.audio);
		// After a flush the second block is alone in the queue, and like any first block of 1024
		// it yields nothing yet.
		EXPECT_EQ(out != nullptr, c.output) << c.jump_ms;
		if (out) {
			// What comes out is the first block, so the time is derived from t0 and not from the
			// jumped timestamp.
			EXPECT_EQ(out->timestamp, t0 - 10 * kMs);
		}
	}
}

TEST_F(NoiseSuppress, SpeexAtMinusSixtyDecibelsSilencesSteadyNoise)
{
	FilterHarness f(noise_suppress_filter, [](zub_data_t *s) {
		zub_data_set_string(s, "method", "speex");
		zub_data_set_int(s, "suppress_level", -60);
	});
	EXPECT_EQ(f.as<noise_suppress_data>()->suppress_level, -60);
	uint32_t seed = 1;
	auto noise = [&seed](size_t, uint32_t) {
		// A generator with a fixed seed makes each run identical. The upper 24 bits are mapped to
		// [0, 1), then shifted and scaled to -0.05 to 0.05.
		seed = seed * 1664525u + 1013904223u;
		return 0.1f * ((float)(seed >> 8) / (float)(1 << 24) - 0.5f);
	};
	double in_energy = 0.0, out_energy = 0.0;
	// 300 blocks of 10 ms. The first two seconds are left out of the sums so that speex has time
	// to adapt to the noise.
	for (int k = 0; k < 300; k++) {
		Block b(2, 480, (1000 + 10 * k) * kMs, noise);
		for (float v : b.planes[0])
			in_energy += k >= 200 ? (double)v * v : 0.0;
		struct zub_audio_data *out = f.filter(&b.audio);
		// Output is summed over one block less than input, 99 against 100. That shifts the result
		// by about 0.04 dB, which does not matter against the 20 dB limit.
		if (out && k >= 201)
			for (uint32_t i = 0; i < out->frames; i++) {
				const float v = b.at(out, 0, i);
				out_energy += (double)v * v;
			}
	}
	// The lower bound keeps the division finite should the output be pure zeros.
	const double reduction_db = 10.0 * std::log10(in_energy / std::max(out_energy, 1e-20));
	EXPECT_GT(reduction_db, 20.0);
}

TEST_F(NoiseSuppress, MethodSwitchesReuseStatesAndBuffers)
{
	FilterHarness f(noise_suppress_filter, ns_method("speex"));
	auto *ng = f.as<noise_suppress_data>();
	void *storage = ng->segment_storage;
	SpeexPreprocessState *spx = ng->spx_states[1];
	DenoiseState *rnn = ng->rnn_states[1];
	// Both kinds of state exist although speex is selected: they are created up front, whichever
	// method is chosen.
	ASSERT_NE(spx, nullptr);
	ASSERT_NE(rnn, nullptr);

	const char *sequence[] = {"rnnoise", "speex", "nvafx", "rnnoise", "speex"};
	for (const char *m : sequence) {
		// An update may change only the flags. The addresses must stay the same, because a switch
		// that allocated anew would lose what the states have learnt.
		f.update(ns_method(m));
		EXPECT_EQ(ng->segment_storage, storage) << m;
		EXPECT_EQ(ng->spx_states[1], spx) << m;
		EXPECT_EQ(ng->rnn_states[1], rnn) << m;
		EXPECT_EQ(ng->use_rnnoise.load(), strcmp(m, "rnnoise") == 0) << m;
		/* Without "NVAFX_SDK_DIR" the nvafx method falls back to speex. */
		EXPECT_FALSE(ng->use_nvafx.load()) << m;
	}
}

TEST_F(NoiseSuppress, FormOffersTwoMethodsWithoutRuntimeFolder)
{
	const struct {
		bool with_instance;
	} cases[] = {{true}, {false}};
	for (const auto &c : cases) {
		FilterHarness f(noise_suppress_filter_v2);
		// The form must also be built without an instance, so the offered methods cannot depend on
		// instance data.
		zub_properties_t *props = f.info.get_properties(c.with_instance ? f.data : nullptr);
		zub_property_t *method = zub_properties_get(props, "method");
		ASSERT_NE(method, nullptr);
		// With the folder variable unset the nvafx item is left out altogether, not listed as
		// disabled.
		EXPECT_EQ(zub_property_list_item_count(method), 2u);
		EXPECT_STREQ(zub_property_list_item_string(method, 1), "rnnoise");

		/* The method callback shows the level only for speex. */
		zub_data_set_string(f.settings, "method", "speex");
		// A true result asks for the form to be refreshed, which the changed visibility needs.
		EXPECT_TRUE(zub_property_modified(method, f.settings));
		EXPECT_TRUE(zub_property_visible(zub_properties_get(props, "suppress_level")));
		EXPECT_FALSE(zub_property_visible(zub_properties_get(props, "intensity")));
		zub_properties_destroy(props);
	}
}

TEST_F(NoiseSuppress, VersionsDifferOnlyInDefaultMethodAndOffering)
{
	const struct {
		const struct zub_source_info *info;
		const char *method;
		uint32_t flags;
		uint32_t version;
	} cases[] = {
	    {&noise_suppress_filter, "speex", ZUB_SOURCE_AUDIO | ZUB_SOURCE_CAP_DISABLED, 0},
	    {&noise_suppress_filter_v2, "rnnoise", ZUB_SOURCE_AUDIO, 2},
	};
	for (const auto &c : cases) {
		zub_data_t *s = zub_data_create();
		c.info->get_defaults(s);
		EXPECT_STREQ(zub_data_get_string(s, "method"), c.method);
		EXPECT_EQ(zub_data_get_int(s, "suppress_level"), -30);
		EXPECT_EQ(zub_data_get_double(s, "intensity"), 1.0);
		EXPECT_EQ(c.info->output_flags, c.flags);
		EXPECT_EQ(c.info->version, c.version);
		// Both records share one id, so the version number, 0 or 2, is what tells them apart.
		EXPECT_STREQ(c.info->id, "noise_suppress_filter");
		zub_data_release(s);
	}
}

} // namespace
