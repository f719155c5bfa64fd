/* libFuzzer entry point: any text through the shader parser and the GLSL writer, for
 * both shader kinds (no GL context is needed for the translation). */
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "gl-shaderparser.h"

static void quiet(int, const char *, va_list, void *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool init = (base_set_log_handler(quiet, nullptr), true);
	(void)init;
	std::string text((const char *)data, size);
	for (enum gs_shader_kind kind : {GS_SHADER_VERTEX, GS_SHADER_PIXEL}) {
		struct glsl_translator gt;
		glsl_translator_init(&gt, kind);
		glsl_translate(&gt, text.c_str(), "fuzz");
		glsl_translator_free(&gt);
	}
	return 0;
}
