/* Shader parameters, programs, buffers and draws of the backend on its own records: a
 * headless device, shaders made from small texts, results read back from a render target. */
#include "gfx-opengl/gl-fixture.h"

#include <cstring>

#include "gl-shader.h"

namespace
{

/* The lines above debug level: outside a graphics context the draw's own queries of the
 * context log at debug level, which these tests do not look at. */
std::vector<std::string> problems(const LogCapture &log)
{
	// Keeps the messages in the order they were logged, so a test can compare the whole list and
	// notice an extra or misplaced line.
	std::vector<std::string> out;
	for (auto &line : log.lines())
		if (line.first < LOG_DEBUG)
			out.push_back(line.second);
	return out;
}

// The w of the position is always set to 1.0 in the shader, so the buffer only has to supply x, y
// and z. The two struct members are the two vertex inputs that ParametersFollowTheDeclarations
// counts.
const char *kVertex = R"(uniform float4x4 ViewProj;
struct VertInOut {
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};
VertInOut main(VertInOut v)
{
	VertInOut o;
	o.pos = mul(float4(v.pos.xyz, 1.0), ViewProj);
	o.uv = v.uv;
	return o;
}
)";

// Mixes the cases the tests need: a uniform no code reads, an array, a texture read only with Load
// and two read with Sample. While mix_in is 0 the raw and third reads add nothing to the colour,
// yet they stay in the expression, so both textures remain in use by the shader.
const char *kPixel = R"(uniform float4 color = {0, 0, 0, 1};
uniform bool use_color;
uniform float unused;
uniform float4 list[3];
uniform texture2d image;
uniform texture2d raw;
uniform texture2d third;
uniform float mix_in = 0.0;
sampler_state def_sampler {
	Filter = Point;
};
struct VertInOut {
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};
float4 main(VertInOut v) : TARGET
{
	float4 c = use_color ? color : image.Sample(def_sampler, v.uv);
	return c + (raw.Load(int3(0, 0, 0)) + third.Sample(def_sampler, v.uv)) * mix_in;
}
)";

// Gives each test one vertex and one pixel shader and an 8x8 target that is already bound. Vertex
// positions are in pixels of that target.
struct gl_draw_test : gl_device_test {
	gs_texture_t *target = nullptr;
	gs_shader_t *vs = nullptr, *ps = nullptr;

	void SetUp() override
	{
		gl_device_test::SetUp();
		// An ASSERT in the base SetUp returns only from that function. Without this check the
		// lines below would go on with a device that was never made.
		if (HasFatalFailure())
			return;
		target = device_texture_create(device, 8, 8, GS_RGBA_UNORM, 1, nullptr,
					       GS_RENDER_TARGET);
		ASSERT_NE(target, nullptr);
		device_set_render_target(device, target, nullptr);
		device_set_viewport(device, 0, 0, 8, 8);
		// Maps 0..8 on both axes to the 8x8 viewport, so one unit is one pixel.
		device_ortho(device, 0.0f, 8.0f, 0.0f, 8.0f, -100.0f, 100.0f);
		// With culling off, the winding of the quad's triangles cannot make a draw come out empty.
		device_set_cull_mode(device, GS_NEITHER);
		vs = device_vertexshader_create(device, kVertex, "vs", nullptr);
		ps = device_pixelshader_create(device, kPixel, "ps", nullptr);
		ASSERT_TRUE(vs && ps);
	}

	// googletest runs this even after a fatal failure in SetUp, so any of the three pointers may
	// still be null. The device goes last because the shaders and the target were made from it.
	void TearDown() override
	{
		gs_shader_destroy(vs);
		gs_shader_destroy(ps);
		gs_texture_destroy(target);
		gl_device_test::TearDown();
	}

