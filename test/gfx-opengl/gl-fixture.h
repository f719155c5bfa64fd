/* A headless OpenGL device for tests, entered on the test's thread, with helpers to read
 * textures back and a hand-made pixel shader record for texture and sampler loading. */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gl-subsystem.h"
#include "log-capture.h"

/* While alive, binds go to a texture unit the device never uses, so that a test's own
 * reads leave the device's bindings alone. */
struct scratch_unit {
	GLint old = GL_TEXTURE0;
	scratch_unit()
	{
		glGetIntegerv(GL_ACTIVE_TEXTURE, &old);
		glActiveTexture(GL_TEXTURE15);
	}
	~scratch_unit() { glActiveTexture((GLenum)old); }
};

struct gl_device_test : ::testing::Test {
	gs_device_t *device = nullptr;

	void SetUp() override
	{
		/* Headless: never reach an X server, even from a developer's shell. */
		unsetenv("DISPLAY");
		ASSERT_EQ(device_create(&device, 0), 0);
		ASSERT_NE(device, nullptr);
		device_enter_context(device);
	}

	void TearDown() override
	{
		if (device) {
			device_destroy(device);
			device = nullptr;
		}
	}

	/* Stages a 2D texture and copies the mapped rows out (line size bytes each). */
	std::vector<uint8_t> stage(gs_texture_t *tex, uint32_t *linesize_out = nullptr)
	{
		uint32_t w = gs_texture_get_width(tex), h = gs_texture_get_height(tex);
		gs_stagesurf_t *surf = device_stagesurface_create(device, w, h, tex->format);
		EXPECT_NE(surf, nullptr);
		if (!surf)
			return {};
		device_stage_texture(device, surf, tex);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		std::vector<uint8_t> out;
		if (gs_stagesurface_map(surf, &data, &linesize)) {
			out.assign(data, data + (size_t)linesize * h);
			gs_stagesurface_unmap(surf);
		}
		if (linesize_out)
			*linesize_out = linesize;
		gs_stagesurface_destroy(surf);
		return out;
	}

	GLint tex_param(gs_texture_t *tex, GLenum pname)
	{
		GLint value = 0;
		scratch_unit unit;
		glBindTexture(tex->gl_target, tex->texture);
		glGetTexParameteriv(tex->gl_target, pname, &value);
		glBindTexture(tex->gl_target, 0);
		return value;
	}
};

/* A pixel shader record with texture parameters only, as the shader code would make it:
 * parameter i samples texture unit i with sampler slot sampler_ids[i] (-1: raw load). */
struct fake_pixel_shader {
	struct gs_shader shader = {};

	explicit fake_pixel_shader(gs_device_t *device, std::vector<int> sampler_ids)
	{
		shader.device = device;
		shader.type = GS_SHADER_PIXEL;
		for (size_t i = 0; i < sampler_ids.size(); i++) {
			auto param = (struct gs_shader_param *)da_push_back_new(shader.params);
			param->type = GS_SHADER_PARAM_TEXTURE;
			param->shader = &shader;
			param->texture_id = (GLint)i;
			param->sampler_id = sampler_ids[i];
		}
	}
	~fake_pixel_shader() { da_free(shader.params); }
};
