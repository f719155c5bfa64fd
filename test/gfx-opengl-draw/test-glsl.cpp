/* GLSL generated from fixture shader texts: each text against its saved golden output, and
 * each compiled (and linked in pairs) by Mesa.  Set TAVI_UPDATE_GOLDEN=1 to rewrite the
 * golden files after a deliberate change, then review the difference. */
#include "gfx-opengl/gl-fixture.h"

#include <fstream>
#include <map>
#include <sstream>

#include "gl-shader.h"

#include "gl-shaderparser.h"

namespace
{

// Opened as binary so that line ends are compared as they are stored. A file that cannot be opened
// gives an empty string and no error.
std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

std::string fixture(const std::string &name)
{
	return read_file(std::string(TAVI_GLSL_DIR) + "/" + name + ".shader");
}

// The stage comes from the fixture's name alone: anything without ".vert" in it is handled as a
// pixel shader.
bool is_vertex(const std::string &name)
{
	return name.find(".vert") != std::string::npos;
}

// Holds copies of the translator's results, so it stays valid after the translator is freed.
struct translation {
	bool ok = false;
	std::string glsl;
	std::vector<std::string> attribs;
};

translation translate(const std::string &name)
{
	struct glsl_translator gt;
	glsl_translator_init(&gt, is_vertex(name) ? GS_SHADER_VERTEX : GS_SHADER_PIXEL);
	translation t;
	t.ok = glsl_translate(&gt, fixture(name).c_str(), name.c_str());
	// The text may be null, and a std::string must not be built from a null pointer.
	if (gt.glsl.array)
		t.glsl = gt.glsl.array;
	// Writes each attribute as direction, new name and semantic, such as "in _input_attrib0
	// POSITION", with "-" where there is no semantic.
	for (size_t i = 0; i < gt.attribs.num; i++)
		t.attribs.push_back(
		    std::string(gt.attribs.array[i].input ? "in " : "out ") +
		    gt.attribs.array[i].name.array + " " +
		    (gt.attribs.array[i].mapping ? gt.attribs.array[i].mapping : "-"));
	glsl_translator_free(&gt);
	return t;
}

// Used by both the golden and the compile test. A new name needs its .shader file and, from an
// update run, its .glsl file.
const char *const fixtures[] = {
    "draw.vert",  "draw.frag",     "intrinsics.frag", "loads.frag",    "vertexid.vert",
    "names.vert", "position.frag", "unmapped.vert",   "textonly.frag", "consts.frag",
};

} // namespace

TEST(glsl_text, MatchesTheGoldenOutput)
{
	// Only the presence of the variable counts, so even TAVI_UPDATE_GOLDEN=0 rewrites the files.
	bool update = getenv("TAVI_UPDATE_GOLDEN") != nullptr;
	for (const char *name : fixtures) {
		translation t = translate(name);
		// Comes before the write, so a failed translation ends the test and does not replace a
		// golden file.
		ASSERT_TRUE(t.ok) << name;
		std::string golden_path = std::string(TAVI_GLSL_DIR) + "/" + name + ".glsl";
		if (update) {
			std::ofstream(golden_path, std::ios::binary) << t.glsl;
			continue;
		}
		EXPECT_EQ(t.glsl, read_file(golden_path)) << name;
	}
}

TEST(glsl_text, InputsAndOutputsAreNamedByPosition)
{
	// Inputs and outputs are numbered separately from 0. Vertex outputs and pixel inputs share the
	// _vertex_shader_attrib prefix, so the two stages meet by position: draw.vert's output 0 is
	// draw.frag's input 0.
	struct attrib_case {
		const char *name;
		std::vector<std::string> attribs;
	} cases[] = {
	    {"draw.vert",
	     {"in _input_attrib0 POSITION", "in _input_attrib1 TEXCOORD0",
	      "out _vertex_shader_attrib0 TEXCOORD0"}},
	    {"draw.frag",
	     {"in _vertex_shader_attrib0 TEXCOORD0", "out _pixel_shader_attrib0 TARGET"}},
	    {"vertexid.vert", {"out _vertex_shader_attrib0 TEXCOORD0"}},
	    {"names.vert",
	     {"in _input_attrib0 POSITION", "in _input_attrib1 TEXCOORD0",
	      "in _input_attrib2 TEXCOORD1", "in _input_attrib3 COLOR",
	      "out _vertex_shader_attrib0 TEXCOORD0", "out _vertex_shader_attrib1 TEXCOORD1",
	      "out _vertex_shader_attrib2 COLOR"}},
	    {"position.frag", {"out _pixel_shader_attrib0 TARGET"}},
	    {"unmapped.vert", {"in _input_attrib0 POSITION", "out _vertex_shader_attrib0 -"}},
	};
	for (const attrib_case &c : cases)
		EXPECT_EQ(translate(c.name).attribs, c.attribs) << c.name;
}

