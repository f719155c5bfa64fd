/* Vertex and pixel shaders built through the translator and the compiler stand-in: their
 * constant buffers, stream flags, parameter lookups and the creating exports' failures. */
#include "d3d11-fixture.h"
#include "d3d11-shaders.h"

namespace
{

// Builds real shader objects from effect-style source and checks what the device keeps about them.
// The source is parsed and translated, its uniforms are laid out into a constant buffer, and the
// native shader, input layout and samplers are created from the result. The failure tests break
// one of these steps at a time and expect a null shader, an exact log line and no leftover
// objects. The order of the uniforms in this text fixes the positions expected below.
const char *const vertex_text = "uniform float4x4 ViewProj;\n"
				"uniform float4x4 World;\n"
				"uniform float a;\n"
				"uniform float3 b;\n"
				"uniform float4x4 m;\n"
				"uniform float2 c;\n"
				"struct VertIn {\n"
				"\tfloat4 pos : POSITION;\n"
				"\tfloat4 color : COLOR;\n"
				"\tfloat2 uv0 : TEXCOORD0;\n"
				"\tfloat2 uv1 : TEXCOORD1;\n"
				"};\n"
				"VertIn main(VertIn v)\n"
				"{\n"
				"\tv.pos = mul(v.pos, ViewProj);\n"
				"\treturn v;\n"
				"}\n";

const char *const pixel_text = "uniform float4x4 ViewProj;\n"
			       "uniform texture2d image;\n"
			       "sampler_state def { Filter = Linear; };\n"
			       "float4 main(float2 uv : TEXCOORD0) : TARGET\n"
			       "{\n"
			       "\treturn image.Sample(def, uv);\n"
			       "}\n";

using d3d11_shaders = d3d11_compile;

} // namespace

TEST_F(d3d11_shaders, AVertexShaderLaysOutItsConstantsAndStreams)
{
	gs_shader_t *vs = device_vertexshader_create(device, vertex_text, "layout.vs", nullptr);
	ASSERT_NE(vs, nullptr);
	auto *v = static_cast<gs_vertex_shader *>(vs);
	ASSERT_EQ(gs_shader_get_num_params(vs), 6);
	// ViewProj and World fill 0 to 128, a takes 128 to 132 and b ends exactly at 144. The matrix m
	// therefore needs no padding, and c runs from 208 to 216.
	size_t positions[] = {0, 64, 128, 132, 144, 208};
	for (uint32_t i = 0; i < 6; i++)
		EXPECT_EQ(gs_shader_get_param_by_idx(vs, i)->pos, positions[i]) << i;
	// An index equal to the count is already out of range and gives null.
	EXPECT_EQ(gs_shader_get_param_by_idx(vs, 6), nullptr);
	EXPECT_EQ(v->constantSize, 216u);
	D3D11_BUFFER_DESC bd;
	ASSERT_TRUE(v->constants);
	v->constants->GetDesc(&bd);
	// Direct3D 11 requires constant buffer sizes in multiples of 16, so 216 bytes of data get a
	// buffer of 224. constantSize keeps the unrounded figure.
	EXPECT_EQ(bd.ByteWidth, 224u);
	EXPECT_EQ(bd.Usage, D3D11_USAGE_DYNAMIC);
	EXPECT_EQ(bd.BindFlags, D3D11_BIND_CONSTANT_BUFFER);
	EXPECT_EQ(bd.CPUAccessFlags, D3D11_CPU_ACCESS_WRITE);

	// The matrix getters return the very parameter found by name, not a copy, so setting either
	// one sets both.
	EXPECT_EQ(gs_shader_get_viewproj_matrix(vs), gs_shader_get_param_by_name(vs, "ViewProj"));
	EXPECT_EQ(gs_shader_get_world_matrix(vs), gs_shader_get_param_by_name(vs, "World"));
	// Parameter names are case sensitive.
	EXPECT_EQ(gs_shader_get_param_by_name(vs, "viewproj"), nullptr);

	EXPECT_TRUE(v->hasColors);
	EXPECT_FALSE(v->hasNormals);
	EXPECT_FALSE(v->hasTangents);
	// The vertex flags come from the semantics of the input struct: COLOR sets hasColors, and
	// TEXCOORD0 and TEXCOORD1 count as two units. With POSITION that makes the four layout
	// elements.
	EXPECT_EQ(v->nTexUnits, 2u);
	ASSERT_TRUE(v->layout);
	EXPECT_EQ(v->layout->GetElementCount(), 4u);
	gs_shader_destroy(vs);
	gs_shader_destroy(nullptr);
}

