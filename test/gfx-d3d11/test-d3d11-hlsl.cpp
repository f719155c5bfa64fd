/* HLSL from effect-language texts: the fixture texts against saved golden outputs (each
 * golden also read by glslang's HLSL front end), the token rewrites, the parameter
 * records, sampler states and the input layout of vertex shaders.  Set
 * TAVI_UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate change, then review
 * the difference. */
#include "d3d11-fixture.h"
#include "d3d11-shaderprocessor.h"
#include "glslang-check.h"

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program. It is handed to the spawned
// validator, which so inherits the test's environment.
extern char **environ;

namespace
{

// A file that cannot be opened reads as empty text, so a missing golden file shows up as a
// mismatch and not as an error of its own.
std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

} // namespace

/* Exit code of glslangValidator reading path as HLSL of the stage; -1 when it cannot run. */
int glslang_accepts(const std::string &path, bool vertex)
{
	// The validator writes a binary as it checks. It goes beside the input and is removed below
	// whatever the outcome.
	std::string spv = path + ".spv";
	std::vector<std::string> args = {"glslangValidator",       "-D", "-V", "-e", "main", "-S",
					 vertex ? "vert" : "frag", "-o", spv,  path};
	// The pointers lead into the strings of args, so args must not change or go away before the
	// spawn. The list must end in a null pointer.
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Silences standard output only; what the validator writes to standard error still reaches the
	// test's output.
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	// Looks the program up in PATH and returns an error number directly, 0 meaning that the child
	// was started.
	int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0)
		return -1;
	int status = 0;
	// A signal can interrupt the wait. Without another try, the status would be read before the
	// child has ended.
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	unlink(spv.c_str());
	// A validator killed by a signal has no exit code and also counts as -1, so callers that
	// compare with 0 treat it as a refusal.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace
{

bool is_vertex(const std::string &name)
{
	return name.find(".vert") != std::string::npos;
}

/* The products of one translation, or the message that ended it. */
struct translation {
	// Empty after success. The products are filled in one after the other, so those made before a
	// failure stay set beside the message, and callers must look here first.
	std::string error;
	std::string hlsl;
	std::vector<gs_shader_param> params;
	// Filled for pixel shaders only; the input layout below is filled for vertex shaders only.
	std::vector<ShaderSampler> samplers;
	std::vector<D3D11_INPUT_ELEMENT_DESC> inputs;
};

// Runs the same steps for every test here: process, write the text, collect the parameters, then
// the part that depends on the stage. Both kinds of exception end up as text in the result, so a
// test can compare failures like any other value.
translation translate(gs_device_t *device, const std::string &text, bool vertex)
{
	translation t;
	try {
		ShaderProcessor processor(device);
		processor.Process(text.c_str(), "test");
		t.hlsl = processor.BuildString();
		processor.BuildParams(t.params);
		if (vertex)
			processor.BuildInputLayout(t.inputs);
		else
			processor.BuildSamplers(t.samplers);
	} catch (const char *message) {
		t.error = message;
	} catch (const HRError &error) {
		t.error = error.str;
	}
	return t;
}

// Each name stands for an input and a golden file: draw.vert is read from draw.vert.shader and
// compared with draw.vert.hlsl. The part after the dot selects the stage.
const char *const fixtures[] = {
    "draw.vert",  "draw.frag",     "intrinsics.frag", "loads.frag",  "vertexid.vert",
    "names.vert", "position.frag", "unmapped.vert",   "consts.frag",
};

struct d3d11_hlsl : d3d11_device_test {
	translation vs(const std::string &text) { return translate(device, text, true); }
	translation ps(const std::string &text) { return translate(device, text, false); }
};

// The translator puts this before every text, so an exact comparison of the output has to start
// with it.
const char *const prologue = "static const bool zub_glsl_compile = false;\n\n";

} // namespace

