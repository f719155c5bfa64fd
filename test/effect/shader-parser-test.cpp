// The shader parser: declarations, defaults, sampler conversion and error recovery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/shader-parser.h"

namespace {

// Parses a text on construction and holds the parser until the end of the scope. The variables,
// functions and tokens that tests read from sp belong to that parser, so they must not outlive
// this object. It must not be copied either, since both destructors would free the same data.
struct Parsed {
	shader_parser sp;
	bool ok;
	explicit Parsed(const char *text)
	{
		shader_parser_init(&sp);
		ok = shader_parse(&sp, text, "test.shader");
	}
	~Parsed() { shader_parser_free(&sp); }

	// Errors and warnings share one list, so it can hold messages even when ok is true.
	std::vector<std::string> messages() const
	{
		std::vector<std::string> out;
		for (size_t i = 0; i < sp.cfp.error_list.errors.num; i++)
			out.push_back(sp.cfp.error_list.errors.array[i].message);
		return out;
	}
	// The whole message must match. The text stored here has no file name or position in it.
	bool has(const std::string &msg) const
	{
		for (const auto &m : messages())
			if (m == msg)
				return true;
		return false;
	}
};

// Joins a half-open token range: to is not included and must be reachable from from. Token strings
// are slices of the source without a terminator, so their length is needed. Blanks are tokens too,
// which keeps the original spacing.
std::string tokens_text(const cf_token *from, const cf_token *to)
{
	std::string out;
	for (const cf_token *t = from; t != to; t++)
		out.append(t->str.array, t->str.len);
	return out;
}

// The order of the globals matters, because the test reads them by index: ViewProj 0, image 1,
// gamma 2, both 3, count 4, tint 5.
const char *kFullShader = R"(uniform float4x4 ViewProj;
uniform texture2d image;
const float gamma = -1.5;
uniform const float both;
int count = 3;
float4 tint = {1.0, 0.5, 0.25, 1};

sampler_state def_sampler {
	Filter   = Linear;
	AddressU = Repeat;
	AddressV = Clamp;
};

struct VertInOut {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};

VertInOut VSDefault(VertInOut vert_in)
{
	VertInOut vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = vert_in.uv;
	return vert_out;
}

float4 main(inout VertInOut v, out float x : TARGET) : TARGET
{
	return image.Sample(def_sampler, v.uv) * tint;
}
)";

TEST(ShaderParser, ReadsEveryKindOfDeclaration)
{
	Parsed p(kFullShader);
	ASSERT_TRUE(p.ok) << testing::PrintToString(p.messages());

	// Struct members and function parameters are kept in lists of their own and do not add to
	// these six.
	ASSERT_EQ(p.sp.params.num, 6u);
	const shader_var &vp = p.sp.params.array[0];
	EXPECT_STREQ(vp.type, "float4x4");
	EXPECT_STREQ(vp.name, "ViewProj");
	EXPECT_EQ(vp.var_type, SHADER_VAR_UNIFORM);
	EXPECT_EQ(vp.gl_sampler_index, -1);

	const shader_var &gamma = p.sp.params.array[2];
	EXPECT_EQ(gamma.var_type, SHADER_VAR_CONST);
	ASSERT_EQ(gamma.default_val.num, 4u);
	float g;
	// default_val is an array of raw bytes, so the value is copied out instead of being read
	// through a cast pointer. The minus sign is already part of it.
	memcpy(&g, gamma.default_val.array, 4);
	EXPECT_EQ(g, -1.5f);
	EXPECT_EQ(p.sp.params.array[3].var_type, SHADER_VAR_UNIFORM); // uniform const

	const shader_var &count = p.sp.params.array[4];
	ASSERT_EQ(count.default_val.num, 4u);
	int c;
	memcpy(&c, count.default_val.array, 4);
	EXPECT_EQ(c, 3);
	// Four floats of 4 bytes each.
	EXPECT_EQ(p.sp.params.array[5].default_val.num, 16u);

	ASSERT_EQ(p.sp.samplers.num, 1u);
	gs_sampler_desc desc;
	shader_sampler_convert(&p.sp.samplers.array[0], &desc);
	EXPECT_EQ(desc.filter, GS_FILTER_LINEAR);
	EXPECT_EQ(desc.address_u, GS_ADDRESS_WRAP);
	EXPECT_EQ(desc.address_v, GS_ADDRESS_CLAMP);
	// AddressW is not written in the sampler, so this is the converter's fallback. "Repeat" above
	// becomes WRAP.
	EXPECT_EQ(desc.address_w, GS_ADDRESS_CLAMP);

	ASSERT_EQ(p.sp.structs.num, 1u);
	const shader_struct &st = p.sp.structs.array[0];
	ASSERT_EQ(st.vars.num, 2u);
	EXPECT_STREQ(st.vars.array[1].mapping, "TEXCOORD0");

	ASSERT_EQ(p.sp.funcs.num, 2u);
	const shader_func &vs = p.sp.funcs.array[0];
	EXPECT_STREQ(vs.return_type, "VertInOut");
	ASSERT_EQ(vs.params.num, 1u);
	// VSDefault has no semantic after its parameter list, so its mapping stays null, unlike that
	// of main below.
	EXPECT_EQ(vs.mapping, nullptr);
	std::string body = tokens_text(vs.start, vs.end);
	// The range starts at the opening brace; return type, name and parameters are stored apart
	// from it.
	EXPECT_EQ(body.front(), '{');
	// The range runs to the first non-blank token after "}", so only blanks follow it.
	EXPECT_EQ(body[body.find_last_not_of(" \t\n")], '}');
	// Would fail if the range of VSDefault ran on into the next function.
	EXPECT_EQ(body.find("main"), std::string::npos);

	const shader_func &ps = p.sp.funcs.array[1];
	EXPECT_STREQ(ps.mapping, "TARGET");
	ASSERT_EQ(ps.params.num, 2u);
	EXPECT_EQ(ps.params.array[0].var_type, SHADER_VAR_INOUT);
	EXPECT_EQ(ps.params.array[1].var_type, SHADER_VAR_OUT);
	EXPECT_STREQ(ps.params.array[1].mapping, "TARGET");
	EXPECT_EQ(ps.end->type, CF_TOKEN_NONE); // the last function ends at the list's end
}

