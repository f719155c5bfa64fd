/* Drawing on the stand-in, read from its journal: the checks of a draw, the order of its
 * steps, the state caches, render targets and bindings, the parameter upload with its
 * failures, clears and debug markers. */
#include "d3d11-draw-fixture.h"

#include "graphics/vec4.h"

#include <cmath>

namespace
{

using d3d11_draw = d3d11_draw_test;

/* The lines above debug level: outside a graphics context the core notes each call it
 * cannot answer. */
std::vector<LogCapture::Line> errors(const LogCapture &log)
{
	// A lower number is a more serious level, so this keeps errors, warnings and information lines
	// and drops the debug ones.
	std::vector<LogCapture::Line> out;
	for (const LogCapture::Line &line : log.lines())
		if (line.first < LOG_DEBUG)
			out.push_back(line);
	return out;
}

// Serves as a filter for the journal. Calls outside the list, such as those for shaders, textures
// and constant buffers, do not disturb a comparison, while both kinds of draw are in it, so an
// unwanted draw shows.
const std::vector<std::string> draw_steps = {
    "OMSetRenderTargets",     "IASetVertexBuffers",    "CreateBlendState",
    "OMSetBlendState",	      "CreateRasterizerState", "RSSetState",
    "CreateDepthStencilState", "OMSetDepthStencilState", "IASetPrimitiveTopology",
    "Draw",		      "DrawIndexed"};

} // namespace

TEST_F(d3d11_draw, EachCheckEndsTheDrawWithItsText)
{
	// The count is 0 in every row. This matters for the vertex buffer row, because a draw with a
	// count of its own may go without a buffer, as VertexIdsAndIndexBuffers shows.
	struct {
		bool vs, ps, vb, target;
		uint32_t count;
		const char *text;
	} cases[] = {
	    {false, true, true, true, 0, "No vertex shader specified"},
	    {true, false, true, true, 0, "No pixel shader specified"},
	    {true, true, false, true, 0, "No vertex buffer specified"},
	    {true, true, true, false, 0, "No render target or swap chain to render to"},
	};
	for (const auto &c : cases) {
		// Setting everything up again for each row leaves one thing missing at a time.
		ready();
		device_load_vertexshader(device, c.vs ? vs : nullptr);
		device_load_pixelshader(device, c.ps ? ps : nullptr);
		device_load_vertexbuffer(device, c.vb ? quad : nullptr);
		device_set_render_target(device, c.target ? target : nullptr, nullptr);
		LogCapture log;
		JournalReader journal;
		device_draw(device, GS_TRISTRIP, 0, c.count);
		const std::vector<LogCapture::Line> expected = {
		    {LOG_ERROR, std::string("device_draw (D3D11): ") + c.text}};
		EXPECT_EQ(log.lines(), expected) << c.text;
		// The checks come before the first binding, so a refused draw leaves the context as it
		// was.
		EXPECT_EQ(journal.calls(draw_steps), std::vector<std::string>{}) << c.text;
	}
}