TEST_F(d3d11_hlsl, FixtureTextsMatchTheGoldenOutputAndGlslangReadsThem)
{
	// Being set is enough, whatever the value: 0 also turns the rewriting on.
	bool update = getenv("TAVI_UPDATE_GOLDEN") != nullptr;
	for (const char *name : fixtures) {
		std::string text =
		    read_file(std::string(TAVI_GLSL_FIXTURE_DIR) + "/" + name + ".shader");
		translation t = translate(device, text, is_vertex(name));
		// Stops before the golden file is touched, so a failed translation cannot overwrite a good
		// one.
		ASSERT_EQ(t.error, "") << name;
		std::string golden = std::string(TAVI_D3D11_GOLDEN_DIR) + "/hlsl/" + name + ".hlsl";
		if (update)
			std::ofstream(golden, std::ios::binary) << t.hlsl;
		// After a rewrite this compares with the file just written, whose stream was closed at the
		// end of its statement.
		EXPECT_EQ(t.hlsl, read_file(golden)) << name;
		// The validator reads the golden file and not the fresh text. The comparison above ties
		// the two together.
		EXPECT_EQ(glslang_accepts(golden, is_vertex(name)), 0) << golden;
	}

	/* The rectangle texture exists only for OpenGL. */
	std::string rect = read_file(std::string(TAVI_GLSL_FIXTURE_DIR) + "/textonly.frag.shader");
	EXPECT_EQ(translate(device, rect, false).error, "texture_rect is not supported in D3D");
}

TEST_F(d3d11_hlsl, TokensAreRewrittenWholeAndCaseSensitively)
{
	// Each line is placed before a small main and the whole output is compared. POSITION0 and
	// Position stay as they are, because a token must match in full and in case. The type name
	// texture2d is rewritten, while texture2D, with its capital, passes as an ordinary name.
	struct {
		const char *line;
		const char *written;
	} cases[] = {
	    {"float4 TARGET;", "float4 SV_Target;"},
	    {"float4 POSITION;", "float4 SV_Position;"},
	    {"float4 Position;", "float4 Position;"},
	    {"float4 POSITION0;", "float4 POSITION0;"},
	    {"texture2d a; texture3d b; texture_cube c;",
	     "Texture2D a; Texture3D b; TextureCube c;"},
	    {"int VERTEXID;", "int SV_VertexID;"},
	    {"float4 texture2D;", "float4 texture2D;"},
	};
	for (const auto &c : cases) {
		translation t =
		    ps(std::string(c.line) + "\nfloat4 main() : TARGET { return 0; }\n");
		ASSERT_EQ(t.error, "") << c.line;
		EXPECT_EQ(t.hlsl, std::string(prologue) + c.written +
				      "\nfloat4 main() : SV_Target { return 0; }\n")
		    << c.line;
	}

	translation sampler = ps("sampler_state def { Filter = Linear; };\n"
				 "float4 main() : TARGET { return 0; }\n");
	ASSERT_EQ(sampler.error, "");
	EXPECT_NE(sampler.hlsl.find("SamplerState def { Filter = Linear; };"), std::string::npos)
	    << sampler.hlsl;

	translation rect =
	    ps("uniform texture_rect image;\nfloat4 main() : TARGET { return 0; }\n");
	EXPECT_EQ(rect.error, "texture_rect is not supported in D3D");
}

