// Volume meters: sample and true peak over blocks of any length and alignment, the
// carried previous samples, and the levels a meter reports for a source's pushes.
#include "audio-test.h"
#include "zub-fader.h"
#include "zub-volmeter-peak.h"

#include <cmath>

TEST(VolmeterPeak, SamplePeakScansEverySample)
{
	struct Case {
		const char *what;
		std::vector<float> prev;
		std::vector<float> samples;
		float peak;
	};
	const Case cases[] = {
	    {"largest magnitude", {0, 0, 0, 0}, {0.1f, -0.7f, 0.3f, 0.2f}, 0.7f},
	    {"after the last group of four", {0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f, -0.9f}, 0.9f},
	    {"previous samples with their sign", {-0.9f, 0.2f, 0.0f, 0.1f}, {0.05f}, 0.2f},
	    {"previous samples above the block", {0.6f, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f}, 0.6f},
	    {"empty block", {0.3f, 0, 0, 0}, {}, 0.3f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_FLOAT_EQ(
		    zub_volmeter_sample_peak(c.prev.data(), c.samples.data(), c.samples.size()),
		    c.peak);
	}
}

TEST(VolmeterPeak, TruePeakFindsTheCrestBetweenSamples)
{
	/* A sine at a quarter of the rate sampled 45 degrees off its crests: every sample
	 * is 0.707, the wave between them reaches 1 (the short window overshoots a little). */
	std::vector<float> samples(64);
	for (size_t i = 0; i < samples.size(); i++)
		samples[i] = (float)sin(M_PI / 2 * (double)i + M_PI / 4);
	float prev[4] = {0, 0, 0, 0};
	float sample_peak = zub_volmeter_sample_peak(prev, samples.data(), samples.size());
	float true_peak = zub_volmeter_true_peak(prev, samples.data(), samples.size());
	EXPECT_NEAR(sample_peak, 0.7071f, 1e-4);
	EXPECT_GT(true_peak, 0.95f);
	EXPECT_LT(true_peak, 1.25f);

	/* the window taps of a single impulse: its own value and the largest tap */
	float impulse[5] = {0, 0, 0, 0, 0.5f};
	EXPECT_NEAR(zub_volmeter_true_peak(prev, impulse, 5), 0.5f, 1e-6);
}

TEST(VolmeterPeak, PreviousSamplesFollowTheBlocks)
{
	struct Case {
		std::vector<float> samples;
		std::vector<float> after;
	};
	const Case cases[] = {
	    {{}, {1, 2, 3, 4}},
	    {{9}, {2, 3, 4, 9}},
	    {{8, 9}, {3, 4, 8, 9}},
	    {{5, 6, 7, 8, 9, 10}, {7, 8, 9, 10}},
	};
	for (const Case &c : cases) {
		float prev[4] = {1, 2, 3, 4};
		zub_volmeter_update_prev(prev, c.samples.data(), c.samples.size());
		EXPECT_EQ(std::vector<float>(prev, prev + 4), c.after);
	}
}

class VolmeterTest : public AudioTest
{
      protected:
	struct Levels {
		int calls = 0;
		float magnitude[8], peak[8], input_peak[8];
	};
	static void record(void *param, const float magnitude[8], const float peak[8],
			   const float input_peak[8])
	{
		Levels *l = static_cast<Levels *>(param);
		l->calls++;
		std::copy(magnitude, magnitude + 8, l->magnitude);
		std::copy(peak, peak + 8, l->peak);
		std::copy(input_peak, input_peak + 8, l->input_peak);
	}
	/* Hands a block to the source's capture callbacks as a push would. */
	static void deliver(zub_source_t *source, const struct audio_data &data)
	{
		for (size_t i = source->audio.callbacks.num; i > 0; i--) {
			auto entry = source->audio.callbacks.array[i - 1];
			entry.callback(entry.param, source, &data, false);
		}
	}
};

TEST_F(VolmeterTest, ReportsLevelsAfterVolumeAndMuting)
{
	zub_source_t *source = make_source("metered");
	zub_volmeter_t *meter = zub_volmeter_create(ZUB_FADER_LOG);
	Levels levels;
	zub_volmeter_add_callback(meter, record, &levels);
	EXPECT_EQ(zub_volmeter_get_nr_channels(meter), 0);
	ASSERT_TRUE(zub_volmeter_attach_source(meter, source));

	push(source, 1024, 1000ull * 1000000000ull,
	     [](uint32_t i) { return i % 2 ? 0.5f : -0.5f; });
	ASSERT_EQ(levels.calls, 1);
	EXPECT_NEAR(levels.magnitude[0], -6.0206f, 1e-3);
	EXPECT_NEAR(levels.peak[1], -6.0206f, 1e-3);
	EXPECT_EQ(levels.peak[2], -INFINITY);
	EXPECT_EQ(zub_volmeter_get_nr_channels(meter), 2);

	struct Case {
		const char *what;
		void (*change)(zub_source_t *);
		float peak, input_peak;
	};
	const Case cases[] = {
	    {"volume 0.5", [](zub_source_t *s) { zub_source_set_volume(s, 0.5f); }, -12.0412f,
	     -6.0206f},
	    /* a user-muted source keeps showing its level */
	    {"user muted", [](zub_source_t *s) { zub_source_set_muted(s, true); }, -12.0412f,
	     -6.0206f},
	    /* silenced by disabling: the level drops, the input peak stays */
	    {"disabled",
	     [](zub_source_t *s) {
		     zub_source_set_muted(s, false);
		     zub_source_set_enabled(s, false);
	     },
	     -INFINITY, -6.0206f},
	};
	uint64_t ts = 1000ull * 1000000000ull;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		c.change(source);
		ts += frames_ns(1024);
		push(source, 1024, ts, [](uint32_t i) { return i % 2 ? 0.5f : -0.5f; });
		if (std::isinf(c.peak))
			EXPECT_EQ(levels.peak[0], c.peak);
		else
			EXPECT_NEAR(levels.peak[0], c.peak, 1e-3);
		EXPECT_NEAR(levels.input_peak[0], c.input_peak, 1e-3);
	}

	zub_volmeter_destroy(meter);
	int calls = levels.calls;
	push(source, 1024, ts + frames_ns(1024));
	EXPECT_EQ(levels.calls, calls);
}