TEST_F(d3d11_draw, StepsRunInOrderAndBindOnlyChanges)
{
	ready();
	/* Settings other than the probe's, so that each state object is new. */
	device_enable_blending(device, true);
	// The setters just note the new values; the native state objects are made and bound by the
	// draw.
	device_set_cull_mode(device, GS_BACK);
	device_enable_depth_test(device, true);
	JournalReader journal;
	LogCapture log;
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_EQ(log.count(LOG_ERROR, ""), 0) << log.dump();
	// A state object is created directly before it is bound. The topology is set last, right
	// before the draw.
	const std::vector<std::string> first = {
	    "OMSetRenderTargets",      "IASetVertexBuffers",	 "CreateBlendState",
	    "OMSetBlendState",	       "CreateRasterizerState",	 "RSSetState",
	    "CreateDepthStencilState", "OMSetDepthStencilState", "IASetPrimitiveTopology",
	    "Draw"};
	EXPECT_EQ(journal.calls(draw_steps), first);
	// The journal gives the vertex count, then the first vertex; the quad has 4 vertices.
	EXPECT_EQ(journal.last_args("Draw"), "4 0 0") << "a count of 0 draws the whole buffer";

	d3d11_standin_draw draw;
	ASSERT_TRUE(journal.last_draw(&draw));
	EXPECT_EQ(draw.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
	EXPECT_EQ(draw.target, tex2d(target)->renderTarget[0].Get());
	EXPECT_EQ(draw.vertex_shader, static_cast<gs_vertex_shader *>(vs)->shader.Get());
	EXPECT_EQ(draw.pixel_shader, static_cast<gs_pixel_shader *>(ps)->shader.Get());
	EXPECT_EQ(draw.blend, device->curBlendState);
	EXPECT_EQ(draw.samplers[0],
		  static_cast<gs_pixel_shader *>(ps)->samplers[0].sampler->state.Get());
	// The vertex shader reads the position alone, so a single stream is bound.
	EXPECT_EQ(draw.vertex_buffers, 1u);

	/* Nothing changed: only the draw itself. */
	journal.reset();
	device_draw(device, GS_TRISTRIP, 1, 3);
	// Target, buffers, states and topology are all unchanged, so none of them is bound a second
	// time.
	EXPECT_EQ(journal.calls(draw_steps), std::vector<std::string>{"Draw"});
	// device_draw takes the start before the count, while the native call takes the count first:
	// start 1 and count 3 become "3 1 0".
	EXPECT_EQ(journal.last_args("Draw"), "3 1 0");

	/* Other draw modes, and an unknown one as points. */
	const struct {
		uint32_t mode;
		D3D11_PRIMITIVE_TOPOLOGY topology;
	} modes[] = {{GS_POINTS, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST},
		     {GS_LINES, D3D11_PRIMITIVE_TOPOLOGY_LINELIST},
		     {GS_LINESTRIP, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP},
		     {GS_TRIS, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
		     {GS_TRISTRIP, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP},
		     {99, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST}};
	for (const auto &m : modes) {
		device_draw(device, (gs_draw_mode)m.mode, 0, 0);
		ASSERT_TRUE(journal.last_draw(&draw));
		EXPECT_EQ(draw.topology, m.topology) << m.mode;
	}
}

TEST_F(d3d11_draw, BlendingOffAndOnReusesTheCachedObject)
{
	ready();
	device_draw(device, GS_TRIS, 0, 0);
	ID3D11BlendState *first = device->curBlendState;
	// The starting state is read from the device and not assumed, since it decides which way the
	// switch has to go.
	const bool on = device->blendState.blendEnabled;
	JournalReader journal;
	device_enable_blending(device, !on);
	device_enable_blending(device, on);
	// The flag records that a setter ran, not that the values differ: after going there and back
	// the settings are the old ones, yet the draw must look them up again.
	EXPECT_TRUE(device->blendStateChanged);
	device_draw(device, GS_TRIS, 0, 0);
	// The lookup finds the object by its settings, so nothing is created. It is also the one
	// bound, so the native call is left out.
	EXPECT_EQ(journal.count("CreateBlendState"), 0u);
	EXPECT_EQ(journal.count("OMSetBlendState"), 0u) << "the object bound already";

	device_enable_blending(device, !on);
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_NE(device->curBlendState, first);
	const size_t created = journal.count("CreateBlendState");
	EXPECT_LE(created, 1u) << "the probe may have made it already";
	device_enable_blending(device, on);
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_EQ(device->curBlendState, first);
	EXPECT_EQ(journal.count("CreateBlendState"), created) << "no second object for a key";
	// One binding for the switch away and one for the switch back; the draw before them added
	// none.
	EXPECT_EQ(journal.count("OMSetBlendState"), 2u);

	/* The description of a blend key. */
	device_enable_blending(device, true);
	// 42 is no blend factor. It is passed as the alpha destination to show what becomes of a value
	// that is not known.
	device_blend_function_separate(device, GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA,
				       GS_BLEND_ONE, (gs_blend_type)42);
	device_blend_op(device, GS_BLEND_OP_REVERSE_SUBTRACT);
	device_enable_color(device, true, false, true, false);
	device_draw(device, GS_TRIS, 0, 0);
	D3D11_BLEND_DESC bd;
	device->curBlendState->GetDesc(&bd);
	// All render target entries are filled alike, although with IndependentBlendEnable off
	// Direct3D reads just the first.
	for (const D3D11_RENDER_TARGET_BLEND_DESC &rt : bd.RenderTarget) {
		EXPECT_TRUE(rt.BlendEnable);
		EXPECT_EQ(rt.SrcBlend, D3D11_BLEND_SRC_ALPHA);
		EXPECT_EQ(rt.DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
		EXPECT_EQ(rt.SrcBlendAlpha, D3D11_BLEND_ONE);
		EXPECT_EQ(rt.DestBlendAlpha, D3D11_BLEND_ONE) << "an unknown factor is one";
		EXPECT_EQ(rt.BlendOp, D3D11_BLEND_OP_REV_SUBTRACT);
		EXPECT_EQ(rt.BlendOpAlpha, D3D11_BLEND_OP_REV_SUBTRACT);
		// Red is bit 1 and blue is bit 4; green and alpha were switched off.
		EXPECT_EQ(rt.RenderTargetWriteMask, 1 | 4);
	}
	EXPECT_FALSE(bd.AlphaToCoverageEnable);
	EXPECT_FALSE(bd.IndependentBlendEnable);
}

TEST_F(d3d11_draw, RasterAndDepthStencilDescriptions)
{
	ready();
	device_set_cull_mode(device, GS_FRONT);
	gs_rect rect = {1, 2, 3, 4};
	JournalReader journal;
	device_set_scissor_rect(device, &rect);
	// The native rectangle has edges instead of a size: right is 1 + 3 = 4 and bottom is 2 + 4 =
	// 6. It is set at once, while the flag that enables it waits for the next draw.
	EXPECT_EQ(journal.last_args("RSSetScissorRects"), "1 2 4 6");
	device_enable_depth_test(device, true);
	device_depth_function(device, GS_GEQUAL);
	device_enable_stencil_test(device, true);
	// Turning stencil writes off leaves the test itself on: the write mask becomes 0 and the read
	// mask stays FF.
	device_enable_stencil_write(device, false);
	// The function is set for the front and the operations for the back. The other half of each
	// face must keep its default, ALWAYS for the function and KEEP for the operations, which the
	// checks below confirm.
	device_stencil_function(device, GS_STENCIL_FRONT, GS_NOTEQUAL);
	// The order is stencil fail, depth fail, pass: GS_INCR, GS_DECR and GS_INVERT land in
	// StencilFailOp, StencilDepthFailOp and StencilPassOp.
	device_stencil_op(device, GS_STENCIL_BACK, GS_INCR, GS_DECR, GS_INVERT);
	device_draw(device, GS_TRIS, 0, 0);

	D3D11_RASTERIZER_DESC rd;
	device->curRasterState->GetDesc(&rd);
	EXPECT_EQ(rd.FillMode, D3D11_FILL_SOLID);
	EXPECT_EQ(rd.CullMode, D3D11_CULL_FRONT);
	EXPECT_TRUE(rd.FrontCounterClockwise);
	EXPECT_TRUE(rd.DepthClipEnable);
	EXPECT_TRUE(rd.ScissorEnable);

	D3D11_DEPTH_STENCIL_DESC dsd;
	device->curDepthStencilState->GetDesc(&dsd);
	EXPECT_TRUE(dsd.DepthEnable);
	EXPECT_EQ(dsd.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
	EXPECT_EQ(dsd.DepthFunc, D3D11_COMPARISON_GREATER_EQUAL);
	EXPECT_TRUE(dsd.StencilEnable);
	EXPECT_EQ(dsd.StencilReadMask, 0xFF);
	EXPECT_EQ(dsd.StencilWriteMask, 0x00);
	EXPECT_EQ(dsd.FrontFace.StencilFunc, D3D11_COMPARISON_NOT_EQUAL);
	EXPECT_EQ(dsd.FrontFace.StencilPassOp, D3D11_STENCIL_OP_KEEP);
	EXPECT_EQ(dsd.BackFace.StencilFunc, D3D11_COMPARISON_ALWAYS);
	EXPECT_EQ(dsd.BackFace.StencilFailOp, D3D11_STENCIL_OP_INCR);
	EXPECT_EQ(dsd.BackFace.StencilDepthFailOp, D3D11_STENCIL_OP_DECR);
	EXPECT_EQ(dsd.BackFace.StencilPassOp, D3D11_STENCIL_OP_INVERT);

	/* Scissor off again: the raster state changes back without a rectangle. */
	journal.reset();
	// A null rectangle turns the scissor test off and leaves the native rectangle alone; the
	// change takes effect with the new raster state at the next draw.
	device_set_scissor_rect(device, nullptr);
	EXPECT_EQ(journal.count("RSSetScissorRects"), 0u);
	EXPECT_TRUE(device->rasterStateChanged);
	device_draw(device, GS_TRIS, 0, 0);
	device->curRasterState->GetDesc(&rd);
	EXPECT_FALSE(rd.ScissorEnable);
}

TEST_F(d3d11_draw, AFailedStateObjectKeepsTheFlagAndTheNextDrawRetries)
{
	ready();
	// The raster state must be one not made before. A state found in the cache would need no
	// creation, and the armed failure would not be met.
	device_set_cull_mode(device, GS_FRONT);
	d3d11_standin_fail("CreateRasterizerState", E_FAIL, 1);
	LogCapture log;
	JournalReader journal;
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, "device_draw (D3D11): Failed to create rasterizer state "
				       "(80004005)"))
	    << log.dump();
	// The flag may be cleared only once the state is bound. Were it cleared on failure, the next
	// draw would run with the old raster state.
	EXPECT_TRUE(device->rasterStateChanged);
	EXPECT_EQ(journal.count("Draw"), 0u);
	log.clear();
	// The failure was armed for one call, so this draw creates the state and goes through, with no
	// setter called in between.
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_EQ(log.count(LOG_ERROR, ""), 0) << log.dump();
	EXPECT_FALSE(device->rasterStateChanged);
	EXPECT_EQ(journal.count("Draw"), 1u);
}

TEST_F(d3d11_draw, ViewProjectionIsTheNegatedZColumnTimesTheProjectionTransposed)
{
	ready();
	/* Outside a graphics context the top matrix is not read: the view matrix stays as the
	 * test sets it, and the draw negates its z column. */
	matrix4 view;
	// The matrix is read as 16 floats in a row, four to a row of the matrix. Different values in
	// all places make a swapped row or column visible.
	float *v = &view.x.x;
	for (int i = 0; i < 16; i++)
		v[i] = (float)(i + 1);
	device->curViewMatrix = view;
	// The bounds are uneven, so the projection scales x, y and z differently.
	device_ortho(device, 0, 200, 0, 100, 1, 3);
	JournalReader journal;
	device_draw(device, GS_TRIS, 0, 0);
	d3d11_standin_draw draw;
	ASSERT_TRUE(journal.last_draw(&draw));
	ASSERT_GE(draw.vs_constants_size, 64u);

	float negated[16], product[16] = {}, expected[16];
	// The copy is taken from the test's own matrix, because the draw changes the one in the
	// device.
	memcpy(negated, v, sizeof(negated));
	// The z column is element 2 of each row: the values 3, 7, 11 and 15 become negative.
	for (int row = 0; row < 4; row++)
		negated[row * 4 + 2] = -negated[row * 4 + 2];
	const float *p = &device->curProjMatrix.x.x;
	// Row times column with the view on the left, which is the order for vectors written as rows.
	for (int r = 0; r < 4; r++)
		for (int c = 0; c < 4; c++)
			for (int k = 0; k < 4; k++)
				product[r * 4 + c] += negated[r * 4 + k] * p[k * 4 + c];
	// The upload is transposed: element 1 of expected is element 4 of product.
	for (int r = 0; r < 4; r++)
		for (int c = 0; c < 4; c++)
			expected[r * 4 + c] = product[c * 4 + r];
	float uploaded[16];
	memcpy(uploaded, draw.vs_constants, 64);
	// The comparison allows a few units in the last place, since the sums may be rounded in
	// another order.
	for (int i = 0; i < 16; i++)
		EXPECT_FLOAT_EQ(uploaded[i], expected[i]) << "element " << i;
	float scale;
	// The scale follows the matrix, whose 16 floats fill the first 64 bytes of the constant
	// buffer.
	memcpy(&scale, draw.vs_constants + 64, 4);
	EXPECT_EQ(scale, 1.0f);
}

TEST_F(d3d11_draw, RenderTargets)
{
	ready();
	gs_zstencil_t *zs = device_zstencil_create(device, 16, 16, GS_Z24_S8);
	gs_texture_t *cube = device_cubetexture_create(device, 8, GS_RGBA, 1, nullptr,
						       GS_RENDER_TARGET);
	ASSERT_TRUE(zs && cube);
	device_set_render_target(device, target, zs);
	// Cleared by hand, so that the checks below can tell whether a call asked for a new binding.
	device->curFramebufferInvalidate = false;

	/* The same target and depth buffer in another colour space: only the space. */
	device_set_render_target_with_color_space(device, target, zs, GS_CS_709_EXTENDED);
	EXPECT_EQ(device_get_color_space(device), GS_CS_709_EXTENDED);
	// A colour space is a note kept by the device and not part of the native binding, so there is
	// nothing to bind again.
	EXPECT_FALSE(device->curFramebufferInvalidate);

	LogCapture log;
	// The three refused calls are a 2D texture as a cube face, null as a cube face, and a cube as
	// a 2D target. Null gets the same text as the wrong kind of texture.
	device_set_cube_render_target(device, target, 0, nullptr);
	device_set_cube_render_target(device, nullptr, 0, nullptr);
	device_set_render_target(device, cube, nullptr);
	const std::vector<LogCapture::Line> refused = {
	    {LOG_ERROR, "device_set_cube_render_target (D3D11): texture is not a cube texture"},
	    {LOG_ERROR, "device_set_cube_render_target (D3D11): texture is not a cube texture"},
	    {LOG_ERROR, "device_set_render_target_internal (D3D11): texture is not a 2D texture"}};
	EXPECT_EQ(log.lines(), refused);
	// A refused call leaves the target, the depth buffer and the binding flag as they were.
	EXPECT_EQ(device_get_render_target(device), target);
	EXPECT_EQ(device_get_zstencil_target(device), zs);
	EXPECT_FALSE(device->curFramebufferInvalidate);

	/* A cube face: side and colour space 0, bound at the next draw with the face's view. */
	device_set_cube_render_target(device, cube, 3, nullptr);
	EXPECT_EQ(device->curRenderSide, 3);
	EXPECT_EQ(device_get_color_space(device), GS_CS_SRGB);
	JournalReader journal;
	device_draw(device, GS_TRIS, 0, 0);
	d3d11_standin_draw draw;
	ASSERT_TRUE(journal.last_draw(&draw));
	// The side picks the view, so side 3 is drawn through renderTarget[3]. The depth buffer of the
	// earlier target must not remain bound.
	EXPECT_EQ(draw.target, tex2d(cube)->renderTarget[3].Get());
	EXPECT_EQ(draw.depth, nullptr);

	/* Back to the 2D target with its depth buffer, writing sRGB. */
	device_enable_framebuffer_srgb(device, true);
	device_set_render_target(device, target, zs);
	// Going back to a 2D target resets the side, which would otherwise point past the single view
	// of a 2D texture.
	EXPECT_EQ(device->curRenderSide, 0);
	device_draw(device, GS_TRIS, 0, 0);
	ASSERT_TRUE(journal.last_draw(&draw));
	// With sRGB writing on, the draw binds the view in renderTargetLinear in place of the one in
	// renderTarget.
	EXPECT_EQ(draw.target, tex2d(target)->renderTargetLinear[0].Get());
	EXPECT_EQ(draw.depth, static_cast<gs_zstencil_buffer *>(zs)->view.Get());

	/* Without a swap chain a null target stays null. */
	log.clear();
	device_set_render_target(device, nullptr, nullptr);
	EXPECT_EQ(device_get_render_target(device), nullptr);
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, "device_draw (D3D11): No render target or swap chain to "
				       "render to"));
	// The sRGB switch is put back before the test ends. The cube and the depth buffer are
	// destroyed once neither is a target any more.
	device_enable_framebuffer_srgb(device, false);
	gs_texture_destroy(cube);
	gs_zstencil_destroy(zs);
}

