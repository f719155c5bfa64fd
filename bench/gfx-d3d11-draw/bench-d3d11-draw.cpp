/* Draws per second of the Direct3D 11 backend beside the OpenGL backend on Mesa, doing the
 * same work through each module's own exports: the sprite effect of
 * bench/gfx-opengl-draw (its Draw pass as vertex and pixel shader texts) draws 64x64
 * sprites into a 1920x1080 target, 1000 per run, once with the shaders loaded and the
 * texture set for every sprite (as one effect loop per sprite does) and once inside one
 * pass; each run ends by reading one pixel of the target back.
 *
 * The Direct3D 11 module runs on the stand-in, which records draws and computes no pixel:
 * its figure is the backend's own cost per draw (state, bindings, constant upload), while
 * OpenGL's includes Mesa's rendering.  Both modules are driven below the graphics
 * interface, since the Direct3D 11 module is not yet loadable by the core.
 *
 * Use: bench-gfx-d3d11-draw [runs] (default 5; the best run of each counts). */
#include "d3d11-standin.h"
#include "graphics/graphics-internal.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const char *const vertex_text = R"(uniform float4x4 ViewProj;
struct VertInOut {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};
VertInOut main(VertInOut vert_in)
{
	VertInOut vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	vert_out.uv  = vert_in.uv;
	return vert_out;
}
)";

const char *const pixel_text = R"(uniform texture2d image;
sampler_state def_sampler {
	Filter   = Linear;
	AddressU = Clamp;
	AddressV = Clamp;
};
struct VertInOut {
	float4 pos : POSITION;
	float2 uv  : TEXCOORD0;
};
float4 main(VertInOut vert_in) : TARGET
{
	return image.Sample(def_sampler, vert_in.uv);
}
)";

void quiet_log(int lvl, const char *msg, va_list args, void *)
{
	if (lvl <= LOG_WARNING) {
		vfprintf(stderr, msg, args);
		fputc('\n', stderr);
	}
}

/* One backend module with the objects of the benchmark. */
struct Backend {
	const char *label;
	void *module = nullptr;
	graphics_exports f{};
	gs_device_t *device = nullptr;
	gs_shader_t *vs = nullptr, *ps = nullptr;
	gs_sparam_t *image = nullptr;
	gs_vertbuffer_t *quad = nullptr;
	gs_vb_data *quad_data = nullptr;
	gs_texture_t *target = nullptr, *sprite = nullptr, *probe = nullptr;
	gs_stagesurf_t *probe_surf = nullptr;

	explicit Backend(const char *label) : label(label) {}