	/* A quad over the whole 8x8 target, with uv 0..1. */
	gs_vertbuffer_t *quad(uint32_t flags = 0, size_t num_tex = 1)
	{
		// The data and its arrays come from the bmem allocator and are handed to the buffer at the
		// end; nothing here frees them afterwards.
		struct gs_vb_data *data = gs_vbdata_create();
		data->num = 4;
		data->points = (struct vec3 *)bzalloc(sizeof(struct vec3) * 4);
		// Corners in strip order: vertices 0-1-2 and 1-2-3 form two triangles that share the
		// diagonal from (8, 0) to (0, 8). The quad must therefore be drawn as GS_TRISTRIP.
		const float xy[4][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
		for (int i = 0; i < 4; i++)
			vec3_set(data->points + i, xy[i][0], xy[i][1], 0.0f);
		// With 0 sets tvarray stays null, which is how the test for missing inputs gets a buffer
		// without coordinates.
		data->num_tex = num_tex;
		data->tvarray = num_tex ? (struct gs_texcoord_set *)bzalloc(
					      sizeof(struct gs_texcoord_set) * num_tex)
					: nullptr;
		for (size_t t = 0; t < num_tex; t++) {
			data->tvarray[t].width = 2;
			// Four vertices of width 2 make 8 floats. Each set needs an allocation of its own,
			// even though all sets hold the same values.
			auto uv = (float *)bzalloc(sizeof(float) * 8);
			for (int i = 0; i < 4; i++) {
				// Dividing by the target size gives 0 or 1: vertex 1 at (8, 0) gets uv (1, 0).
				uv[i * 2] = xy[i][0] / 8.0f;
				uv[i * 2 + 1] = xy[i][1] / 8.0f;
			}
			data->tvarray[t].array = uv;
		}
		return device_vertexbuffer_create(device, data, flags);
	}

	// Returns the pixel as 0xRRGGBBAA. Each call stages the whole target again, so it sees the
	// draws made so far.
	uint32_t pixel(int x, int y)
	{
		std::vector<uint8_t> rows = stage(target);
		// Assumes rows of exactly 8 * 4 = 32 bytes; the line size that stage() can report is not
		// looked at. Pixel (3, 3) starts at byte 3 * 32 + 3 * 4 = 108. Another target size or
		// format needs another stride.
		const uint8_t *p = rows.data() + y * 32 + x * 4;
		// The casts come before the shifts because a byte is promoted to int, and 0xFF << 24 does
		// not fit in a signed int.
		return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
	}
};

} // namespace

TEST_F(gl_draw_test, ParametersFollowTheDeclarations)
{
	// Fatal on a mismatch, because the loop below indexes 8 parameters without checking for null.
	ASSERT_EQ(gs_shader_get_num_params(ps), 8);
	struct expect_param {
		const char *name;
		enum gs_shader_param_type type;
		// Units count textures only, in order of declaration: image 0, raw 1, third 2. The sampler
		// is an index into the shader's samplers, or -1 for a texture read only with Load;
		// parameters that are not textures keep 0 in both.
		int unit, sampler;
	} expected[] = {
	    {"color", GS_SHADER_PARAM_VEC4, 0, 0},    {"use_color", GS_SHADER_PARAM_BOOL, 0, 0},
	    {"unused", GS_SHADER_PARAM_FLOAT, 0, 0},  {"list", GS_SHADER_PARAM_VEC4, 0, 0},
	    {"image", GS_SHADER_PARAM_TEXTURE, 0, 0}, {"raw", GS_SHADER_PARAM_TEXTURE, 1, -1},
	    {"third", GS_SHADER_PARAM_TEXTURE, 2, 0}, {"mix_in", GS_SHADER_PARAM_FLOAT, 0, 0},
	};
	for (uint32_t i = 0; i < 8; i++) {
		gs_sparam_t *param = gs_shader_get_param_by_idx(ps, i);
		struct gs_shader_param_info info;
		gs_shader_get_param_info(param, &info);
		EXPECT_STREQ(info.name, expected[i].name);
		EXPECT_EQ(info.type, expected[i].type) << info.name;
		EXPECT_EQ(param->texture_id, expected[i].unit) << info.name;
		EXPECT_EQ(param->sampler_id, expected[i].sampler) << info.name;
		// Compares pointers: lookup by name and by index must reach the same record, not equal
		// copies.
		EXPECT_EQ(gs_shader_get_param_by_name(ps, info.name), param);
	}
	// Index 8 is one past the last parameter and gives null.
	EXPECT_EQ(gs_shader_get_param_by_idx(ps, 8), nullptr);
	// Names are matched with their case, so "Color" does not find "color".
	EXPECT_EQ(gs_shader_get_param_by_name(ps, "Color"), nullptr);
	// The vertex shader declares ViewProj but no world matrix, so one shortcut points at the
	// parameter's record and the other stays null.
	EXPECT_EQ(gs_shader_get_viewproj_matrix(vs), gs_shader_get_param_by_name(vs, "ViewProj"));
	EXPECT_EQ(gs_shader_get_world_matrix(vs), nullptr);
	// Two textures sample through def_sampler, but it is one record that both refer to as index 0.
	EXPECT_EQ(ps->samplers.num, 1u);
	ASSERT_EQ(vs->attribs.num, 2u);
	EXPECT_EQ(vs->attribs.array[0].type, ATTRIB_POSITION);
	EXPECT_EQ(vs->attribs.array[1].type, ATTRIB_TEXCOORD);
	EXPECT_EQ(vs->attribs.array[1].index, 0u);
}