TEST_F(d3d11_draw, ATargetWithoutViewsIsNotDrawnInto)
{
	ready();
	// This draw binds the good target, so that a wrong draw further down would have somewhere to
	// go.
	device_draw(device, GS_TRIS, 0, 0);
	// Flags of 0 leave out GS_RENDER_TARGET, so the texture has no view to draw through.
	gs_texture_t *plain = device_texture_create(device, 16, 16, GS_RGBA, 1, nullptr, 0);
	ASSERT_NE(plain, nullptr);
	device_set_render_target(device, plain, nullptr);
	JournalReader journal;
	// The second round shows that the refusal lasts. If the first draw had cleared the flag, the
	// second would take the old binding for the new target and draw into it.
	for (int i = 0; i < 2; i++) {
		LogCapture log;
		device_draw(device, GS_TRIS, 0, 0);
		const std::vector<LogCapture::Line> expected = {
		    {LOG_ERROR, "device_draw (D3D11): texture is not a render target"}};
		EXPECT_EQ(log.lines(), expected) << "draw " << i;
		EXPECT_TRUE(device->curFramebufferInvalidate);
	}
	EXPECT_EQ(journal.calls(draw_steps), std::vector<std::string>{})
	    << "the previous target is not drawn into";
	device_set_render_target(device, target, nullptr);
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_EQ(journal.count("Draw"), 1u);
	device_set_render_target(device, nullptr, nullptr);
	gs_texture_destroy(plain);
}