TEST(glsl_text, RenamingReplacesWholeIdentifiersOnly)
{
	/* inputval_v_uv is the start of inputval_v_uv2; each keeps its own new name. */
	translation t = translate("names.vert");
	EXPECT_NE(t.glsl.find("\tv.uv = _input_attrib1;\n"), std::string::npos) << t.glsl;
	EXPECT_NE(t.glsl.find("\tv.uv2 = _input_attrib2;\n"), std::string::npos) << t.glsl;
	EXPECT_EQ(t.glsl.find("inputval_"), std::string::npos) << t.glsl;
	// The two literals join to "_input_attrib12", which is what replacing inputval_v_uv inside
	// inputval_v_uv2 would leave behind.
	EXPECT_EQ(t.glsl.find("_input_attrib1"
			      "2"),
		  std::string::npos)
	    << t.glsl;
}

TEST(glsl_text, FailuresAreReported)
{
	struct glsl_translator gt;
	LogCapture log;
	glsl_translator_init(&gt, GS_SHADER_PIXEL);
	EXPECT_FALSE(glsl_translate(&gt, "float4 other() : TARGET { return 1; }", "x"));
	EXPECT_TRUE(log.has(LOG_ERROR, "function 'main' not found")) << log.dump();
	// The translator is freed after a failed translation too, before the same record is set up
	// again.
	glsl_translator_free(&gt);

	log.clear();
	glsl_translator_init(&gt, GS_SHADER_PIXEL);
	EXPECT_FALSE(glsl_translate(&gt, "int2 x = {1, 2};\nfloat4 main() : TARGET { return 1; }",
				    "bad.shader"));
	EXPECT_TRUE(log.has_prefix("Shader parser errors/warnings:\n")) << log.dump();
	glsl_translator_free(&gt);
}

using glsl_compile = gl_device_test;

TEST_F(glsl_compile, EveryFixtureCompilesAndThePairsLink)
{
	// Each shader is compiled once and kept by name, because draw.vert takes part in several
	// pairs.
	std::map<std::string, gs_shader_t *> shaders;
	for (const char *name : fixtures) {
		// This fixture is checked only as text, against its golden file.
		if (std::string(name) == "textonly.frag")
			continue;
		LogCapture log;
		std::string text = fixture(name);
		char *errors = nullptr;
		gs_shader_t *shader =
		    is_vertex(name)
			? device_vertexshader_create(device, text.c_str(), name, &errors)
			: device_pixelshader_create(device, text.c_str(), name, &errors);
		EXPECT_NE(shader, nullptr) << name << "\n" << (errors ? errors : "") << log.dump();
		bfree(errors);
		shaders[name] = shader;
	}

	const std::pair<const char *, const char *> pairs[] = {
	    {"draw.vert", "draw.frag"},        {"draw.vert", "position.frag"},
	    {"vertexid.vert", "loads.frag"},   {"draw.vert", "consts.frag"},
	    {"names.vert", "intrinsics.frag"},
	};
	for (auto &p : pairs) {
		gs_shader_t *vs = shaders[p.first], *ps = shaders[p.second];
		// A shader that failed to compile was stored as null above; linking must not go on with
		// it.
		ASSERT_TRUE(vs && ps);
		LogCapture log;
		struct gs_program *program = gl_link_program(vs, ps);
		EXPECT_NE(program, nullptr) << p.first << " + " << p.second << log.dump();
		// A new program goes to the head of the device's list.
		EXPECT_EQ(device->first_program, program);
		if (program && std::string(p.first) == "names.vert") {
			/* The pixel shader reads only the first coordinate set: the linker
			 * dropped the other inputs, which then get no attribute pointer. */
			ASSERT_EQ(program->attribs.num, 4u);
			// Indices follow the order of the vertex inputs: position, TEXCOORD0, TEXCOORD1,
			// COLOR. -1 is the location OpenGL reports for an input that is not active.
			EXPECT_NE(program->attribs.array[0], -1);
			EXPECT_NE(program->attribs.array[1], -1);
			EXPECT_EQ(program->attribs.array[2], -1);
			EXPECT_EQ(program->attribs.array[3], -1);
		}
	}

	for (auto &s : shaders)
		gs_shader_destroy(s.second);
	// The programs are never destroyed directly here; they must go away with their shaders.
	EXPECT_EQ(device->first_program, nullptr);
}

TEST_F(glsl_compile, CompileErrorsComeBackAsText)
{
	LogCapture log;
	char *errors = nullptr;
	// The unknown name gets through the translation and is only refused when the generated GLSL is
	// compiled.
	gs_shader_t *shader = device_pixelshader_create(
	    device, "float4 main(float4 pos : POSITION) : TARGET { return undefined_name; }",
	    "broken.shader", &errors);
	EXPECT_EQ(shader, nullptr);
	// Fatal, since the next line builds a string from the pointer. The text belongs to the caller,
	// who frees it with bfree.
	ASSERT_NE(errors, nullptr);
	EXPECT_NE(std::string(errors).find("undefined_name"), std::string::npos) << errors;
	bfree(errors);
	// The same failure is logged as well, so it can be seen even by callers that do not ask for
	// the text.
	EXPECT_TRUE(log.has_prefix("Error compiling shader:\n")) << log.dump();
	EXPECT_TRUE(log.has_prefix("Compiler warnings/errors for broken.shader:\n"));
	EXPECT_TRUE(log.has(LOG_ERROR, "device_pixelshader_create (GL) failed"));
}