TEST_F(gl_draw_test, SetValChecksTheSizeByTypeAndArrayCount)
{
	gs_sparam_t *list = gs_shader_get_param_by_name(ps, "list");
	/* GLSL has no strings, so a string parameter is a record of its own here. */
	struct gs_shader_param label = {};
	label.type = GS_SHADER_PARAM_STRING;
	gs_sparam_t *image = gs_shader_get_param_by_name(ps, "image");
	float values[12] = {};
	LogCapture log;

	// 16 bytes would fill a single float4, but list has three elements and needs 3 * 16 = 48. The
	// refused call must leave the stored value empty.
	gs_shader_set_val(list, values, 16);
	EXPECT_TRUE(log.has(LOG_ERROR, "gs_shader_set_val (GL): Size of shader param does not "
				       "match the size of the input"));
	EXPECT_EQ(list->cur_value.num, 0u);
	log.clear();
	gs_shader_set_val(list, values, 48);
	EXPECT_EQ(list->cur_value.num, 48u);
	// The 5 bytes are "text" and its terminator. The call stores nothing and also logs nothing,
	// unlike the wrong size above.
	gs_shader_set_val(&label, "text", 5);
	EXPECT_EQ(label.cur_value.num, 0u);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	// A texture value is the pointer together with the sRGB flag, and both end up in fields of the
	// parameter.
	struct gs_texture_param_value value = {target, true};
	gs_shader_set_val(image, &value, sizeof(value));
	EXPECT_EQ(image->texture, target);
	EXPECT_TRUE(image->srgb);
	// Changes only the texture; the sRGB flag from the call before stays set.
	gs_shader_set_texture(image, nullptr);
	EXPECT_EQ(image->texture, nullptr);
	EXPECT_TRUE(image->srgb);
}