TEST_F(d3d11_draw, VertexIdsAndIndexBuffers)
{
	ready();
	device_load_vertexbuffer(device, nullptr);
	JournalReader journal;
	// A draw without a vertex buffer is allowed when it brings its own count; the shader can then
	// work from vertex ids.
	device_draw(device, GS_TRIS, 0, 3);
	// The text reads: from slot 0, one stream, a null buffer with stride 0.
	EXPECT_EQ(journal.last_args("IASetVertexBuffers"), "0 1 (nil)/0")
	    << "a stream for the shader's position, without a buffer";
	EXPECT_EQ(journal.last_args("Draw"), "3 0 0");

	device_load_vertexbuffer(device, quad);
	// The index buffer takes the array over, so it comes from the core's allocator and is not
	// freed here.
	uint16_t *indices = (uint16_t *)bzalloc(6 * sizeof(uint16_t));
	gs_indexbuffer_t *ib = device_indexbuffer_create(device, GS_UNSIGNED_SHORT, indices, 6, 0);
	ASSERT_NE(ib, nullptr);
	device_load_indexbuffer(device, ib);
	device_load_indexbuffer(device, ib);
	// The second load names the buffer already bound and makes no native call.
	EXPECT_EQ(journal.count("IASetIndexBuffer"), 1u);
	char expected[64];
	snprintf(expected, sizeof(expected), "%p %u 0", (void *)ib->indexBuffer.Get(),
		 (unsigned)DXGI_FORMAT_R16_UINT);
	EXPECT_EQ(journal.last_args("IASetIndexBuffer"), expected);
	// With an index buffer loaded the draw becomes an indexed one, and start is passed on as the
	// first index.
	device_draw(device, GS_TRIS, 2, 0);
	EXPECT_EQ(journal.last_args("DrawIndexed"), "6 2 0");
	device_load_indexbuffer(device, nullptr);
	// With no buffer the format is the 32-bit one, whatever the buffer before it held.
	snprintf(expected, sizeof(expected), "(nil) %u 0", (unsigned)DXGI_FORMAT_R32_UINT);
	EXPECT_EQ(journal.last_args("IASetIndexBuffer"), expected);
	gs_indexbuffer_destroy(ib);
}

