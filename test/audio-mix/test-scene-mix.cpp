// Scenes and groups mixing their items' audio through the mixer: sample-exact placement,
// show and hide moments applied at their frame, one source in two items, nested scenes
// and the moments that pass while nothing is heard.
#include "audio-test.h"
#include "zub-scene.h"

#include <utility>
#include <vector>

namespace
{
const uint64_t T0 = 1000ull * 1000000000ull;

class SceneMixTest : public AudioTest
{
      protected:
	void TearDown() override
	{
		zub_set_output_source(0, nullptr);
		for (zub_scene_t *scene : scenes_)
			zub_scene_release(scene);
		scenes_.clear();
		AudioTest::TearDown();
	}

	zub_scene_t *make_scene(const char *name)
	{
		zub_scene_t *scene = zub_scene_create(name);
		scenes_.push_back(scene);
		return scene;
	}

	/* Puts scene on channel 0 and runs a silent period before T0, in which the moments
	 * that showed its items when they were added apply. */
	void go_live(zub_scene_t *scene)
	{
		zub_set_output_source(0, zub_scene_get_source(scene));
		uint64_t out = 0;
		run_.period(T0 - frames_ns(AUDIO_OUTPUT_FRAMES), &out);
	}

	/* Sets the visibility at frame f of the period at T0 (1 ns past the frame's start,
	 * which the ns of a frame rounds down). */
	static void set_visible_at(zub_sceneitem_t *item, bool visible, uint64_t f)
	{
		test_now = T0 + frames_ns(f) + 1;
		EXPECT_TRUE(zub_sceneitem_set_visible(item, visible));
	}

	/* Runs the period at start and checks channel 0 and 1 of mix 0 against scale(i) x
	 * ramp(i) for frames in [0, 1024). */
	template <typename Scale> void expect_period(uint64_t start, Scale scale)
	{
		uint64_t out = 0;
		ASSERT_TRUE(run_.period(start, &out));
		EXPECT_EQ(out, start);
		for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++) {
			float expected = scale(i) * ramp((uint32_t)i);
			ASSERT_FLOAT_EQ(run_.sample(0, 0, i), expected) << i;
			ASSERT_FLOAT_EQ(run_.sample(0, 1, i), expected) << i;
		}
	}

	MixRun run_;
	std::vector<zub_scene_t *> scenes_;
};
} // namespace

TEST_F(SceneMixTest, ItemAudioIsMixedSampleExactly)
{
	zub_scene_t *scene = make_scene("scene");
	zub_source_t *tone = make_source("tone");
	ASSERT_NE(zub_scene_add(scene, tone), nullptr);
	go_live(scene);

	push(tone, 4096, T0, ramp);
	expect_period(T0, [](size_t) { return 1.0f; });
}

TEST_F(SceneMixTest, VisibilityMomentsSwitchAtTheirFrame)
{
	using Moments = std::vector<std::pair<bool, uint64_t>>;
	struct Case {
		const char *what;
		Moments moments; /* visibility and frame, the item shown before */
		bool (*heard)(size_t);
		bool heard_after; /* in the next period */
	};
	const Case cases[] = {
	    {"hidden at 300", {{false, 300}}, [](size_t i) { return i < 300; }, false},
	    {"hidden at 0", {{false, 0}}, [](size_t) { return false; }, false},
	    {"hidden at 100, shown at 600",
	     {{false, 100}, {true, 600}},
	     [](size_t i) { return i < 100 || i >= 600; },
	     true},
	    {"hidden at 1023", {{false, 1023}}, [](size_t i) { return i < 1023; }, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_scene_t *scene = make_scene(c.what);
		zub_source_t *tone = make_source(c.what);
		zub_sceneitem_t *item = zub_scene_add(scene, tone);
		ASSERT_NE(item, nullptr);
		go_live(scene);

		push(tone, 2048, T0, ramp);
		for (const auto &m : c.moments)
			set_visible_at(item, m.first, m.second);
		EXPECT_TRUE(zub_source_active(tone)); /* until the silencing tick is mixed */
		expect_period(T0, [&](size_t i) { return c.heard(i) ? 1.0f : 0.0f; });
		EXPECT_EQ(zub_source_active(tone), c.heard_after);

		zub_set_output_source(0, nullptr);
		zub_audio_mixer_reset(&run_.mixer);
	}
}

TEST_F(SceneMixTest, OneSourceInTwoItemsIsHeardTwiceUntilOneIsHidden)
{
	zub_scene_t *scene = make_scene("scene");
	zub_source_t *tone = make_source("tone");
	ASSERT_NE(zub_scene_add(scene, tone), nullptr);
	zub_sceneitem_t *second = zub_scene_add(scene, tone);
	ASSERT_NE(second, nullptr);
	go_live(scene);

	push(tone, 4096, T0, ramp);
	set_visible_at(second, false, 500);
	expect_period(T0, [](size_t i) { return i < 500 ? 2.0f : 1.0f; });
	EXPECT_TRUE(zub_source_active(tone)); /* the first item still shows it */
}

TEST_F(SceneMixTest, NestedSceneAudioReachesTheOuterScene)
{
	zub_scene_t *outer = make_scene("outer");
	zub_scene_t *inner = make_scene("inner");
	zub_source_t *tone = make_source("tone");
	ASSERT_NE(zub_scene_add(inner, tone), nullptr);
	zub_sceneitem_t *nested = zub_scene_add(outer, zub_scene_get_source(inner));
	ASSERT_NE(nested, nullptr);
	go_live(outer);

	push(tone, 4096, T0, ramp);
	set_visible_at(nested, false, 256);
	expect_period(T0, [](size_t i) { return i < 256 ? 1.0f : 0.0f; });
	EXPECT_FALSE(zub_source_active(tone));
}

TEST_F(SceneMixTest, MomentsPassingWhileNothingIsHeardApplyAtOnce)
{
	zub_scene_t *scene = make_scene("scene");
	zub_source_t *tone = make_source("tone");
	zub_sceneitem_t *item = zub_scene_add(scene, tone);
	ASSERT_NE(item, nullptr);
	go_live(scene);

	/* far beyond any tick: without audio the moment applies all the same */
	test_now = T0 + 3600ull * 1000000000ull;
	ASSERT_TRUE(zub_sceneitem_set_visible(item, false));
	EXPECT_TRUE(zub_source_active(tone));
	uint64_t out = 0;
	run_.period(T0, &out);
	EXPECT_EQ(zub_source_get_audio_timestamp(zub_scene_get_source(scene)), 0u);
	EXPECT_FALSE(zub_source_active(tone));
}

TEST_F(SceneMixTest, ShownItemIsHeardFromTheFrameOfItsMoment)
{
	zub_scene_t *scene = make_scene("scene");
	zub_source_t *steady = make_source("steady");
	zub_source_t *late = make_source("late");
	ASSERT_NE(zub_scene_add(scene, steady), nullptr);
	zub_sceneitem_t *item = zub_scene_add(scene, late);
	ASSERT_NE(item, nullptr);
	ASSERT_TRUE(zub_sceneitem_set_visible(item, false));
	go_live(scene);
	EXPECT_FALSE(zub_source_active(late));

	push(steady, 4096, T0, ramp);
	push(late, 4096, T0, ramp);
	set_visible_at(item, true, 400);
	EXPECT_TRUE(zub_source_active(late));
	expect_period(T0, [](size_t i) { return i < 400 ? 1.0f : 2.0f; });
}
