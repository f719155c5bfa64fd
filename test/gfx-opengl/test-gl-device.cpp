/* The OpenGL device on Mesa, headless: creation, clears into render targets read back
 * through stage surfaces, copies, render-state setters and the GL error check. */
#include "gl-fixture.h"

#include <cstring>

namespace
{

// Four bytes as they lie in memory, whatever the format calls them. For a GS_BGRA_UNORM target the
// member r holds the blue byte, which is why that case below lists 153 (0.6 blue) first.
struct rgba {
	uint8_t r, g, b, a;
};

// Clears colour alone: the depth of 1.0 and stencil of 0 are passed along without their clear
// flags. It acts on the render target and scissor rectangle in force, so callers set those first.
void clear_to(gs_device_t *device, float r, float g, float b, float a)
{
	struct vec4 color;
	vec4_set(&color, r, g, b, a);
	device_clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
}

// Steps by linesize rather than by width, since rows may be padded. With a linesize of 16, pixel
// (2, 2) starts at byte 2 * 16 + 2 * 4 = 40. There is no bounds check, so callers first make sure
// that rows holds data.
rgba pixel_at(const std::vector<uint8_t> &rows, uint32_t linesize, uint32_t x, uint32_t y)
{
	const uint8_t *p = rows.data() + (size_t)y * linesize + (size_t)x * 4;
	return {p[0], p[1], p[2], p[3]};
}

/* The first GL error the call leaves, 0 when none (reads the flag clear). */
GLenum fake_errors_left = 0;
// Hands out one error per call until the counter reaches zero, then reports none, as a real error
// queue would. The signature and GLAD_API_PTR must match glad's function pointer, because
// GLErrorTexts assigns this function to it.
GLenum GLAD_API_PTR fake_get_error(void)
{
	if (!fake_errors_left)
		return GL_NO_ERROR;
	fake_errors_left--;
	return GL_INVALID_OPERATION;
}

} // namespace

TEST_F(gl_device_test, IdentityAndQueries)
{
	EXPECT_STREQ(device_get_name(), "OpenGL");
	EXPECT_EQ(device_get_type(), 1);
	EXPECT_STREQ(device_preprocessor_name(), "_OPENGL");
	EXPECT_EQ(device_get_device_obj(device), device->plat->context);
	EXPECT_EQ(device_get_color_space(device), GS_CS_SRGB);
	EXPECT_EQ(device_get_render_target(device), nullptr);
	EXPECT_EQ(device_get_zstencil_target(device), nullptr);
	EXPECT_EQ(device_get_vertex_shader(device), nullptr);
	EXPECT_EQ(device_get_pixel_shader(device), nullptr);
	EXPECT_FALSE(device_is_monitor_hdr(device, nullptr));
	EXPECT_FALSE(device_gdi_texture_available());
	EXPECT_FALSE(device_shared_texture_available());
	EXPECT_EQ(device_timer_range_create(device), nullptr);

	// Both outputs start with values the test does not accept, so the checks prove that the call
	// writes them even for a null range, which is what device_timer_range_create returned. The
	// frequency of 1000000000 ticks per second means that timer values are in nanoseconds.
	bool disjoint = true;
	uint64_t frequency = 0;
	EXPECT_TRUE(gs_timer_range_get_data(nullptr, &disjoint, &frequency));
	EXPECT_FALSE(disjoint);
	EXPECT_EQ(frequency, 1000000000u);

	/* llvmpipe offers GL_ARB_copy_image, so copies go straight through GL. */
	EXPECT_EQ(device->copy_type, COPY_TYPE_ARB);
	// The GL state and the device's own answer are both checked, since a setter that updated just
	// one of them would leave the two out of step.
	EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
	EXPECT_TRUE(device_framebuffer_srgb_enabled(device));
	device_enable_framebuffer_srgb(device, false);
	EXPECT_FALSE(device_framebuffer_srgb_enabled(device));

	/* The raw-load sampler: point filtering, border addressing, black border. */
	gs_samplerstate_t *raw = device->raw_load_sampler;
	// A failed ASSERT leaves the test here, before the null sampler would be dereferenced. The
	// expected count of 1 means that no texture or sampler slot has taken a further reference yet.
	ASSERT_NE(raw, nullptr);
	EXPECT_EQ(raw->ref, 1);
	EXPECT_EQ(raw->min_filter, GL_NEAREST_MIPMAP_NEAREST);
	EXPECT_EQ(raw->mag_filter, GL_NEAREST);
	EXPECT_EQ(raw->address_u, GL_CLAMP_TO_BORDER);
	EXPECT_EQ(raw->address_w, GL_CLAMP_TO_BORDER);
	EXPECT_EQ(raw->max_anisotropy, 1);
	EXPECT_EQ(raw->border_color.w, 0.0f);
	EXPECT_NE(device->empty_vao, 0u);
}

