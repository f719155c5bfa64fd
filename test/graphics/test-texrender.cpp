/* Render-to-texture: begin and end around the caller's drawing. */
#include "graphics-fixture.h"

// Checks how a texrender redirects drawing into its own texture and puts the previous state back.
// A begin makes the texture and depth buffer if needed, saves the viewport, projection, matrix and
// targets, then switches to its own; the matching end restores them. After an end, the object must
// be reset before it can begin again. The fixture holds the texrender so that each test can create
// one and leave its release to the teardown.
class TexrenderTest : public GraphicsTest
{
      protected:
	void TearDown() override
	{
		// Must come before the base teardown, while the graphics fixture is still in place. A null
		// pointer is accepted, so a test that stops before creating its texrender gets through
		// here too.
		gs_texrender_destroy(texrender);
		GraphicsTest::TearDown();
	}
	gs_texrender_t *texrender = nullptr;
};

TEST_F(TexrenderTest, BeginRefusesZeroSizesAndPushesNothing)
{
	texrender = gs_texrender_create(GS_RGBA, GS_Z24_S8);
	// Creation alone makes no device objects. The texture appears with the first successful begin,
	// and the empty journal below covers the creation as well.
	EXPECT_EQ(gs_texrender_get_texture(texrender), nullptr);
	EXPECT_EQ(gs_texrender_get_texture(nullptr), nullptr);
	EXPECT_EQ(gs_texrender_get_format(texrender), GS_RGBA);

	EXPECT_FALSE(gs_texrender_begin(texrender, 0, 100));
	EXPECT_FALSE(gs_texrender_begin(texrender, 100, 0));
	EXPECT_FALSE(gs_texrender_begin(nullptr, 100, 100));
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(graphics->matrix_stack.num, 1u);
	gs_texrender_end(nullptr);
	gs_texrender_reset(nullptr);
	gs_texrender_destroy(nullptr);
}

