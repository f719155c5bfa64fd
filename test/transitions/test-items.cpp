// Show and hide transitions of scene items: what a visibility change starts, which child
// the scene reports while they run, and their end.
#include "transitions-test.h"

namespace
{

struct Reported {
	std::vector<zub_source_t *> children;
	static void add(zub_source_t *, zub_source_t *child, void *param)
	{
		static_cast<Reported *>(param)->children.push_back(child);
	}
};

std::vector<zub_source_t *> active_children(zub_scene_t *scene)
{
	Reported r;
	zub_source_enum_active_sources(zub_scene_get_source(scene), Reported::add, &r);
	return r.children;
}

/* Ends a running switch: its video part at a frame past the end, its audio part at the
 * next mix (the slots have no audio). */
void finish(zub_source_t *tr)
{
	zub->video.video_time = tr->transition.start_time + tr->transition.duration + 1;
	zub_transition_video_render_direct(tr, ZUB_TRANSITION_SOURCE_B);
	source_render_audio_tick(tr, 0x3F, 2, TEST_RATE, AUDIO_OUTPUT_FRAMES * sizeof(float));
}

/* A scene mix; with no audio anywhere it applies every queued visibility change. */
void mix(zub_scene_t *scene)
{
	source_render_audio_tick(zub_scene_get_source(scene), 0x3F, 2, TEST_RATE,
				 AUDIO_OUTPUT_FRAMES * sizeof(float));
}

} // namespace

TEST_F(TransitionsTest, ShowingAnItemRunsItsShowTransitionTowardTheSource)
{
	zub_scene_t *scene = zub_scene_create("scene");
	zub_source_t *a = block("a", 40, 30);
	zub_sceneitem_t *item = zub_scene_add(scene, a);
	zub_source_t *show = transition("show", true);
	zub_sceneitem_set_show_transition(item, show);
	ASSERT_TRUE(zub_sceneitem_set_visible(item, false));

	ASSERT_TRUE(zub_sceneitem_set_visible(item, true));
	EXPECT_EQ(test_of(show)->starts, 1);
	EXPECT_EQ(slot(show, ZUB_TRANSITION_SOURCE_A), "");
	EXPECT_EQ(slot(show, ZUB_TRANSITION_SOURCE_B), "a");
	EXPECT_EQ(state(show).duration, 300000000ULL) << "a duration of 0 runs 300 ms";
	uint32_t cx = 0, cy = 0;
	zub_transition_get_size(show, &cx, &cy);
	EXPECT_EQ(cx, 40u);
	EXPECT_EQ(cy, 30u);
	EXPECT_EQ(zub_transition_get_alignment(show), 0u);
	EXPECT_EQ(zub_transition_get_scale_type(show), ZUB_TRANSITION_SCALE_ASPECT);

	/* The item is heard (and walked) through its transition while it runs, from the mix
	 * that applies the queued show on. */
	mix(scene);
	EXPECT_EQ(active_children(scene), std::vector<zub_source_t *>{show});

	zub_source_inc_active(zub_scene_get_source(scene));
	EXPECT_TRUE(zub_source_active(show));
	finish(show);
	EXPECT_EQ(test_of(show)->stops, 1);
	EXPECT_FALSE(zub_source_active(show)) << "the scene lets go of it at its stop";
	EXPECT_EQ(active_children(scene), std::vector<zub_source_t *>{a});
	zub_source_dec_active(zub_scene_get_source(scene));

	zub_source_release(show);
	zub_source_release(a);
	zub_scene_release(scene);
}