TEST_F(d3d11_draw, ShadersTexturesAndSamplers)
{
	gs_texture_t *tex = device_texture_create(device, 4, 4, GS_RGBA, 1, nullptr, 0);
	gs_sampler_desc desc = {};
	gs_samplerstate_t *sampler = device_samplerstate_create(device, &desc);
	ASSERT_TRUE(tex && sampler);

	LogCapture log;
	// The shaders are swapped on purpose. The kind is checked first, so both slots must still be
	// empty afterwards.
	device_load_vertexshader(device, ps);
	device_load_pixelshader(device, vs);
	const std::vector<LogCapture::Line> refused = {
	    {LOG_ERROR, "device_load_vertexshader (D3D11): Specified shader is not a vertex shader"},
	    {LOG_ERROR, "device_load_pixelshader (D3D11): Specified shader is not a pixel shader"}};
	EXPECT_EQ(log.lines(), refused);
	EXPECT_EQ(device_get_vertex_shader(device), nullptr);
	EXPECT_EQ(device_get_pixel_shader(device), nullptr);

	/* Pixel shader, then texture: bound.  Texture, then pixel shader: unit 0 empty. */
	device_load_pixelshader(device, ps);
	device_load_texture(device, tex, 0);
	// Loading a pixel shader empties the texture slots, so a texture has to be loaded after the
	// shader that reads it.
	EXPECT_EQ(device->curTextures[0], tex);
	device_load_pixelshader(device, nullptr);
	device_load_texture(device, tex, 0);
	device_load_pixelshader(device, ps);
	EXPECT_EQ(device->curTextures[0], nullptr);

	/* Loading the shader sets all eight sampler slots: slot 0 to its own sampler, the
	 * others to null, so the samplers loaded before are forgotten. */
	device_load_pixelshader(device, nullptr);
	device_load_samplerstate(device, sampler, 0);
	device_load_samplerstate(device, sampler, 1);
	JournalReader journal;
	device_load_pixelshader(device, ps);
	// curSamplers holds samplers loaded by hand. It is null for slot 0 as well, although the
	// shader's own sampler is bound there natively.
	EXPECT_EQ(device->curSamplers[0], nullptr);
	EXPECT_EQ(device->curSamplers[1], nullptr);
	// With no filter the journal gives all the calls, so these four are everything that loading a
	// pixel shader does. The textures are taken out before the shader changes.
	EXPECT_EQ(journal.calls(), (std::vector<std::string>{"PSSetShaderResources", "PSSetShader",
							      "PSSetConstantBuffers",
							      "PSSetSamplers"}));

	/* The sRGB view through a texture parameter's flag. */
	ready();
	// The second member asks for the sRGB view, which is held in shaderResLinear.
	gs_texture_param_value value = {tex, true};
	gs_sparam_t *image = gs_shader_get_param_by_name(ps, "image");
	// The whole structure is stored as the parameter's value, and the draw reads the texture and
	// its flag from there.
	gs_shader_set_val(image, &value, sizeof(value));
	gs_shader_set_next_sampler(image, sampler);
	journal.reset();
	device_draw(device, GS_TRIS, 0, 0);
	d3d11_standin_draw draw;
	ASSERT_TRUE(journal.last_draw(&draw));
	EXPECT_EQ(draw.views[0], tex2d(tex)->shaderResLinear.Get());
	// If the two views were one object, the check above could not tell which of them had been
	// picked.
	EXPECT_NE(tex2d(tex)->shaderResLinear.Get(), tex2d(tex)->shaderRes.Get());
	EXPECT_EQ(draw.samplers[0], sampler->state.Get()) << "the next sampler";
	// A next sampler replaces the shader's own for one draw and is then dropped, so it has to be
	// set again for the next.
	EXPECT_EQ(image->nextSampler, nullptr) << "applied once";
	/* A texture stored by gs_shader_set_texture (8 bytes) binds nothing. */
	device_load_pixelshader(device, nullptr);
	// Loading the shader anew empties unit 0. Without this the view of the draw before would still
	// be bound and hide that the short value binds nothing.
	device_load_pixelshader(device, ps);
	gs_shader_set_texture(image, tex);
	device_draw(device, GS_TRIS, 0, 0);
	ASSERT_TRUE(journal.last_draw(&draw));
	EXPECT_EQ(draw.views[0], nullptr);

	// The slot is emptied before the sampler is destroyed.
	device_load_samplerstate(device, nullptr, 0);
	gs_samplerstate_destroy(sampler);
	device_load_pixelshader(device, nullptr);
	gs_texture_destroy(tex);
}