	bool open(const char *path)
	{
		module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
		if (!module) {
			fprintf(stderr, "%s: %s\n", label, dlerror());
			return false;
		}
		/* Bound by name as the core does; the swap-chain names the Direct3D 11 module
		 * lacks are not used below the graphics interface. */
#define BIND(req, ret, name, params) f.name = (ret(*) params)dlsym(module, #name);
		GS_BACKEND_FUNCTIONS(BIND)
#undef BIND
		if (f.device_create(&device, 0) != 0)
			return false;
		f.device_enter_context(device);
		vs = f.device_vertexshader_create(device, vertex_text, "sprite.vs", nullptr);
		ps = f.device_pixelshader_create(device, pixel_text, "sprite.ps", nullptr);
		target = f.device_texture_create(device, 1920, 1080, GS_BGRA, 1, nullptr,
						 GS_RENDER_TARGET);
		probe = f.device_texture_create(device, 1, 1, GS_BGRA, 1, nullptr, 0);
		probe_surf = f.device_stagesurface_create(device, 1, 1, GS_BGRA);
		std::vector<uint8_t> pixels(64 * 64 * 4);
		for (size_t i = 0; i < pixels.size(); i++)
			pixels[i] = (uint8_t)(i * 7);
		const uint8_t *levels[] = {pixels.data()};
		sprite = f.device_texture_create(device, 64, 64, GS_BGRA, 1, levels, 0);
		quad = f.device_vertexbuffer_create(device, make_quad(), GS_DYNAMIC);
		quad_data = make_quad();
		if (!vs || !ps || !target || !probe || !probe_surf || !sprite || !quad)
			return false;
		for (int i = 0; i < f.gs_shader_get_num_params(ps); i++) {
			gs_shader_param_info info;
			gs_sparam_t *param = f.gs_shader_get_param_by_idx(ps, (uint32_t)i);
			f.gs_shader_get_param_info(param, &info);
			if (strcmp(info.name, "image") == 0)
				image = param;
		}
		f.device_set_cull_mode(device, GS_NEITHER);
		f.device_set_render_target(device, target, nullptr);
		f.device_set_viewport(device, 0, 0, 1920, 1080);
		f.device_ortho(device, 0.0f, 1920.0f, 0.0f, 1080.0f, -100.0f, 100.0f);
		f.device_enable_blending(device, true);
		f.device_blend_function(device, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
		return image != nullptr;
	}

	~Backend()
	{
		if (!device)
			return;
		f.device_load_vertexshader(device, nullptr);
		f.device_load_pixelshader(device, nullptr);
		f.device_load_vertexbuffer(device, nullptr);
		f.device_set_render_target(device, nullptr, nullptr);
		f.gs_shader_destroy(vs);
		f.gs_shader_destroy(ps);
		f.gs_vertexbuffer_destroy(quad);
		gs_vbdata_destroy(quad_data);
		f.gs_texture_destroy(sprite);
		f.gs_stagesurface_destroy(probe_surf);
		f.gs_texture_destroy(probe);
		f.gs_texture_destroy(target);
		f.device_leave_context(device);
		f.device_destroy(device);
	}

	static gs_vb_data *make_quad()
	{
		gs_vb_data *data = gs_vbdata_create();
		data->num = 4;
		data->points = (vec3 *)bzalloc(sizeof(vec3) * 4);
		data->num_tex = 1;
		data->tvarray = (gs_texcoord_set *)bzalloc(sizeof(gs_texcoord_set));
		data->tvarray[0].width = 2;
		data->tvarray[0].array = bzalloc(sizeof(vec2) * 4);
		return data;
	}

	/* The sprite's four corners at the i-th place, written into the dynamic buffer. */
	void place(int64_t i)
	{
		const float x = (float)((i * 97) % (1920 - 64)), y = (float)((i * 53) % (1080 - 64));
		vec2 *uv = (vec2 *)quad_data->tvarray[0].array;
		for (int c = 0; c < 4; c++) {
			vec3_set(&quad_data->points[c], x + (c & 1 ? 64.0f : 0.0f),
				 y + (c & 2 ? 64.0f : 0.0f), 0.0f);
			vec2_set(&uv[c], c & 1 ? 1.0f : 0.0f, c & 2 ? 1.0f : 0.0f);
		}
		f.gs_vertexbuffer_flush_direct(quad, quad_data);
	}

	void set_image()
	{
		gs_texture_param_value value = {sprite, false};
		f.gs_shader_set_val(image, &value, sizeof(value));
	}

	void draw_sprite(int64_t i)
	{
		place(i);
		f.device_load_vertexbuffer(device, quad);
		f.device_draw(device, GS_TRISTRIP, 0, 0);
	}

	/* As one effect loop per sprite: shaders loaded and the texture set for each. */
	void sprites_one_loop_each(int64_t sprites)
	{
		for (int64_t i = 0; i < sprites; i++) {
			f.device_load_vertexshader(device, vs);
			f.device_load_pixelshader(device, ps);
			set_image();
			draw_sprite(i);
			f.device_load_vertexshader(device, nullptr);
			f.device_load_pixelshader(device, nullptr);
		}
		finish();
	}

	/* As one begun pass: the shaders and the texture once, then only the sprites. */
	void sprites_one_pass(int64_t sprites)
	{
		f.device_load_vertexshader(device, vs);
		f.device_load_pixelshader(device, ps);
		set_image();
		for (int64_t i = 0; i < sprites; i++)
			draw_sprite(i);
		f.device_load_vertexshader(device, nullptr);
		f.device_load_pixelshader(device, nullptr);
		finish();
	}

	/* Waits for the target's rendering by copying one pixel out and mapping it. */
	void finish()
	{
		f.device_copy_texture_region(device, probe, 0, 0, target, 0, 0, 1, 1);
		f.device_stage_texture(device, probe_surf, probe);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (f.gs_stagesurface_map(probe_surf, &data, &linesize))
			f.gs_stagesurface_unmap(probe_surf);
	}
};

/* Draws per second of the best of runs. */
template <class Run> double draws_per_second(int runs, int64_t draws, Run run)
{
	double best = 0;
	for (int r = 0; r < runs; r++) {
		auto start = std::chrono::steady_clock::now();
		run();
		std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
		best = std::max(best, (double)draws / took.count());
	}
	return best;
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
	base_set_log_handler(quiet_log, nullptr);
	unsetenv("DISPLAY");
	d3d11_standin_adapter adapter;
	d3d11_standin_adapter_defaults(&adapter);
	d3d11_standin_add_adapter(&adapter);
	/* The journal is the stand-in's, not the backend's, work. */
	d3d11_standin_journal_enable(false);

	Backend d3d11("gfx-d3d11"), gl("gfx-opengl");
	if (!d3d11.open(TAVI_GFX_D3D11_PATH) || !gl.open(TAVI_GFX_OPENGL_PATH)) {
		fprintf(stderr, "a backend could not be set up\n");
		return 1;
	}
	const int64_t sprites = 1000;
	d3d11.sprites_one_pass(sprites);
	gl.sprites_one_pass(sprites);

	printf("1000 sprites of 64x64 into 1920x1080, best of %d runs; Direct3D 11 on the "
	       "stand-in records draws and computes no pixel (the backend's own cost per "
	       "draw), OpenGL renders on Mesa\n",
	       runs);
	printf("%-24s %16s %16s %8s\n", "case", "D3D11 draws/s", "OpenGL draws/s", "ratio");
	struct {
		const char *name;
		void (Backend::*run)(int64_t);
	} cases[] = {{"sprites, one loop each", &Backend::sprites_one_loop_each},
		     {"sprites, one pass", &Backend::sprites_one_pass}};
	for (const auto &c : cases) {
		double d = draws_per_second(runs, sprites, [&] { (d3d11.*c.run)(sprites); });
		double g = draws_per_second(runs, sprites, [&] { (gl.*c.run)(sprites); });
		printf("%-24s %16.0f %16.0f %8.2f\n", c.name, d, g, d / g);
	}
	return 0;
}