// Calls device_create itself instead of using the fixture, so that the log capture is in place
// before creation starts and the state of the context right afterwards can be seen.
TEST(gl_device_create, LogsItsStepsAndLeavesTheContextReleased)
{
	unsetenv("DISPLAY");
	LogCapture log;
	gs_device_t *device = nullptr;
	ASSERT_EQ(device_create(&device, 5), 0);
	EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

	// The index of the first separator line anchors the next check: the initializing message must
	// come directly after it, not merely somewhere in the log.
	int first = log.find("---------------------------------");
	ASSERT_GE(first, 0);
	EXPECT_EQ(log.find("Initializing OpenGL..."), first + 1);
	EXPECT_TRUE(log.has_prefix("Loading up OpenGL on adapter "));
	EXPECT_TRUE(log.has_prefix("OpenGL loaded successfully, version "));
	EXPECT_TRUE(log.has(LOG_INFO,
			    "Warning: The OpenGL renderer is currently in use.  On windows, the "
			    "OpenGL renderer can decrease capture performance due to the lack of "
			    "specific features used to maximize capture performance.  The "
			    "Direct3D 11 renderer is recommended instead."));
	// Accepts LOG_INFO and the levels numbered below it. The line's text is added to the failure
	// message so that an unexpected level can be traced to its source.
	for (auto &line : log.lines())
		EXPECT_LT(line.first, LOG_INFO + 1) << line.second;

	// Creation left no context current on this thread, so the device has to be entered before it
	// is used. With no swap chain loaded, the surface that becomes current is the hidden one.
	device_enter_context(device);
	EXPECT_EQ(eglGetCurrentContext(), device->plat->context);
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), device->plat->hidden);
	device_destroy(device);
	device_destroy(nullptr);
}

/* A 64x64 target cleared to one colour with a scissored block of another, staged and
 * mapped back: every pixel must be exact, rows a stage row pitch apart. */