TEST_F(gl_draw_test, DrawsUploadEveryBoundParameter)
{
	gs_vertbuffer_t *vb = quad();
	ASSERT_NE(vb, nullptr);
	device_load_vertexshader(device, vs);
	device_load_pixelshader(device, ps);
	device_load_vertexbuffer(device, vb);

	struct vec4 color;
	vec4_set(&color, 1.0f, 0.0f, 0.5f, 1.0f);
	gs_shader_set_vec4(gs_shader_get_param_by_name(ps, "color"), &color);
	gs_shader_set_bool(gs_shader_get_param_by_name(ps, "use_color"), true);

	LogCapture log;
	// A count of 0 draws all the vertices of the loaded buffer, here the four of the quad.
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_TRUE(problems(log).empty()) << log.dump();
	// The blue value 0.5 becomes 0.5 * 255 = 127.5, stored as 128 or 0x80; red and alpha are 0xFF
	// and green is 0.
	EXPECT_EQ(pixel(3, 3), 0xFF0080FFu);

	/* The linker dropped "unused": it has no binding and is never sent. */
	struct gs_program *program = device->cur_program;
	ASSERT_NE(program, nullptr);
	for (size_t i = 0; i < program->params.num; i++)
		EXPECT_STRNE(program->params.array[i].param->name, "unused");
	// Starts at a value that is neither false nor true, so a read that writes nothing fails the
	// check.
	GLint use_color = -1;
	glGetUniformiv(program->obj, glGetUniformLocation(program->obj, "use_color"), &use_color);
	EXPECT_EQ(use_color, 1);

	/* A texture read only with Load gets the raw-load sampler; a sampled one the
	 * shader's sampler state. */
	const uint8_t texel[4] = {1, 2, 3, 4};
	const uint8_t *levels[] = {texel};
	gs_texture_t *image_tex = device_texture_create(device, 1, 1, GS_RGBA_UNORM, 1, levels, 0);
	gs_texture_t *raw_tex = device_texture_create(device, 1, 1, GS_RGBA_UNORM, 1, levels, 0);
	gs_shader_set_texture(gs_shader_get_param_by_name(ps, "image"), image_tex);
	gs_shader_set_texture(gs_shader_get_param_by_name(ps, "raw"), raw_tex);
	// use_color is still on, so the pixels would not show which textures were bound. The checks
	// below look at the records instead: each texture must sit in the slot given by its
	// texture_id.
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_EQ(image_tex->cur_sampler, ps->samplers.array[0]);
	EXPECT_EQ(raw_tex->cur_sampler, device->raw_load_sampler);
	EXPECT_EQ(device->cur_textures[0], image_tex);
	EXPECT_EQ(device->cur_textures[1], raw_tex);
	EXPECT_TRUE(problems(log).empty()) << log.dump();

	/* A value of the wrong size is reported and not sent. */
	float f = 1.0f;
	gs_sparam_t *color_param = gs_shader_get_param_by_name(ps, "color");
	// Writes the bytes straight into the record, because gs_shader_set_val refuses a wrong size
	// and the draw's own check would never be reached. One float is 4 bytes where a float4 needs
	// 16.
	da_resize(color_param->cur_value, 0);
	da_push_back_array(color_param->cur_value, (uint8_t *)&f, 4);
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, "Parameter 'color' set to invalid size 4, expected 16"))
	    << log.dump();

	/* The same pair links once; destroying the pixel shader drops its program. */
	EXPECT_EQ(device->first_program, program);
	EXPECT_EQ(program->next, nullptr);
	gs_shader_destroy(ps);
	// TearDown destroys ps as well; clearing it keeps the shader from being freed twice.
	ps = nullptr;
	EXPECT_EQ(device->first_program, nullptr);
	EXPECT_EQ(device->cur_program, nullptr);
	gs_vertexbuffer_destroy(vb);
	gs_texture_destroy(image_tex);
	gs_texture_destroy(raw_tex);
}

