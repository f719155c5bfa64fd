// Pass shader texts generated from an effect, and the links between effect and shader
// parameters.
#include "unique-temp-dir.h"
#include "effect-fixture.h"
#include "graphics/effect-internal.h"

#include <fstream>

namespace {

using EffectCompile = EffectTest;

// The declarations are chosen to be kept or dropped. unused_by_draw and PSUnused must reach no
// text of the Draw passes, gain and plain reach the pixel text only through tint(), and Unmapped
// is there because PSDraw names it as a parameter type. "Broken" has to stay last, because the
// test cuts the text from that technique to its end.
const char *kEffect = R"(uniform float4x4 ViewProj;
uniform texture2d image;
uniform float4 color = {1, 1, 1, 1};
uniform float unused_by_draw;
const float gain = 2;
float plain;

sampler_state def_sampler {
	Filter   = Linear;
	AddressU = Clamp;
};

struct VertData {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};

struct Unmapped {
	float4 pos;
};

float4 tint(float4 c)
{
	return c * color * gain + plain;
}

VertData VSDefault(VertData v_in)
{
	VertData vert_out;
	vert_out.pos = mul(float4(v_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = v_in.uv;
	return vert_out;
}

float4 PSDraw(VertData v_in, float strength, Unmapped u) : TARGET
{
	return tint(image.Sample(def_sampler, v_in.uv));
}

float4 PSUnused(VertData v_in) : TARGET
{
	return unused_by_draw;
}

technique Draw
{
	pass
	{
		vertex_shader = VSDefault(v_in);
		pixel_shader  = PSDraw(v_in);
	}
	pass second
	{
		vertex_shader = VSDefault(v_in);
		pixel_shader  = PSDraw(v_in);
	}
}

technique Broken
{
	pass
	{
		vertex_shader = VSDefault(v_in);
	}
}
)";

// Compared byte for byte, blank lines included. Struct members are written anew with single spaces
// ("uv :"), while function bodies keep their source spacing ("vert_out.uv  ="). A generated main()
// wraps the call written in the pass.
const char *kVertexText = R"(uniform float4x4 ViewProj;


struct VertData {
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};

VertData VSDefault(VertData v_in)
{
	VertData vert_out;
	vert_out.pos = mul(float4(v_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = v_in.uv;
	return vert_out;
}

VertData main(VertData v_in)
{
	return VSDefault(v_in);
}
)";

// Defaults are left out of the declarations, so color and gain stand without their values. TARGET
// moves from PSDraw to main(). main() takes neither strength, which has no semantic, nor u, whose
// struct has none on its member, and it passes on just the argument the pass wrote.
const char *kPixelText = R"(uniform texture2d image;


sampler_state def_sampler {
	Filter = Linear;

	AddressU = Clamp;

};

struct VertData {
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};

struct Unmapped {
	float4 pos;
};

uniform float4 color;
const float gain;
float plain;


float4 tint(float4 c)
{
	return c * color * gain + plain;
}


float4 PSDraw(VertData v_in, float strength, Unmapped u)
{
	return tint(image.Sample(def_sampler, v_in.uv));
}

float4 main(VertData v_in) : TARGET
{
	return PSDraw(v_in);
}
)";

TEST_F(EffectCompile, PassTextsHoldOnlyWhatTheEntryNeeds)
{
	std::string path = unique_temp_dir() + "/compile-test.effect";
	// The temporary stream is closed at the end of the statement, so the text is on disk before
	// the effect is loaded.
	std::ofstream(path) << kEffect;

	char *err = nullptr;
	gs_effect_t *effect = gs_effect_create_from_file(path.c_str(), &err);
	// The "Broken" technique has no pixel stage, so the effect as a whole fails ...
	EXPECT_EQ(effect, nullptr);
	// The index counts within the technique, so Broken's single pass is 0 although Draw has two
	// passes before it. The brackets are empty because that pass has no name.
	EXPECT_EQ(log.count(LOG_ERROR, "Pass (0) <> missing pixel shader!"), 1);
	bfree(err);

	// ... and without it the same text compiles.
	std::string good(kEffect);
	good.erase(good.find("technique Broken"));
	// The failed load must leave nothing cached under this path, or the rewritten file would not
	// be read here.
	std::ofstream(path) << good;
	effect = gs_effect_create_from_file(path.c_str(), &err);
	ASSERT_NE(effect, nullptr) << (err ? err : "");

	gs_technique_t *draw = gs_effect_get_technique(effect, "Draw");
	gs_epass_t *pass0 = gs_technique_get_pass_by_idx(draw, 0);
	gs_epass_t *pass1 = gs_technique_get_pass_by_idx(draw, 1);
	ASSERT_NE(pass1, nullptr);

	EXPECT_EQ(text_of(pass0->vertshader), kVertexText);
	EXPECT_EQ(text_of(pass0->pixelshader), kPixelText);
	// Every pass gets its own complete text.
	EXPECT_EQ(text_of(pass1->pixelshader), kPixelText);

	// Only the uniforms a stage declares are linked, in the order they were written.
	ASSERT_EQ(pass0->pixelshader_params.num, 2u);
	// gain and plain stand in the pixel text too, but without "uniform" they get no link, which
	// leaves two.
	EXPECT_STREQ(pass0->pixelshader_params.array[0].eparam->name, "image");
	EXPECT_STREQ(pass0->pixelshader_params.array[1].eparam->name, "color");
	ASSERT_EQ(pass0->vertshader_params.num, 1u);
	// Comparing pointers shows that the link refers to the effect's own parameter and not to a
	// copy.
	EXPECT_EQ(pass0->vertshader_params.array[0].eparam, gs_effect_get_viewproj_matrix(effect));

	// Shader names follow the file, stage, technique and pass index.
	bool named = false;
	for (const std::string &line : calls("device_pixelshader_create"))
		named |= line.find("\"" + path + " (Pixel shader, technique Draw, pass 1)\"") !=
			 std::string::npos;
	EXPECT_TRUE(named);

	// The same path returns the cached effect; another spelling loads a second one.
	EXPECT_EQ(gs_effect_create_from_file(path.c_str(), nullptr), effect);
	// The doubled slash names the same file, but the cache goes by the spelling of the path.
	std::string other = unique_temp_dir() + "//compile-test.effect";
	gs_effect_t *second = gs_effect_create_from_file(other.c_str(), nullptr);
	EXPECT_NE(second, nullptr);
	EXPECT_NE(second, effect);
	gs_effect_destroy(effect); // cached: stays usable
	EXPECT_EQ(gs_effect_get_technique(effect, "Draw"), draw);
}

TEST_F(EffectCompile, EntryParametersAndNullStages)
{
	// Draw is valid and comes first, so its shaders are created before Nothing makes the whole
	// effect fail.
	gs_effect_t *effect = create(R"(
struct Pair { float4 a : POSITION; float4 b : COLOR; };
struct Empty { };
float4 VS(Pair p, float4 c : COLOR, float loose, Empty e) : POSITION { return p.a; }
float4 PS(float4 c : COLOR) : TARGET { return c; }
technique Draw { pass { vertex_shader = VS(p, c, loose, e); pixel_shader = PS(c); } }
technique Nothing { pass { vertex_shader = NULL; pixel_shader = PS(c); } }
)");
	EXPECT_EQ(effect, nullptr);
	EXPECT_EQ(log.count(LOG_ERROR, "Pass (0) <> missing vertex shader!"), 1);

	std::vector<std::string> created = calls("device_vertexshader_create");
	ASSERT_FALSE(created.empty());
	// p stays because its members carry semantics, and c because it has its own. loose has no
	// semantic and e has no members, so both are left out of main().
	EXPECT_NE(created[0].find("float4 main(Pair p, float4 c : COLOR) : POSITION"),
		  std::string::npos)
		<< created[0];
}

TEST_F(EffectCompile, FileThatCannotBeReadIsReported)
{
	std::string missing = unique_temp_dir() + "/no-such.effect";
	EXPECT_EQ(gs_effect_create_from_file(missing.c_str(), nullptr), nullptr);
	EXPECT_EQ(log.count(LOG_ERROR, "Could not load effect file '" + missing + "'"), 1);
}

} // namespace