TEST_F(gl_device_test, ClearRenderTargetAndStage64x64)
{
	struct format_case {
		enum gs_color_format format;
		bool srgb_write;
		rgba outside, inside; /* bytes in memory order */
	};
	// Each expected colour is the clear value times 255, in the byte order of the format: 0.2,
	// 0.4, 0.6, 0.8 gives 51, 102, 153, 204 for RGBA, and the first and third bytes trade places
	// for BGRA.
	const format_case cases[] = {
	    /* Linear target: 0.2/0.4/0.6/0.8 are k/255 exactly. */
	    {GS_RGBA_UNORM, true, {51, 102, 153, 204}, {255, 0, 51, 255}},
	    {GS_BGRA_UNORM, true, {153, 102, 51, 204}, {51, 0, 255, 255}},
	    /* sRGB target with sRGB writes off stores the values unchanged. */
	    {GS_RGBA, false, {51, 102, 153, 204}, {255, 0, 51, 255}},
	};

	for (const format_case &c : cases) {
		SCOPED_TRACE(testing::Message() << "format " << c.format);
		gs_texture_t *target =
		    device_texture_create(device, 64, 64, c.format, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_NE(target, nullptr);

		// The capture is made anew for each format and covers the calls from here on, so a GL
		// error in any of them shows up as a logged line in the emptiness check below.
		LogCapture log;
		device_enable_framebuffer_srgb(device, c.srgb_write);
		device_set_render_target(device, target, nullptr);
		EXPECT_EQ(device_get_render_target(device), target);
		device_set_viewport(device, 0, 0, 64, 64);
		clear_to(device, 0.2f, 0.4f, 0.6f, 0.8f);

		// The members are x, y, width and height, so the block covers columns 8 to 17 and rows 16
		// to 35. It is off centre on purpose of the check: an image flipped vertically would put
		// it on rows 28 to 47 and fail.
		struct gs_rect block = {8, 16, 10, 20};
		device_set_scissor_rect(device, &block);
		clear_to(device, 1.0f, 0.0f, 0.2f, 1.0f);
		// The scissor is lifted and the target unbound before staging, so neither carries over
		// into the read-back or into the next format's first clear, which must cover the whole
		// target.
		device_set_scissor_rect(device, nullptr);
		device_set_render_target(device, nullptr, nullptr);
		EXPECT_TRUE(log.lines().empty()) << log.dump();

		uint32_t linesize = 0;
		std::vector<uint8_t> rows = stage(target, &linesize);
		// 64 pixels of 4 bytes make 256 bytes, already a multiple of 4, so no padding is expected.
		// These are ASSERTs because the loop below indexes rows on the strength of both sizes.
		ASSERT_EQ(linesize, 256u);
		ASSERT_EQ(rows.size(), 256u * 64u);

		int wrong = 0;
		for (uint32_t y = 0; y < 64; y++) {
			for (uint32_t x = 0; x < 64; x++) {
				bool in = x >= 8 && x < 18 && y >= 16 && y < 36;
				rgba want = in ? c.inside : c.outside;
				rgba got = pixel_at(rows, linesize, x, y);
				// The counter goes up for mismatches alone, because && skips it when the bytes
				// agree. The first three are reported in detail and the rest are just counted, so
				// a wholly wrong image does not flood the output with 4096 failures.
				if (memcmp(&want, &got, 4) != 0 && wrong++ < 3)
					ADD_FAILURE() << "pixel " << x << "," << y << " is "
						      << (int)got.r << " " << (int)got.g << " "
						      << (int)got.b << " " << (int)got.a;
			}
		}
		EXPECT_EQ(wrong, 0);
		gs_texture_destroy(target);
	}
}

/* With sRGB writes on, a linear clear colour is encoded into an sRGB target. */
TEST_F(gl_device_test, SrgbTargetEncodesClearColour)
{
	// GS_RGBA is the sRGB-encoded format here. The test never turns sRGB writes on itself: it
	// relies on the state a new device starts with, which IdentityAndQueries checks.
	gs_texture_t *target =
	    device_texture_create(device, 4, 4, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_NE(target, nullptr);
	device_set_render_target(device, target, nullptr);
	clear_to(device, 0.5f, 0.0f, 1.0f, 1.0f);
	device_set_render_target(device, nullptr, nullptr);

	uint32_t linesize = 0;
	std::vector<uint8_t> rows = stage(target, &linesize);
	ASSERT_FALSE(rows.empty());
	rgba p = pixel_at(rows, linesize, 2, 2);
	// 0.7354 * 255 is about 187.5, right on a rounding edge, so a difference of one is allowed.
	// The 0 and 1 channels are fixed points of the sRGB curve and are compared exactly.
	EXPECT_NEAR(p.r, 188, 1); /* linear 0.5 is sRGB 0.7354 */
	EXPECT_EQ(p.g, 0);
	EXPECT_EQ(p.b, 255);
	EXPECT_EQ(p.a, 255);
	gs_texture_destroy(target);
}

/* Dynamic textures are written through map and unmap; copies move whole textures and
 * regions between them. */
TEST_F(gl_device_test, DynamicUploadAndCopies)
{
	/* R8, 3 pixels wide: rows are padded to 4 bytes. */
	gs_texture_t *small = device_texture_create(device, 3, 2, GS_R8, 1, nullptr, GS_DYNAMIC);
	ASSERT_NE(small, nullptr);
	uint8_t *ptr = nullptr;
	uint32_t linesize = 0;
	// Map returns the pointer and the row pitch, and unmap must follow before the texture is read,
	// as the written bytes are not guaranteed to reach it until then. The 3 bytes of a row round
	// up to a pitch of 4, so two rows take 8 bytes, the size of the pattern.
	ASSERT_TRUE(gs_texture_map(small, &ptr, &linesize));
	EXPECT_EQ(linesize, 4u);
	const uint8_t pattern[8] = {1, 2, 3, 0, 4, 5, 6, 0};
	memcpy(ptr, pattern, sizeof(pattern));
	gs_texture_unmap(small);

	std::vector<uint8_t> rows = stage(small, &linesize);
	ASSERT_EQ(linesize, 4u);
	ASSERT_EQ(rows.size(), 8u);
	// Indices 3 and 7 are the padding at the end of each row. They hold no pixels, so their
	// contents after the round trip are left unchecked.
	for (int i : {0, 1, 2, 4, 5, 6})
		EXPECT_EQ(rows[i], pattern[i]) << i;

	/* 4x4 RGBA with distinct pixels, uploaded at creation. */
	uint8_t pixels[4 * 4 * 4];
	// Every pixel differs, so a shifted or transposed copy cannot pass. Pixel 10, for instance, is
	// (100, 110, 245, 255). The largest product is 15 * 10 = 150, which fits in a byte.
	for (int i = 0; i < 16; i++) {
		pixels[i * 4 + 0] = (uint8_t)(i * 10);
		pixels[i * 4 + 1] = (uint8_t)(i + 100);
		pixels[i * 4 + 2] = (uint8_t)(255 - i);
		pixels[i * 4 + 3] = 255;
	}
	const uint8_t *levels[] = {pixels};
	gs_texture_t *src = device_texture_create(device, 4, 4, GS_RGBA_UNORM, 1, levels, 0);
	// The destination is larger than the source and starts without data. After the two copies,
	// just the areas they wrote have known contents, so the checks below stay inside those.
	gs_texture_t *dst = device_texture_create(device, 8, 8, GS_RGBA_UNORM, 1, nullptr, 0);
	ASSERT_NE(src, nullptr);
	ASSERT_NE(dst, nullptr);

	LogCapture log;
	device_copy_texture(device, dst, src);
	/* Width and height 0 copy from the source offset to the source's edges. */
	device_copy_texture_region(device, dst, 5, 6, src, 2, 2, 0, 0);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	rows = stage(dst, &linesize);
	ASSERT_EQ(linesize, 32u);
	for (uint32_t y = 0; y < 4; y++)
		for (uint32_t x = 0; x < 4; x++)
			EXPECT_EQ(memcmp(&rows[y * 32 + x * 4], &pixels[(y * 4 + x) * 4], 4), 0)
			    << x << "," << y;
	// For x = 1 and y = 1 this compares byte 7 * 32 + 6 * 4 = 248 of the staged rows with source
	// pixel 3 * 4 + 3 = 15, the last one.
	for (uint32_t y = 0; y < 2; y++)
		for (uint32_t x = 0; x < 2; x++)
			EXPECT_EQ(memcmp(&rows[(6 + y) * 32 + (5 + x) * 4],
					 &pixels[((2 + y) * 4 + 2 + x) * 4], 4),
				  0)
			    << x << "," << y;

	gs_texture_destroy(small);
	gs_texture_destroy(src);
	gs_texture_destroy(dst);
}

TEST_F(gl_device_test, CopyValidationTexts)
{
	// The four textures differ from a in one respect each: b in format, big in size and cube in
	// type. A refused copy can then be put down to a single rule.
	gs_texture_t *a = device_texture_create(device, 8, 8, GS_RGBA_UNORM, 1, nullptr, 0);
	gs_texture_t *b = device_texture_create(device, 8, 8, GS_BGRA_UNORM, 1, nullptr, 0);
	gs_texture_t *big = device_texture_create(device, 16, 16, GS_RGBA_UNORM, 1, nullptr, 0);
	gs_texture_t *cube = device_cubetexture_create(device, 8, GS_RGBA_UNORM, 1, nullptr, 0);
	ASSERT_TRUE(a && b && big && cube);

	struct copy_case {
		gs_texture_t *dst, *src;
		uint32_t dst_x, dst_y, src_x, src_y, w, h;
		const char *message;
	};
	// The sizes behind the last three cases: 16 does not fit in 8; 4 + 8 = 12 exceeds 8 in width;
	// and the 8x8 remainder of big placed at row 1 needs 1 + 8 = 9 rows.
	const copy_case cases[] = {
	    {a, nullptr, 0, 0, 0, 0, 0, 0, "Source texture is NULL"},
	    {nullptr, a, 0, 0, 0, 0, 0, 0, "Destination texture is NULL"},
	    {a, cube, 0, 0, 0, 0, 0, 0, "Source and destination textures must be 2D textures"},
	    {b, a, 0, 0, 0, 0, 0, 0, "Source and destination formats do not match"},
	    {a, big, 0, 0, 0, 0, 0, 0,
	     "Destination texture region is not big enough to hold the source region"},
	    /* Fits from (0, 0) but not from the destination offset. */
	    {a, big, 4, 0, 0, 0, 8, 8,
	     "Destination texture region is not big enough to hold the source region"},
	    {a, big, 0, 1, 8, 8, 0, 0,
	     "Destination texture region is not big enough to hold the source region"},
	};
	for (const copy_case &c : cases) {
		SCOPED_TRACE(c.message);
		LogCapture log;
		device_copy_texture_region(device, c.dst, c.dst_x, c.dst_y, c.src, c.src_x, c.src_y,
					   c.w, c.h);
		// A refusal logs exactly two lines, first the reason and then the failing function. The
		// count is asserted before the lines are indexed. The second line says device_copy_texture
		// even though the region call was made.
		ASSERT_EQ(log.lines().size(), 2u) << log.dump();
		EXPECT_EQ(log.lines()[0], std::make_pair((int)LOG_ERROR, std::string(c.message)));
		EXPECT_EQ(log.lines()[1].second, "device_copy_texture (GL) failed");
	}

	LogCapture log;
	// The accepted side of the limit: 16 - 8 leaves an 8x8 block, which fills the destination
	// exactly. It is the last failing case with the row offset taken away.
	device_copy_texture_region(device, a, 0, 0, big, 8, 8, 0, 0);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	gs_texture_destroy(a);
	gs_texture_destroy(b);
	gs_texture_destroy(big);
	gs_cubetexture_destroy(cube);
}

TEST_F(gl_device_test, RenderTargetValidationAndBinding)
{
	gs_texture_t *plain = device_texture_create(device, 8, 8, GS_RGBA, 1, nullptr, 0);
	gs_texture_t *target =
	    device_texture_create(device, 8, 8, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	gs_texture_t *cube =
	    device_cubetexture_create(device, 8, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_TRUE(plain && target && cube);

	struct rt_case {
		int setter; /* 0 plain, 1 with colour space, 2 cube */
		gs_texture_t *tex;
		const char *message, *failed;
	};
	// Each entry pairs a setter with a texture it must refuse. The second text names the setter
	// that was called, so all three entry points are shown to report under their own names.
	const rt_case cases[] = {
	    {0, plain, "Texture is not a render target", "device_set_render_target (GL) failed"},
	    {0, cube, "Texture is not a 2D texture", "device_set_render_target (GL) failed"},
	    {1, cube, "Texture is not a 2D texture",
	     "device_set_render_target_with_color_space (GL) failed"},
	    {2, target, "Texture is not a cube texture",
	     "device_set_cube_render_target (GL) failed"},
	};
	for (const rt_case &c : cases) {
		SCOPED_TRACE(c.message);
		LogCapture log;
		if (c.setter == 0)
			device_set_render_target(device, c.tex, nullptr);
		else if (c.setter == 1)
			device_set_render_target_with_color_space(device, c.tex, nullptr,
								  GS_CS_709_SCRGB);
		else
			device_set_cube_render_target(device, c.tex, 0, nullptr);
		ASSERT_EQ(log.lines().size(), 2u) << log.dump();
		EXPECT_EQ(log.lines()[0].second, c.message);
		EXPECT_EQ(log.lines()[1].second, c.failed);
		// No target has been set so far, and a refused one must not become current even though the
		// setter was reached.
		EXPECT_EQ(device_get_render_target(device), nullptr);
	}

	/* The same target again still takes the new colour space. */
	device_set_render_target_with_color_space(device, target, nullptr, GS_CS_SRGB_16F);
	// Nothing but the colour space changes between the two calls, so a shortcut that returns early
	// for an unchanged target must still store it.
	device_set_render_target_with_color_space(device, target, nullptr, GS_CS_709_EXTENDED);
	EXPECT_EQ(device_get_color_space(device), GS_CS_709_EXTENDED);
	ASSERT_NE(device->cur_fbo, nullptr);
	// The framebuffer in use is the one kept by the texture itself, which is why destroying the
	// texture further down has to clear cur_fbo as well.
	EXPECT_EQ(device->cur_fbo, target->fb);

	/* A framebuffer keeps the caller's y. */
	device_set_viewport(device, 1, 2, 3, 4);
	GLint vp[4];
	glGetIntegerv(GL_VIEWPORT, vp);
	EXPECT_EQ(vp[1], 2);
	struct gs_rect rect;
	device_get_viewport(device, &rect);
	EXPECT_EQ(rect.x, 1);
	EXPECT_EQ(rect.y, 2);
	EXPECT_EQ(rect.cx, 3);
	EXPECT_EQ(rect.cy, 4);

	/* Faces of one cube: the second call attaches face 3. */
	device_set_cube_render_target(device, cube, 0, nullptr);
	clear_to(device, 1, 0, 0, 1);
	device_set_cube_render_target(device, cube, 3, nullptr);
	GLint face = 0;
	// Asks GL which face is attached rather than trusting the device's own record. The face
	// constants are consecutive, so face 3 is GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3.
	glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
					      GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE,
					      &face);
	EXPECT_EQ(face, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3);
	clear_to(device, 0, 0, 1, 1);

	device_set_render_target(device, nullptr, nullptr);
	EXPECT_EQ(device->cur_fbo, nullptr);
	// Starts at -1 because 0, the default framebuffer, is the expected answer and must come from
	// the query.
	GLint bound = -1;
	glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
	EXPECT_EQ(bound, 0);

	uint8_t face_pixels[8 * 8 * 4];
	scratch_unit unit;
	glBindTexture(GL_TEXTURE_CUBE_MAP, cube->texture);
	// Face 0 was cleared to red and face 3 to blue. Had the second call left face 0 attached, the
	// blue clear would have overwritten the red, so reading both faces proves that the attachment
	// moved.
	glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, GL_UNSIGNED_BYTE, face_pixels);
	EXPECT_EQ(face_pixels[0], 255);
	EXPECT_EQ(face_pixels[2], 0);
	glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 0, GL_RGBA, GL_UNSIGNED_BYTE,
		      face_pixels);
	EXPECT_EQ(face_pixels[0], 0);
	EXPECT_EQ(face_pixels[2], 255);
	glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

	/* Destroying the bound target leaves the device without it, not with a stale one. */
	device_set_render_target(device, target, nullptr);
	gs_texture_destroy(target);
	EXPECT_EQ(device_get_render_target(device), nullptr);
	EXPECT_EQ(device->cur_fbo, nullptr);
	LogCapture log;
	// Unbinding after the bound texture is gone must be a quiet no-op: no GL error and no logged
	// line from handling a framebuffer that has already been deleted.
	device_set_render_target(device, nullptr, nullptr);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	gs_texture_destroy(plain);
	gs_cubetexture_destroy(cube);
}

TEST_F(gl_device_test, CullModeAndProjection)
{
	EXPECT_EQ(device_get_cull_mode(device), GS_BACK);
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
	// Culling off is a disabled GL capability rather than a face mode, so this step checks
	// glIsEnabled, and going back to GS_BACK must both enable it again and select the face.
	device_set_cull_mode(device, GS_NEITHER);
	EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
	device_set_cull_mode(device, GS_BACK);
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
	GLint face = 0;
	glGetIntegerv(GL_CULL_FACE_MODE, &face);
	EXPECT_EQ(face, GL_BACK);
	device_set_cull_mode(device, GS_FRONT);
	glGetIntegerv(GL_CULL_FACE_MODE, &face);
	EXPECT_EQ(face, GL_FRONT);

	// The arguments run left, right, top, bottom, near, far. With top 0 and bottom 1080, the y
	// scale is 2 / (0 - 1080) and the offset 1, so y = 0 maps to +1 and y = 1080 to -1. Depth
	// scales by -2 / 200 = -0.01.
	device_ortho(device, 0.0f, 1920.0f, 0.0f, 1080.0f, -100.0f, 100.0f);
	// A reference to the device's live matrix, not a copy, so it follows later projection calls.
	// The comparison further down needs the old values and therefore takes a copy.
	const struct matrix4 &p = device->cur_proj;
	EXPECT_FLOAT_EQ(p.x.x, 2.0f / 1920.0f);
	EXPECT_FLOAT_EQ(p.y.y, -2.0f / 1080.0f);
	EXPECT_FLOAT_EQ(p.z.z, -0.01f);
	EXPECT_FLOAT_EQ(p.t.x, -1.0f);
	EXPECT_FLOAT_EQ(p.t.y, 1.0f);
	EXPECT_FLOAT_EQ(p.t.z, 0.0f);
	EXPECT_FLOAT_EQ(p.t.w, 1.0f);
	EXPECT_FLOAT_EQ(p.x.y, 0.0f);

	/* An empty stack leaves the projection alone; push and pop restore it. */
	struct matrix4 before = device->cur_proj;
	device_projection_pop(device);
	EXPECT_EQ(memcmp(&before, &device->cur_proj, sizeof(before)), 0);
	device_projection_push(device);
	// With near 1, far 3 and a 2x2 opening: x scale 2 * 1 / 2 = 1, z scale -(3 + 1) / (3 - 1) =
	// -2, and z offset -2 * 3 * 1 / (3 - 1) = -3. The -1 in z.w makes w the negated z, for the
	// perspective divide.
	device_frustum(device, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 3.0f);
	EXPECT_FLOAT_EQ(device->cur_proj.x.x, 1.0f);
	EXPECT_FLOAT_EQ(device->cur_proj.z.z, -2.0f);
	EXPECT_FLOAT_EQ(device->cur_proj.z.w, -1.0f);
	EXPECT_FLOAT_EQ(device->cur_proj.t.z, -3.0f);
	device_projection_pop(device);
	EXPECT_EQ(memcmp(&before, &device->cur_proj, sizeof(before)), 0);
	EXPECT_EQ(device->proj_stack.num, 0u);
}

TEST_F(gl_device_test, StateSettersReachGL)
{
	// One capture spans the whole run of setters, so a single emptiness check after the flush
	// covers GL errors logged by any of them.
	LogCapture log;
	device_enable_blending(device, true);
	EXPECT_TRUE(glIsEnabled(GL_BLEND));
	device_enable_depth_test(device, true);
	EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
	device_enable_stencil_test(device, true);
	EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));

	device_blend_function_separate(device, GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA,
				       GS_BLEND_ONE, GS_BLEND_SRCALPHASAT);
	GLint v = 0;
	glGetIntegerv(GL_BLEND_SRC_RGB, &v);
	EXPECT_EQ(v, GL_SRC_ALPHA);
	glGetIntegerv(GL_BLEND_DST_RGB, &v);
	EXPECT_EQ(v, GL_ONE_MINUS_SRC_ALPHA);
	glGetIntegerv(GL_BLEND_DST_ALPHA, &v);
	EXPECT_EQ(v, GL_SRC_ALPHA_SATURATE);
	// 99 is outside the enum, and such a value is expected to fall back to GL_ONE. It is read from
	// the alpha factor, which shows that the non-separate call sets alpha together with colour.
	device_blend_function(device, GS_BLEND_DSTCOLOR, (enum gs_blend_type)99);
	glGetIntegerv(GL_BLEND_DST_ALPHA, &v);
	EXPECT_EQ(v, GL_ONE);
	device_blend_op(device, GS_BLEND_OP_REVERSE_SUBTRACT);
	glGetIntegerv(GL_BLEND_EQUATION_RGB, &v);
	EXPECT_EQ(v, GL_FUNC_REVERSE_SUBTRACT);
	device_depth_function(device, GS_GEQUAL);
	glGetIntegerv(GL_DEPTH_FUNC, &v);
	EXPECT_EQ(v, GL_GEQUAL);
	device_stencil_function(device, GS_STENCIL_BACK, GS_NOTEQUAL);
	glGetIntegerv(GL_STENCIL_BACK_FUNC, &v);
	EXPECT_EQ(v, GL_NOTEQUAL);
	// One value is read from the front face and one from the back, so a setter that reached a
	// single face for GS_STENCIL_BOTH would fail one of the checks.
	device_stencil_op(device, GS_STENCIL_BOTH, GS_ZERO, GS_INCR, GS_INVERT);
	glGetIntegerv(GL_STENCIL_FAIL, &v);
	EXPECT_EQ(v, GL_ZERO);
	glGetIntegerv(GL_STENCIL_BACK_PASS_DEPTH_PASS, &v);
	EXPECT_EQ(v, GL_INVERT);
	device_enable_stencil_write(device, false);
	glGetIntegerv(GL_STENCIL_WRITEMASK, &v);
	EXPECT_EQ(v, 0);
	// The alternating pattern catches one flag being applied to every channel, and neighbouring
	// flags being swapped. All channels are switched back on afterwards, so the clear inside the
	// timer below writes normally.
	device_enable_color(device, true, false, true, false);
	GLboolean mask[4];
	glGetBooleanv(GL_COLOR_WRITEMASK, mask);
	EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
	device_enable_color(device, true, true, true, true);
	device_flush(device);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	/* Debug markers and timers work on the context, or are dropped silently. */
	float color[4] = {1, 0, 0, 1};
	device_debug_marker_begin(device, "marker", color);
	device_debug_marker_end(device);
	gs_timer_t *timer = device_timer_create(device);
	ASSERT_NE(timer, nullptr);
	gs_timer_begin(timer);
	clear_to(device, 0, 0, 0, 0);
	gs_timer_end(timer);
	// Starts at the largest value, so a query that reports success without writing a result fails
	// the limit below. That limit is 60 seconds in nanoseconds, generous enough for a slow
	// software renderer.
	uint64_t ticks = ~0ull;
	EXPECT_TRUE(gs_timer_get_data(timer, &ticks));
	EXPECT_LT(ticks, 60ull * 1000000000ull);
	gs_timer_destroy(timer);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
	EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST_F(gl_device_test, GLErrorTexts)
{
	LogCapture log;
	// GL rejects a negative width with GL_INVALID_VALUE. The GL call is logged first and the
	// device function second, the same two-line order as in the copy and render-target failures.
	device_set_viewport(device, 0, 0, -1, 4);
	ASSERT_EQ(log.lines().size(), 2u) << log.dump();
	EXPECT_EQ(
	    log.lines()[0],
	    std::make_pair((int)LOG_ERROR, std::string("glViewport failed, glGetError returned "
						       "GL_INVALID_VALUE(0x501)")));
	EXPECT_EQ(log.lines()[1].second, "device_set_viewport (GL) failed");

	log.clear();
	// 0xFFFF is no capability that GL knows, so this leaves GL_INVALID_ENUM pending for the check
	// to find. The second check with the same label succeeds because the first one has consumed
	// the error.
	glEnable(0xFFFF);
	EXPECT_FALSE(gl_check_errors("label"));
	EXPECT_EQ(log.lines().size(), 1u);
	EXPECT_EQ(log.lines()[0].second,
		  "label failed, glGetError returned GL_INVALID_ENUM(0x500)");
	log.clear();
	EXPECT_TRUE(gl_check_errors("label"));
	EXPECT_TRUE(log.lines().empty());

	/* A driver that keeps reporting errors: eight are logged, then the check moves on. */
	PFNGLGETERRORPROC real = glad_glGetError;
	// glad's glGetError calls through this pointer, so swapping it redirects the error check
	// without touching the driver.
	glad_glGetError = fake_get_error;
	fake_errors_left = 20;
	EXPECT_FALSE(gl_check_errors("glFake"));
	// The real function goes back before the ASSERT below, because a failed ASSERT returns at once
	// and would leave the fake installed for later tests.
	glad_glGetError = real;
	ASSERT_EQ(log.lines().size(), 9u) << log.dump();
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(log.lines()[i].second,
			  "glFake failed, glGetError returned GL_INVALID_OPERATION(0x502)");
	EXPECT_EQ(log.lines()[8],
		  std::make_pair((int)LOG_ERROR, std::string("Too many GL errors, moving on")));
	// 20 - 8 = 12 errors remain, so the check stops reading after the eighth. The ninth log line
	// is the closing message and not another error.
	EXPECT_EQ(fake_errors_left, 12u);
}

