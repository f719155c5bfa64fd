// Parse-and-compile time of a 300-line effect, over the recording backend with shader
// parsing on (so each pass text is also parsed back, as a real backend does before it
// translates it).
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <string>

#include "graphics/effect.h"
#include "graphics/recording-backend.h" // from test/graphics
#include "util/base.h"
#include "util/bmem.h"

namespace {

// About 300 lines: 40 parameters, two structures, a sampler, 24 helper functions chained
// together, entry functions and three techniques of two passes.
std::string make_effect()
{
	std::string text = "uniform float4x4 ViewProj;\nuniform texture2d image;\n";
	for (int i = 0; i < 40; i++)
		text += "uniform float4 p" + std::to_string(i) + " = {0.1, 0.2, 0.3, 1.0};\n";
	text += R"(
sampler_state def_sampler {
	Filter   = Linear;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct VertData {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};

struct Extra {
	float4 a : COLOR0;
	float4 b : COLOR1;
};

)";
	// Each helper after f0 calls the one before it, so PSDraw, through f23, pulls in all 24 and
	// PSHalf, through f11, only 12. The offsets 7 and 13 spread the parameter use: f23 reads p23,
	// p30 and p36.
	for (int i = 0; i < 24; i++) {
		std::string n = std::to_string(i);
		std::string prev = i ? "f" + std::to_string(i - 1) + "(c)" : "c";
		text += "float4 f" + n + "(float4 c)\n{\n";
		text += "\tfloat4 x = " + prev + " * p" + std::to_string(i % 40) + ";\n";
		text += "\tx = x + p" + std::to_string((i + 7) % 40) + " * 0.5;\n";
		text += "\tx = lerp(x, c, 0.25);\n";
		text += "\treturn saturate(x) * p" + std::to_string((i + 13) % 40) + ";\n}\n\n";
	}
	text += R"(
VertData VSDefault(VertData v_in)
{
	VertData vert_out;
	vert_out.pos = mul(float4(v_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = v_in.uv;
	return vert_out;
}

float4 PSDraw(VertData v_in) : TARGET
{
	float4 c = image.Sample(def_sampler, v_in.uv);
	return f23(c);
}

float4 PSHalf(VertData v_in) : TARGET
{
	return f11(image.Sample(def_sampler, v_in.uv));
}

)";
	for (const char *tech : {"Draw", "Half", "Both"}) {
		text += std::string("technique ") + tech + "\n{\n";
		for (int pass = 0; pass < 2; pass++) {
			text += "\tpass\n\t{\n\t\tvertex_shader = VSDefault(v_in);\n";
			// Only the second pass of a technique whose name does not start with D gets PSHalf.
			// Draw therefore uses PSDraw twice, while Half and Both use PSDraw and then PSHalf.
			text += std::string("\t\tpixel_shader  = ") +
				(pass && tech[0] != 'D' ? "PSHalf" : "PSDraw") + "(v_in);\n\t}\n";
		}
		text += "}\n\n";
	}
	return text;
}

// Drops log messages so that printing them does not enter the timing.
void quiet(int, const char *, va_list, void *) {}

void BM_effect_parse_and_compile(benchmark::State &state)
{
	base_set_log_handler(quiet, nullptr);
	graphics_t *graphics = nullptr;
	if (gs_create(&graphics, REC_BACKEND_DIR "/gfx-recording.dll", 0) != 0) {
		state.SkipWithError("recording backend not found");
		return;
	}
	gs_enter_context(graphics);
	// RTLD_NOLOAD loads nothing new; it only returns a handle to a library already in the process.
	// This has to follow gs_create so that the flags below are set in the copy that is in use.
	void *backend = dlopen(REC_BACKEND_DIR "/gfx-recording.so", RTLD_NOW | RTLD_NOLOAD);
	auto control = reinterpret_cast<rec_control_func>(dlsym(backend, "rec_get_control"));
	control()->recording = false;
	control()->parse_shaders = true;

	// The text is built and its lines counted once, ahead of the timed loop.
	std::string text = make_effect();
	size_t lines = 0;
	for (char c : text)
		lines += c == '\n';
	state.counters["lines"] = (double)lines;

	for (auto _ : state) {
		// Creation and destruction both fall inside the timed loop, so the reported time includes
		// freeing the effect. Destroying it each time also keeps effects from piling up over the
		// iterations.
		gs_effect_t *effect = gs_effect_create(text.c_str(), nullptr, nullptr);
		if (!effect) {
			// Leaves the loop rather than the function, so the teardown below still runs.
			state.SkipWithError("effect did not compile");
			break;
		}
		gs_effect_destroy(effect);
	}

	// The context is left before the graphics object is destroyed, and the extra library handle
	// from dlopen is given back after that.
	gs_leave_context();
	gs_destroy(graphics);
	dlclose(backend);
	base_set_log_handler(nullptr, nullptr);
}
BENCHMARK(BM_effect_parse_and_compile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