TEST_F(TransitionsTest, HidingAnItemRunsItsHideTransitionAwayFromTheSource)
{
	zub_scene_t *scene = zub_scene_create("scene");
	zub_source_t *a = block("a", 40, 30);
	zub_sceneitem_t *item = zub_scene_add(scene, a);
	zub_source_t *show = transition("show", true);
	zub_source_t *hide = transition("hide", true);
	zub_sceneitem_set_show_transition(item, show);
	zub_sceneitem_set_hide_transition(item, hide);
	zub_sceneitem_set_hide_transition_duration(item, 800);

	ASSERT_TRUE(zub_sceneitem_set_visible(item, false));
	/* A mix without audio applies the queued hide at once: the item is silent now. */
	mix(scene);
	EXPECT_EQ(test_of(hide)->starts, 1);
	EXPECT_EQ(slot(hide, ZUB_TRANSITION_SOURCE_A), "a");
	EXPECT_EQ(slot(hide, ZUB_TRANSITION_SOURCE_B), "");
	EXPECT_EQ(state(hide).duration, 800000000ULL);
	EXPECT_EQ(active_children(scene), std::vector<zub_source_t *>{hide});

	/* Showing again stops the running hide transition first. */
	ASSERT_TRUE(zub_sceneitem_set_visible(item, true));
	EXPECT_EQ(test_of(hide)->stops, 1);
	EXPECT_EQ(test_of(show)->starts, 1);

	zub_source_release(show);
	zub_source_release(hide);
	zub_source_release(a);
	zub_scene_release(scene);
}

namespace
{
uint64_t early_clock()
{
	return 1000;
}
} // namespace

/* While the hide transition runs, the scene mixes the transition's audio (the source faded
 * out by it) instead of the source's, though the item is no longer audible itself. */
TEST_F(TransitionsTest, HiddenItemIsHeardThroughItsRunningHideTransition)
{
	zub_scene_t *scene = zub_scene_create("scene");
	zub_source_t *scene_source = zub_scene_get_source(scene);
	zub_source_t *a = block("a", 8, 8);
	block_of(a)->level = 1.0f;
	zub_sceneitem_t *item = zub_scene_add(scene, a);
	mix(scene); /* the add's show is applied */
	zub_source_t *hide = transition("hide", true);
	zub_sceneitem_set_hide_transition(item, hide);
	zub_sceneitem_set_hide_transition_duration(item, 1000);

	/* The hide is dated before any audio, so it silences the first mix from frame 0. */
	zub_audio_set_clock(early_clock);
	ASSERT_TRUE(zub_sceneitem_set_visible(item, false));
	zub_audio_set_clock(nullptr);
	const uint64_t start = state(hide).start_time;

	const size_t bytes = AUDIO_OUTPUT_FRAMES * sizeof(float);
	for (int period = 0; period < 2; period++) {
		/* A quarter of the way through the hide: weights around 0.75. */
		block_of(a)->audio_ts =
		    start + 250000000ULL + zub_audio_ns(period * AUDIO_OUTPUT_FRAMES, TEST_RATE);
		source_render_audio_tick(a, 0x3F, 2, TEST_RATE, bytes);
		source_render_audio_tick(hide, 0x3F, 2, TEST_RATE, bytes);
		source_render_audio_tick(scene_source, 0x3F, 2, TEST_RATE, bytes);

		zub_source_audio_mix heard = {}, faded = {};
		zub_source_get_audio_mix(scene_source, &heard);
		zub_source_get_audio_mix(hide, &faded);
		if (period == 0) {
			/* The mix that applies the hide multiplies by its factors: silence. */
			EXPECT_FLOAT_EQ(heard.output[0].data[0][0], 0.0f);
			continue;
		}
		EXPECT_FALSE(zub_sceneitem_visible(item));
		for (size_t i : {size_t(0), size_t(512), size_t(1023)}) {
			EXPECT_FLOAT_EQ(heard.output[0].data[0][i], faded.output[0].data[0][i])
			    << i;
			EXPECT_GT(heard.output[0].data[0][i], 0.7f) << i;
			EXPECT_LT(heard.output[0].data[0][i], 0.8f) << i;
		}
	}

	zub_source_release(hide);
	zub_source_release(a);
	zub_scene_release(scene);
}