TEST_F(gl_device_test, SwapChainSizeQueriesWithoutSwapChainWarn)
{
	struct warn_case {
		int call;
		const char *text;
	};
	const warn_case cases[] = {
	    {0, "device_get_size (GL): No active swap"},
	    {1, "device_get_width (GL): No active swap"},
	    {2, "device_get_height (GL): No active swap"},
	    {3, "device_resize (GL): No active swap"},
	    {4, "device_display_change (GL): No active swap"},
	};
	for (const warn_case &c : cases) {
		LogCapture log;
		// Starting both at 9 shows that the size query writes zeros when there is no swap chain,
		// rather than leaving the caller's values as they were.
		uint32_t cx = 9, cy = 9;
		switch (c.call) {
		case 0:
			device_get_size(device, &cx, &cy);
			EXPECT_EQ(cx, 0u);
			EXPECT_EQ(cy, 0u);
			break;
		case 1:
			EXPECT_EQ(device_get_width(device), 0u);
			break;
		case 2:
			EXPECT_EQ(device_get_height(device), 0u);
			break;
		case 3:
			device_resize(device, 10, 10);
			break;
		case 4:
			// This call logs under the name device_display_change, as the table's last text
			// expects.
			device_update_color_space(device);
			break;
		}
		ASSERT_EQ(log.lines().size(), 1u) << c.text;
		EXPECT_EQ(log.lines()[0], std::make_pair((int)LOG_WARNING, std::string(c.text)));
	}

	/* Headless devices have no windows to draw into. */
	LogCapture log;
	// The size, format and buffer count are ordinary values, so the window is what creation fails
	// on. Two errors are expected, one from the window lookup and one from the device function
	// that gives up.
	struct gs_init_data info = {};
	info.window = (void *)(uintptr_t)0x400001;
	info.cx = 64;
	info.cy = 64;
	info.num_backbuffers = 1;
	info.format = GS_RGBA;
	EXPECT_EQ(device_swapchain_create(device, &info), nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "Unable to get device context from window"));
	EXPECT_TRUE(log.has(LOG_ERROR, "device_swapchain_create (GL) failed"));

	/* Loading no swap chain keeps the context on the hidden surface. */
	device_load_swapchain(device, nullptr);
	device_present(device);
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), device->plat->hidden);
}

