/* Effect tests run over the recording backend with shader parsing switched on, so every
 * pass's shader text is parsed back and its uniforms become shader parameters. */
#pragma once

#include "../graphics/graphics-fixture.h"

#include <dlfcn.h>
#include "graphics/effect.h"

#include <string>

class EffectTest : public GraphicsTest {
protected:
	void SetUp() override
	{
		GraphicsTest::SetUp();
		backend.control()->parse_shaders = true;
		shader_text = reinterpret_cast<rec_shader_text_func>(
			dlsym(backend.handle, "rec_shader_text"));
		ASSERT_NE(shader_text, nullptr);
	}

	/* Creates an effect from text; on failure error holds the parser's messages. */
	gs_effect_t *create(const char *text, const char *file = nullptr)
	{
		char *err = nullptr;
		gs_effect_t *effect = gs_effect_create(text, file, &err);
		error = err ? err : "";
		bfree(err);
		return effect;
	}

	std::string text_of(gs_shader_t *shader) const { return shader_text(shader); }

	rec_shader_text_func shader_text = nullptr;
	std::string error;
};
