// Where a slot's source lands inside the transition: render size, scale type and
// alignment, and the sizes a transition reports.
#include "transitions-test.h"

namespace
{

// Checks the matrices a transition computes for its slots and the size it reports to the outside.
// Each row of the first test pairs a render size and a source size with the expected scale and
// offset, using a fresh source and transition per row. The second test keeps one running switch
// and changes its size, its enabled state and a source's width in turn. Matrices are read after a
// video tick, so every change has to come before the tick that should show it.
struct PlacementCase {
	const char *what;
	uint32_t cx, cy; /* set size (0: follow the sources) */
	uint32_t sw, sh; /* source size */
	zub_transition_scale_type type;
	uint32_t alignment;
	float scale_x, scale_y, x, y;
};

} // namespace

TEST_F(TransitionsTest, PlacementFollowsScaleTypeAndAlignment)
{
	const uint32_t L = ZUB_ALIGN_LEFT, R = ZUB_ALIGN_RIGHT, T = ZUB_ALIGN_TOP,
		       B = ZUB_ALIGN_BOTTOM;
	// Alignment 0 centres, and half pixels are cut off: a 95 x 20 source in 100 x 100 leaves 5 and
	// 80, so it sits at 2, 40. The 200 x 50 source is halved to 100 x 25, which leaves 75 below
	// and puts it at y 37.
	const PlacementCase cases[] = {
	    {"max only, smaller, left top", 100, 100, 40, 20, ZUB_TRANSITION_SCALE_MAX_ONLY, L | T,
	     1, 1, 0, 0},
	    {"max only, smaller, centred, odd remainder truncates", 100, 100, 95, 20,
	     ZUB_TRANSITION_SCALE_MAX_ONLY, 0, 1, 1, 2, 40},
	    {"max only, smaller, right bottom", 100, 100, 40, 20, ZUB_TRANSITION_SCALE_MAX_ONLY,
	     R | B, 1, 1, 60, 80},
	    {"max only, wider acts as aspect", 100, 100, 200, 50, ZUB_TRANSITION_SCALE_MAX_ONLY, 0,
	     0.5f, 0.5f, 0, 37},
	    {"aspect, taller source", 200, 100, 50, 100, ZUB_TRANSITION_SCALE_ASPECT, 0, 1, 1, 75,
	     0},
	    {"aspect, wider source", 100, 100, 200, 100, ZUB_TRANSITION_SCALE_ASPECT, L | T, 0.5f,
	     0.5f, 0, 0},
	    {"stretch", 100, 50, 25, 25, ZUB_TRANSITION_SCALE_STRETCH, 0, 4, 2, 0, 0},
	    {"size 0 follows the source", 0, 0, 30, 10, ZUB_TRANSITION_SCALE_ASPECT, 0, 1, 1, 0, 0},
	};

	for (const PlacementCase &c : cases) {
		zub_source_t *s = block("s", c.sw, c.sh);
		zub_source_t *tr = transition("tr");
		zub_transition_set(tr, s);
		zub_transition_set_size(tr, c.cx, c.cy);
		zub_transition_set_scale_type(tr, c.type);
		zub_transition_set_alignment(tr, c.alignment);
		zub_source_video_tick(tr, 0.016f);

		// Slot A's matrix: x.x and y.y hold the scale, t the offset.
		const struct matrix4 &m = state(tr).matrices[0];
		EXPECT_FLOAT_EQ(m.x.x, c.scale_x) << c.what;
		EXPECT_FLOAT_EQ(m.y.y, c.scale_y) << c.what;
		EXPECT_FLOAT_EQ(m.t.x, c.x) << c.what;
		EXPECT_FLOAT_EQ(m.t.y, c.y) << c.what;

		zub_source_release(tr);
		zub_source_release(s);
	}
}

TEST_F(TransitionsTest, ReportedSizeIsTheLargerSlotWhileEnabledAndZeroSizedSourcesKeepTheirMatrix)
{
	zub_source_t *wide = block("wide", 300, 10);
	zub_source_t *tall = block("tall", 20, 200);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, wide);
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_AUTO, 1000, tall));
	zub_source_video_tick(tr, 0.016f);
	// The larger value is taken per axis, so 300 x 200 is the size of neither source: the width
	// comes from slot A, the height from slot B.
	EXPECT_EQ(zub_source_get_width(tr), 300u);
	EXPECT_EQ(zub_source_get_height(tr), 200u);

	/* The set size renders at its own size but does not change the reported one. */
	zub_transition_set_size(tr, 64, 64);
	EXPECT_EQ(zub_source_get_width(tr), 300u);
	zub_source_set_enabled(tr, false);
	EXPECT_EQ(zub_source_get_width(tr), 0u);
	zub_source_set_enabled(tr, true);

	zub_source_video_tick(tr, 0.016f);
	// A copy, since the next tick works on the same matrix. This one already reflects the 64 x 64
	// size.
	const struct matrix4 before = state(tr).matrices[1];
	block_of(tall)->width = 0;
	zub_source_video_tick(tr, 0.016f);
	EXPECT_EQ(memcmp(&before, &state(tr).matrices[1], sizeof(before)), 0);

	zub_source_release(tr);
	zub_source_release(wide);
	zub_source_release(tall);
}
