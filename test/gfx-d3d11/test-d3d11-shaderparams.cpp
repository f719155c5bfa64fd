/* Shader parameter values and the constant-buffer layout: the setters' change detection
 * and sizes, defaults, and the packing rule that keeps values off 16-byte boundaries. */
#include "d3d11-fixture.h"
#include "d3d11-shaderprocessor.h"

#include "graphics/matrix3.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"
#include "graphics/vec4.h"

namespace
{

// Checks how parameters are placed in a constant buffer and how the setters record values. Each
// test builds bare gs_shader_param objects with this helper, so no device is needed. The layout
// function writes a position into each parameter, copies its default and returns the total size;
// the setters then replace curValue and raise changed. No setter lowers that flag, so the tests
// clear it by hand between steps.
gs_shader_param param_of(gs_shader_param_type type, int array_count = 0)
{
	gs_shader_param p;
	p.type = type;
	p.arrayCount = array_count;
	return p;
}

} // namespace

TEST(d3d11_shader_params, TheWorkedLayout)
{
	// The float takes bytes 0 to 4 and the vec3 fits exactly in 4 to 16, so the matrix starts at
	// 16 without padding. It ends at 80, and the vec2 brings the size to 88, which is not rounded
	// up to 16.
	std::vector<gs_shader_param> params = {
	    param_of(GS_SHADER_PARAM_FLOAT), param_of(GS_SHADER_PARAM_VEC3),
	    param_of(GS_SHADER_PARAM_MATRIX4X4), param_of(GS_SHADER_PARAM_VEC2)};
	EXPECT_EQ(shader_layout_params(params), 88u);
	size_t expected[] = {0, 4, 16, 80};
	for (size_t i = 0; i < params.size(); i++)
		EXPECT_EQ(params[i].pos, expected[i]) << i;
}

TEST(d3d11_shader_params, LayoutCases)
{
	// A value that would cross a 16-byte boundary moves up to it: a vec4 at 4 would end at 20, so
	// it goes to 16. Three vec2 elements count as one block of 24 bytes, placed at 16, and the
	// bool follows at 40.
	struct {
		const char *what;
		std::vector<gs_shader_param> params;
		std::vector<size_t> positions; /* of the constant parameters */
		size_t size;
	} cases[] = {
	    {"nothing", {}, {}, 0},
	    {"textures and strings take no space",
	     {param_of(GS_SHADER_PARAM_TEXTURE), param_of(GS_SHADER_PARAM_STRING),
	      param_of(GS_SHADER_PARAM_UNKNOWN)},
	     {},
	     0},
	    {"a float4 after a float moves to the boundary",
	     {param_of(GS_SHADER_PARAM_FLOAT), param_of(GS_SHADER_PARAM_VEC4)},
	     {0, 16},
	     32},
	    {"a float2 that ends on the boundary stays packed",
	     {param_of(GS_SHADER_PARAM_VEC2), param_of(GS_SHADER_PARAM_FLOAT),
	      param_of(GS_SHADER_PARAM_FLOAT), param_of(GS_SHADER_PARAM_INT3)},
	     {0, 8, 12, 16},
	     28},
	    {"arrays lie back to back",
	     {param_of(GS_SHADER_PARAM_FLOAT), param_of(GS_SHADER_PARAM_VEC2, 3),
	      param_of(GS_SHADER_PARAM_BOOL)},
	     {0, 16, 40},
	     44},
	};
	for (auto &c : cases) {
		EXPECT_EQ(shader_layout_params(c.params), c.size) << c.what;
		std::vector<size_t> positions;
		// A value size of zero marks the types that take no space, so their pos is not compared.
		for (const gs_shader_param &p : c.params)
			if (shader_param_value_size(p.type))
				positions.push_back(p.pos);
		EXPECT_EQ(positions, c.positions) << c.what;
	}
}

TEST(d3d11_shader_params, LayoutStoresTheDefaults)
{
	std::vector<gs_shader_param> params = {param_of(GS_SHADER_PARAM_FLOAT),
					       param_of(GS_SHADER_PARAM_FLOAT)};
	float half = 0.5f;
	params[0].defaultValue.assign((uint8_t *)&half, (uint8_t *)&half + 4);
	// Marking a copied default as changed gets it treated like a value that was set. A parameter
	// without a default stays empty and unmarked.
	shader_layout_params(params);
	EXPECT_EQ(params[0].curValue, params[0].defaultValue);
	EXPECT_TRUE(params[0].changed);
	EXPECT_TRUE(params[1].curValue.empty());
	EXPECT_FALSE(params[1].changed);
}