TEST(ShaderParser, FunctionEndTokenIsFirstNonBlankAfterBody)
{
	// Puts a line break, an empty line and an indent between "}" and "int", all of which the end
	// token has to skip.
	Parsed p("float4 f(float4 a : POSITION) : TARGET\n{\n\treturn a;\n}\n\n  int after;");
	ASSERT_TRUE(p.ok);
	ASSERT_EQ(p.sp.funcs.num, 1u);
	EXPECT_EQ(std::string(p.sp.funcs.array[0].end->str.array, p.sp.funcs.array[0].end->str.len),
		  "int");
	// Finding the end token must not use it up: "int after;" is still read as a declaration.
	EXPECT_EQ(p.sp.params.num, 1u);
}

TEST(ShaderParser, ErrorsAndRecovery)
{
	// ok is true just for the doubled const, which is a warning; the other texts fail. int2 takes
	// no default here, although the effect parser accepts one for int3. Techniques are effect
	// syntax, so this parser reports them as stray code.
	struct Case {
		const char *text;
		const char *message;
		bool ok;
	} cases[] = {
		{"int2 v = {1, 2};", "Invalid type 'int2' used for assignment", false},
		{"const const float x;", "'const' keyword already specified", true},
		{"uniform float4 f(float4 a : POSITION) : TARGET { return a; }",
		 "'uniform' keyword cannot be used with a function", false},
		{"technique Draw { pass { vertex_shader = VS(); } }", "Unexpected code segment", false},
		{"float4 f() : { return 1; }", "Expected 'mapping'", false},
		{"sampler_state s { Filter = Linear }; float x;", "Expected ';'", false},
		{"float3x9 m = {1};", "Invalid column count", false},
	};
	for (const Case &c : cases) {
		Parsed p(c.text);
		EXPECT_EQ(p.ok, c.ok) << c.text;
		EXPECT_TRUE(p.has(c.message)) << c.text << " -> " << testing::PrintToString(p.messages());
	}
}

TEST(ShaderParser, EmptyTextFails)
{
	Parsed p("");
	EXPECT_FALSE(p.ok);
	// There is no message to show for an empty text, so a caller has to look at the return value.
	EXPECT_TRUE(p.messages().empty());
}

TEST(ShaderParser, AnnotationsDropTheParameterQuietly)
{
	// x, which carries the annotation, is not kept, and reading goes on with the next declaration,
	// so y ends up at index 0.
	Parsed p("float x<string name = \"a\";>; float y;");
	ASSERT_EQ(p.sp.params.num, 1u);
	EXPECT_STREQ(p.sp.params.array[0].name, "y");
}

