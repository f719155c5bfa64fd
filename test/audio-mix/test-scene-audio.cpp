// The arithmetic of composite audio mixes: visibility factors from show and hide moments
// inside a tick, actions that wait for a later tick, and a child's audio added at its
// offset times the factors.
#include "audio-test.h"
#include "zub-scene-audio-mix.h"

#include <vector>

namespace
{
// Tests two steps of composite mixing apart from any scene or mixer. First, dated show and hide
// actions become one factor per output frame: zub_visibility_apply takes them in time order until
// one lies beyond the tick, and zub_visibility_finish fills the remaining frames. Second,
// zub_audio_add_child_mix adds a child's planes to the output at a frame offset, times such
// factors. No source is created here; the buffers are plain vectors.
struct Action {
	bool visible;
	uint64_t ts;
};

/* Factors of one tick at T for an item starting with visibility start. */
std::vector<float> factors_for(bool start, const std::vector<Action> &actions, uint64_t T,
			       size_t *applied)
{
	// -1 is neither shown nor hidden, so a frame that the fill skipped fails the comparison.
	std::vector<float> factors(AUDIO_OUTPUT_FRAMES, -1.0f);
	zub_visibility_fill fill = {factors.data(), 0, start};
	*applied = 0;
	for (const Action &a : actions) {
		// A refused action stops the loop, because later ones must not overtake it.
		if (!zub_visibility_apply(&fill, a.visible, a.ts, T, TEST_RATE))
			break;
		(*applied)++;
	}
	zub_visibility_finish(&fill);
	return factors;
}
} // namespace

TEST(SceneAudioFactors, SwitchAtTheFrameOfEachMoment)
{
	const uint64_t T = 1000ull * 1000000000ull;
	// Frame 512 starts at 10666666.7 ns. The value is rounded up, as 10666666 would be cut to
	// frame 511.
	const uint64_t f512 = T + 10666667ull; /* frame 512 */
	const uint64_t f256 = T + 5333334ull;  /* frame 256 */
	const uint64_t f768 = T + 16000000ull; /* frame 768 */
	struct Case {
		const char *what;
		bool start;
		std::vector<Action> actions;
		size_t applied;
		size_t audible_from, audible_to; /* frames with factor 1 */
	};
	// A tick lasts 21.33 ms, so an action 30 ms in is refused and the item keeps its starting
	// state throughout. One dated 5 ns early counts from frame 0.
	const std::vector<Case> cases = {
	    {"hidden in the middle", true, {{false, f512}}, 1, 0, 512},
	    {"shown in the middle", false, {{true, f512}}, 1, 512, 1024},
	    {"shown and hidden in one tick", false, {{true, f256}, {false, f768}}, 2, 256, 768},
	    {"dated before the tick: from frame 0", false, {{true, T - 5}}, 1, 0, 1024},
	    {"beyond the tick: waits", true, {{false, T + 30000000ull}}, 0, 0, 1024},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		size_t applied = 0;
		std::vector<float> f = factors_for(c.start, c.actions, T, &applied);
		EXPECT_EQ(applied, c.applied);
		for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++) {
			float expected = i >= c.audible_from && i < c.audible_to ? 1.0f : 0.0f;
			ASSERT_EQ(f[i], expected) << i;
		}
	}
}

TEST(SceneAudioFactors, WithoutAnAudioTimestampEveryActionApplies)
{
	// With a tick time of 0 there are no frames to place the action in. It applies at once,
	// however far ahead it is dated, and the null factors must not be written.
	zub_visibility_fill fill = {nullptr, 0, true};
	EXPECT_TRUE(zub_visibility_apply(&fill, false, 5000ull * 1000000000ull, 0, TEST_RATE));
	EXPECT_FALSE(fill.current);
}

TEST(SceneAudioMix, ChildAudioIsAddedAtItsOffsetTimesTheFactors)
{
	std::vector<float> out_planes(MAX_AUDIO_MIXES * 2 * AUDIO_OUTPUT_FRAMES, 0.0f);
	std::vector<float> child_planes(MAX_AUDIO_MIXES * 2 * AUDIO_OUTPUT_FRAMES, 1.0f);
	zub_source_audio_mix out = {}, child = {};
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		for (size_t c = 0; c < 2; c++) {
			// Planes lie one after another, two channels per mix: mix 2, channel 1 starts at (2 x
			// 2 + 1) x 1024 = 5120.
			out.output[mix].data[c] = &out_planes[(mix * 2 + c) * AUDIO_OUTPUT_FRAMES];
			child.output[mix].data[c] =
			    &child_planes[(mix * 2 + c) * AUDIO_OUTPUT_FRAMES];
		}
	}
	std::vector<float> factors(AUDIO_OUTPUT_FRAMES, 1.0f);
	std::fill(factors.begin() + 600, factors.end(), 0.0f);

	// The mask selects mixes 0 and 2. With offset 100, child frame 0 lands on output frame 100,
	// and the child's last 100 frames fall outside the output.
	zub_audio_add_child_mix(&out, &child, 0x1 | 0x4, 2, 100, factors.data());
	EXPECT_EQ(out.output[0].data[0][99], 0.0f);
	EXPECT_EQ(out.output[0].data[0][100], 1.0f);
	EXPECT_EQ(out.output[2].data[1][599], 1.0f);
	// Factors are indexed by output frame: the sound ends at 600, not at 100 + 600 = 700.
	EXPECT_EQ(out.output[2].data[1][600], 0.0f);
	EXPECT_EQ(out.output[1].data[0][300], 0.0f); /* mix 1 not asked for */

	// Null factors mean full level. Frame 0 gets its first 1.0, while frame 300 already had one
	// and reaches 2.0.
	zub_audio_add_child_mix(&out, &child, 0x1, 2, 0, nullptr);
	EXPECT_EQ(out.output[0].data[0][0], 1.0f);
	EXPECT_EQ(out.output[0].data[0][300], 2.0f);

	// An offset of a whole period leaves no room, so nothing is added or written past the end, and
	// frame 1023 keeps the 1.0 of the second call.
	zub_audio_add_child_mix(&out, &child, 0x1, 2, AUDIO_OUTPUT_FRAMES, nullptr);
	EXPECT_EQ(out.output[0].data[0][1023], 1.0f);
}