TEST_F(d3d11_shaders, APixelShaderHasSamplersAndNoMatrices)
{
	gs_shader_t *ps = device_pixelshader_create(device, pixel_text, "samplers.ps", nullptr);
	ASSERT_NE(ps, nullptr);
	auto *p = static_cast<gs_pixel_shader *>(ps);
	ASSERT_NE(gs_shader_get_param_by_name(ps, "ViewProj"), nullptr);
	// The uniform exists and can be found by name, but a pixel shader does not offer it as its
	// view-projection matrix.
	EXPECT_EQ(gs_shader_get_viewproj_matrix(ps), nullptr);
	EXPECT_EQ(gs_shader_get_world_matrix(ps), nullptr);
	ASSERT_EQ(p->samplers.size(), 1u);
	EXPECT_EQ(p->samplers[0].sampler->info.filter, GS_FILTER_LINEAR);
	// One float4x4 is 64 bytes; the texture and the sampler add nothing.
	EXPECT_EQ(p->constantSize, 64u);
	gs_shader_destroy(ps);

	gs_shader_t *textures_only = device_pixelshader_create(
	    device, "uniform texture2d image;\nfloat4 main() : TARGET { return 0; }\n", "t.ps",
	    nullptr);
	ASSERT_NE(textures_only, nullptr);
	EXPECT_FALSE(static_cast<gs_shader *>(textures_only)->constants)
	    << "no constant data, no buffer";
	gs_shader_destroy(textures_only);
}

TEST_F(d3d11_shaders, ACompileErrorReachesTheCallerAndTheLog)
{
	struct {
		bool vertex;
		// The two creators word this line differently, "Compile" against "Compiler", so each case
		// spells out its own text.
		const char *line;
	} cases[] = {
	    {true, "device_vertexshader_create (D3D11): Compile warnings/errors for bad.vs:\n"
		   "scripted: error X1"},
	    {false, "device_pixelshader_create (D3D11): Compiler warnings/errors for bad.ps:\n"
		    "scripted: error X1"},
	};
	for (const auto &c : cases) {
		LogCapture log;
		// The failure is scripted anew for each case, just before the creation that should meet
		// it.
		script_failure(E_FAIL, "scripted: error X1");
		char *errors = nullptr;
		gs_shader_t *shader =
		    c.vertex ? device_vertexshader_create(device, vertex_text, "bad.vs", &errors)
			     : device_pixelshader_create(device, pixel_text, "bad.ps", &errors);
		EXPECT_EQ(shader, nullptr);
		ASSERT_NE(errors, nullptr);
		EXPECT_STREQ(errors, "scripted: error X1");
		// The error text belongs to the caller and must be freed with bfree.
		bfree(errors);
		EXPECT_TRUE(log.has(LOG_ERROR, c.line)) << c.line;
	}
}

TEST_F(d3d11_shaders, ConstructionFailuresAreLoggedAndLeaveNothing)
{
	struct {
		const char *call;
		bool vertex;
		const char *line;
	} cases[] = {
	    {"CreateBuffer", true,
	     "device_vertexshader_create (D3D11): Failed to create constant buffer (80004005)"},
	    {"CreateVertexShader", true,
	     "device_vertexshader_create (D3D11): Failed to create vertex shader (80004005)"},
	    {"CreateInputLayout", true,
	     "device_vertexshader_create (D3D11): Failed to create input layout (80004005)"},
	    {"CreatePixelShader", false,
	     "device_pixelshader_create (D3D11): Failed to create pixel shader (80004005)"},
	    {"CreateSamplerState", false,
	     "device_pixelshader_create (D3D11): Failed to create sampler state (80004005)"},
	};
	for (const auto &c : cases) {
		LogCapture log;
		// The last argument picks the first call of that name. 80004005 in the expected lines is
		// E_FAIL.
		d3d11_standin_fail(c.call, E_FAIL, 1);
		gs_shader_t *shader =
		    c.vertex ? device_vertexshader_create(device, vertex_text, "f.vs", nullptr)
			     : device_pixelshader_create(device, pixel_text, "f.ps", nullptr);
		// The scripted failure is taken back before the next case, which may go through the same
		// call.
		d3d11_standin_fail(c.call, S_OK, 0);
		EXPECT_EQ(shader, nullptr) << c.call;
		EXPECT_TRUE(log.has(LOG_ERROR, c.line)) << c.call;
		// Objects made before the failing call must have been released along with the shader.
		EXPECT_EQ(object_count(device), 0u) << c.call;
	}

	LogCapture log;
	// The text stops inside the parameter list, so creation ends in the parser, before anything
	// native is made.
	EXPECT_EQ(device_vertexshader_create(device, "float4 main(", "p.vs", nullptr), nullptr);
	EXPECT_TRUE(
	    log.has(LOG_ERROR, "device_vertexshader_create (D3D11): Failed to parse shader"));
}