TEST(ShaderParser, SamplerConversionRules)
{
	// The first row gives the fallbacks: point, clamp, anisotropy 1 and border 0. "filter" with
	// "LINEAR" shows that case is ignored there, but the point filter's long name counts only in
	// upper case, and in lower case it gives linear. An unknown address mode falls back to clamp.
	// When a state is repeated the last one wins, so Mirror gives way to MirrorOnce. The border
	// color is hexadecimal after one leading character: "x12" gives 0x12.
	struct Case {
		std::vector<std::pair<const char *, const char *>> states;
		gs_sample_filter filter;
		gs_address_mode u;
		int aniso;
		uint32_t border;
	} cases[] = {
		{{}, GS_FILTER_POINT, GS_ADDRESS_CLAMP, 1, 0},
		{{{"filter", "LINEAR"}}, GS_FILTER_LINEAR, GS_ADDRESS_CLAMP, 1, 0},
		{{{"Filter", "min_mag_mip_point"}}, GS_FILTER_LINEAR, GS_ADDRESS_CLAMP, 1, 0},
		{{{"Filter", "MIN_MAG_MIP_POINT"}}, GS_FILTER_POINT, GS_ADDRESS_CLAMP, 1, 0},
		{{{"Filter", "anisotropy"}, {"MaxAnisotropy", "16"}}, GS_FILTER_ANISOTROPIC,
		 GS_ADDRESS_CLAMP, 16, 0},
		{{{"AddressU", "repeat"}}, GS_FILTER_POINT, GS_ADDRESS_WRAP, 1, 0},
		{{{"AddressU", "Sideways"}}, GS_FILTER_POINT, GS_ADDRESS_CLAMP, 1, 0},
		{{{"AddressU", "Mirror"}, {"AddressU", "MirrorOnce"}}, GS_FILTER_POINT,
		 GS_ADDRESS_MIRRORONCE, 1, 0},
		{{{"BorderColor", "#FF00FF00"}}, GS_FILTER_POINT, GS_ADDRESS_CLAMP, 1, 0xFF00FF00},
		{{{"BorderColor", "x12"}}, GS_FILTER_POINT, GS_ADDRESS_CLAMP, 1, 0x12},
	};
	for (const Case &c : cases) {
		// Zeroing makes both arrays valid and empty, which da_push_back needs.
		shader_sampler ss = {};
		for (auto &st : c.states) {
			char *name = const_cast<char *>(st.first);
			char *value = const_cast<char *>(st.second);
			// The macro copies the item from an address, hence the local pointers. A state and its
			// value belong together by having the same index in the two arrays.
			da_push_back(ss.states, &name);
			da_push_back(ss.values, &value);
		}
		gs_sampler_desc desc;
		shader_sampler_convert(&ss, &desc);
		EXPECT_EQ(desc.filter, c.filter);
		EXPECT_EQ(desc.address_u, c.u);
		EXPECT_EQ(desc.max_anisotropy, c.aniso);
		EXPECT_EQ(desc.border_color, c.border);
		// Frees just the arrays. The strings in them are literals, so they must not be passed to a
		// function that frees strings.
		da_free(ss.states);
		da_free(ss.values);
	}
}

TEST(ShaderParser, ParamTypeClassification)
{
	// Type words match exactly and in lower case, so "Float" is unknown, unlike the sampler state
	// names above. Both texture words map to one type, and float3x3 is unknown although float4x4
	// is a matrix.
	struct Case {
		const char *word;
		gs_shader_param_type type;
	} cases[] = {
		{"float", GS_SHADER_PARAM_FLOAT},   {"float2", GS_SHADER_PARAM_VEC2},
		{"float3", GS_SHADER_PARAM_VEC3},   {"float4", GS_SHADER_PARAM_VEC4},
		{"int2", GS_SHADER_PARAM_INT2},     {"int4", GS_SHADER_PARAM_INT4},
		{"texture2d", GS_SHADER_PARAM_TEXTURE}, {"texture_rect", GS_SHADER_PARAM_TEXTURE},
		{"float4x4", GS_SHADER_PARAM_MATRIX4X4}, {"bool", GS_SHADER_PARAM_BOOL},
		{"int", GS_SHADER_PARAM_INT},       {"string", GS_SHADER_PARAM_STRING},
		{"float3x3", GS_SHADER_PARAM_UNKNOWN}, {"Float", GS_SHADER_PARAM_UNKNOWN},
	};
	for (const Case &c : cases)
		EXPECT_EQ(get_shader_param_type(c.word), c.type) << c.word;
}

} // namespace