TEST_F(d3d11_draw, UploadFailuresAndBufferWrites)
{
	ready();
	gs_sparam_t *scale = gs_shader_get_param_by_name(vs, "scale");
	gs_sparam_t *tint = gs_shader_get_param_by_name(ps, "tint");

	// Each spoil function damages one parameter after ready() has set them all. The lambdas have
	// no capture, so that they convert to plain function pointers.
	struct {
		const char *what;
		void (*spoil)(gs_sparam_t *scale, gs_sparam_t *tint);
		const char *line;
	} cases[] = {
	    {"unset", [](gs_sparam_t *, gs_sparam_t *t) { t->curValue.clear(); },
	     "device_draw (D3D11): Not all shader parameters were set"},
	    {"wrong size",
	     [](gs_sparam_t *s, gs_sparam_t *) {
		     // A double has 8 bytes where the float parameter has 4. The setter accepts it, and
		     // the size is checked when the draw builds the constant data.
		     double d = 1.0;
		     gs_shader_set_val(s, &d, sizeof(d));
	     },
	     "device_draw (D3D11): Invalid constant data size given to shader"},
	};
	for (const auto &c : cases) {
		ready();
		c.spoil(scale, tint);
		LogCapture log;
		JournalReader journal;
		device_draw(device, GS_TRIS, 0, 0);
		const std::vector<LogCapture::Line> expected = {{LOG_ERROR, c.line}};
		EXPECT_EQ(errors(log), expected) << c.what;
		EXPECT_EQ(journal.count("Draw"), 0u) << c.what;
	}

	/* An unset texture parameter does not stop the draw. */
	ready();
	LogCapture log;
	// The shader's image parameter has no texture here; unlike a constant, it may stay unset.
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_EQ(log.count(LOG_ERROR, ""), 0) << log.dump();

	/* No change, no write: with every map failing, the draw still succeeds... */
	d3d11_standin_fail("Map", E_FAIL, 0);
	JournalReader journal;
	// The constant buffers already hold these values, so the draw has no reason to map them and
	// does not meet the failure.
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_EQ(journal.count("Draw"), 1u);
	/* ...and -0.0 after 0.0 is a change that must be written. */
	gs_shader_set_float(scale, 1.0f);
	// Setting the value already held does not mark the parameter, which is what saves the upload.
	EXPECT_FALSE(scale->changed) << "the value already held";
	gs_shader_set_float(scale, -0.0f);
	// 0.0 and -0.0 are equal as floats but differ in their sign bit. A comparison as floats would
	// keep the stored -0.0, so the stored bytes have to be what is compared.
	gs_shader_set_float(scale, 0.0f);
	EXPECT_TRUE(scale->changed);
	log.clear();
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, "device_draw (D3D11): Could not lock constant buffer "
				       "(80004005)"));
	// The mark outlives the failed upload, so the draw after it writes the value although no
	// setter runs again.
	EXPECT_TRUE(scale->changed) << "kept for the next draw";
	EXPECT_EQ(journal.count("Draw"), 1u);
	// Takes the failure back, so the next draw can map the buffer.
	d3d11_standin_fail("Map", S_OK, 0);
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_FALSE(scale->changed);
	d3d11_standin_draw draw;
	ASSERT_TRUE(journal.last_draw(&draw));
	float written;
	memcpy(&written, draw.vs_constants + 64, 4);
	EXPECT_EQ(written, 0.0f);
	// The check above also holds for -0.0; the sign bit proves that the later value was the one
	// written.
	EXPECT_FALSE(std::signbit(written));
}

