/* The core's effect files loaded from the run tree on the built OpenGL module (headless
 * Mesa), with helpers to upload pictures, draw sprites or full-target triangles with a
 * technique and read targets back byte by byte. */
#pragma once

#include "../gfx-opengl-draw/gl-effect-fixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/matrix4.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"

inline std::string core_effect_path(const char *file)
{
	return std::string(TAVI_CORE_EFFECT_DIR) + "/" + file;
}

/* One 8-bit value per channel, rounded like a UNORM target stores it. */
inline int to_byte(double v)
{
	if (v < 0.0)
		v = 0.0;
	if (v > 1.0)
		v = 1.0;
	return (int)std::lround(v * 255.0);
}

struct core_effect_test : gl_effect_test {
	std::vector<gs_texture_t *> textures;

	void TearDown() override
	{
		for (gs_texture_t *tex : textures)
			gs_texture_destroy(tex);
		gl_effect_test::TearDown();
	}

	/* The effect of a data file, or null with the compiler's messages in errors. */
	gs_effect_t *load(const char *file, std::string *errors = nullptr)
	{
		char *text = nullptr;
		gs_effect_t *e = gs_effect_create_from_file(core_effect_path(file).c_str(), &text);
		if (errors)
			*errors = text ? text : "";
		bfree(text);
		return e;
	}

	/* A texture owned by the fixture; pixels are rows of w * bytes-per-texel bytes. */
	gs_texture_t *texture(uint32_t w, uint32_t h, enum gs_color_format format,
			      const void *pixels, uint32_t flags = 0)
	{
		const uint8_t *levels[] = {(const uint8_t *)pixels};
		gs_texture_t *tex =
		    gs_texture_create(w, h, format, 1, pixels ? levels : nullptr, flags);
		if (tex)
			textures.push_back(tex);
		return tex;
	}

	gs_texture_t *target_texture(uint32_t w, uint32_t h,
				     enum gs_color_format format = GS_RGBA_UNORM)
	{
		return texture(w, h, format, nullptr, GS_RENDER_TARGET);
	}

	/* The target's texels as bytes, bpp bytes each, row 0 first. */
	std::vector<uint8_t> read_bytes(gs_texture_t *tex, uint32_t bpp)
	{
		uint32_t w = gs_texture_get_width(tex), h = gs_texture_get_height(tex);
		gs_stagesurf_t *surf =
		    gs_stagesurface_create(w, h, gs_texture_get_color_format(tex));
		gs_stage_texture(surf, tex);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		std::vector<uint8_t> out;
		if (gs_stagesurface_map(surf, &data, &linesize)) {
			for (uint32_t y = 0; y < h; y++)
				out.insert(out.end(), data + y * linesize,
					   data + y * linesize + w * bpp);
			gs_stagesurface_unmap(surf);
		}
		gs_stagesurface_destroy(surf);
		return out;
	}

	/* An RGBA32F target's texels as four floats each, row 0 first. */
	std::vector<float> read_floats(gs_texture_t *tex)
	{
		std::vector<uint8_t> bytes = read_bytes(tex, 16);
		std::vector<float> out(bytes.size() / 4);
		if (!out.empty())
			memcpy(out.data(), bytes.data(), bytes.size());
		return out;
	}

	/* Sprites of the target's size through every pass of the technique; set_params runs
	 * inside each pass, before the draw. */
	void draw_sprite(gs_effect_t *e, const char *technique, gs_texture_t *target_tex,
			 gs_texture_t *sprite, const std::function<void()> &set_params)
	{
		target(target_tex);
		gs_enable_blending(false);
		clear(0, 0, 0, 0);
		uint32_t w = gs_texture_get_width(target_tex),
			 h = gs_texture_get_height(target_tex);
		while (gs_effect_loop(e, technique)) {
			set_params();
			gs_draw_sprite(sprite, 0, w, h);
		}
		gs_enable_blending(true);
	}

	/* One triangle of three vertices without a vertex buffer: the technique's vertex
	 * program places it over the whole target. */
	void draw_full_target(gs_effect_t *e, const char *technique, gs_texture_t *target_tex,
			      const std::function<void()> &set_params)
	{
		target(target_tex);
		gs_enable_blending(false);
		clear(0, 0, 0, 0);
		gs_load_vertexbuffer(nullptr);
		gs_load_indexbuffer(nullptr);
		while (gs_effect_loop(e, technique)) {
			set_params();
			gs_draw(GS_TRIS, 0, 3);
		}
		gs_enable_blending(true);
	}

	void set_texture(gs_effect_t *e, const char *name, gs_texture_t *tex)
	{
		gs_effect_set_texture(gs_effect_get_param_by_name(e, name), tex);
	}

	void set_float(gs_effect_t *e, const char *name, float v)
	{
		gs_effect_set_float(gs_effect_get_param_by_name(e, name), v);
	}

	void set_vec2(gs_effect_t *e, const char *name, float x, float y)
	{
		struct vec2 v;
		vec2_set(&v, x, y);
		gs_effect_set_vec2(gs_effect_get_param_by_name(e, name), &v);
	}

	void set_vec3(gs_effect_t *e, const char *name, const float *xyz)
	{
		struct vec3 v;
		vec3_set(&v, xyz[0], xyz[1], xyz[2]);
		gs_effect_set_vec3(gs_effect_get_param_by_name(e, name), &v);
	}

	void set_vec4(gs_effect_t *e, const char *name, const float *xyzw)
	{
		struct vec4 v;
		vec4_set(&v, xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
		gs_effect_set_vec4(gs_effect_get_param_by_name(e, name), &v);
	}
};