/* With no driver to be found, creation fails with -1 and leaves nothing behind; without
 * the sRGB-decode extension it fails with -3.  Each runs in a fresh child process, since
 * the driver reads these settings once per process. */
TEST(GLDeviceDeathTest, CreationFailsCleanly)
{
	// The threadsafe style runs the test binary again for each EXPECT_EXIT instead of merely
	// forking, so the child does not inherit a driver that earlier tests loaded.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The environment is set before anything touches EGL. The device pointer starts as a non-null
	// dummy, so finding null proves that device_create wrote it. An equal allocation count before
	// and after shows that the failed attempt freed what it took. The outcome travels back as the
	// exit code.
	EXPECT_EXIT(
	    {
		    unsetenv("DISPLAY");
		    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/none.json", 1);
		    setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
		    long allocs = bnum_allocs();
		    LogCapture log;
		    gs_device_t *device = (gs_device_t *)1;
		    int result = device_create(&device, 0);
		    bool ok = result == -1 && device == nullptr &&
			      log.has(LOG_ERROR, "gl_platform_create failed") &&
			      log.has(LOG_ERROR, "device_create (GL) failed") &&
			      bnum_allocs() == allocs;
		    std::exit(ok ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");

	// Here a context can be made, and creation stops later, at the extension check. The unchanged
	// allocation count therefore covers more than in the first case: the platform and the partly
	// built device must have been released too.
	EXPECT_EXIT(
	    {
		    unsetenv("DISPLAY");
		    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_sRGB_decode", 1);
		    long allocs = bnum_allocs();
		    LogCapture log;
		    gs_device_t *device = (gs_device_t *)1;
		    int result = device_create(&device, 0);
		    bool ok = result == -3 && device == nullptr &&
			      log.has(LOG_ERROR, "OpenGL extension EXT_texture_sRGB_decode "
						 "is required.") &&
			      log.has(LOG_ERROR, "device_create (GL) failed") &&
			      bnum_allocs() == allocs;
		    std::exit(ok ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
}