TEST(d3d11_shader_params, SettersStoreTheirBytesAndDetectChanges)
{
	gs_shader_param p = param_of(GS_SHADER_PARAM_FLOAT);
	gs_shader_set_float(&p, 1.0f);
	EXPECT_TRUE(p.changed);
	EXPECT_EQ(p.curValue.size(), 4u);

	p.changed = false;
	gs_shader_set_float(&p, 1.0f);
	EXPECT_FALSE(p.changed) << "the value it already holds";

	// The comparison is by bytes, not by float equality: -0.0f and 0.0f compare equal as numbers
	// but differ in the sign bit.
	gs_shader_set_float(&p, -0.0f);
	EXPECT_TRUE(p.changed);
	p.changed = false;
	gs_shader_set_float(&p, 0.0f);
	EXPECT_TRUE(p.changed) << "0.0 after -0.0 differs in its bits";

	p.changed = false;
	int32_t zero = 0;
	gs_shader_set_val(&p, &zero, 4);
	EXPECT_FALSE(p.changed) << "same bytes through set_val";
	// Both remaining bytes match the stored ones, so the size alone must count as a change.
	gs_shader_set_val(&p, &zero, 2);
	EXPECT_TRUE(p.changed) << "another size";
	EXPECT_EQ(p.curValue.size(), 2u);

	struct {
		const char *what;
		void (*set)(gs_sparam_t *);
		// The bytes are in little-endian order: 1.0f is 0x3f800000 and gives 0, 0, 0x80, 0x3f. A
		// bool is widened to four bytes.
		std::vector<uint8_t> bytes;
	} cases[] = {
	    {"bool true", [](gs_sparam_t *q) { gs_shader_set_bool(q, true); }, {1, 0, 0, 0}},
	    {"int", [](gs_sparam_t *q) { gs_shader_set_int(q, 0x01020304); }, {4, 3, 2, 1}},
	    {"vec2",
	     [](gs_sparam_t *q) {
		     vec2 v;
		     v.x = 1.0f;
		     v.y = 2.0f;
		     gs_shader_set_vec2(q, &v);
	     },
	     {0, 0, 0x80, 0x3f, 0, 0, 0, 0x40}},
	};
	for (const auto &c : cases) {
		gs_shader_param q;
		c.set(&q);
		EXPECT_EQ(q.curValue, c.bytes) << c.what;
	}

	gs_shader_param sizes;
	vec3 v3;
	vec3_set(&v3, 1, 2, 3);
	gs_shader_set_vec3(&sizes, &v3);
	EXPECT_EQ(sizes.curValue.size(), 12u);
	vec4 v4;
	vec4_set(&v4, 1, 2, 3, 4);
	gs_shader_set_vec4(&sizes, &v4);
	EXPECT_EQ(sizes.curValue.size(), 16u);
	matrix3 m3;
	matrix3_identity(&m3);
	// A matrix3 is stored as a full 4x4 matrix, 16 floats or 64 bytes.
	gs_shader_set_matrix3(&sizes, &m3);
	EXPECT_EQ(sizes.curValue.size(), 64u);
	// A null texture is still a value: the pointer itself is stored, 8 bytes in a 64-bit build.
	gs_shader_set_texture(&sizes, nullptr);
	EXPECT_EQ(sizes.curValue.size(), 8u);

	gs_shader_set_float(nullptr, 1.0f);
	gs_shader_set_default(nullptr);
	gs_shader_get_param_info(nullptr, nullptr);
}

TEST(d3d11_shader_params, InfoDefaultsAndNextSampler)
{
	gs_shader_param p = param_of(GS_SHADER_PARAM_VEC4);
	p.name = "color";
	gs_shader_param_info info{};
	gs_shader_get_param_info(&p, &info);
	EXPECT_EQ(info.type, GS_SHADER_PARAM_VEC4);
	// This compares pointers, so info borrows the parameter's own string and must not outlive it.
	EXPECT_EQ(info.name, p.name.c_str());

	gs_shader_set_default(&p);
	EXPECT_TRUE(p.curValue.empty()) << "no default: nothing";
	EXPECT_FALSE(p.changed);
	p.defaultValue = {1, 2, 3, 4};
	gs_shader_set_default(&p);
	EXPECT_EQ(p.curValue, p.defaultValue);
	EXPECT_TRUE(p.changed);

	// The address of info merely stands for a sampler; the test compares the pointer and never
	// uses it as one.
	gs_shader_set_next_sampler(&p, reinterpret_cast<gs_samplerstate_t *>(&info));
	EXPECT_EQ(p.nextSampler, reinterpret_cast<gs_sampler_state *>(&info));
}
