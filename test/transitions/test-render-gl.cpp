// The blend through textures on the built OpenGL module (headless Mesa): both slots drawn
// at the render size and placed by their matrices, the callback's arguments, no blend at
// a render size of 0, and slot B drawn directly while only the audio still crosses.
#include "transitions-test.h"

#include "core-gl-fixture.h"

namespace
{

const uint32_t RED = 0xff0000ff, BLUE = 0xffff0000;
const int SIZE = 32;

class TransitionsGlTest : public TransitionsTest
{
      protected:
	void SetUp() override
	{
#if defined(__SANITIZE_THREAD__)
		GTEST_SKIP() << "rendering on Mesa is not checked under the race detector";
#endif
		TransitionsTest::SetUp();
		graphics_ = core_gl_open(TAVI_GFX_OPENGL_MODULE, TAVI_CORE_EFFECT_DIR, true);
		ASSERT_NE(graphics_, nullptr);
	}
	void TearDown() override
	{
		if (graphics_) {
			gs_texture_destroy(target_);
			gs_leave_context();
		}
		TransitionsTest::TearDown();
	}

	/* Ticks and draws the transition into a black SIZE x SIZE target; the RGBA pixels. */
	std::vector<uint32_t> render(zub_source_t *tr)
	{
		const std::vector<uint8_t> rgba = core_gl_draw(&target_, SIZE, [&] {
			zub_source_video_tick(tr, 0.016f);
			zub_source_video_render(tr);
		});
		std::vector<uint32_t> out(rgba.size() / 4);
		memcpy(out.data(), rgba.data(), out.size() * 4);
		return out;
	}

	graphics_t *graphics_ = nullptr;
	gs_texture_t *target_ = nullptr;
};

uint32_t at_px(const std::vector<uint32_t> &p, int x, int y)
{
	return p.empty() ? 0 : p[y * SIZE + x] | 0xff000000;
}

} // namespace

TEST_F(TransitionsGlTest, BlendGetsBothSlotsAtTheRenderSizeWithTheirPlacement)
{
	zub_source_t *a = block("a", 16, 16, RED);
	zub_source_t *b = block("b", 32, 32, BLUE);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);
	zub_transition_set_alignment(tr, 0);
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_MANUAL, 0, b));
	zub_transition_set_manual_time(tr, 0.25f);

	/* Slot A (16 x 16, not scaled up) sits centred in the 32 x 32 render size. */
	std::vector<uint32_t> p = render(tr);
	ASSERT_EQ(test_of(tr)->blends.size(), 1u);
	const BlendCall &call = test_of(tr)->blends[0];
	EXPECT_FLOAT_EQ(call.t, 0.25f);
	EXPECT_EQ(call.cx, 32u);
	EXPECT_EQ(call.cy, 32u);
	EXPECT_NE(call.a, call.b);
	EXPECT_EQ(at_px(p, 16, 16), RED);
	EXPECT_EQ(at_px(p, 2, 2), 0xff000000u);

	test_of(tr)->draw_b = true;
	p = render(tr);
	EXPECT_EQ(at_px(p, 2, 2), BLUE);
	EXPECT_EQ(at_px(p, 30, 30), BLUE);

	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
}

TEST_F(TransitionsGlTest, EmptySlotGetsThePlaceholderAndZeroSizeSkipsTheBlend)
{
	zub_source_t *b = block("b", 8, 8, BLUE);
	zub_source_t *tr = transition("tr");
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_MANUAL, 0, b));
	render(tr);
	ASSERT_EQ(test_of(tr)->blends.size(), 1u);
	EXPECT_EQ(test_of(tr)->blends[0].a, zub->video.transparent_texture);

	block_of(b)->width = 0;
	render(tr);
	EXPECT_EQ(test_of(tr)->blends.size(), 1u) << "render size 0 x 0 blends nothing";

	zub_source_release(tr);
	zub_source_release(b);
}

TEST_F(TransitionsGlTest, SlotBIsDrawnDirectlyOnceOnlyTheAudioCrosses)
{
	zub_source_t *a = block("a", SIZE, SIZE, RED);
	zub_source_t *b = block("b", SIZE, SIZE, BLUE);
	zub_source_t *tr = transition("tr");
	zub_transition_set(tr, a);
	ASSERT_TRUE(zub_transition_start(tr, ZUB_TRANSITION_MODE_MANUAL, 0, b));
	zub_transition_set_manual_time(tr, 1.0f);

	std::vector<uint32_t> p = render(tr);
	EXPECT_TRUE(test_of(tr)->blends.empty());
	EXPECT_FALSE(state(tr).transitioning_video);
	EXPECT_TRUE(state(tr).transitioning_audio);
	EXPECT_EQ(at_px(p, 5, 5), BLUE);

	zub_source_release(tr);
	zub_source_release(a);
	zub_source_release(b);
}
