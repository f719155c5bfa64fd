/* Writes the shader texts the core's effect compiler makes for every pass of every
 * technique of the effect files given, over the recording backend with the preprocessor
 * name of Direct3D 11.  A separate program, since the Direct3D 11 tests link the backend's
 * objects, whose gs_ functions would take the place of the core's own.
 *
 * Use: tavi-d3d11-effect-texts <recording backend .so> <output folder> (<label> <file>)...
 * Each text is written as <label>.<technique>.<pass>.vert|frag.shader; the exit code is
 * the number of effects that did not compile. */
#include "graphics/effect-internal.h"
#include "graphics/graphics.h"
#include "recording-backend.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
	if (argc < 3 || (argc - 3) % 2 != 0) {
		fprintf(stderr, "use: %s <backend> <folder> (<label> <file>)...\n", argv[0]);
		return 100;
	}
	std::string backend = argv[1];
	void *module = dlopen(backend.c_str(), RTLD_NOW | RTLD_LOCAL);
	auto control = module ? (rec_control_func)dlsym(module, "rec_get_control") : nullptr;
	auto text_of = module ? (rec_shader_text_func)dlsym(module, "rec_shader_text") : nullptr;
	if (!control || !text_of) {
		fprintf(stderr, "cannot use %s\n", backend.c_str());
		return 100;
	}
	control()->recording = false;
	control()->parse_shaders = true;
	control()->preprocessor_name = "_D3D11";

	graphics_t *graphics = nullptr;
	std::string name = backend.substr(0, backend.size() - 3) + ".dll";
	if (gs_create(&graphics, name.c_str(), 0) != 0) {
		fprintf(stderr, "gs_create failed\n");
		return 100;
	}
	gs_enter_context(graphics);
	int failed = 0;
	for (int i = 3; i + 1 < argc; i += 2) {
		const std::string label = argv[i];
		char *errors = nullptr;
		gs_effect_t *effect = gs_effect_create_from_file(argv[i + 1], &errors);
		if (!effect) {
			fprintf(stderr, "%s: %s\n", argv[i + 1], errors ? errors : "failed");
			bfree(errors);
			failed++;
			continue;
		}
		for (size_t t = 0; t < effect->techniques.num; t++) {
			gs_effect_technique &tech = effect->techniques.array[t];
			for (size_t p = 0; p < tech.passes.num; p++) {
				const gs_effect_pass &pass = tech.passes.array[p];
				const std::string base = std::string(argv[2]) + "/" + label + "." +
							 tech.name + "." + std::to_string(p);
				std::ofstream(base + ".vert.shader", std::ios::binary)
				    << text_of(pass.vertshader);
				std::ofstream(base + ".frag.shader", std::ios::binary)
				    << text_of(pass.pixelshader);
			}
		}
		gs_effect_destroy(effect);
	}
	gs_leave_context();
	gs_destroy(graphics);
	dlclose(module);
	return failed;
}