TEST_F(d3d11_draw, ClearsViewportFlushAndMarkers)
{
	gs_zstencil_t *zs = device_zstencil_create(device, 16, 16, GS_Z32F);
	ASSERT_NE(zs, nullptr);
	device_set_render_target(device, target, zs);
	vec4 colour;
	vec4_set(&colour, 1.0f, 0.0f, 0.0f, 1.0f);
	JournalReader journal;
	// Colour and depth are cleared in one call, and the stencil is not asked for.
	device_clear(device, GS_CLEAR_COLOR | GS_CLEAR_DEPTH, &colour, 0.5f, 0);
	std::vector<uint8_t> red;
	// 16 * 16 pixels of 4 bytes each, 1024 bytes in all.
	for (int i = 0; i < 16 * 16; i++)
		red.insert(red.end(), {255, 0, 0, 255});
	EXPECT_EQ(read_back(target, 4), red);
	char expected[96];
	// The depth buffer's view, then 1 for the depth flag alone, the depth 0.5 and the stencil
	// value 0.
	snprintf(expected, sizeof(expected), "%p 1 0.5 0",
		 (void *)static_cast<gs_zstencil_buffer *>(zs)->view.Get());
	EXPECT_EQ(journal.last_args("ClearDepthStencilView"), expected);
	EXPECT_EQ(journal.count("OMSetRenderTargets"), 0u) << "a clear binds nothing";

	device_set_viewport(device, 1, 2, 30, 40);
	// The depth range 0 to 1 is added to the rectangle given.
	EXPECT_EQ(journal.last_args("RSSetViewports"), "1 2 30 40 0 1");
	gs_rect vp;
	device_get_viewport(device, &vp);
	EXPECT_EQ(vp.x, 1);
	EXPECT_EQ(vp.y, 2);
	EXPECT_EQ(vp.cx, 30);
	EXPECT_EQ(vp.cy, 40);

	device_flush(device);
	EXPECT_EQ(journal.count("Flush"), 1u);

	const float marker[4] = {0.2f, 0.4f, 0.6f, 1.0f};
	device_debug_marker_begin(device, "Scene", marker);
	// The parts are scaled by 255 and put in the order alpha, red, green, blue: 1.0 gives FF, 0.2
	// gives 51 or 33, 0.4 gives 102 or 66, and 0.6 gives 153 or 99.
	EXPECT_EQ(journal.last_args("D3DPERF_BeginEvent"), "FF336699 Scene");
	std::string long_name(80, 'x');
	long_name += "é";
	device_debug_marker_begin(device, long_name.c_str(), marker);
	// A long name is cut to 63 characters, so the accented letter after the 80th does not come
	// through.
	EXPECT_EQ(journal.last_args("D3DPERF_BeginEvent"), "FF336699 " + std::string(63, 'x'));
	device_debug_marker_end(device);
	device_debug_marker_end(device);
	// Every end is passed on, one for each of the two begins above.
	EXPECT_EQ(journal.count("D3DPERF_EndEvent"), 2u);

	// The depth buffer is taken out of the device before it is destroyed.
	device_set_render_target(device, nullptr, nullptr);
	gs_zstencil_destroy(zs);
}