TEST_F(gl_draw_test, DrawValidationAndMissingInputs)
{
	// Each case leaves out exactly one of the three inputs, so the message can only be about that
	// one.
	struct draw_case {
		bool vs, ps, vb;
		uint32_t count;
		const char *message;
	} cases[] = {
	    {false, true, true, 0, "No vertex shader specified"},
	    {true, false, true, 0, "No pixel shader specified"},
	    {true, true, false, 0, "No vertex buffer specified"},
	};
	gs_vertbuffer_t *vb = quad();
	for (const draw_case &c : cases) {
		// Passing null matters: it takes out the shader or buffer that an earlier case left
		// loaded.
		device_load_vertexshader(device, c.vs ? vs : nullptr);
		device_load_pixelshader(device, c.ps ? ps : nullptr);
		device_load_vertexbuffer(device, c.vb ? vb : nullptr);
		// Made after the loads and anew for each case, so it holds only what this draw logs.
		LogCapture log;
		device_draw(device, GS_TRISTRIP, 0, c.count);
		// The list must match exactly: the specific reason, then the general failure, and no
		// complaint about anything else.
		EXPECT_EQ(problems(log),
			  (std::vector<std::string>{c.message, "device_draw (GL) failed"}));
	}

	device_load_vertexshader(device, vs);
	device_load_pixelshader(device, ps);
	device_load_vertexbuffer(device, vb);
	// All three inputs are loaded again first, so the missing target is the only thing left to
	// object to.
	device_set_render_target(device, nullptr, nullptr);
	LogCapture log;
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, "No active swap chain or render target"));
	// The draws that follow need the target back, or they would fail for this reason instead of
	// their own.
	device_set_render_target(device, target, nullptr);

	/* Without texture coordinates the input is missing; the draw still goes ahead. */
	gs_vertbuffer_t *bare = quad(0, 0);
	device_load_vertexbuffer(device, bare);
	log.clear();
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, "Vertex buffer does not have the required inputs for "
				       "vertex shader"))
	    << log.dump();
	// The general failure line is what a refused draw logs, as in the cases above; its absence
	// shows that this one was not given up.
	EXPECT_FALSE(log.has(LOG_ERROR, "device_draw (GL) failed"));

	/* Wrong kinds are refused and change nothing. */
	log.clear();
	// The two shaders are swapped on purpose. Both slots must still hold the right ones loaded
	// earlier in this test.
	device_load_vertexshader(device, ps);
	device_load_pixelshader(device, vs);
	EXPECT_EQ(device_get_vertex_shader(device), vs);
	EXPECT_EQ(device_get_pixel_shader(device), ps);
	EXPECT_TRUE(log.has(LOG_ERROR, "Specified shader is not a vertex shader"));
	EXPECT_TRUE(log.has(LOG_ERROR, "device_load_pixelshader (GL) failed"));

	gs_vertexbuffer_destroy(vb);
	gs_vertexbuffer_destroy(bare);
}

TEST_F(gl_draw_test, TextureUnitsBeyondTheDeviceAreRefused)
{
	gs_vertbuffer_t *vb = quad();
	device_load_vertexshader(device, vs);
	device_load_pixelshader(device, ps);
	device_load_vertexbuffer(device, vb);

	/* A record made out of range (as a shader with nine textures would be). */
	gs_shader_set_bool(gs_shader_get_param_by_name(ps, "use_color"), false);
	gs_sparam_t *third = gs_shader_get_param_by_name(ps, "third");
	// Units run from 0 to 7, so 9 is out of range, and so is sampler slot 12. With both wrong, a
	// single draw has to report each of them.
	third->texture_id = 9;
	third->sampler_id = 12;
	gs_samplerstate_t *slots_before[GL_DEVICE_TEXTURE_UNITS];
	// Taken after the pixel shader is loaded and just before the draw, so any difference found
	// later was written by the draw.
	memcpy(slots_before, device->cur_samplers, sizeof(slots_before));
	struct gs_sampler_desc desc = {};
	gs_samplerstate_t *ss = device_samplerstate_create(device, &desc);
	gs_shader_set_next_sampler(third, ss);

	LogCapture log;
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, "Texture parameter 'third' has no sampler slot 12; its "
				       "next sampler is not used"))
	    << log.dump();
	EXPECT_TRUE(log.has(LOG_ERROR, "Texture parameter 'third' needs texture unit 9; the "
				       "device has 8"));
	EXPECT_EQ(memcmp(slots_before, device->cur_samplers, sizeof(slots_before)), 0);
	// The next sampler is used up by one draw even when it could not be applied. This also means
	// the parameter no longer points at ss when it is destroyed below.
	EXPECT_EQ(third->next_sampler, nullptr);
	// Puts back the unit and sampler index that the shader text gave this parameter.
	third->texture_id = 2;
	third->sampler_id = 0;
	gs_samplerstate_destroy(ss);
	gs_vertexbuffer_destroy(vb);
}