/* Planes that are not 16-byte aligned are measured like any other, not reported as full
 * scale. */
TEST_F(VolmeterTest, UnalignedPlanesAreMeasured)
{
	zub_source_t *source = make_source("unaligned");
	zub_volmeter_t *meter = zub_volmeter_create(ZUB_FADER_CUBIC);
	Levels levels;
	zub_volmeter_add_callback(meter, record, &levels);
	zub_volmeter_attach_source(meter, source);

	const uint32_t frames = 1023;
	std::vector<float> storage(frames + 8, 0.25f);
	storage[1 + frames - 1] = -0.5f; /* the last sample, after the last group of four */
	zub_audio_data block = {};
	block.data[0] = reinterpret_cast<uint8_t *>(storage.data() + 1);
	block.data[1] = reinterpret_cast<uint8_t *>(storage.data() + 1);
	block.frames = frames;
	ASSERT_NE(reinterpret_cast<uintptr_t>(block.data[0]) % 16, 0u);

	struct audio_data data = {};
	for (int i = 0; i < 2; i++)
		data.data[i] = block.data[i];
	data.frames = frames;
	deliver(source, data);
	ASSERT_EQ(levels.calls, 1);
	EXPECT_NEAR(levels.input_peak[0], -6.0206f, 1e-3);
	EXPECT_NEAR(levels.input_peak[1], -6.0206f, 1e-3);
	zub_volmeter_destroy(meter);
}

/* A source's block carries a plane for every possible channel; those past the core's two
 * hold whatever was there before and must read silent, not as a level. */
TEST_F(VolmeterTest, ChannelsPastTheCoresReadSilent)
{
	zub_source_t *source = make_source("wide block");
	zub_volmeter_t *meter = zub_volmeter_create(ZUB_FADER_LOG);
	Levels levels;
	zub_volmeter_add_callback(meter, record, &levels);
	zub_volmeter_attach_source(meter, source);

	const uint32_t frames = 1024;
	std::vector<float> used(frames, 0.5f), stale(frames, 0.375f);
	struct audio_data data = {};
	for (int i = 0; i < 8; i++)
		data.data[i] = reinterpret_cast<uint8_t *>(i < 2 ? used.data() : stale.data());
	data.frames = frames;
	deliver(source, data);
	ASSERT_EQ(levels.calls, 1);
	for (int c = 0; c < 8; c++) {
		SCOPED_TRACE(c);
		if (c < 2) {
			EXPECT_NEAR(levels.magnitude[c], -6.0206f, 1e-3);
			continue;
		}
		EXPECT_EQ(levels.magnitude[c], -INFINITY);
		EXPECT_EQ(levels.peak[c], -INFINITY);
		EXPECT_EQ(levels.input_peak[c], -INFINITY);
	}
	zub_volmeter_destroy(meter);
}

TEST_F(VolmeterTest, StoresIntervalAndIgnoresZero)
{
	zub_volmeter_t *meter = zub_volmeter_create(ZUB_FADER_IEC);
	zub_volmeter_set_update_interval(meter, 50);
	zub_volmeter_set_update_interval(meter, 0);
	EXPECT_EQ(zub_volmeter_get_update_interval(meter), 50u);
	EXPECT_EQ(zub_volmeter_get_update_interval(nullptr), 0u);
	zub_volmeter_destroy(meter);
}
