// The interface's own cost per gs_draw_sprite: the same sprite drawn through the graphics
// interface and, for comparison, through the bound backend table directly (the calls the
// interface makes, without its checks and quad building).  The recording backend keeps
// no journal here, so both sides measure the interface plus an almost empty backend.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dlfcn.h>

#include "graphics/graphics-internal.h"
#include "graphics/vec2.h"
#include "graphics/vec3.h"
#include "recording-backend.h"

namespace
{

struct Fixture {
	void *backend = nullptr;
	graphics_t *graphics = nullptr;
	gs_texture_t *tex = nullptr;

	Fixture()
	{
		backend = dlopen(REC_BACKEND_PATH, RTLD_NOW | RTLD_LOCAL);
		if (!backend)
			abort();
		auto control = (rec_control_func)dlsym(backend, "rec_get_control");
		control()->recording = false;
		if (gs_create(&graphics, REC_BACKEND_PATH, 0) != 0)
			abort();
		gs_enter_context(graphics);
		tex = gs_texture_create(1920, 1080, GS_BGRA, 1, nullptr, 0);
	}
	~Fixture()
	{
		gs_texture_destroy(tex);
		gs_leave_context();
		gs_destroy(graphics);
		dlclose(backend);
	}
};

void BM_draw_sprite(benchmark::State &state)
{
	Fixture f;
	for (auto _ : state)
		gs_draw_sprite(f.tex, 0, 0, 0);
}
BENCHMARK(BM_draw_sprite);

void BM_draw_sprite_sized_flipped(benchmark::State &state)
{
	Fixture f;
	for (auto _ : state)
		gs_draw_sprite(f.tex, GS_FLIP_V, 640, 360);
}
BENCHMARK(BM_draw_sprite_sized_flipped);

void BM_draw_sprite_subregion(benchmark::State &state)
{
	Fixture f;
	for (auto _ : state)
		gs_draw_sprite_subregion(f.tex, 0, 10, 20, 300, 200);
}
BENCHMARK(BM_draw_sprite_subregion);

/* The backend calls of one sprite made straight through the table. */
void BM_backend_calls_of_a_sprite(benchmark::State &state)
{
	Fixture f;
	const graphics_exports &e = f.graphics->exports;
	gs_device_t *dev = f.graphics->device;
	gs_vertbuffer_t *vb = f.graphics->sprite_buffer;
	for (auto _ : state) {
		benchmark::DoNotOptimize(e.device_get_texture_type(f.tex));
		float cx = (float)e.gs_texture_get_width(f.tex);
		float cy = (float)e.gs_texture_get_height(f.tex);
		benchmark::DoNotOptimize(e.gs_texture_is_rect(f.tex));
		gs_vb_data *data = e.gs_vertexbuffer_get_data(vb);
		vec3_set(data->points + 3, cx, cy, 0.0f);
		e.gs_vertexbuffer_flush(vb);
		e.device_load_vertexbuffer(dev, vb);
		e.device_load_indexbuffer(dev, nullptr);
		e.device_draw(dev, GS_TRISTRIP, 0, 0);
	}
}
BENCHMARK(BM_backend_calls_of_a_sprite);

void BM_matrix_push_translate_pop(benchmark::State &state)
{
	Fixture f;
	for (auto _ : state) {
		gs_matrix_push();
		gs_matrix_translate3f(10.0f, 20.0f, 0.0f);
		gs_matrix_pop();
	}
}
BENCHMARK(BM_matrix_push_translate_pop);

void BM_one_shot_quad(benchmark::State &state)
{
	Fixture f;
	for (auto _ : state) {
		gs_render_start(false);
		gs_vertex2f(0, 0);
		gs_vertex2f(1, 0);
		gs_vertex2f(0, 1);
		gs_vertex2f(1, 1);
		gs_render_stop(GS_TRISTRIP);
	}
}
BENCHMARK(BM_one_shot_quad);

} // namespace

BENCHMARK_MAIN();