TEST_F(gl_draw_test, BuffersStaticAndDynamic)
{
	LogCapture log;
	gs_vertbuffer_t *fixed = quad();
	EXPECT_EQ(gs_vertexbuffer_get_data(fixed), nullptr);
	gs_vertexbuffer_flush(fixed);
	// Fatal, because the two lines are indexed next. Asking a static buffer for its data returns
	// null, while flushing it is an error.
	ASSERT_EQ(log.lines().size(), 2u) << log.dump();
	EXPECT_EQ(log.lines()[0].second, "vertex buffer is not dynamic");
	EXPECT_EQ(log.lines()[1].second, "gs_vertexbuffer_flush (GL) failed");

	/* Flushing two coordinate sets into a buffer made with one updates only the first. */
	log.clear();
	gs_vertbuffer_t *dyn = quad(GS_DYNAMIC, 1);
	ASSERT_NE(gs_vertexbuffer_get_data(dyn), nullptr);
	gs_vertbuffer_t *two = quad(GS_DYNAMIC, 2);
	// The first u of both buffers starts as 0. Changing it only here means that a 0.25 read back
	// from dyn must have come from two_data and not from dyn's own data.
	struct gs_vb_data *two_data = gs_vertexbuffer_get_data(two);
	((float *)two_data->tvarray[0].array)[0] = 0.25f;
	gs_vertexbuffer_flush_direct(dyn, two_data);
	EXPECT_TRUE(log.lines().empty()) << log.dump();
	float first = 0;
	glBindBuffer(GL_ARRAY_BUFFER, dyn->uv_buffers.array[0]);
	glGetBufferSubData(GL_ARRAY_BUFFER, 0, 4, &first);
	// Unbinds the buffer so that the test's own read leaves no binding behind.
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	EXPECT_EQ(first, 0.25f);
	// The second set had no buffer to go into, and the flush must not add one.
	EXPECT_EQ(dyn->uv_buffers.num, 1u);

	// The contents are left unset since these indices are never drawn. 6 indices of 2 bytes give
	// the 12 bytes checked below.
	uint16_t *idx16 = (uint16_t *)bmalloc(6 * 2);
	gs_indexbuffer_t *ib = device_indexbuffer_create(device, GS_UNSIGNED_SHORT, idx16, 6, 0);
	ASSERT_NE(ib, nullptr);
	EXPECT_EQ(gs_indexbuffer_get_data(ib), nullptr);
	EXPECT_EQ(gs_indexbuffer_get_num_indices(ib), 6u);
	EXPECT_EQ(gs_indexbuffer_get_type(ib), GS_UNSIGNED_SHORT);
	EXPECT_EQ(ib->size, 12u);
	gs_indexbuffer_flush(ib);
	EXPECT_TRUE(log.has(LOG_ERROR, "Index buffer is not dynamic"));
	EXPECT_TRUE(log.has(LOG_ERROR, "gs_indexbuffer_flush (GL) failed"));

	uint32_t *idx32 = (uint32_t *)bzalloc(4 * 4);
	gs_indexbuffer_t *ib32 =
	    device_indexbuffer_create(device, GS_UNSIGNED_LONG, idx32, 4, GS_DYNAMIC);
	// The same pointer comes back: a dynamic index buffer keeps the caller's array rather than a
	// copy, so the test must not free idx32 itself.
	EXPECT_EQ(gs_indexbuffer_get_data(ib32), idx32);
	EXPECT_EQ(ib32->width, 4u);
	EXPECT_EQ(ib32->gl_type, (GLuint)GL_UNSIGNED_INT);

	// Formats with stencil bits attach to the combined depth-stencil point, the others to depth
	// alone. The record's format field holds the GL internal format, not the gs_zstencil_format
	// value.
	struct zs_case {
		enum gs_zstencil_format format;
		GLenum attachment, internal;
	} zs_cases[] = {
	    {GS_Z16, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT16},
	    {GS_Z24_S8, GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8},
	    {GS_Z32F, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT32F},
	    {GS_Z32F_S8X24, GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH32F_STENCIL8},
	};
	for (const zs_case &c : zs_cases) {
		gs_zstencil_t *zs = device_zstencil_create(device, 8, 8, c.format);
		ASSERT_NE(zs, nullptr);
		EXPECT_EQ(zs->attachment, c.attachment);
		EXPECT_EQ(zs->format, c.internal);
		gs_zstencil_destroy(zs);
	}

	gs_indexbuffer_destroy(ib);
	gs_indexbuffer_destroy(ib32);
	gs_vertexbuffer_destroy(fixed);
	gs_vertexbuffer_destroy(dyn);
	gs_vertexbuffer_destroy(two);
}

