/* Textures of every kind, sampler states and stage surfaces on Mesa, headless. */
#include "gl-fixture.h"
#include "test-build/gl-test-hooks.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{

// Checks textures, sampler states and stage surfaces by comparing what the device calls report
// with what GL itself holds. Two small helpers query or read back a single mip level, while
// sampling_probe draws with a loaded texture, so that filters, borders, swizzles and sRGB decoding
// show in the result. The tests share the device of gl_device_test, and many put a LogCapture
// around the calls, because several failures can be told only from the logged lines. Objects a
// test creates are destroyed before it ends, and a pointer it plants in the device is cleared
// first.
GLint level_param(GLenum target, GLuint texture, GLenum bind_target, GLint level, GLenum pname)
{
	// GL writes nothing when it rejects a query, so -1 survives and cannot be mistaken for a real
	// size.
	GLint value = -1;
	scratch_unit unit;
	glBindTexture(bind_target, texture);
	glGetTexLevelParameteriv(target, level, pname, &value);
	glBindTexture(bind_target, 0);
	return value;
}

// The two targets differ for cube maps: the map is bound as GL_TEXTURE_CUBE_MAP, but a level is
// read from one face, such as GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2. The caller must pass the full
// size of the level in bytes, because glGetTexImage does not know how long the vector is and would
// write past its end.
std::vector<uint8_t> read_level(GLenum target, GLuint texture, GLenum bind_target, GLint level,
				GLenum format, size_t bytes)
{
	std::vector<uint8_t> out(bytes);
	scratch_unit unit;
	glBindTexture(bind_target, texture);
	glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, out.data());
	glBindTexture(bind_target, 0);
	return out;
}

/* Samples the texture bound to unit 0 at the centre of texel (0, 0) with a small GL
 * program of the test's own and returns the sampled RGBA as floats. */
struct sampling_probe {
	// target is the 1x1 texture that sample() draws into and reads back, attached to fbo on each
	// call.
	GLuint program = 0, fbo = 0, target = 0, vao = 0;

	sampling_probe()
	{
		// Builds a triangle from the vertex number alone: vertices 0, 1 and 2 give p = (0,0),
		// (1,0), (0,1) and so the positions (-1,-1), (3,-1), (-1,3), which cover the whole
		// viewport without a vertex buffer.
		const char *vs =
		    "#version 330 core\n"
		    "void main() {\n"
		    "  vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
		    "  gl_Position = vec4(p * 4.0 - 1.0, 0.0, 1.0);\n"
		    "}\n";
		const char *fs = "#version 330 core\n"
				 "uniform sampler2D image;\n"
				 "uniform vec2 coord;\n"
				 "out vec4 color;\n"
				 "void main() { color = texture(image, coord); }\n";
		program = glCreateProgram();
		for (int i = 0; i < 2; i++) {
			GLuint shader = glCreateShader(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
			glShaderSource(shader, 1, i ? &fs : &vs, nullptr);
			glCompileShader(shader);
			glAttachShader(program, shader);
			// Only marks the shader for deletion: it stays alive while attached and goes away with
			// the program.
			glDeleteShader(shader);
		}
		glLinkProgram(program);
		// A core profile refuses to draw without a vertex array bound, even though the vertex
		// shader reads no attributes.
		glGenVertexArrays(1, &vao);
		glGenTextures(1, &target);
		scratch_unit unit;
		glBindTexture(GL_TEXTURE_2D, target);
		// A float target keeps the sampled value as it is: an 8-bit one would round it, and an
		// sRGB one could encode it again on writing.
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
		glBindTexture(GL_TEXTURE_2D, 0);
		glGenFramebuffers(1, &fbo);
	}
	~sampling_probe()
	{
		glDeleteFramebuffers(1, &fbo);
		glDeleteTextures(1, &target);
		glDeleteVertexArrays(1, &vao);
		glDeleteProgram(program);
	}

	// The texture must already be loaded on the given unit. Since coord is a uniform, its
	// derivatives are zero, so GL takes the magnification filter and the base level, whatever the
	// minification filter says.
	std::vector<float> sample(int unit, float u, float v)
	{
		// Only the draw framebuffer binding is saved, and it is put back for both drawing and
		// reading. Culling is on afterwards, no program or vertex array is bound, and the viewport
		// stays 1x1, so a caller that draws next has to set its own.
		GLint old_fbo = 0;
		glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &old_fbo);
		glBindFramebuffer(GL_FRAMEBUFFER, fbo);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target,
				       0);
		glViewport(0, 0, 1, 1);
		// With culling off, the winding of the triangle does not matter.
		glDisable(GL_CULL_FACE);
		glUseProgram(program);
		glUniform1i(glGetUniformLocation(program, "image"), unit);
		glUniform2f(glGetUniformLocation(program, "coord"), u, v);
		glBindVertexArray(vao);
		glDrawArrays(GL_TRIANGLES, 0, 3);
		std::vector<float> out(4);
		glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, out.data());
		glBindVertexArray(0);
		glUseProgram(0);
		glEnable(GL_CULL_FACE);
		glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)old_fbo);
		return out;
	}
};

} // namespace

