// Effect texts: parse results, error messages with positions, and defaults.
#include "effect-fixture.h"

#include <cstring>

namespace {

using EffectParse = EffectTest;

// The smallest complete effect around a declaration under test.
std::string with_technique(const std::string &decls)
{
	// The declarations come first, so rows and columns inside them are the same as in the finished
	// text. Neither stage function uses them, so they are tested as parameters of the effect
	// alone.
	return decls + R"(
float4 VSMain(float4 pos : POSITION) : POSITION { return pos; }
float4 PSMain(float4 pos : POSITION) : TARGET { return pos; }
technique Draw { pass { vertex_shader = VSMain(pos); pixel_shader = PSMain(pos); } }
)";
}

TEST_F(EffectParse, ErrorMessagesCarryFileRowAndColumn)
{
	// Positions count from 1: on row 2 of the "const const" text the second const starts at column
	// 7. In the first case the closing brace is column 20, and the reported 21 is the semicolon
	// after it. Texts that end in an unfinished "float x" do so to fail, because a warning by
	// itself does not stop an effect from loading.
	struct Case {
		std::string text;
		std::string message;
	} cases[] = {
		{"float4 v = {1, 2, 3};", "test.effect (1, 21): Expected ','"},
		{"float4x5 m = {1};", "Invalid column count"},
		{"float7 m = {1};", "Invalid row count"},
		{"bool b = maybe;", "Expected 'true or false'"},
		{"matrix m = 3;", "Invalid type 'matrix' used for assignment"},
		{"uniform float4 f() : TARGET { return 1; }",
		 "'uniform' keyword cannot be used with a function"},
		{"struct S { float4 a : POSITION; } float x;", "Expected ';'"},
		// Warnings travel with the errors of a failed text.
		{"const const float k = 2; float x", "'const' keyword already specified"},
		{"technique T { pass { vertex_shader = compile VS(); } } float x",
		 "compile keyword not necessary"},
		{"{ stray code }", "Unexpected code segment"},
		{"float x;\n  { stray }", "test.effect (2, 3): Unexpected code segment\n"},
		{"float x;\nconst const float k = 2; float", "test.effect (2, 7): 'const' keyword already "
							 "specified\n"},
		{"float x <texture2d t = \"a.png\";>;", "Invalid type 'texture2d' used for assignment"},
		{"technique T { pass { vertex_shader = VS() } }", "Expected ';'"},
		{"technique T { pass { fragment = PS(); } }", "Syntax error"},
		{"float x", "Unexpected EOF"},
	};
	for (const Case &c : cases) {
		// The file name only labels the messages here; the text itself is passed in.
		EXPECT_EQ(create(c.text.c_str(), "test.effect"), nullptr) << c.text;
		// A substring is enough, because one text can yield several messages and not every case
		// spells out the position.
		EXPECT_NE(error.find(c.message), std::string::npos)
			<< c.text << "\n got: " << error;
	}
}

TEST_F(EffectParse, EmptyTextFailsWithoutMessages)
{
	EXPECT_EQ(create(""), nullptr);
	// create() turns a null message into "", so the null effect is the one sign of failure.
	EXPECT_EQ(error, "");
}

TEST_F(EffectParse, DefaultsAreStoredAsTheirBytes)
{
	gs_effect_t *effect = create(with_technique(R"(
uniform float4 color = {1.0, 0.5, -0.25, 1};
uniform float4x4 mat = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};
uniform int count = -7;
uniform float gain = -1.5;
uniform bool enabled = true;
uniform int3 cell = {1, 2, 3};
uniform texture2d image = "pic.png";
uniform string label = "hi";
const const float k = 2;
uniform float plain;
)").c_str());
	ASSERT_NE(effect, nullptr) << error;

	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
	};
	// Gives the raw bytes of the values, 4 for each, so the four components of color make 16.
	auto floats = [](std::initializer_list<float> v) {
		std::vector<uint8_t> b(v.size() * 4);
		memcpy(b.data(), v.begin(), b.size());
		return b;
	};
	auto ints = [](std::initializer_list<int> v) {
		std::vector<uint8_t> b(v.size() * 4);
		memcpy(b.data(), v.begin(), b.size());
		return b;
	};
	// A bool is stored as a 4-byte int. Strings and texture names keep their terminating zero, so
	// "pic.png" takes 8 bytes. k must be found although its doubled const draws a warning, and an
	// empty list stands for a parameter without a default.
	Case cases[] = {
		{"color", floats({1.0f, 0.5f, -0.25f, 1.0f})},
		{"mat", floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
		{"count", ints({-7})},
		{"gain", floats({-1.5f})},
		{"enabled", ints({1})},
		{"cell", ints({1, 2, 3})},
		{"image", {'p', 'i', 'c', '.', 'p', 'n', 'g', 0}},
		{"label", {'h', 'i', 0}},
		{"k", floats({2.0f})},
		{"plain", {}},
	};
	for (const Case &c : cases) {
		gs_eparam_t *param = gs_effect_get_param_by_name(effect, c.name);
		ASSERT_NE(param, nullptr) << c.name;
		// The size has to be asserted first, because memcmp below reads that many bytes from val.
		ASSERT_EQ(gs_effect_get_default_val_size(param), c.bytes.size()) << c.name;
		// The caller owns the returned block and releases it with bfree. It is null for plain,
		// which has no default.
		void *val = gs_effect_get_default_val(param);
		if (c.bytes.empty())
			EXPECT_EQ(val, nullptr);
		else
			EXPECT_EQ(memcmp(val, c.bytes.data(), c.bytes.size()), 0) << c.name;
		bfree(val);
		// A default is not a current value: the value's size stays 0 until something sets it.
		EXPECT_EQ(gs_effect_get_val_size(param), 0u) << c.name;
	}
	gs_effect_destroy(effect);
}

