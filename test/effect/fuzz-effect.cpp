// Fuzz entry point: effect texts through the effect parser and compiler, and the same bytes
// through the shader parser, over the recording backend.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "graphics/effect.h"
#include "graphics/shader-parser.h"
#include "util/base.h"
#include "util/bmem.h"
#include "../graphics/recording-backend.h"

namespace {

void quiet(int, const char *, va_list, void *) {}

graphics_t *graphics = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	base_set_log_handler(quiet, nullptr);
	if (gs_create(&graphics, REC_BACKEND_DIR "/gfx-recording.dll", 0) != 0)
		abort();
	gs_enter_context(graphics);

	// The backend's journal would grow with every input: switch it off.
	void *backend = dlopen(REC_BACKEND_DIR "/gfx-recording.so", RTLD_NOW | RTLD_NOLOAD);
	auto control = reinterpret_cast<rec_control_func>(dlsym(backend, "rec_get_control"));
	if (!control)
		abort();
	control()->recording = false;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);

	char *error = nullptr;
	gs_effect_t *effect = gs_effect_create(text.c_str(), nullptr, &error);
	gs_effect_destroy(effect);
	bfree(error);

	struct shader_parser sp;
	shader_parser_init(&sp);
	shader_parse(&sp, text.c_str(), "fuzz");
	for (size_t i = 0; i < sp.samplers.num; i++) {
		struct gs_sampler_desc desc;
		shader_sampler_convert(&sp.samplers.array[i], &desc);
	}
	shader_parser_free(&sp);
	return 0;
}