TEST_F(gl_device_test, FullMipChainsAndLevelData)
{
	/* 1920x1080 with levels 0: 1 plus 10 halvings of 1920. */
	gs_texture_t *hd = device_texture_create(device, 1920, 1080, GS_BGRA, 0, nullptr, 0);
	ASSERT_NE(hd, nullptr);
	EXPECT_EQ(hd->levels, 11u);
	// GL_TEXTURE_MAX_LEVEL is an index, so 11 levels end at 10. That level is 1920 >> 10 = 1 by
	// 1080 >> 10 = 1, and level 3 is 1920 >> 3 = 240 wide.
	EXPECT_EQ(tex_param(hd, GL_TEXTURE_MAX_LEVEL), 10);
	EXPECT_EQ(level_param(GL_TEXTURE_2D, hd->texture, GL_TEXTURE_2D, 10, GL_TEXTURE_WIDTH), 1);
	EXPECT_EQ(level_param(GL_TEXTURE_2D, hd->texture, GL_TEXTURE_2D, 10, GL_TEXTURE_HEIGHT), 1);
	EXPECT_EQ(level_param(GL_TEXTURE_2D, hd->texture, GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 240);
	EXPECT_EQ(gs_texture_get_width(hd), 1920u);
	EXPECT_EQ(gs_texture_get_height(hd), 1080u);
	EXPECT_EQ(gs_texture_get_color_format(hd), GS_BGRA);
	EXPECT_EQ(device_get_texture_type(hd), GS_TEXTURE_2D);
	EXPECT_FALSE(gs_texture_is_rect(hd));
	// The call returns a pointer to the GL name, not the name itself, hence the cast and the
	// dereference.
	EXPECT_EQ(*(GLuint *)gs_texture_get_obj(hd), hd->texture);
	EXPECT_EQ(
	    level_param(GL_TEXTURE_2D, hd->texture, GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
	    GL_SRGB8_ALPHA8);
	gs_texture_destroy(hd);

	/* Three given levels of a 4x4 texture, each with its own bytes. */
	std::vector<uint8_t> level_bytes[3];
	const uint8_t *levels[3];
	// The sides are 4, 2 and 1, so the levels take 64, 16 and 4 bytes. Their values start at l *
	// 60 (level 1 holds 60 to 75, level 2 holds 120 to 123), so swapped levels would not compare
	// equal.
	for (int l = 0; l < 3; l++) {
		uint32_t side = 4u >> l;
		level_bytes[l].resize(side * side * 4);
		for (size_t i = 0; i < level_bytes[l].size(); i++)
			level_bytes[l][i] = (uint8_t)(l * 60 + i);
		levels[l] = level_bytes[l].data();
	}
	gs_texture_t *mips = device_texture_create(device, 4, 4, GS_RGBA_UNORM, 3, levels, 0);
	ASSERT_NE(mips, nullptr);
	EXPECT_EQ(tex_param(mips, GL_TEXTURE_MAX_LEVEL), 2);
	for (int l = 0; l < 3; l++)
		EXPECT_EQ(read_level(GL_TEXTURE_2D, mips->texture, GL_TEXTURE_2D, l, GL_RGBA,
				     level_bytes[l].size()),
			  level_bytes[l])
		    << "level " << l;
	gs_texture_destroy(mips);
}

TEST_F(gl_device_test, CubeTexturesTakeFaceAfterFace)
{
	const uint32_t size = 4, levels = 3;
	std::vector<std::vector<uint8_t>> bytes;
	std::vector<const uint8_t *> data;
	// Images are ordered by face first, then by level: face f, level l sits at index f * levels +
	// l. Face 2, level 1 is index 7 and is filled with 2 * 40 + 1 = 81. The highest fill, 5 * 40 +
	// 2 = 202, still fits a byte, so all 18 images differ.
	for (uint32_t f = 0; f < 6; f++) {
		for (uint32_t l = 0; l < levels; l++) {
			uint32_t side = size >> l;
			bytes.emplace_back(side * side * 4, (uint8_t)(f * 40 + l));
		}
	}
	for (auto &b : bytes)
		data.push_back(b.data());

	gs_texture_t *cube =
	    device_cubetexture_create(device, size, GS_RGBA_UNORM, levels, data.data(), 0);
	ASSERT_NE(cube, nullptr);
	EXPECT_EQ(device_get_texture_type(cube), GS_TEXTURE_CUBE);
	EXPECT_EQ(gs_cubetexture_get_size(cube), size);
	EXPECT_EQ(gs_cubetexture_get_color_format(cube), GS_RGBA_UNORM);
	EXPECT_EQ(tex_param(cube, GL_TEXTURE_MAX_LEVEL), 2);
	// The six face targets are consecutive GL constants, so adding f to the positive X face walks
	// through them in the order the data was given.
	for (uint32_t f = 0; f < 6; f++)
		for (uint32_t l = 0; l < levels; l++)
			EXPECT_EQ(read_level(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, cube->texture,
					     GL_TEXTURE_CUBE_MAP, (GLint)l, GL_RGBA,
					     bytes[f * levels + l].size()),
				  bytes[f * levels + l])
			    << "face " << f << " level " << l;
	gs_cubetexture_destroy(cube);

	/* Levels 0 make the full chain of the edge size. */
	gs_texture_t *full = device_cubetexture_create(device, 64, GS_RGBA, 0, nullptr, 0);
	ASSERT_NE(full, nullptr);
	// 64 halves six times before it reaches 1, which makes seven levels with indices 0 to 6.
	EXPECT_EQ(full->levels, 7u);
	EXPECT_EQ(tex_param(full, GL_TEXTURE_MAX_LEVEL), 6);
	gs_cubetexture_destroy(full);
}

TEST_F(gl_device_test, VolumeTextures)
{
	// Depth halves along with width and height: level 0 is 8x4x2, or 256 bytes, and level 1 is
	// 4x2x1, or 32 bytes. Level 0 holds each byte value once, and level 1 counts down from 200 to
	// 169.
	std::vector<uint8_t> l0(8 * 4 * 2 * 4), l1(4 * 2 * 1 * 4);
	for (size_t i = 0; i < l0.size(); i++)
		l0[i] = (uint8_t)i;
	for (size_t i = 0; i < l1.size(); i++)
		l1[i] = (uint8_t)(200 - i);
	const uint8_t *data[] = {l0.data(), l1.data()};

	gs_texture_t *vol = device_voltexture_create(device, 8, 4, 2, GS_RGBA_UNORM, 2, data, 0);
	ASSERT_NE(vol, nullptr);
	EXPECT_EQ(device_get_texture_type(vol), GS_TEXTURE_3D);
	EXPECT_EQ(level_param(GL_TEXTURE_3D, vol->texture, GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH), 2);
	EXPECT_EQ(read_level(GL_TEXTURE_3D, vol->texture, GL_TEXTURE_3D, 0, GL_RGBA, l0.size()),
		  l0);
	EXPECT_EQ(read_level(GL_TEXTURE_3D, vol->texture, GL_TEXTURE_3D, 1, GL_RGBA, l1.size()),
		  l1);
	/* Volume textures report no size or format, and are never rectangles. */
	EXPECT_EQ(gs_voltexture_get_width(vol), 0u);
	EXPECT_EQ(gs_voltexture_get_height(vol), 0u);
	EXPECT_EQ(gs_voltexture_get_depth(vol), 0u);
	EXPECT_EQ(gs_voltexture_get_color_format(vol), GS_UNKNOWN);
	LogCapture log;
	EXPECT_FALSE(gs_texture_is_rect(vol));
	EXPECT_TRUE(log.lines().empty());
	gs_voltexture_destroy(vol);

	gs_texture_t *full =
	    device_voltexture_create(device, 4, 16, 2, GS_R8, 0, nullptr, GS_DYNAMIC);
	ASSERT_NE(full, nullptr);
	// The longest edge decides the chain, here the height: 16, 8, 4, 2, 1 are five levels,
	// although the width is 4 and the depth 2.
	EXPECT_EQ(full->levels, 5u);
	// GS_DYNAMIC alone brings the upload buffer, even with no initial data. The cast is valid
	// because the texture was made by the volume call.
	EXPECT_NE(((struct gs_texture_3d *)full)->unpack_buffer, 0u);
	EXPECT_FALSE(full->is_render_target);
	gs_voltexture_destroy(full);
}

TEST_F(gl_device_test, CompressedPlaceholderAndDynamicTextures)
{
	/* DXT1 and DXT5: one 4x4 block is 8 and 16 bytes. */
	std::vector<uint8_t> blocks(16 * 4, 0x5A);
	const uint8_t *data[] = {blocks.data()};
	// An 8x8 texture has four blocks, so DXT1 needs 32 of the 64 bytes, while DXT3 and DXT5 need
	// all of them.
	for (enum gs_color_format f : {GS_DXT1, GS_DXT3, GS_DXT5}) {
		LogCapture log;
		gs_texture_t *tex = device_texture_create(device, 8, 8, f, 1, data, 0);
		ASSERT_NE(tex, nullptr) << log.dump();
		EXPECT_TRUE(log.lines().empty()) << log.dump();
		// Asked of GL, because a driver that stored the blocks unpacked would still yield a
		// texture that works.
		EXPECT_EQ(level_param(GL_TEXTURE_2D, tex->texture, GL_TEXTURE_2D, 0,
				      GL_TEXTURE_COMPRESSED),
			  GL_TRUE);
		gs_texture_destroy(tex);
	}

	/* A placeholder has one level and no upload buffer, even when dynamic. */
	gs_texture_t *dummy =
	    device_texture_create(device, 32, 32, GS_BGRA, 0, nullptr, GS_GL_DUMMYTEX | GS_DYNAMIC);
	ASSERT_NE(dummy, nullptr);
	EXPECT_EQ(dummy->levels, 1u);
	EXPECT_EQ(tex_param(dummy, GL_TEXTURE_MAX_LEVEL), 0);
	EXPECT_EQ(((struct gs_texture_2d *)dummy)->unpack_buffer, 0u);
	gs_texture_destroy(dummy);

	/* Every colour format of the table makes a texture and reads back its own size. */
	for (int f = GS_A8; f <= GS_RG16; f++) {
		// The DXT formats are skipped by their position in the enum, and the loop bounds depend on
		// that order too: a format placed after GS_RG16 is not tested until the upper bound moves.
		if (f >= GS_DXT1 && f <= GS_DXT5)
			continue;
		LogCapture log;
		gs_texture_t *tex = device_texture_create(device, 6, 2, (enum gs_color_format)f, 1,
							  nullptr, GS_DYNAMIC);
		ASSERT_NE(tex, nullptr) << "format " << f << "\n" << log.dump();
		uint8_t *ptr = nullptr;
		uint32_t linesize = 0;
		ASSERT_TRUE(gs_texture_map(tex, &ptr, &linesize)) << f;
		// Rows are padded to four bytes. At 6 texels wide, an 8-bit format takes 6 bytes and is
		// padded to 8, while a 32-bit one takes 24 and stays so.
		uint32_t expect = (gl_format_bits((enum gs_color_format)f) * 6 / 8 + 3) & ~3u;
		EXPECT_EQ(linesize, expect) << f;
		gs_texture_unmap(tex);
		// Checked after the unmap, so that a message from creating, mapping or unmapping the
		// texture fails the format.
		EXPECT_TRUE(log.lines().empty()) << f << "\n" << log.dump();
		gs_texture_destroy(tex);
	}
}

TEST_F(gl_device_test, AccessOnTheWrongKindLogs)
{
	gs_texture_t *cube = device_cubetexture_create(device, 4, GS_RGBA, 1, nullptr, 0);
	gs_texture_t *flat = device_texture_create(device, 4, 4, GS_RGBA, 1, nullptr, 0);
	ASSERT_TRUE(cube && flat);

	// call picks the branch of the switch below, and lines is the complete log expected from it,
	// in order.
	struct access_case {
		int call;
		std::vector<std::string> lines;
	};
	// The size queries log only the reason, while the object, rectangle, map and unmap calls add a
	// general failure line after it. Case 6 uses a texture of the right kind that was made without
	// GS_DYNAMIC, so it gets past the kind check and fails on the next one.
	const access_case cases[] = {
	    {0, {"gs_texture_get_width (GL) failed:  Not a 2D texture"}},
	    {1, {"gs_texture_get_height (GL) failed:  Not a 2D texture"}},
	    {2,
	     {"gs_texture_get_obj (GL) failed:  Not a 2D texture",
	      "gs_texture_get_obj (GL) failed"}},
	    {3,
	     {"gs_texture_is_rect (GL) failed:  Not a 2D texture",
	      "gs_texture_is_rect (GL) failed"}},
	    {4, {"gs_cubetexture_get_size (GL) failed:  Not a cubemap texture"}},
	    {5, {"gs_texture_map (GL) failed:  Not a 2D texture", "gs_texture_map (GL) failed"}},
	    {6, {"Texture is not dynamic", "gs_texture_map (GL) failed"}},
	    {7,
	     {"gs_texture_unmap (GL) failed:  Not a 2D texture", "gs_texture_unmap (GL) failed"}},
	};
	for (const access_case &c : cases) {
		// A fresh capture for each case keeps the lines of one call from being counted for the
		// next.
		LogCapture log;
		uint8_t *ptr = nullptr;
		uint32_t linesize = 0;
		switch (c.call) {
		case 0:
			EXPECT_EQ(gs_texture_get_width(cube), 0u);
			break;
		case 1:
			EXPECT_EQ(gs_texture_get_height(cube), 0u);
			break;
		case 2:
			EXPECT_EQ(gs_texture_get_obj(cube), nullptr);
			break;
		case 3:
			EXPECT_FALSE(gs_texture_is_rect(cube));
			break;
		case 4:
			EXPECT_EQ(gs_cubetexture_get_size(flat), 0u);
			break;
		case 5:
			EXPECT_FALSE(gs_texture_map(cube, &ptr, &linesize));
			break;
		case 6:
			EXPECT_FALSE(gs_texture_map(flat, &ptr, &linesize));
			break;
		case 7:
			// The unmap returns nothing, so its refusal shows only in the log.
			gs_texture_unmap(cube);
			break;
		}
		// Stops the test on a wrong count, which also catches surplus messages and keeps the
		// indexing below within the log.
		ASSERT_EQ(log.lines().size(), c.lines.size()) << c.call << "\n" << log.dump();
		for (size_t i = 0; i < c.lines.size(); i++)
			EXPECT_EQ(log.lines()[i], std::make_pair((int)LOG_ERROR, c.lines[i]));
	}
	gs_cubetexture_destroy(cube);
	gs_texture_destroy(flat);
}

TEST_F(gl_device_test, StageSurfaces)
{
	/* R8, 1366 wide: rows are 1368 bytes apart. */
	gs_stagesurf_t *r8 = device_stagesurface_create(device, 1366, 2, GS_R8);
	ASSERT_NE(r8, nullptr);
	EXPECT_EQ(gs_stagesurface_get_width(r8), 1366u);
	EXPECT_EQ(gs_stagesurface_get_height(r8), 2u);
	EXPECT_EQ(gs_stagesurface_get_color_format(r8), GS_R8);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	ASSERT_TRUE(gs_stagesurface_map(r8, &data, &linesize));
	// 1366 is not a multiple of four: (1366 + 3) & ~3 = 1368. Code that walks the rows has to step
	// by linesize and not by the width.
	EXPECT_EQ(linesize, 1368u);
	gs_stagesurface_unmap(r8);

	gs_texture_t *rgba = device_texture_create(device, 8, 8, GS_RGBA, 1, nullptr, 0);
	gs_texture_t *small = device_texture_create(device, 4, 8, GS_RGBA, 1, nullptr, 0);
	gs_texture_t *cube = device_cubetexture_create(device, 8, GS_RGBA, 1, nullptr, 0);
	gs_stagesurf_t *bgra = device_stagesurface_create(device, 8, 8, GS_BGRA);
	gs_stagesurf_t *surf = device_stagesurface_create(device, 8, 8, GS_RGBA);
	ASSERT_TRUE(rgba && small && cube && bgra && surf);

	struct stage_case {
		gs_stagesurf_t *dst;
		gs_texture_t *src;
		const char *message;
	};
	// Each pair breaks one condition and meets the others: the cube has the edge and format of
	// surf, bgra has the size of rgba, and small has the format of surf. The expected message
	// therefore does not depend on the order in which the conditions are checked.
	const stage_case cases[] = {
	    {surf, nullptr, "Source texture is NULL"},
	    {surf, cube, "Source texture must be a 2D texture"},
	    {nullptr, rgba, "Destination surface is NULL"},
	    {bgra, rgba, "Source and destination formats do not match"},
	    {surf, small, "Source and destination must have the same dimensions"},
	};
	for (const stage_case &c : cases) {
		LogCapture log;
		// The call has no result, so the failure is read from the log: first the reason, then the
		// general line.
		device_stage_texture(device, c.dst, c.src);
		ASSERT_EQ(log.lines().size(), 2u) << log.dump();
		EXPECT_EQ(log.lines()[0].second, c.message);
		EXPECT_EQ(log.lines()[1].second, "device_stage_texture (GL) failed");
	}

	gs_stagesurface_destroy(r8);
	gs_stagesurface_destroy(bgra);
	gs_stagesurface_destroy(surf);
	// Null is passed on purpose: the call has to tolerate it.
	gs_stagesurface_destroy(nullptr);
	gs_texture_destroy(rgba);
	gs_texture_destroy(small);
	gs_cubetexture_destroy(cube);
}

TEST_F(gl_device_test, SamplerDescriptionsConvert)
{
	struct filter_case {
		uint32_t filter;
		GLint min, mag;
	};
	// The GL minification filter also carries the choice between mip levels, while magnification
	// has no such part. Point minification, linear magnification and point mips thus become
	// GL_NEAREST_MIPMAP_NEAREST with GL_LINEAR. The number 42 is expected to come out like the
	// point filter.
	const filter_case filters[] = {
	    {GS_FILTER_POINT, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
	    {GS_FILTER_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
	    {GS_FILTER_ANISOTROPIC, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
	    {GS_FILTER_MIN_MAG_POINT_MIP_LINEAR, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
	    {GS_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR},
	    {GS_FILTER_MIN_POINT_MAG_MIP_LINEAR, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR},
	    {GS_FILTER_MIN_LINEAR_MAG_MIP_POINT, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST},
	    {GS_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST},
	    {GS_FILTER_MIN_MAG_LINEAR_MIP_POINT, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
	    {42, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
	};
	// Indexed by the raw address number, 0 to 5. The loop shifts u, v and w by one against each
	// other, and its ten rounds bring every number to every axis.
	const GLint modes[] = {GL_CLAMP_TO_EDGE,   GL_REPEAT, GL_MIRRORED_REPEAT,
			       GL_CLAMP_TO_BORDER, 0x8742,    GL_REPEAT};

	GLint limit = 0;
	glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &limit);
	ASSERT_TRUE(GLAD_GL_EXT_texture_filter_anisotropic);
	// With a limit of at least 2 the two ends of the range differ, so clamping to 1 can be told
	// from clamping to the limit.
	ASSERT_GE(limit, 2);

	for (size_t i = 0; i < sizeof(filters) / sizeof(filters[0]); i++) {
		struct gs_sampler_desc desc = {};
		/* Written as the raw numbers a caller may send, unknown ones included. */
		uint32_t raw[4] = {filters[i].filter, (uint32_t)(i % 6), (uint32_t)((i + 1) % 6),
				   (uint32_t)((i + 2) % 6)};
		// Copying the bytes puts a number into the enum field without casting a value the enum may
		// not be able to hold. It relies on the enums being four bytes wide.
		memcpy(&desc.filter, &raw[0], 4);
		memcpy(&desc.address_u, &raw[1], 4);
		memcpy(&desc.address_v, &raw[2], 4);
		memcpy(&desc.address_w, &raw[3], 4);
		desc.max_anisotropy = limit;
		LogCapture log;
		gs_samplerstate_t *ss = device_samplerstate_create(device, &desc);
		ASSERT_NE(ss, nullptr);
		EXPECT_EQ(ss->min_filter, filters[i].min) << i;
		EXPECT_EQ(ss->mag_filter, filters[i].mag) << i;
		EXPECT_EQ(ss->address_u, modes[i % 6]) << i;
		EXPECT_EQ(ss->address_v, modes[(i + 1) % 6]) << i;
		EXPECT_EQ(ss->address_w, modes[(i + 2) % 6]) << i;
		EXPECT_EQ(ss->max_anisotropy, limit);
		EXPECT_TRUE(log.lines().empty()) << log.dump();
		gs_samplerstate_destroy(ss);
	}

	/* Anisotropy outside 1..limit is clamped and logged at debug level. */
	struct aniso_case {
		int requested, stored;
	};
	for (aniso_case c : {aniso_case{0, 1}, aniso_case{-3, 1}, aniso_case{limit + 1, limit}}) {
		struct gs_sampler_desc desc = {};
		desc.max_anisotropy = c.requested;
		LogCapture log;
		gs_samplerstate_t *ss = device_samplerstate_create(device, &desc);
		EXPECT_EQ(ss->max_anisotropy, c.stored);
		char expect[160];
		// The text carries the limit, the request and the stored value: with a limit of 16, a
		// request for 17 ends in "selected: 17, set: 16".
		snprintf(expect, sizeof(expect),
			 "convert_sampler_info: 1 <= max_anisotropy <= %d violated, selected: "
			 "%d, set: %d",
			 limit, c.requested, c.stored);
		EXPECT_TRUE(log.has(LOG_DEBUG, expect)) << log.dump();
		gs_samplerstate_destroy(ss);
	}

	/* Border colour bytes, lowest first: 0xFF, 0x00, 0x00, 0xFF is opaque red. */
	struct gs_sampler_desc desc = {};
	desc.address_u = GS_ADDRESS_BORDER;
	desc.max_anisotropy = 1;
	desc.border_color = 0xFF0000FF;
	gs_samplerstate_t *ss = device_samplerstate_create(device, &desc);
	EXPECT_FLOAT_EQ(ss->border_color.x, 1.0f);
	EXPECT_FLOAT_EQ(ss->border_color.y, 0.0f);
	EXPECT_FLOAT_EQ(ss->border_color.z, 0.0f);
	EXPECT_FLOAT_EQ(ss->border_color.w, 1.0f);

	/* Applied to a bound texture, every parameter reaches GL and the texture holds a
	 * reference that outlives the creator's. */
	gs_texture_t *tex = device_texture_create(device, 4, 4, GS_RGBA, 1, nullptr, 0);
	{
		scratch_unit unit;
		glBindTexture(GL_TEXTURE_2D, tex->texture);
		EXPECT_TRUE(gl_apply_sampler(tex, ss));
		glBindTexture(GL_TEXTURE_2D, 0);
	}
	// One reference is the creator's and the other was taken by the texture when the sampler was
	// applied.
	EXPECT_EQ(ss->ref, 2);
	EXPECT_EQ(tex_param(tex, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
	// The description was zeroed and its filter never set, so filter number 0 has to arrive as
	// point filtering.
	EXPECT_EQ(tex_param(tex, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
	GLfloat border[4] = {};
	{
		scratch_unit unit;
		glBindTexture(GL_TEXTURE_2D, tex->texture);
		glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
		glBindTexture(GL_TEXTURE_2D, 0);
	}
	EXPECT_FLOAT_EQ(border[0], 1.0f);
	EXPECT_FLOAT_EQ(border[1], 0.0f);
	EXPECT_FLOAT_EQ(border[3], 1.0f);

	// The slot is written directly and takes no reference, so it does not keep the sampler alive.
	// Destroying the sampler must still empty the slot, while the count drops from 2 to 1 because
	// the texture goes on using it. From then on ss may be read only until the texture is
	// destroyed.
	device->cur_samplers[3] = ss;
	gs_samplerstate_destroy(ss);
	EXPECT_EQ(device->cur_samplers[3], nullptr);
	EXPECT_EQ(tex->cur_sampler, ss);
	EXPECT_EQ(ss->ref, 1);
	gs_texture_destroy(tex);
}

/* Loading textures and samplers through a pixel shader's texture parameters, and what
 * sampling then returns: sRGB decoding on request, A8 as white with alpha. */
TEST_F(gl_device_test, LoadTexturesAndSamplersForPixelShader)
{
	/* One sRGB texel of 188 (linear 0.5) and one A8 texel of 51. */
	const uint8_t srgb_texel[4] = {188, 188, 188, 255};
	// Only the first byte is the texel: the other three pad the row to four bytes.
	const uint8_t a8_texel[4] = {51, 0, 0, 0};
	const uint8_t *srgb_data[] = {srgb_texel};
	const uint8_t *a8_data[] = {a8_texel};
	gs_texture_t *srgb = device_texture_create(device, 1, 1, GS_RGBA, 1, srgb_data, 0);
	gs_texture_t *a8 = device_texture_create(device, 1, 1, GS_A8, 1, a8_data, 0);
	ASSERT_TRUE(srgb && a8);

	/* Without a pixel shader nothing can be loaded. */
	{
		LogCapture log;
		device_load_texture(device, srgb, 0);
		EXPECT_TRUE(log.has(LOG_ERROR, "device_load_texture (GL) failed"));
		// A refused load must leave the slot empty, or the device would list a texture that no
		// shader parameter uses.
		EXPECT_EQ(device->cur_textures[0], nullptr);
		device_load_samplerstate(device, device->raw_load_sampler, 0);
		EXPECT_EQ(device->cur_samplers[0], nullptr);
	}

	/* Unit 0: raw load (no sampler state); unit 1 and 2: sampler slot 1. */
	fake_pixel_shader ps(device, {-1, 1, 1});
	// Points into a local object, so it has to be reset before ps goes out of scope, as the end of
	// the test does.
	device->cur_pixel_shader = &ps.shader;

	struct gs_sampler_desc desc = {};
	desc.filter = GS_FILTER_LINEAR;
	desc.max_anisotropy = 1;
	gs_samplerstate_t *linear = device_samplerstate_create(device, &desc);

	LogCapture log;
	device_load_texture(device, srgb, 0);
	EXPECT_EQ(ps.shader.params.array[0].texture, srgb);
	// Sampler slot -1 means that the texture gets the device's own raw-load sampler instead of one
	// from cur_samplers.
	EXPECT_EQ(srgb->cur_sampler, device->raw_load_sampler);
	// A plain load turns decoding off, so shaders see the stored bytes although the format is
	// sRGB.
	EXPECT_EQ(tex_param(srgb, GL_TEXTURE_SRGB_DECODE_EXT), GL_SKIP_DECODE_EXT);

	// Loaded before the texture on purpose: loading a8 on unit 1 looks up sampler slot 1 and takes
	// the state it finds there.
	device_load_samplerstate(device, linear, 1);
	EXPECT_EQ(device->cur_samplers[1], linear);
	device_load_texture(device, a8, 1);
	EXPECT_EQ(a8->cur_sampler, linear);
	// The alpha byte is stored in the red channel, so alpha reads from red and the colour channels
	// read as a constant one. The probe below sees this as white with alpha 51 / 255 = 0.2.
	EXPECT_EQ(tex_param(a8, GL_TEXTURE_SWIZZLE_R), GL_ONE);
	EXPECT_EQ(tex_param(a8, GL_TEXTURE_SWIZZLE_A), GL_RED);
	EXPECT_EQ(tex_param(a8, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	sampling_probe probe;
	glActiveTexture(GL_TEXTURE0);
	std::vector<float> raw = probe.sample(0, 0.5f, 0.5f);
	EXPECT_NEAR(raw[0], 188.0f / 255.0f, 0.002f);

	/* The same texture loaded for sRGB sampling reads linear values. */
	device_load_texture(device, nullptr, 0);
	EXPECT_EQ(device->cur_textures[0], nullptr);
	// The decode mode belongs to the texture, so this load switches the same object from skipping
	// to decoding. The stored 188 / 255 = 0.737 then reads as about 0.503, while alpha is never
	// sRGB encoded and stays 1.
	device_load_texture_srgb(device, srgb, 0);
	EXPECT_EQ(tex_param(srgb, GL_TEXTURE_SRGB_DECODE_EXT), GL_DECODE_EXT);
	std::vector<float> decoded = probe.sample(0, 0.5f, 0.5f);
	EXPECT_NEAR(decoded[0], 0.5f, 0.01f);
	EXPECT_NEAR(decoded[3], 1.0f, 0.001f);

	/* Outside the texture the raw-load sampler's border is transparent black. */
	std::vector<float> outside = probe.sample(0, 1.5f, 0.5f);
	// The texel itself has alpha 1, so clamping or repeating at u = 1.5 would return 1: only the
	// border gives 0.
	EXPECT_EQ(outside[3], 0.0f);

	std::vector<float> white = probe.sample(1, 0.5f, 0.5f);
	EXPECT_NEAR(white[0], 1.0f, 0.001f);
	EXPECT_NEAR(white[1], 1.0f, 0.001f);
	EXPECT_NEAR(white[2], 1.0f, 0.001f);
	EXPECT_NEAR(white[3], 51.0f / 255.0f, 0.002f);

	/* Scene start unbinds every unit. */
	device_begin_scene(device);
	for (gs_texture_t *slot : device->cur_textures)
		EXPECT_EQ(slot, nullptr);

	device->cur_pixel_shader = nullptr;
	gs_samplerstate_destroy(linear);
	gs_texture_destroy(srgb);
	gs_texture_destroy(a8);
	// Catches a GL error raised along the way that no call reported.
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

/* A surface whose last staging failed is not read back: its buffer holds the picture of an
 * earlier staging (or nothing), which must not pass for the new one.  The next staging that
 * succeeds makes it readable again. */
TEST_F(gl_device_test, StageSurfaceRefusesReadBackAfterAFailedStaging)
{
	gs_stagesurf_t *surf = device_stagesurface_create(device, 8, 8, GS_RGBA);
	ASSERT_NE(surf, nullptr);
	// Returns a new target cleared to red, which the caller destroys. Full and zero channels stay
	// 255 and 0 with or without sRGB encoding, so the bytes can be compared exactly. The target is
	// unset before the return, so the device is not still drawing into the texture when it is
	// staged.
	auto red_texture = [&] {
		gs_texture_t *tex = device_texture_create(device, 8, 8, GS_RGBA, 1, nullptr,
							  GS_RENDER_TARGET);
		struct vec4 red;
		vec4_set(&red, 1.0f, 0.0f, 0.0f, 1.0f);
		device_set_render_target(device, tex, nullptr);
		device_clear(device, GS_CLEAR_COLOR, &red, 1.0f, 0);
		device_set_render_target(device, nullptr, nullptr);
		return tex;
	};
	// Stages into the shared surf and reads its first texel. False means either that the map was
	// refused or that the bytes are not red. The bytes are compared before the unmap, since the
	// pointer is good only while the surface is mapped.
	auto staged_red = [&](gs_texture_t *tex) {
		device_stage_texture(device, surf, tex);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (!gs_stagesurface_map(surf, &data, &linesize))
			return false;
		const bool red = data[0] == 255 && data[1] == 0;
		gs_stagesurface_unmap(surf);
		return red;
	};

	struct failure_case {
		const char *name;
		/* Makes the next staging of tex fail; returns how to undo it. */
		std::function<std::function<void()>(gs_texture_t *)> fail;
	};
	const failure_case cases[] = {
	    /* A name that is not one of this context's textures (made in another context,
	     * or deleted behind the device's back): GL refuses to bind it. */
	    {"texture unknown to the context",
	     [](gs_texture_t *tex) -> std::function<void()> {
		     // The real name is kept for the undo, which has to run before the texture is
		     // destroyed: otherwise the wrong name would be deleted and the real GL texture would
		     // stay behind.
		     const GLuint name = tex->texture;
		     tex->texture = name + 1000;
		     return [tex, name] { tex->texture = name; };
	     }},
	    {"injected failure",
	     [](gs_texture_t *) -> std::function<void()> {
		     // The hook takes a number and no surface, so it is not tied to this texture. The undo
		     // has to set it back to 0, or the staging that should succeed afterwards would fail
		     // as well.
		     gl_test_fail_stagings(UINT32_MAX);
		     return [] { gl_test_fail_stagings(0); };
	     }},
	};
	for (const failure_case &c : cases) {
		SCOPED_TRACE(c.name);
		gs_texture_t *tex = red_texture();
		ASSERT_NE(tex, nullptr);
		// Fills the buffer with a good picture first. That old picture is what the refused map
		// below must not hand out, and it proves that the surface was readable before the failure.
		EXPECT_TRUE(staged_red(tex));

		std::function<void()> undo = c.fail(tex);
		LogCapture log;
		device_stage_texture(device, surf, tex);
		EXPECT_TRUE(log.has(LOG_ERROR, "device_stage_texture (GL) failed")) << log.dump();
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		EXPECT_FALSE(gs_stagesurface_map(surf, &data, &linesize));
		// A refused map must also leave the caller's pointer alone, so that stale bytes cannot be
		// reached by ignoring the result.
		EXPECT_EQ(data, nullptr);
		undo();

		// The surface itself recovers without being made again, and the next case starts from it.
		EXPECT_TRUE(staged_red(tex));
		gs_texture_destroy(tex);
	}
	gs_stagesurface_destroy(surf);
}