TEST_F(EffectParse, AnnotationsAndTypes)
{
	// The "= 0.5" after the annotation block is the default of opacity itself. The assignments
	// inside the block are defaults of the annotations.
	gs_effect_t *effect = create(with_technique(R"(
uniform float opacity <
	string name = "Opacity";
	float minimum = 0.0;
	float maximum = 1;
> = 0.5;
uniform float4x4 ViewProj;
uniform float4x4 viewproj_lower;
)").c_str());
	ASSERT_NE(effect, nullptr) << error;

	gs_eparam_t *opacity = gs_effect_get_param_by_name(effect, "opacity");
	ASSERT_EQ(gs_param_get_num_annotations(opacity), 3u);
	// Three annotations have indexes 0 to 2, so 3 is the first one out of range and gives null.
	EXPECT_EQ(gs_param_get_annotation_by_idx(opacity, 3), nullptr);
	// An annotation is a gs_eparam_t as well, so the info and default calls used for parameters
	// work on it.
	gs_eparam_t *name = gs_param_get_annotation_by_name(opacity, "name");
	ASSERT_NE(name, nullptr);
	gs_effect_param_info info;
	gs_effect_get_param_info(name, &info);
	EXPECT_STREQ(info.name, "name");
	EXPECT_EQ(info.type, GS_SHADER_PARAM_STRING);
	char *text = (char *)gs_effect_get_default_val(name);
	EXPECT_STREQ(text, "Opacity");
	bfree(text);

	gs_effect_get_param_info(opacity, &info);
	EXPECT_EQ(info.type, GS_SHADER_PARAM_FLOAT);
	// The matrix is found by its exact name, so viewproj_lower does not stand in for it. No World
	// is declared, hence the null below.
	EXPECT_EQ(gs_effect_get_viewproj_matrix(effect), gs_effect_get_param_by_name(effect, "ViewProj"));
	EXPECT_EQ(gs_effect_get_world_matrix(effect), nullptr);
	// Annotations are not counted: the three are opacity, ViewProj and viewproj_lower.
	EXPECT_EQ(gs_effect_get_num_params(effect), 3u);
	EXPECT_EQ(gs_effect_get_param_by_idx(effect, 3), nullptr);
	gs_effect_destroy(effect);
}

TEST_F(EffectParse, TechniquesAndPasses)
{
	// Several oddities must not stop the effect from loading: the "compile" keyword, a second
	// pixel_shader that names an undefined function, and a technique with no passes. "junk;" ends
	// the reading of Draw's passes, yet the Empty technique after it is still found.
	gs_effect_t *effect = create(R"(
float4 VSMain(float4 pos : POSITION) : POSITION { return pos; }
float4 PSMain(float4 pos : POSITION) : TARGET { return pos; }
technique Draw {
	pass first { vertex_shader = compile VSMain(pos); pixel_shader = PSMain(pos); }
	pass { vertex_shader = VSMain(pos); pixel_shader = PSMain(pos); pixel_shader = Other(pos); }
	junk;
	pass never { vertex_shader = VSMain(pos); pixel_shader = PSMain(pos); }
}
technique Empty { }
)");
	ASSERT_NE(effect, nullptr) << error;

	gs_technique_t *draw = gs_effect_get_technique(effect, "Draw");
	ASSERT_NE(draw, nullptr);
	EXPECT_NE(gs_technique_get_pass_by_idx(draw, 1), nullptr);
	EXPECT_EQ(gs_technique_get_pass_by_idx(draw, 2), nullptr); // passes after "junk" are gone
	EXPECT_EQ(gs_technique_get_pass_by_name(draw, "first"), gs_technique_get_pass_by_idx(draw, 0));
	EXPECT_EQ(gs_technique_get_pass_by_name(draw, "never"), nullptr);
	EXPECT_NE(gs_effect_get_technique(effect, "Empty"), nullptr);
	// Technique names are case-sensitive.
	EXPECT_EQ(gs_effect_get_technique(effect, "draw"), nullptr);
	gs_effect_destroy(effect);
}

} // namespace
