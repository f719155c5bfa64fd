/* A graphics context on the built OpenGL module (headless Mesa unless DISPLAY is set by
 * the test), the drawing effect the tests use, and read-back of render targets. */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"
#include "log-capture.h"

/* The effect every draw test uses: a textured sprite and a solid colour. */
static const char *const kDrawEffect = R"(uniform float4x4 ViewProj;
uniform texture2d image;
uniform float4 color = {1.0, 1.0, 1.0, 1.0};

sampler_state def_sampler {
	Filter   = Point;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct VertInOut {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};

VertInOut VSDefault(VertInOut vert_in)
{
	VertInOut vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = vert_in.uv;
	return vert_out;
}

float4 PSDrawBare(VertInOut vert_in) : TARGET
{
	return image.Sample(def_sampler, vert_in.uv);
}

float4 PSSolid(VertInOut vert_in) : TARGET
{
	return color;
}

technique Draw
{
	pass
	{
		vertex_shader = VSDefault(vert_in);
		pixel_shader  = PSDrawBare(vert_in);
	}
}

technique Solid
{
	pass
	{
		vertex_shader = VSDefault(vert_in);
		pixel_shader  = PSSolid(vert_in);
	}
}
)";

struct rgba {
	int r, g, b, a;
};

/* Any value passes (a pixel centre on a primitive's edge). */
static const rgba kAny{-1, -1, -1, -1};

/* Every channel within tol steps of the expected value. */
inline bool near(rgba got, rgba want, int tol)
{
	if (want.r < 0)
		return true;
	return std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
	       std::abs(got.b - want.b) <= tol && std::abs(got.a - want.a) <= tol;
}

inline std::ostream &operator<<(std::ostream &os, const rgba &c)
{
	return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

/* The lines above debug level. */
inline std::vector<std::string> problems(const LogCapture &log)
{
	std::vector<std::string> out;
	for (auto &line : log.lines())
		if (line.first < LOG_DEBUG)
			out.push_back(line.second);
	return out;
}

struct gl_effect_test : ::testing::Test {
	graphics_t *graphics = nullptr;
	gs_effect_t *effect = nullptr;

	void SetUp() override
	{
		unsetenv("DISPLAY");
		ASSERT_EQ(gs_create(&graphics, TAVI_GFX_OPENGL_MODULE, 0), 0);
		gs_enter_context(graphics);
		char *errors = nullptr;
		effect = gs_effect_create(kDrawEffect, nullptr, &errors);
		ASSERT_NE(effect, nullptr) << (errors ? errors : "");
		/* Renderers draw 2D without culling. */
		gs_set_cull_mode(GS_NEITHER);
	}

	void TearDown() override
	{
		if (!graphics)
			return;
		gs_effect_destroy(effect);
		gs_leave_context();
		gs_destroy(graphics);
	}

	/* Makes tex the target with a 2D projection of its size. */
	void target(gs_texture_t *tex, gs_zstencil_t *zs = nullptr)
	{
		uint32_t w = gs_texture_get_width(tex), h = gs_texture_get_height(tex);
		gs_set_render_target(tex, zs);
		gs_set_viewport(0, 0, (int)w, (int)h);
		gs_ortho(0.0f, (float)w, 0.0f, (float)h, -100.0f, 100.0f);
	}

	void clear(float r, float g, float b, float a)
	{
		struct vec4 c;
		vec4_set(&c, r, g, b, a);
		gs_clear(GS_CLEAR_COLOR | GS_CLEAR_DEPTH, &c, 1.0f, 0);
	}

	void set_color(float r, float g, float b, float a)
	{
		struct vec4 c;
		vec4_set(&c, r, g, b, a);
		gs_effect_set_vec4(gs_effect_get_param_by_name(effect, "color"), &c);
	}

	/* A solid rectangle through the Solid technique (immediate mode, depth z). */
	void solid_rect(float x, float y, float w, float h, float z = 0.0f)
	{
		while (gs_effect_loop(effect, "Solid")) {
			gs_render_start(true);
			gs_vertex3f(x, y, z);
			gs_vertex3f(x + w, y, z);
			gs_vertex3f(x, y + h, z);
			gs_vertex3f(x + w, y + h, z);
			gs_render_stop(GS_TRISTRIP);
		}
	}

	/* The target's pixels, row 0 first, as RGBA of its 8-bit format. */
	std::vector<rgba> read(gs_texture_t *tex)
	{
		uint32_t w = gs_texture_get_width(tex), h = gs_texture_get_height(tex);
		enum gs_color_format format = gs_texture_get_color_format(tex);
		gs_stagesurf_t *surf = gs_stagesurface_create(w, h, format);
		gs_stage_texture(surf, tex);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		std::vector<rgba> out;
		if (gs_stagesurface_map(surf, &data, &linesize)) {
			bool bgra = format == GS_BGRA || format == GS_BGRX ||
				    format == GS_BGRA_UNORM || format == GS_BGRX_UNORM;
			for (uint32_t y = 0; y < h; y++) {
				for (uint32_t x = 0; x < w; x++) {
					const uint8_t *p = data + y * linesize + x * 4;
					out.push_back(bgra ? rgba{p[2], p[1], p[0], p[3]}
							   : rgba{p[0], p[1], p[2], p[3]});
				}
			}
			gs_stagesurface_unmap(surf);
		}
		gs_stagesurface_destroy(surf);
		return out;
	}

	/* Counts the pixels of the target that differ from what expect(x, y) says. */
	template <typename F>
	size_t mismatches(gs_texture_t *tex, int tol, F expect, std::string *first = nullptr)
	{
		uint32_t w = gs_texture_get_width(tex);
		std::vector<rgba> px = read(tex);
		size_t bad = 0;
		for (size_t i = 0; i < px.size(); i++) {
			int x = (int)(i % w), y = (int)(i / w);
			rgba want = expect(x, y);
			if (!near(px[i], want, tol)) {
				if (!bad && first) {
					std::ostringstream os;
					os << "(" << x << ", " << y << ") is " << px[i] << ", want "
					   << want;
					*first = os.str();
				}
				bad++;
			}
		}
		return bad;
	}
};
