// The audio of a transition: both slots weighted per sample by the progress at each
// sample's own time, a later child placed at its offset, the end of the audio part and
// the plain copy of slot A outside a switch.
#include "transitions-test.h"

namespace
{

const size_t PERIOD_BYTES = AUDIO_OUTPUT_FRAMES * sizeof(float);

/* The progress at ts of a switch that started at start and lasts duration ns. */
float progress(uint64_t ts, uint64_t start, uint64_t duration)
{
	if (ts <= start)
		return 0.0f;
	const uint64_t elapsed = ts - start;
	return elapsed >= duration ? 1.0f : (float)((double)elapsed / (double)duration);
}

class TransitionAudio : public TransitionsTest
{
      protected:
	void SetUp() override
	{
		TransitionsTest::SetUp();
		a = block("a", 8, 8);
		b = block("b", 8, 8);
		tr = transition("tr");
		block_of(a)->level = 1.0f;
		block_of(b)->level = 2.0f;
		zub_transition_set(tr, a);
	}
	void TearDown() override
	{
		zub_source_release(tr);
		zub_source_release(a);
		zub_source_release(b);
		TransitionsTest::TearDown();
	}

	/* One period: the blocks' audio, then the transition's mix of it. */
	bool period()
	{
		source_render_audio_tick(a, 0x3F, 2, TEST_RATE, PERIOD_BYTES);
		source_render_audio_tick(b, 0x3F, 2, TEST_RATE, PERIOD_BYTES);
		source_render_audio_tick(tr, 0x3F, 2, TEST_RATE, PERIOD_BYTES);
		return !zub_source_audio_pending(tr);
	}
	const float *out(size_t mix = 0, size_t channel = 0)
	{
		zub_source_get_audio_mix(tr, &mixed);
		return mixed.output[mix].data[channel];
	}

	zub_source_t *a = nullptr, *b = nullptr, *tr = nullptr;
	zub_source_audio_mix mixed = {};
};

} // namespace

TEST_F(TransitionAudio, EverySampleTakesTheWeightOfItsOwnMoment)
{
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 10, b));
	const uint64_t start = state(tr).start_time;
	const uint64_t duration = state(tr).duration;

	/* B starts 100 frames after A: its samples land 100 frames in, weighted by their
	 * own times. */
	struct {
		const char *what;
		uint64_t a_ts, b_ts;
		size_t b_offset;
	} cases[] = {
	    {"both at the start", start, start, 0},
	    {"b 100 frames later", start + zub_audio_ns(50, TEST_RATE),
	     start + zub_audio_ns(150, TEST_RATE), 100},
	};
	for (const auto &c : cases) {
		block_of(a)->audio_ts = c.a_ts;
		block_of(b)->audio_ts = c.b_ts;
		ASSERT_TRUE(period()) << c.what;
		EXPECT_EQ(zub_source_get_audio_timestamp(tr), c.a_ts) << c.what;

		for (size_t m : {0, 5}) {
			for (size_t ch : {0, 1}) {
				const float *o = out(m, ch);
				int wrong = 0;
				for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++) {
					float want =
					    1.0f *
					    (1.0f - progress(c.a_ts + zub_audio_ns(i, TEST_RATE),
							     start, duration));
					if (i >= c.b_offset) {
						const size_t j = i - c.b_offset;
						want +=
						    2.0f *
						    progress(c.b_ts + zub_audio_ns(j, TEST_RATE),
							     start, duration);
					}
					if (std::fabs(o[i] - want) > 1e-5f && !wrong++)
						ADD_FAILURE()
						    << c.what << " mix " << m << " sample " << i
						    << ": " << o[i] << " != " << want;
				}
			}
		}
	}
}

TEST_F(TransitionAudio, ChildMoreThanAPeriodLaterIsNotMixed)
{
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 10000, b));
	const uint64_t start = state(tr).start_time;
	block_of(a)->audio_ts = start;
	block_of(b)->audio_ts = start + zub_audio_ns(AUDIO_OUTPUT_FRAMES + 1, TEST_RATE) + 1;
	ASSERT_TRUE(period());
	const float *o = out();
	for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i += 100)
		EXPECT_LE(o[i], 1.0f) << i;
}

/* After the end, slot A's audio is copied as it is; the audio part ended at the mix whose
 * first sample lies past the end, and the switch with it since the video part was over. */
TEST_F(TransitionAudio, AudioPartEndsAtTheFirstPeriodPastTheEnd)
{
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 10, b));
	const uint64_t start = state(tr).start_time;
	TransitionSignals signals(tr);

	at(start + 20000000);
	zub_transition_video_render_direct(tr, ZUB_TRANSITION_SOURCE_B);
	EXPECT_TRUE(state(tr).transitioning_audio);

	block_of(a)->audio_ts = start + 20000000;
	block_of(b)->audio_ts = start + 20000000;
	ASSERT_TRUE(period());
	EXPECT_FALSE(state(tr).transitioning_audio);
	EXPECT_EQ(signals.summary(), "start 0/0, video_stop 1/1, stop 1/1");
	EXPECT_EQ(slot(tr, ZUB_TRANSITION_SOURCE_A), "b");
	const float *o = out(3, 1);
	EXPECT_FLOAT_EQ(o[0], 2.0f);
	EXPECT_FLOAT_EQ(o[AUDIO_OUTPUT_FRAMES - 1], 2.0f);
}

TEST_F(TransitionAudio, NoSlotWithAudioReportsNoAudio)
{
	EXPECT_FALSE(period());
	block_of(a)->audio_ts = 12345;
	EXPECT_TRUE(period());
	EXPECT_FLOAT_EQ(out()[10], 1.0f);
}