TEST_F(d3d11_hlsl, ParametersKeepTheirOrderTypesDefaultsAndTextureSlots)
{
	// Mixes in two declarations that must not appear among the parameters: the sampler and the
	// global without uniform.
	translation t = ps("uniform float4x4 ViewProj;\n"
			   "uniform texture2d first;\n"
			   "uniform float amount = 0.5;\n"
			   "uniform sampler plain;\n"
			   "uniform int list[3];\n"
			   "uniform texture2d second;\n"
			   "float global_not_uniform;\n"
			   "float4 main() : TARGET { return 0; }\n");
	ASSERT_EQ(t.error, "");
	// Texture slots count textures alone, so second gets 1 although two other parameters stand
	// between it and first. A parameter that is not an array has a count of 0, and 0.5 is stored
	// as the 4 bytes of a float.
	struct {
		const char *name;
		gs_shader_param_type type;
		uint32_t slot;
		int array_count;
		size_t default_size;
	} expected[] = {
	    {"ViewProj", GS_SHADER_PARAM_MATRIX4X4, 0, 0, 0},
	    {"first", GS_SHADER_PARAM_TEXTURE, 0, 0, 0},
	    {"amount", GS_SHADER_PARAM_FLOAT, 0, 0, 4},
	    {"list", GS_SHADER_PARAM_INT, 0, 3, 0},
	    {"second", GS_SHADER_PARAM_TEXTURE, 1, 0, 0},
	};
	// Must stop the test on a mismatch, since the loop uses the same index for both lists.
	ASSERT_EQ(t.params.size(), std::size(expected));
	for (size_t i = 0; i < t.params.size(); i++) {
		const gs_shader_param &p = t.params[i];
		EXPECT_EQ(p.name, expected[i].name);
		EXPECT_EQ(p.type, expected[i].type) << p.name;
		EXPECT_EQ(p.textureID, expected[i].slot) << p.name;
		EXPECT_EQ(p.arrayCount, expected[i].array_count) << p.name;
		EXPECT_EQ(p.defaultValue.size(), expected[i].default_size) << p.name;
		EXPECT_TRUE(p.curValue.empty()) << p.name;
		EXPECT_FALSE(p.changed) << p.name;
		EXPECT_EQ(p.nextSampler, nullptr) << p.name;
	}
	float amount;
	// The default is kept as raw bytes, so it is copied into a float before use. 0.5 has an exact
	// binary form, which makes the plain comparison valid.
	memcpy(&amount, t.params[2].defaultValue.data(), 4);
	EXPECT_EQ(amount, 0.5f);

	EXPECT_TRUE(ps("float4 main() : TARGET { return 0; }\n").params.empty());
}

TEST_F(d3d11_hlsl, PixelShadersMakeOneSamplerStatePerBlockInOrder)
{
	translation t = ps("sampler_state first { Filter = Linear; AddressU = Wrap; };\n"
			   "sampler_state second { Filter = Point; };\n"
			   "float4 main() : TARGET { return 0; }\n");
	ASSERT_EQ(t.error, "");
	// Stops here on a wrong count, because the lines below index both entries.
	ASSERT_EQ(t.samplers.size(), 2u);
	EXPECT_EQ(t.samplers[0].name, "first");
	EXPECT_EQ(t.samplers[0].sampler->info.filter, GS_FILTER_LINEAR);
	EXPECT_EQ(t.samplers[0].sampler->info.address_u, GS_ADDRESS_WRAP);
	EXPECT_EQ(t.samplers[1].name, "second");
	EXPECT_EQ(t.samplers[1].sampler->info.filter, GS_FILTER_POINT);
	t.samplers.clear();

	d3d11_standin_fail("CreateSamplerState", E_OUTOFMEMORY, 0);
	// The message comes from the thrown error's text; translate() drops the result code.
	EXPECT_EQ(ps("sampler_state s { Filter = Linear; };\n"
		     "float4 main() : TARGET { return 0; }\n")
		      .error,
		  "Failed to create sampler state");
}