TEST_F(TexrenderTest, BeginSavesAndEndRestoresTheTarget)
{
	// The target, depth buffer, colour space, viewport and matrix set here all differ from what
	// begin installs, so each restored value can be recognised.
	gs_texture_t *prev = gs_texture_create(8, 8, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	gs_zstencil_t *prev_zs = gs_zstencil_create(8, 8, GS_Z16);
	gs_set_render_target_with_color_space(prev, prev_zs, GS_CS_SRGB_16F);
	gs_set_viewport(1, 2, 3, 4);
	gs_matrix_translate3f(5, 0, 0);
	texrender = gs_texrender_create(GS_RGBA16F, GS_Z24_S8);
	backend.clear_journal();

	ASSERT_TRUE(gs_texrender_begin_with_color_space(texrender, 100, 100, GS_CS_709_EXTENDED));
	gs_texture_t *tex = gs_texrender_get_texture(texrender);
	ASSERT_NE(tex, nullptr);
	std::vector<std::string> journal = calls();
	// The order matters: objects are created before anything is saved, and the old targets and
	// colour space are read before the new ones replace them.
	ASSERT_EQ(journal.size(), 9u);
	EXPECT_EQ(journal[0], "device_texture_create(" + D() + ", 100, 100, 9, 1, (nil), 4)");
	EXPECT_EQ(journal[1], "device_zstencil_create(" + D() + ", 100, 100, 2)");
	EXPECT_EQ(journal[2], "device_get_viewport(" + D() + ")");
	EXPECT_EQ(journal[3], "device_projection_push(" + D() + ")");
	EXPECT_EQ(journal[4], "device_get_render_target(" + D() + ")");
	EXPECT_EQ(journal[5], "device_get_zstencil_target(" + D() + ")");
	EXPECT_EQ(journal[6], "device_get_color_space(" + D() + ")");
	// The address of the new depth buffer isn't known to the test, so the line is matched by its
	// start and by the colour space at its end.
	EXPECT_EQ(journal[7].rfind(
		      "device_set_render_target_with_color_space(" + D() + ", " + P(tex) + ", ", 0),
		  0u);
	EXPECT_NE(journal[7].find(", 2)"), std::string::npos);
	EXPECT_EQ(journal[8], "device_set_viewport(" + D() + ", 0, 0, 100, 100)");
	struct matrix4 top;
	gs_matrix_get(&top);
	EXPECT_EQ(top.t.x, 0.0f) << "drawing starts from an identity matrix";

	/* The caller changes the target in between; end still restores what begin saw. */
	gs_set_render_target(nullptr, nullptr);
	backend.clear_journal();
	gs_texrender_end(texrender);
	std::vector<std::string> expected = {
	    "device_set_render_target_with_color_space(" + D() + ", " + P(prev) + ", " +
		P(prev_zs) + ", 1)",
	    "device_projection_pop(" + D() + ")",
	    "device_set_viewport(" + D() + ", 1, 2, 3, 4)",
	};
	EXPECT_EQ(calls(), expected);
	// The translation of 5 lay beneath the matrix pushed by begin and is the top again.
	gs_matrix_get(&top);
	EXPECT_EQ(top.t.x, 5.0f);
	EXPECT_EQ(graphics->matrix_stack.num, 1u);

	gs_texture_destroy(prev);
	gs_zstencil_destroy(prev_zs);
}

TEST_F(TexrenderTest, RenderedObjectsRefuseUntilResetAndRemakeOnResize)
{
	texrender = gs_texrender_create(GS_BGRA, GS_Z16);
	ASSERT_TRUE(gs_texrender_begin(texrender, 100, 100));
	gs_texrender_end(texrender);
	gs_texture_t *first = gs_texrender_get_texture(texrender);
	backend.clear_journal();

	// The size is unchanged and the texture exists, but it already holds a finished rendering.
	// Without a reset, begin refuses before any device call.
	EXPECT_FALSE(gs_texrender_begin(texrender, 100, 100));
	EXPECT_TRUE(calls().empty());

	gs_texrender_reset(texrender);
	ASSERT_TRUE(gs_texrender_begin(texrender, 100, 100));
	gs_texrender_end(texrender);
	EXPECT_EQ(gs_texrender_get_texture(texrender), first) << "same size keeps the texture";
	// The journal was last cleared before the refused begin, so this covers the reset and the
	// second rendering too.
	EXPECT_TRUE(calls("device_texture_create").empty());

	gs_texrender_reset(texrender);
	backend.clear_journal();
	// One changed dimension is enough: both the texture and the depth buffer are released and made
	// again at 200 by 100.
	ASSERT_TRUE(gs_texrender_begin(texrender, 200, 100));
	gs_texrender_end(texrender);
	EXPECT_EQ(calls("gs_texture_destroy"),
		  std::vector<std::string>{"gs_texture_destroy(" + P(first) + ")"});
	EXPECT_EQ(calls("gs_zstencil_destroy").size(), 1u);
	EXPECT_EQ(calls("device_texture_create"),
		  std::vector<std::string>{"device_texture_create(" + D() +
					   ", 200, 100, 5, 1, (nil), 4)"});
	EXPECT_EQ(calls("device_zstencil_create"),
		  std::vector<std::string>{"device_zstencil_create(" + D() + ", 200, 100, 1)"});
}

TEST_F(TexrenderTest, NoDepthFormatMeansNoDepthBuffer)
{
	texrender = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	ASSERT_TRUE(gs_texrender_begin(texrender, 64, 64));
	EXPECT_TRUE(calls("device_zstencil_create").empty());
	std::string tex = P(gs_texrender_get_texture(texrender));
	// The depth argument is null, and a begin without a colour space argument passes 0 for it.
	EXPECT_EQ(calls("device_set_render_target_with_color_space"),
		  std::vector<std::string>{"device_set_render_target_with_color_space(" + D() +
					   ", " + tex + ", (nil), 0)"});
	gs_texrender_end(texrender);
}

TEST_F(TexrenderTest, CreationFailuresPushNothingAndAreNotRetriedAtTheSameSize)
{
	texrender = gs_texrender_create(GS_RGBA, GS_Z24_S8);

	// The texture is created first, so when the depth buffer fails there is already a texture to
	// give back.
	backend.control()->zstencil_fails = true;
	EXPECT_FALSE(gs_texrender_begin(texrender, 32, 32));
	EXPECT_EQ(gs_texrender_get_texture(texrender), nullptr);
	EXPECT_EQ(calls("gs_texture_destroy").size(), 1u) << "the new texture is released";

	backend.control()->zstencil_fails = false;
	backend.clear_journal();
	// Creation would succeed now, but 32 by 32 has already been tried, so begin fails without
	// asking the device.
	EXPECT_FALSE(gs_texrender_begin(texrender, 32, 32));
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(graphics->matrix_stack.num, 1u);
	EXPECT_EQ(graphics->viewport_stack.num, 0u);

	// The count restarts at zero so that the next texture creation is number one, the one set to
	// fail.
	backend.control()->texture_creates = 0;
	backend.control()->texture_failures_at = 1;
	EXPECT_FALSE(gs_texrender_begin(texrender, 48, 48));
	backend.control()->texture_failures_at = 0;
	// A size not tried before makes begin create its objects again, so an earlier failure does not
	// disable the texrender for good.
	EXPECT_TRUE(gs_texrender_begin(texrender, 16, 16));
	gs_texrender_end(texrender);
}