TEST_F(gl_draw_test, VerticesFromTheVertexIndexWithoutABuffer)
{
	// One triangle larger than the screen, built from the index alone: id 0 gives (-1, -1), id 1
	// gives (-1, 3) and id 2 gives (3, -1). Its long edge passes through (1, 1), so the whole
	// -1..1 square is covered.
	const char *full_frame = R"(struct VertIdIn {
	uint id : VERTEXID;
};
struct VertInOut {
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};
VertInOut main(VertIdIn v_in)
{
	float id_high = float(v_in.id >> 1u);
	float id_low = float(v_in.id & 1u);
	VertInOut vert_out;
	vert_out.pos = float4(id_high * 4.0 - 1.0, id_low * 4.0 - 1.0, 0.0, 1.0);
	vert_out.uv = float2(id_high * 2.0, 1.0 - id_low * 2.0);
	return vert_out;
}
)";
	gs_shader_t *id_vs = device_vertexshader_create(device, full_frame, "id", nullptr);
	ASSERT_NE(id_vs, nullptr);
	// The vertex index is not read from a buffer and so does not count as an attribute.
	EXPECT_EQ(id_vs->attribs.num, 0u);
	device_load_vertexshader(device, id_vs);
	device_load_pixelshader(device, ps);
	// With no attributes a missing vertex buffer is allowed; with the fixture's vs the same null
	// is refused.
	device_load_vertexbuffer(device, nullptr);
	struct vec4 color;
	vec4_set(&color, 0.0f, 1.0f, 0.0f, 1.0f);
	gs_shader_set_vec4(gs_shader_get_param_by_name(ps, "color"), &color);
	gs_shader_set_bool(gs_shader_get_param_by_name(ps, "use_color"), true);

	LogCapture log;
	// The count has to be given here, as there is no buffer to take it from.
	device_draw(device, GS_TRIS, 0, 3);
	EXPECT_TRUE(problems(log).empty()) << log.dump();
	GLint vao = 0;
	glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
	// Core OpenGL needs a vertex array object bound for a draw even when no attribute is read; the
	// device keeps an empty one for this.
	EXPECT_EQ((GLuint)vao, device->empty_vao);
	// Two opposite corners show that the triangle reached across the whole target.
	EXPECT_EQ(pixel(0, 0), 0x00FF00FFu);
	EXPECT_EQ(pixel(7, 7), 0x00FF00FFu);

	/* A second vertex shader is a second program, newest first in the list. */
	struct gs_program *id_program = device->cur_program;
	gs_vertbuffer_t *vb = quad();
	device_load_vertexshader(device, vs);
	device_load_vertexbuffer(device, vb);
	device_draw(device, GS_TRISTRIP, 0, 0);
	EXPECT_EQ(device->first_program, device->cur_program);
	EXPECT_EQ(device->first_program->next, id_program);
	// Destroying a shader removes only the programs linked with it; the newer one at the head of
	// the list stays.
	gs_shader_destroy(id_vs);
	EXPECT_EQ(device->first_program->next, nullptr);
	gs_vertexbuffer_destroy(vb);
}

TEST_F(gl_draw_test, DebugMarkersNeedTheirEntryPoints)
{
	LogCapture log;
	const float color[4] = {1, 1, 1, 1};
	device_debug_marker_begin(device, "marker", color);
	device_debug_marker_end(device);
	EXPECT_TRUE(log.lines().empty()) << log.dump();

	/* A context without the debug-group functions: the markers are dropped. */
	auto push = glad_glPushDebugGroup;
	auto pop = glad_glPopDebugGroup;
	glad_glPushDebugGroup = nullptr;
	glad_glPopDebugGroup = nullptr;
	device_debug_marker_begin(device, "marker", color);
	device_debug_marker_end(device);
	glad_glPushDebugGroup = push;
	glad_glPopDebugGroup = pop;
	EXPECT_TRUE(log.lines().empty()) << log.dump();
}