TEST_F(d3d11_hlsl, InputLayoutsFollowTheSemanticsOfMain)
{
	// Holds the parts of an input element that differ between the cases. The name is a
	// std::string, so equality compares characters and not addresses.
	struct element {
		std::string semantic;
		UINT index;
		DXGI_FORMAT format;
		UINT slot;
		bool operator==(const element &o) const
		{
			return semantic == o.semantic && index == o.index && format == o.format &&
			       slot == o.slot;
		}
	};
	// Elements keep the order of declaration, while slots follow a fixed stream order: position,
	// normal, colour, tangent, then texture coordinates. Absent streams are skipped, so position
	// with TEXCOORD0 gives 0 and 1. Coordinates count up from 0 without a gap: TEXCOORD3 gets slot
	// 3 after 0 to 2, but alone it keeps 0. For coordinates, the sixth character of the type picks
	// the format: none in float gives one component, 2 gives two, 3 and 4 both give four, and the
	// e of double gives the unknown format.
	struct {
		const char *what;
		const char *inputs; /* the text before main */
		const char *params; /* main's parameter list */
		std::vector<element> elements;
	} cases[] = {
	    {"structure of position and uv",
	     "struct VertIn { float4 pos : POSITION; float2 uv : TEXCOORD0; };",
	     "VertIn v",
	     {{"SV_Position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0},
	      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 1}}},
	    {"COLOR1 takes no slot",
	     "",
	     "float4 pos : POSITION, float4 c : COLOR1",
	     {{"SV_Position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0},
	      {"COLOR", 1, DXGI_FORMAT_UNKNOWN, 0}}},
	    {"TEXCOORD3 alone takes no slot",
	     "",
	     "float4 pos : POSITION, float2 uv : TEXCOORD3",
	     {{"SV_Position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0},
	      {"TEXCOORD", 3, DXGI_FORMAT_R32G32_FLOAT, 0}}},
	    {"TEXCOORD3 after 0 to 2",
	     "",
	     "float2 a : TEXCOORD3, float b : TEXCOORD0, float3 c : TEXCOORD1, float4 d : "
	     "TEXCOORD2",
	     {{"TEXCOORD", 3, DXGI_FORMAT_R32G32_FLOAT, 3},
	      {"TEXCOORD", 0, DXGI_FORMAT_R32_FLOAT, 0},
	      {"TEXCOORD", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 1},
	      {"TEXCOORD", 2, DXGI_FORMAT_R32G32B32A32_FLOAT, 2}}},
	    {"stream order",
	     "",
	     "float4 uv : TEXCOORD0, float4 t : TANGENT, float4 c : COLOR, float4 n : NORMAL, "
	     "float4 p : POSITION",
	     {{"TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 4},
	      {"TANGENT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 3},
	      {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 2},
	      {"NORMAL", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1},
	      {"SV_Position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0}}},
	    {"nested structures",
	     "struct Inner { float2 uv : TEXCOORD0; };\n"
	     "struct Outer { float4 pos : POSITION; Inner inner; };",
	     "Outer v",
	     {{"SV_Position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0},
	      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 1}}},
	    {"vertex id only", "", "uint id : VERTEXID", {}},
	    {"unmapped plain value",
	     "",
	     "float4 pos : POSITION, float unused",
	     {{"SV_Position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0}}},
	    {"short type word", "", "int n : TEXCOORD0", {{"TEXCOORD", 0, DXGI_FORMAT_UNKNOWN, 0}}},
	    {"the sixth character decides",
	     "",
	     "float4x4 m : TEXCOORD0",
	     {{"TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0}}},
	    {"other type word",
	     "",
	     "double m : TEXCOORD0",
	     {{"TEXCOORD", 0, DXGI_FORMAT_UNKNOWN, 0}}},
	};
	for (const auto &c : cases) {
		translation t = vs(std::string(c.inputs) + "\nfloat4 main(" + c.params +
				   ") : POSITION { return 0; }\n");
		ASSERT_EQ(t.error, "") << c.what;
		std::vector<element> got;
		for (const D3D11_INPUT_ELEMENT_DESC &e : t.inputs) {
			// These three are the same for every element, so they are checked here and left out of
			// the table.
			EXPECT_EQ(e.AlignedByteOffset, 0u);
			EXPECT_EQ(e.InputSlotClass, D3D11_INPUT_PER_VERTEX_DATA);
			EXPECT_EQ(e.InstanceDataStepRate, 0u);
			got.push_back({e.SemanticName, e.SemanticIndex, e.Format, e.InputSlot});
		}
		// The order of the elements counts as well. For the vertex id both lists are empty, since
		// the value is generated and read from no buffer.
		EXPECT_TRUE(got == c.elements) << c.what;
	}
}

TEST_F(d3d11_hlsl, FailuresCarryTheirText)
{
	// The lower-case position shows that semantic names are matched by case. Empty text fails in
	// the same way as broken text, and a function with the right signature but another name does
	// not pass for main.
	struct {
		const char *text;
		const char *error;
	} cases[] = {
	    {"float4 main(float4 p : position) : POSITION { return p; }\n",
	     "Unknown Semantic Name"},
	    {"float4 helper(float4 p : POSITION) : POSITION { return p; }\n",
	     "Failed to find 'main' shader function"},
	    {"float4 main( : POSITION { return p; }\n", "Failed to parse shader"},
	    {"", "Failed to parse shader"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(vs(c.text).error, c.error) << c.text;

	LogCapture log;
	// The result is not needed: this repeats the broken text only for what the parser writes to
	// the log.
	vs("float4 main( : POSITION { return p; }\n");
	EXPECT_TRUE(log.has_prefix(LOG_WARNING, "Shader parser errors/warnings:\n"));
}

TEST_F(d3d11_compile, TheStandInWrapsTheTextOrRefusesIt)
{
	const char *good = "float4 main(float4 p : SV_Position) : SV_Target { return p; }";
	LogCapture log;
	std::vector<uint8_t> code = compile_hlsl(device, good, "good", "ps_4_0");
	// Makes sure that the header copied below lies within the returned bytes.
	ASSERT_GE(code.size(), sizeof(d3d11_standin_bytecode));
	d3d11_standin_bytecode header;
	memcpy(&header, code.data(), sizeof(header));
	// The length is given because the four characters are not relied on to end in a terminator.
	EXPECT_EQ(std::string(header.magic, 4), "TVSB");
	EXPECT_EQ(header.stage, 'p');
	EXPECT_STREQ(header.target, "ps_4_0");
	// Behind the header comes the source text itself, unchanged and with nothing after it.
	EXPECT_EQ(std::string(code.begin() + sizeof(header), code.end()), good);

	// Each row breaks one rule: an unknown target, no function called main, and a parenthesis left
	// open. Only a word of each message is checked, which leaves its wording free.
	struct {
		const char *text;
		const char *target;
		const char *message_part;
	} refusals[] = {
	    {good, "ps_5_0", "target"},
	    {"float4 other() { return 0; }", "vs_4_0", "entrypoint"},
	    {"float4 main() { return float4(0, 0, 0, 1; }", "vs_4_0", "brackets"},
	};
	for (const auto &c : refusals) {
		try {
			compile_hlsl(device, c.text, "bad", c.target);
			// Reached only when the compile did not throw, which would otherwise pass unnoticed.
			ADD_FAILURE() << c.text;
		} catch (const ShaderError &error) {
			EXPECT_TRUE(FAILED(error.hr));
			EXPECT_NE(std::string(error.text()).find(c.message_part), std::string::npos)
			    << error.text();
		}
	}

	script_failure(E_FAIL, "scripted: error X1234");
	try {
		compile_hlsl(device, good, "scripted", "ps_4_0");
		ADD_FAILURE();
	} catch (const ShaderError &error) {
		// The compiler's own message and result code must both arrive unchanged in the exception.
		EXPECT_STREQ(error.text(), "scripted: error X1234");
		EXPECT_EQ(error.hr, E_FAIL);
	}
	script_failure(E_FAIL, "");
	try {
		compile_hlsl(device, good, "scripted", "ps_4_0");
		ADD_FAILURE();
	} catch (const HRError &error) {
		EXPECT_STREQ(error.str, "Failed to compile shader");
		EXPECT_EQ(error.hr, E_FAIL);
	}
	// A missing source text is reported in a third way, as a bare message without a result code,
	// so it needs its own kind of handler.
	try {
		compile_hlsl(device, nullptr, "none", "ps_4_0");
		ADD_FAILURE();
	} catch (const char *message) {
		EXPECT_STREQ(message, "No shader string specified");
	}
	/* Written once, at the process's first compile: the new device's NV12 probe. */
	EXPECT_EQ(log.count(LOG_INFO, "D3DCompile stand-in: checks the entry point and wraps "
				      "the text; it does not compile HLSL"),
		  0);
}