TEST_F(d3d11_draw, APixelShaderWithOnlyTexturesBindsThemAndWritesNoConstants)
{
	// Both parameters are textures, so the shader has no value to upload and gets no constant
	// buffer at all.
	gs_shader_t *textures_only = device_pixelshader_create(
	    device,
	    "uniform texture2d first;\nuniform texture2d second;\n"
	    "sampler_state def { Filter = Point; };\n"
	    "float4 main(float4 pos : POSITION) : TARGET\n"
	    "{ return first.Sample(def, pos.xy) + second.Sample(def, pos.xy); }\n",
	    "textures.ps", nullptr);
	gs_texture_t *tex = device_texture_create(device, 4, 4, GS_RGBA, 1, nullptr, 0);
	ASSERT_TRUE(textures_only && tex);
	ASSERT_FALSE(static_cast<gs_shader *>(textures_only)->constants);
	// ready() loads the fixture's own shaders, so the pixel shader has to be replaced after it.
	ready();
	device_load_pixelshader(device, textures_only);
	gs_texture_param_value value = {tex, false};
	// Just the second texture is set. It must appear in slot 1, not move up into the empty slot 0.
	gs_shader_set_val(gs_shader_get_param_by_name(textures_only, "second"), &value,
			  sizeof(value));

	LogCapture log;
	JournalReader journal;
	device_draw(device, GS_TRIS, 0, 0);
	EXPECT_EQ(errors(log), std::vector<LogCapture::Line>{});
	d3d11_standin_draw draw;
	ASSERT_TRUE(journal.last_draw(&draw));
	EXPECT_EQ(draw.views[0], nullptr) << "an unset texture binds nothing";
	// The flag in the value was false, so this is the plain view and not the sRGB one.
	EXPECT_EQ(draw.views[1], tex2d(tex)->shaderRes.Get()) << "the second texture slot";
	EXPECT_EQ(draw.ps_constants_size, 0u);

	// The device lets go of the shader before it is destroyed.
	device_load_pixelshader(device, nullptr);
	gs_shader_destroy(textures_only);
	gs_texture_destroy(tex);
}
