/* Render state: matrix, viewport and blend stacks, projections, forwarding of pipeline
 * state and targets, and debug markers. */
#include "graphics-fixture.h"
#include "graphics/matrix4.h"

#include <functional>

// Drives the gs_ calls and checks their effect in two places: the state that the graphics layer
// keeps itself (matrix, viewport and blend stacks) and the journal of calls that reached the
// recording backend. A typical test sets up state, clears the journal, makes the call in question
// and compares calls() with the expected text, in which D() stands for the device. Enums appear
// there as plain numbers, so the expected strings depend on their values. rows_equal compares
// floats exactly, which works because the chosen matrices hold small whole numbers.
static bool rows_equal(const vec4 &r, float x, float y, float z, float w)
{
	return r.x == x && r.y == y && r.z == z && r.w == w;
}

TEST_F(GraphicsTest, MatrixPushTranslatePopRestoresTheTop)
{
	struct matrix4 before, after;
	// Makes the base matrix differ from identity, so that a pop which reset the top instead of
	// restoring it would fail the comparison below.
	gs_matrix_scale3f(2.0f, 3.0f, 4.0f);
	gs_matrix_get(&before);

	gs_matrix_push();
	gs_matrix_translate3f(10.0f, 0.0f, 0.0f);
	gs_matrix_pop();
	gs_matrix_get(&after);

	EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
	// The base matrix is entry 0 and stays on the stack, so a balanced push and pop brings the
	// count back to one and the index back to 0.
	EXPECT_EQ(graphics->matrix_stack.num, 1u);
	EXPECT_EQ(graphics->cur_matrix, 0u);
}

TEST_F(GraphicsTest, NewTransformationsApplyBeforeTheTop)
{
	struct matrix4 top;

	/* Translation first in the stack, then a scale: a vertex is scaled, then moved, so the
	 * translation row keeps its value. */
	gs_matrix_translate3f(10.0f, 0.0f, 0.0f);
	gs_matrix_scale3f(2.0f, 2.0f, 2.0f);
	gs_matrix_get(&top);
	// A vertex at x = 1 is scaled to 2 and then moved to 12. Had the scale been applied last, the
	// translation row would hold 20 instead of 10.
	EXPECT_TRUE(rows_equal(top.x, 2, 0, 0, 0));
	EXPECT_TRUE(rows_equal(top.t, 10, 0, 0, 1));

	/* gs_matrix_mul: the given matrix is applied first. */
	struct matrix4 scale;
	matrix4_identity(&scale);
	scale.x.x = 3.0f;
	// Clears the first half's translation and scale out of the top; otherwise they would be part
	// of the product checked below.
	gs_matrix_identity();
	gs_matrix_translate3f(1.0f, 0.0f, 0.0f);
	gs_matrix_mul(&scale);
	gs_matrix_get(&top);
	EXPECT_TRUE(rows_equal(top.x, 3, 0, 0, 0));
	// The opposite order would scale the translation as well and give 3 here.
	EXPECT_TRUE(rows_equal(top.t, 1, 0, 0, 1));

	// Rows become columns, so the translation of 1 moves from t.x to x.w and the x row reads 3, 0,
	// 0, 1.
	gs_matrix_transpose();
	gs_matrix_get(&top);
	EXPECT_TRUE(rows_equal(top.x, 3, 0, 0, 1));

	// Setting replaces the top instead of multiplying into it, so the result must match byte for
	// byte.
	gs_matrix_set(&scale);
	gs_matrix_get(&top);
	EXPECT_EQ(memcmp(&top, &scale, sizeof(top)), 0);
}

TEST_F(GraphicsTest, PoppingTheBaseMatrixIsRefusedEachTime)
{
	gs_matrix_translate3f(5.0f, 6.0f, 7.0f);
	// Both pops find only the base matrix. The second must be refused like the first, with its own
	// log entry, and the translation must survive both.
	gs_matrix_pop();
	gs_matrix_pop();

	EXPECT_EQ(log.count(LOG_ERROR, "Tried to pop last matrix on stack"), 2);
	struct matrix4 top;
	gs_matrix_get(&top);
	EXPECT_TRUE(rows_equal(top.t, 5, 6, 7, 1));
}

