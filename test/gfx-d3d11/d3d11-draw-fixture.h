/* A device with the compiler stand-in, one vertex and one pixel shader, a quad and a
 * render target ready to draw, and a reader of the stand-in's journal from a mark on. */
#pragma once

#include "d3d11-fixture.h"
#include "d3d11-shaders.h"

#include <string>
#include <vector>

/* The journal's entries from the moment it was made. */
struct JournalReader {
	size_t mark = d3d11_standin_journal_size();

	void reset() { mark = d3d11_standin_journal_size(); }
	/* The call names, only those in `only` when it is not empty. */
	std::vector<std::string> calls(const std::vector<std::string> &only = {}) const
	{
		std::vector<std::string> out;
		for (size_t i = mark; i < d3d11_standin_journal_size(); i++) {
			std::string call = d3d11_standin_journal_call(i);
			bool wanted = only.empty();
			for (const std::string &o : only)
				wanted = wanted || o == call;
			if (wanted)
				out.push_back(call);
		}
		return out;
	}
	size_t count(const std::string &call) const { return calls({call}).size(); }
	/* The arguments of the last entry of call, or "" when none. */
	std::string last_args(const std::string &call) const
	{
		for (size_t i = d3d11_standin_journal_size(); i > mark; i--)
			if (call == d3d11_standin_journal_call(i - 1))
				return d3d11_standin_journal_args(i - 1);
		return "";
	}
	/* The record of the last draw; false when none was made. */
	bool last_draw(d3d11_standin_draw *draw) const
	{
		for (size_t i = d3d11_standin_journal_size(); i > mark; i--)
			if (d3d11_standin_journal_draw(i - 1, draw))
				return true;
		return false;
	}
};

struct d3d11_draw_test : d3d11_compile {
	gs_shader_t *vs = nullptr, *ps = nullptr;
	gs_vertbuffer_t *quad = nullptr;
	gs_texture_t *target = nullptr;

	static constexpr const char *vertex_text = "uniform float4x4 ViewProj;\n"
						   "uniform float scale;\n"
						   "struct VertInOut { float4 pos : POSITION; };\n"
						   "VertInOut main(VertInOut v)\n"
						   "{\n"
						   "\tv.pos = mul(float4(v.pos.xyz * scale, 1.0), "
						   "ViewProj);\n"
						   "\treturn v;\n"
						   "}\n";
	static constexpr const char *pixel_text = "uniform texture2d image;\n"
						  "uniform float4 tint;\n"
						  "sampler_state def { Filter = Linear; };\n"
						  "struct VertInOut { float4 pos : POSITION; };\n"
						  "float4 main(VertInOut v) : TARGET\n"
						  "{\n"
						  "\treturn image.Sample(def, v.pos.xy) * tint;\n"
						  "}\n";

	void SetUp() override
	{
		d3d11_compile::SetUp();
		if (HasFatalFailure())
			return;
		vs = device_vertexshader_create(device, vertex_text, "draw.vs", nullptr);
		ps = device_pixelshader_create(device, pixel_text, "draw.ps", nullptr);
		ASSERT_TRUE(vs && ps);
		gs_vb_data *data = gs_vbdata_create();
		data->num = 4;
		data->points = (vec3 *)bzalloc(sizeof(vec3) * 4);
		quad = device_vertexbuffer_create(device, data, 0);
		target = device_texture_create(device, 16, 16, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
		ASSERT_TRUE(quad && target);
	}

	void TearDown() override
	{
		if (device) {
			device_load_vertexshader(device, nullptr);
			device_load_pixelshader(device, nullptr);
			device_load_vertexbuffer(device, nullptr);
			device_set_render_target(device, nullptr, nullptr);
			gs_shader_destroy(vs);
			gs_shader_destroy(ps);
			gs_vertexbuffer_destroy(quad);
			gs_texture_destroy(target);
		}
		d3d11_compile::TearDown();
	}

	/* Loads the shaders, the quad and the target, and sets every parameter. */
	void ready()
	{
		device_load_vertexshader(device, vs);
		device_load_pixelshader(device, ps);
		device_load_vertexbuffer(device, quad);
		device_set_render_target(device, target, nullptr);
		gs_shader_set_float(gs_shader_get_param_by_name(vs, "scale"), 1.0f);
		vec4 tint;
		vec4_set(&tint, 1, 1, 1, 1);
		gs_shader_set_vec4(gs_shader_get_param_by_name(ps, "tint"), &tint);
	}
};
