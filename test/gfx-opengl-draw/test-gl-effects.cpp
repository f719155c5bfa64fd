/* Effects drawn through the graphics interface on the built OpenGL module, headless on
 * Mesa, each result read back through a stage surface.  Targets are 8-bit; the stated
 * tolerance is one step per channel (rounding of blends and sRGB conversions), zero where
 * only exact values are copied. */
#include "gl-effect-fixture.h"

#include <sstream>

namespace
{

// Read-back of clear(0, 0, 0, 1): alpha is 255 because the clear writes alpha 1.
const rgba kBlack{0, 0, 0, 255};

// The bytes go in as they are, so format must hold four 8-bit channels in RGBA order. The caller
// destroys the returned texture. The pixel array is local, so the creation call must be done with
// it by the time it returns.
gs_texture_t *checker_texture(enum gs_color_format format)
{
	/* 4x4 texels: red, green, blue, white in 2x2 blocks, as row-major RGBA bytes. */
	static const uint8_t quads[4][4] = {
	    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
	uint8_t pixels[4 * 4 * 4];
	// (y / 2) * 2 + x / 2 picks the block: texel (3, 1) gives 0 * 2 + 1 = 1, green.
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++)
			memcpy(pixels + (y * 4 + x) * 4, quads[(y / 2) * 2 + x / 2], 4);
	const uint8_t *levels[] = {pixels};
	return gs_texture_create(4, 4, format, 1, levels, 0);
}

// Expected colour at (x, y) once the checker is scaled to size by size pixels. Size must be even
// and non-zero, and x and y below it, or the index leaves the table. With size 32, pixel (5, 20)
// gives 1 * 2 + 0 = 2, blue.
rgba checker_at(int x, int y, int size)
{
	static const rgba quads[4] = {
	    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
	int half = size / 2;
	return quads[(y / half) * 2 + x / half];
}

} // namespace

TEST_F(gl_effect_test, SolidColourFillsItsRectangleOnly)
{
	gs_texture_t *tex = gs_texture_create(64, 64, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_NE(tex, nullptr);
	LogCapture log;
	target(tex);
	clear(0, 0, 0, 1);
	// In 8 bits 0.5 is 127.5 and 0.25 is 63.75, so the check expects 128 and 64 and its tolerance
	// of 1 allows either rounding.
	set_color(1.0f, 0.5f, 0.25f, 1.0f);
	solid_rect(0, 0, 32, 16);

	std::string first;
	EXPECT_EQ(mismatches(
		      tex, 1,
		      [](int x, int y) {
			      return x < 32 && y < 16 ? rgba{255, 128, 64, 255} : kBlack;
		      },
		      &first),
		  0u)
	    << first;
	EXPECT_TRUE(problems(log).empty()) << log.dump();

	/* Values are cleared when a technique ends: the next run draws the default white. */
	solid_rect(0, 32, 8, 8);
	// Index 36 * 64 + 4 is pixel (4, 36), inside the 8x8 square just drawn at (0, 32).
	EXPECT_TRUE(near(read(tex)[36 * 64 + 4], rgba{255, 255, 255, 255}, 0));
	gs_texture_destroy(tex);
}

// Both enlargements are by whole factors (4, then 2) with point sampling, so each pixel is a plain
// copy of one texel and the comparisons can use tolerance 0.
TEST_F(gl_effect_test, TexturedSpriteThroughTexrender)
{
	gs_texture_t *source = checker_texture(GS_RGBA_UNORM);
	gs_texrender_t *tr = gs_texrender_create(GS_RGBA_UNORM, GS_ZS_NONE);
	gs_texture_t *final =
	    gs_texture_create(32, 32, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_TRUE(source && tr && final);
	LogCapture log;

	/* 4x4 texels to 16x16 inside the texrender, then to 32x32 in the final target. */
	ASSERT_TRUE(gs_texrender_begin(tr, 16, 16));
	// The fixture's target() is not used for this pass, so the projection has to be set here to
	// match the 16x16 size.
	gs_ortho(0.0f, 16.0f, 0.0f, 16.0f, -100.0f, 100.0f);
	clear(0, 0, 0, 1);
	gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
	while (gs_effect_loop(effect, "Draw")) {
		gs_effect_set_texture(image, source);
		gs_draw_sprite(source, 0, 16, 16);
	}
	// The pass has to end before its texture is used as the source of the next draw.
	gs_texrender_end(tr);

	target(final);
	clear(0, 0, 0, 1);
	gs_texture_t *rendered = gs_texrender_get_texture(tr);
	while (gs_effect_loop(effect, "Draw")) {
		gs_effect_set_texture(image, rendered);
		gs_draw_sprite(rendered, 0, 32, 32);
	}

	std::string first;
	EXPECT_EQ(mismatches(
		      final, 0, [](int x, int y) { return checker_at(x, y, 32); }, &first),
		  0u)
	    << first;

	/* Flipped vertically, the blue and white blocks come first. */
	while (gs_effect_loop(effect, "Draw")) {
		// The texture is set again for this run because effect values do not outlive a technique.
		// No clear is needed either: the opaque sprite covers all 32x32 pixels of the earlier
		// result.
		gs_effect_set_texture(image, rendered);
		gs_draw_sprite(rendered, GS_FLIP_V, 32, 32);
	}
	EXPECT_EQ(mismatches(
		      final, 0, [](int x, int y) { return checker_at(x, 31 - y, 32); }, &first),
		  0u)
	    << first;
	EXPECT_TRUE(problems(log).empty()) << log.dump();

	gs_texture_destroy(final);
	gs_texrender_destroy(tr);
	gs_texture_destroy(source);
}

TEST_F(gl_effect_test, BlendingMixesWithTheTarget)
{
	gs_texture_t *tex = gs_texture_create(16, 16, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	target(tex);
	// Source is (1, 0, 0, 0.5), target (0, 0, 1, 1). The first case gives alpha 0.5 * 0.5 + 1 *
	// 0.5 = 0.75, or 191. Adding clamps alpha 1.5 to 255. Reverse subtract is target minus source:
	// red clamps to 0 and alpha is 1 - 0.5, or 128. Max takes the larger value per channel.
	struct blend_case {
		enum gs_blend_type src, dst;
		enum gs_blend_op_type op;
		rgba want;
	} cases[] = {
	    /* Half-transparent red over blue. */
	    {GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_OP_ADD, {128, 0, 128, 191}},
	    {GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_OP_ADD, {255, 0, 255, 255}},
	    {GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_OP_REVERSE_SUBTRACT, {0, 0, 255, 128}},
	    {GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_OP_MAX, {255, 0, 255, 255}},
	};
	for (const blend_case &c : cases) {
		gs_enable_blending(false);
		// Each case starts again from opaque blue, so no result carries over into the next.
		clear(0, 0, 1, 1);
		gs_enable_blending(true);
		gs_blend_function(c.src, c.dst);
		gs_blend_op(c.op);
		set_color(1, 0, 0, 0.5f);
		solid_rect(0, 0, 16, 16);
		// The rectangle covers the whole target with one colour, so the pixel at (8, 8) stands for
		// all.
		rgba got = read(tex)[8 * 16 + 8];
		EXPECT_TRUE(near(got, c.want, 1)) << got << " want " << c.want;
	}
	gs_reset_blend_state();
	gs_texture_destroy(tex);
}

TEST_F(gl_effect_test, ScissorLimitsTheDraw)
{
	gs_texture_t *tex = gs_texture_create(32, 32, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	target(tex);
	clear(0, 0, 0, 1);
	struct gs_rect rect = {8, 4, 16, 12};
	// Set after the clear because OpenGL clears obey the scissor too; the other way round, pixels
	// outside the rectangle would not be cleared to black.
	gs_set_scissor_rect(&rect);
	set_color(0, 1, 0, 1);
	solid_rect(0, 0, 32, 32);
	gs_set_scissor_rect(nullptr);

	std::string first;
	EXPECT_EQ(
	    mismatches(
		tex, 0,
		[](int x, int y) {
			// The rectangle is x 8, y 4, width 16, height 12, so the far edges 24 and 16 are
			// excluded.
			return x >= 8 && x < 24 && y >= 4 && y < 16 ? rgba{0, 255, 0, 255} : kBlack;
		},
		&first),
	    0u)
	    << first;
	gs_texture_destroy(tex);
}

TEST_F(gl_effect_test, DepthTestKeepsTheNearestSurface)
{
	gs_texture_t *tex = gs_texture_create(32, 32, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	gs_zstencil_t *zs = gs_zstencil_create(32, 32, GS_Z24_S8);
	ASSERT_TRUE(tex && zs);
	LogCapture log;
	// The depth buffer is attached before the clear so that its depth is reset to 1.0 along with
	// the colour.
	target(tex, zs);
	clear(0, 0, 0, 1);
	gs_enable_depth_test(true);
	gs_depth_function(GS_LESS);

	/* Depth is 0.5 - z / 200 with this projection: larger z is nearer. */
	set_color(1, 0, 0, 1);
	// Depth 0.75 passes against the cleared 1.0. The next rectangle, at 0.25, replaces it on the
	// left half.
	solid_rect(0, 0, 32, 32, -50.0f); /* far: everywhere */
	set_color(0, 1, 0, 1);
	solid_rect(0, 0, 16, 32, 50.0f); /* nearer: left half wins */
	set_color(0, 0, 1, 1);
	// Depth 0.9 fails against both 0.25 and 0.75. It is drawn last, so without a working depth
	// test the whole target would be blue.
	solid_rect(0, 0, 32, 32, -80.0f); /* farther than both: hidden */
	gs_enable_depth_test(false);

	std::string first;
	EXPECT_EQ(mismatches(
		      tex, 0,
		      [](int x, int) {
			      return x < 16 ? rgba{0, 255, 0, 255} : rgba{255, 0, 0, 255};
		      },
		      &first),
		  0u)
	    << first;
	EXPECT_TRUE(problems(log).empty()) << log.dump();
	gs_set_render_target(nullptr, nullptr);
	gs_zstencil_destroy(zs);
	gs_texture_destroy(tex);
}

TEST_F(gl_effect_test, IndexBufferDraws)
{
	gs_texture_t *tex = gs_texture_create(16, 16, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	target(tex);

	struct gs_vb_data *data = gs_vbdata_create();
	data->num = 4;
	// The points and both index arrays come from the library's own allocator because the buffers
	// take them over; destroying the buffers frees them.
	data->points = (struct vec3 *)bzalloc(sizeof(struct vec3) * 4);
	vec3_set(&data->points[0], 0, 0, 0);
	vec3_set(&data->points[1], 16, 0, 0);
	vec3_set(&data->points[2], 0, 16, 0);
	vec3_set(&data->points[3], 16, 16, 0);
	gs_vertbuffer_t *vb = gs_vertexbuffer_create(data, 0);
	ASSERT_NE(vb, nullptr);

	/* Two triangles of 16-bit indices cover the target. */
	auto idx16 = (uint16_t *)bmalloc(6 * sizeof(uint16_t));
	// The two triangles share the edge between vertices 1 (16, 0) and 2 (0, 16).
	const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
	memcpy(idx16, quad, sizeof(quad));
	gs_indexbuffer_t *ib16 = gs_indexbuffer_create(GS_UNSIGNED_SHORT, idx16, 6, 0);
	/* 32-bit indices, drawn from index 3: only the lower-right triangle. */
	auto idx32 = (uint32_t *)bmalloc(6 * sizeof(uint32_t));
	const uint32_t tri[6] = {0, 1, 2, 1, 3, 2};
	memcpy(idx32, tri, sizeof(tri));
	gs_indexbuffer_t *ib32 = gs_indexbuffer_create(GS_UNSIGNED_LONG, idx32, 6, 0);
	ASSERT_TRUE(ib16 && ib32);

	LogCapture log;
	clear(0, 0, 0, 1);
	set_color(1, 1, 0, 1);
	while (gs_effect_loop(effect, "Solid")) {
		gs_load_vertexbuffer(vb);
		gs_load_indexbuffer(ib16);
		// A count of 0 means the whole index buffer, here six indices.
		gs_draw(GS_TRIS, 0, 0);
	}
	std::string first;
	EXPECT_EQ(mismatches(
		      tex, 0,
		      [](int, int) {
			      return rgba{255, 255, 0, 255};
		      },
		      &first),
		  0u)
	    << first;

	// Removes the yellow of the first draw, which would otherwise remain above the diagonal.
	clear(0, 0, 0, 1);
	set_color(0, 1, 1, 1);
	while (gs_effect_loop(effect, "Solid")) {
		gs_load_vertexbuffer(vb);
		gs_load_indexbuffer(ib32);
		// The start counts indices, not bytes: 3 selects {1, 3, 2}, the corners (16, 0), (16, 16)
		// and (0, 16).
		gs_draw(GS_TRIS, 3, 3);
	}
	EXPECT_EQ(mismatches(
		      tex, 0,
		      [](int x, int y) {
			      /* Centres (x + 0.5, y + 0.5) on the diagonal may go either
			       * way by the fill rule. */
			      if (x + y == 15)
				      return kAny;
			      // The diagonal is x + y = 16 in target units. Pixel (8, 8) has its centre at 8.5
			      // + 8.5 = 17 and is covered; (7, 7) sums to 15 and stays black.
			      return x + y > 15 ? rgba{0, 255, 255, 255} : kBlack;
		      },
		      &first),
		  0u)
	    << first;
	EXPECT_TRUE(problems(log).empty()) << log.dump();

	// Both buffers are unloaded first so that the context does not still have them current when
	// they are destroyed.
	gs_load_indexbuffer(nullptr);
	gs_load_vertexbuffer(nullptr);
	gs_indexbuffer_destroy(ib16);
	gs_indexbuffer_destroy(ib32);
	gs_vertexbuffer_destroy(vb);
	gs_texture_destroy(tex);
}

TEST_F(gl_effect_test, SrgbSamplingAndWriting)
{
	/* A source of sRGB-encoded 128 (linear 0.2158, which is 55 in linear 8 bits). */
	uint8_t pixels[4 * 4 * 4];
	memset(pixels, 128, sizeof(pixels));
	// Alpha is made opaque; sRGB conversion leaves alpha alone, so 255 is expected in every case.
	for (int i = 3; i < (int)sizeof(pixels); i += 4)
		pixels[i] = 255;
	const uint8_t *levels[] = {pixels};
	gs_texture_t *source = gs_texture_create(4, 4, GS_RGBA, 1, levels, 0);
	gs_texture_t *linear_target =
	    gs_texture_create(8, 8, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	gs_texture_t *srgb_target = gs_texture_create(8, 8, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_TRUE(source && linear_target && srgb_target);

	// Encoding on write only affects an sRGB target, so the linear target stores the shader's
	// value even with srgb_write on. In the last case raw 128 (0.502) is taken as linear and
	// encoded to about 0.737, which is 188.
	struct srgb_case {
		const char *what;
		gs_texture_t *target;
		bool srgb_sample, srgb_write;
		int want;
	} cases[] = {
	    {"raw sample, linear target", linear_target, false, true, 128},
	    {"decoded sample, linear target", linear_target, true, true, 55},
	    {"decoded sample, encoding sRGB target", srgb_target, true, true, 128},
	    {"decoded sample, sRGB target without encoding", srgb_target, true, false, 55},
	    {"raw sample, encoding sRGB target", srgb_target, false, true, 188},
	};
	gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
	LogCapture log;
	for (const srgb_case &c : cases) {
		target(c.target);
		clear(0, 0, 0, 1);
		bool previous = gs_framebuffer_srgb_enabled();
		gs_enable_framebuffer_srgb(c.srgb_write);
		while (gs_effect_loop(effect, "Draw")) {
			if (c.srgb_sample)
				gs_effect_set_texture_srgb(image, source);
			else
				gs_effect_set_texture(image, source);
			gs_draw_sprite(source, 0, 8, 8);
		}
		gs_enable_framebuffer_srgb(previous);
		// Source and result are uniform, so pixel (4, 4) is enough.
		rgba got = read(c.target)[4 * 8 + 4];
		EXPECT_TRUE(near(got, rgba{c.want, c.want, c.want, 255}, 1))
		    << c.what << ": " << got;
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
	gs_set_render_target(nullptr, nullptr);
	gs_texture_destroy(source);
	gs_texture_destroy(linear_target);
	gs_texture_destroy(srgb_target);
}