TEST_F(GraphicsTest, ProjectionsReachTheDevice)
{
	// Produces two journal lines: the size is queried first, because the orthographic projection
	// spans the reported 1920 by 1080.
	gs_set_2d_mode();
	// The half height at the near plane is 1 * tan(90 / 2 degrees) = 1, and the aspect ratio of 2
	// makes the half width 2, hence the frustum -2, 2, -1, 1.
	gs_perspective(90.0f, 2.0f, 1.0f, 100.0f);
	gs_ortho(1, 2, 3, 4, 5, 6);
	gs_frustum(-1, 1, -1, 1, 0.5f, 10);
	gs_projection_push();
	gs_projection_pop();

	std::vector<std::string> expected = {
	    "device_get_size(" + D() + ")",
	    "device_ortho(" + D() + ", 0, 1920, 0, 1080, -1, -1024)",
	    "device_frustum(" + D() + ", -2, 2, -1, 1, 1, 100)",
	    "device_ortho(" + D() + ", 1, 2, 3, 4, 5, 6)",
	    "device_frustum(" + D() + ", -1, 1, -1, 1, 0.5, 10)",
	    "device_projection_push(" + D() + ")",
	    "device_projection_pop(" + D() + ")",
	};
	EXPECT_EQ(calls(), expected);
}

TEST_F(GraphicsTest, ViewportStackSavesAndRestores)
{
	// Changes the size that the reset viewport takes over, so the rectangle read back later can't
	// be confused with the usual 1920 by 1080.
	backend.control()->swap_cx = 640;
	backend.control()->swap_cy = 360;
	gs_reset_viewport();
	gs_viewport_push();
	gs_set_viewport(5, 6, 7, 8);
	gs_viewport_pop();
	backend.clear_journal();

	gs_viewport_pop();
	EXPECT_TRUE(calls().empty()) << "an empty stack pops nothing";
	EXPECT_EQ(log.count(), 0u);

	// The rectangle in force is still the one from the reset: the first pop undid 5, 6, 7, 8 and
	// the second changed nothing.
	struct gs_rect rect;
	gs_get_viewport(&rect);
	EXPECT_EQ(rect.cx, 640);
	EXPECT_EQ(rect.cy, 360);

	// A null rectangle is reported at debug level. This call comes last because the check above
	// needs an empty log.
	gs_get_viewport(nullptr);
	EXPECT_EQ(log.count(LOG_DEBUG, "gs_get_viewport: Null 'rect' parameter"), 1);
}

TEST_F(GraphicsTest, ViewportPopSetsTheSavedRectangle)
{
	gs_set_viewport(1, 2, 3, 4);
	gs_viewport_push();
	gs_set_viewport(5, 6, 7, 8);
	// Drops the two set calls above, leaving only what the pop itself sends.
	backend.clear_journal();
	gs_viewport_pop();
	EXPECT_EQ(calls(),
		  std::vector<std::string>{"device_set_viewport(" + D() + ", 1, 2, 3, 4)"});
	EXPECT_EQ(graphics->viewport_stack.num, 0u);
}

TEST_F(GraphicsTest, ResetBlendStateKeepsTheOperationWhenFactorsAreDefault)
{
	gs_blend_op(GS_BLEND_OP_MAX);
	backend.clear_journal();
	// Blending is enabled and the factors are the defaults, so the reset sends nothing, although
	// the operation is MAX. A changed operation alone does not trigger a reset.
	gs_reset_blend_state();
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(graphics->cur_blend_state.op, GS_BLEND_OP_MAX);

	gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
	gs_enable_blending(false);
	backend.clear_journal();
	// With the flag and the factors changed, the reset sends all three parts. That includes the
	// operation, which goes from MAX back to ADD, printed as 0.
	gs_reset_blend_state();
	std::vector<std::string> expected = {
	    "device_enable_blending(" + D() + ", true)",
	    "device_blend_function_separate(" + D() + ", 4, 5, 1, 5)",
	    "device_blend_op(" + D() + ", 0)",
	};
	EXPECT_EQ(calls(), expected);
	const blend_state &s = graphics->cur_blend_state;
	EXPECT_TRUE(s.enabled);
	EXPECT_EQ(s.op, GS_BLEND_OP_ADD);
}

TEST_F(GraphicsTest, BlendStatePopAlwaysReachesTheDevice)
{
	gs_blend_state_push();
	gs_blend_function_separate(GS_BLEND_ONE, GS_BLEND_ZERO, GS_BLEND_DSTALPHA,
				   GS_BLEND_SRCCOLOR);
	gs_blend_state_pop();
	// Nothing changes between this push and its pop, yet the pop sends the full state. The values
	// it sends are the defaults, which also shows that the first pop undid the ONE and ZERO
	// factors.
	gs_blend_state_push();
	backend.clear_journal();
	gs_blend_state_pop();

	std::vector<std::string> expected = {
	    "device_enable_blending(" + D() + ", true)",
	    "device_blend_function_separate(" + D() + ", 4, 5, 1, 5)",
	    "device_blend_op(" + D() + ", 0)",
	};
	EXPECT_EQ(calls(), expected);

	backend.clear_journal();
	// The stack is empty now, so this pop must neither reach the device nor log.
	gs_blend_state_pop();
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(log.count(), 0u);
}

TEST_F(GraphicsTest, LinearSrgbFlagReturnsThePreviousValue)
{
	EXPECT_FALSE(gs_get_linear_srgb());
	EXPECT_FALSE(gs_set_linear_srgb(true));
	// The value is the same as before, but the return is still the previous one, so a caller can
	// save it and put it back later.
	EXPECT_TRUE(gs_set_linear_srgb(true));
	EXPECT_TRUE(gs_get_linear_srgb());
}

TEST_F(GraphicsTest, PipelineStateAndFramesAreForwardedUnchanged)
{
	gs_texture_t *tex = gs_texture_create(8, 8, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	gs_zstencil_t *zs = gs_zstencil_create(8, 8, GS_Z24_S8);
	struct vec4 color;
	vec4_set(&color, 0.25f, 0.5f, 0.75f, 1.0f);
	struct gs_rect scissor = {1, 2, 3, 4};
	// Journal text of the pointers, so that an expected line matches only if that very object was
	// passed on.
	std::string d = D(), t = P(tex), z = P(zs);
	backend.clear_journal();

	struct Case {
		std::function<void()> call;
		std::string line;
	};
	// Order matters: the getters expect what an earlier row set, such as GS_FRONT after
	// gs_set_cull_mode. Width and height are an exception, as they stay 1920 and 1080 after
	// gs_resize(800, 600). Rows that capture by reference use the locals above, which must outlive
	// the loop.
	const Case cases[] = {
	    {[] { gs_enable_depth_test(true); }, "device_enable_depth_test(" + d + ", true)"},
	    {[] { gs_enable_stencil_test(false); }, "device_enable_stencil_test(" + d + ", false)"},
	    {[] { gs_enable_stencil_write(true); }, "device_enable_stencil_write(" + d + ", true)"},
	    {[] { gs_enable_color(true, false, true, false); },
	     "device_enable_color(" + d + ", true, false, true, false)"},
	    {[] { gs_depth_function(GS_GEQUAL); }, "device_depth_function(" + d + ", 4)"},
	    {[] { gs_stencil_function(GS_STENCIL_BOTH, GS_NOTEQUAL); },
	     "device_stencil_function(" + d + ", 3, 6)"},
	    {[] { gs_stencil_op(GS_STENCIL_BACK, GS_ZERO, GS_INCR, GS_INVERT); },
	     "device_stencil_op(" + d + ", 2, 1, 3, 5)"},
	    {[] { gs_set_cull_mode(GS_FRONT); }, "device_set_cull_mode(" + d + ", 1)"},
	    {[] { EXPECT_EQ(gs_get_cull_mode(), GS_FRONT); }, "device_get_cull_mode(" + d + ")"},
	    {[] { gs_enable_framebuffer_srgb(true); },
	     "device_enable_framebuffer_srgb(" + d + ", true)"},
	    {[] { EXPECT_TRUE(gs_framebuffer_srgb_enabled()); },
	     "device_framebuffer_srgb_enabled(" + d + ")"},
	    {[&] { gs_set_scissor_rect(&scissor); },
	     "device_set_scissor_rect(" + d + ", 1, 2, 3, 4)"},
	    {[] { gs_set_scissor_rect(nullptr); }, "device_set_scissor_rect(" + d + ", (nil))"},
	    {[&] { gs_set_render_target(tex, zs); },
	     "device_set_render_target(" + d + ", " + t + ", " + z + ")"},
	    {[&] { EXPECT_EQ(gs_get_render_target(), tex); },
	     "device_get_render_target(" + d + ")"},
	    {[&] { EXPECT_EQ(gs_get_zstencil_target(), zs); },
	     "device_get_zstencil_target(" + d + ")"},
	    {[&] { gs_set_render_target_with_color_space(tex, nullptr, GS_CS_709_SCRGB); },
	     "device_set_render_target_with_color_space(" + d + ", " + t + ", (nil), 3)"},
	    {[] { EXPECT_EQ(gs_get_color_space(), GS_CS_709_SCRGB); },
	     "device_get_color_space(" + d + ")"},
	    {[&] { gs_set_cube_render_target(tex, 5, zs); },
	     "device_set_cube_render_target(" + d + ", " + t + ", 5, " + z + ")"},
	    {[] { gs_update_color_space(); }, "device_update_color_space(" + d + ")"},
	    {[] { gs_begin_frame(); }, "device_begin_frame(" + d + ")"},
	    {[] { gs_begin_scene(); }, "device_begin_scene(" + d + ")"},
	    {[&] { gs_clear(GS_CLEAR_DEPTH | GS_CLEAR_STENCIL, &color, 1.0f, 7); },
	     "device_clear(" + d + ", 6, 0.25, 0.5, 0.75, 1, 1, 7)"},
	    {[] { gs_draw(GS_TRIS, 3, 6); }, "device_draw(" + d + ", 3, 3, 6)"},
	    {[] { gs_end_scene(); }, "device_end_scene(" + d + ")"},
	    {[] { gs_present(); }, "device_present(" + d + ")"},
	    {[] { gs_flush(); }, "device_flush(" + d + ")"},
	    {[&] { gs_load_texture(tex, 2); }, "device_load_texture(" + d + ", " + t + ", 2)"},
	    {[] { gs_load_samplerstate(nullptr, 1); },
	     "device_load_samplerstate(" + d + ", (nil), 1)"},
	    {[] { gs_load_default_samplerstate(true, 3); },
	     "device_load_default_samplerstate(" + d + ", true, 3)"},
	    {[] { gs_load_vertexbuffer(nullptr); }, "device_load_vertexbuffer(" + d + ", (nil))"},
	    {[] { gs_load_indexbuffer(nullptr); }, "device_load_indexbuffer(" + d + ", (nil))"},
	    {[] { gs_load_vertexshader(nullptr); }, "device_load_vertexshader(" + d + ", (nil))"},
	    {[] { gs_load_pixelshader(nullptr); }, "device_load_pixelshader(" + d + ", (nil))"},
	    {[] { EXPECT_EQ(gs_get_vertex_shader(), nullptr); },
	     "device_get_vertex_shader(" + d + ")"},
	    {[] { EXPECT_EQ(gs_get_pixel_shader(), nullptr); },
	     "device_get_pixel_shader(" + d + ")"},
	    {[] { gs_load_swapchain(nullptr); }, "device_load_swapchain(" + d + ", (nil))"},
	    {[] { gs_resize(800, 600); }, "device_resize(" + d + ", 800, 600)"},
	    {[] { EXPECT_EQ(gs_get_width(), 1920u); }, "device_get_width(" + d + ")"},
	    {[] { EXPECT_EQ(gs_get_height(), 1080u); }, "device_get_height(" + d + ")"},
	    {[] { EXPECT_FALSE(gs_is_monitor_hdr(nullptr)); },
	     "device_is_monitor_hdr(" + d + ", (nil))"},
	    {[] { gs_debug_marker_end(); }, "device_debug_marker_end(" + d + ")"},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		// Clearing before each row means that exactly one line is expected: a getter answered
		// without asking the device would fail, and so would an extra call.
		backend.clear_journal();
		c.call();
		EXPECT_EQ(calls(), std::vector<std::string>{c.line});
	}
	// The rows with null arguments are forwarded without a complaint in the log.
	EXPECT_EQ(log.count(), 0u);

	gs_texture_destroy(tex);
	gs_zstencil_destroy(zs);
}

TEST_F(GraphicsTest, DebugMarkerNamesAreCutOnlyWhenFormatted)
{
	const float color[4] = {1.0f, 0.5f, 0.25f, 0.0f};
	std::string name(100, 'm');
	std::string tail = ", 1, 0.5, 0.25, 0)";

	gs_debug_marker_begin(color, name.c_str());
	// The formatted name keeps its first 63 characters, while the plain call above passes on all
	// 100.
	gs_debug_marker_begin_format(color, "%s", name.c_str());
	gs_debug_marker_begin_format(color, "frame %d", 42);
	gs_debug_marker_begin(color, nullptr);
	const char *no_format = nullptr;
	// A null format ends up in the journal just like the null name above.
	gs_debug_marker_begin_format(color, no_format);

	std::vector<std::string> expected = {
	    "device_debug_marker_begin(" + D() + ", \"" + name + "\"" + tail,
	    "device_debug_marker_begin(" + D() + ", \"" + name.substr(0, 63) + "\"" + tail,
	    "device_debug_marker_begin(" + D() + ", \"frame 42\"" + tail,
	    "device_debug_marker_begin(" + D() + ", \"(null)\"" + tail,
	    "device_debug_marker_begin(" + D() + ", \"(null)\"" + tail,
	};
	EXPECT_EQ(calls(), expected);
}
