/* Drawing through effects on the OpenGL module, headless on Mesa: textured 64x64 sprites
 * into a 1920x1080 target (one effect loop per sprite, as sources draw, and many sprites in
 * one pass), and one full-frame pass of a 1920x1080 texture through a colour-matrix pixel
 * shader.  Every iteration ends by reading one pixel of the target back, so the time
 * includes the rendering itself and not only the queuing of commands. */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/matrix4.h"
#include "graphics/vec4.h"
#include "util/base.h"

namespace
{

const char *const kEffect = R"(uniform float4x4 ViewProj;
uniform float4x4 color_matrix;
uniform texture2d image;

sampler_state def_sampler {
	Filter   = Linear;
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

float4 PSDraw(VertInOut vert_in) : TARGET
{
	return image.Sample(def_sampler, vert_in.uv);
}

float4 PSColorMatrix(VertInOut vert_in) : TARGET
{
	float4 rgba = image.Sample(def_sampler, vert_in.uv);
	return saturate(mul(float4(rgba.rgb, 1.0), color_matrix));
}

technique Draw
{
	pass
	{
		vertex_shader = VSDefault(vert_in);
		pixel_shader  = PSDraw(vert_in);
	}
}

technique ColorMatrix
{
	pass
	{
		vertex_shader = VSDefault(vert_in);
		pixel_shader  = PSColorMatrix(vert_in);
	}
}
)";

void quiet_log(int lvl, const char *msg, va_list args, void *)
{
	if (lvl <= LOG_WARNING) {
		vfprintf(stderr, msg, args);
		fputc('\n', stderr);
	}
}

struct draw_env {
	graphics_t *graphics = nullptr;
	gs_effect_t *effect = nullptr;
	gs_texture_t *target = nullptr;
	gs_texture_t *sprite = nullptr;
	gs_texture_t *frame = nullptr;
	gs_texture_t *probe = nullptr;
	gs_stagesurf_t *probe_surf = nullptr;

	bool init()
	{
		unsetenv("DISPLAY");
		if (gs_create(&graphics, TAVI_GFX_OPENGL_MODULE, 0) != 0)
			return false;
		gs_enter_context(graphics);
		effect = gs_effect_create(kEffect, nullptr, nullptr);
		target = gs_texture_create(1920, 1080, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
		probe = gs_texture_create(1, 1, GS_BGRA, 1, nullptr, 0);
		probe_surf = gs_stagesurface_create(1, 1, GS_BGRA);

		std::vector<uint8_t> pixels(64 * 64 * 4);
		for (size_t i = 0; i < pixels.size(); i++)
			pixels[i] = (uint8_t)(i * 7);
		const uint8_t *sprite_levels[] = {pixels.data()};
		sprite = gs_texture_create(64, 64, GS_BGRA, 1, sprite_levels, 0);

		pixels.resize(1920 * 1080 * 4);
		for (size_t i = 0; i < pixels.size(); i++)
			pixels[i] = (uint8_t)(i * 13 >> 3);
		const uint8_t *frame_levels[] = {pixels.data()};
		frame = gs_texture_create(1920, 1080, GS_BGRA, 1, frame_levels, 0);

		if (!effect || !target || !probe || !probe_surf || !sprite || !frame)
			return false;

		gs_set_cull_mode(GS_NEITHER);
		gs_set_render_target(target, nullptr);
		gs_set_viewport(0, 0, 1920, 1080);
		gs_ortho(0.0f, 1920.0f, 0.0f, 1080.0f, -100.0f, 100.0f);
		gs_enable_blending(true);
		gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);

		/* Link both programs before anything is timed. */
		gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
		for (const char *technique : {"Draw", "ColorMatrix"}) {
			while (gs_effect_loop(effect, technique)) {
				gs_effect_set_texture(image, sprite);
				gs_draw_sprite(sprite, 0, 0, 0);
			}
		}
		finish();
		return true;
	}

	/* Waits for the target's rendering by copying one pixel out and mapping it. */
	void finish()
	{
		gs_copy_texture_region(probe, 0, 0, target, 0, 0, 1, 1);
		gs_stage_texture(probe_surf, probe);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(probe_surf, &data, &linesize)) {
			benchmark::DoNotOptimize(data[0]);
			gs_stagesurface_unmap(probe_surf);
		}
	}

	~draw_env()
	{
		if (!graphics)
			return;
		gs_texture_destroy(frame);
		gs_texture_destroy(sprite);
		gs_stagesurface_destroy(probe_surf);
		gs_texture_destroy(probe);
		gs_texture_destroy(target);
		gs_effect_destroy(effect);
		gs_leave_context();
		gs_destroy(graphics);
	}
};

draw_env *env = nullptr;

void place(int64_t i)
{
	gs_matrix_identity();
	gs_matrix_translate3f((float)((i * 97) % (1920 - 64)), (float)((i * 53) % (1080 - 64)),
			      0.0f);
}

/* One effect loop per sprite: parameters uploaded, shaders loaded and ended each time. */
void BM_SpritesOneLoopEach(benchmark::State &state)
{
	const int64_t sprites = state.range(0);
	gs_eparam_t *image = gs_effect_get_param_by_name(env->effect, "image");
	gs_matrix_push();
	for (auto _ : state) {
		for (int64_t i = 0; i < sprites; i++) {
			place(i);
			while (gs_effect_loop(env->effect, "Draw")) {
				gs_effect_set_texture(image, env->sprite);
				gs_draw_sprite(env->sprite, 0, 0, 0);
			}
		}
		env->finish();
	}
	gs_matrix_pop();
	state.SetItemsProcessed(state.iterations() * sprites);
	state.counters["sprites/s"] =
	    benchmark::Counter((double)(state.iterations() * sprites), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpritesOneLoopEach)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

/* Many sprites inside one begun pass: only the matrix changes between draws. */
void BM_SpritesOnePass(benchmark::State &state)
{
	const int64_t sprites = state.range(0);
	gs_eparam_t *image = gs_effect_get_param_by_name(env->effect, "image");
	gs_technique_t *tech = gs_effect_get_technique(env->effect, "Draw");
	gs_matrix_push();
	for (auto _ : state) {
		gs_technique_begin(tech);
		gs_technique_begin_pass(tech, 0);
		gs_effect_set_texture(image, env->sprite);
		for (int64_t i = 0; i < sprites; i++) {
			place(i);
			gs_draw_sprite(env->sprite, 0, 0, 0);
		}
		gs_technique_end_pass(tech);
		gs_technique_end(tech);
		env->finish();
	}
	gs_matrix_pop();
	state.SetItemsProcessed(state.iterations() * sprites);
	state.counters["sprites/s"] =
	    benchmark::Counter((double)(state.iterations() * sprites), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpritesOnePass)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

/* One pass over the whole 1920x1080 frame: a plain copy and a colour-matrix conversion. */
void full_frame(benchmark::State &state, const char *technique)
{
	gs_eparam_t *image = gs_effect_get_param_by_name(env->effect, "image");
	gs_eparam_t *matrix = gs_effect_get_param_by_name(env->effect, "color_matrix");
	struct matrix4 m;
	matrix4_identity(&m);
	m.x.x = 0.9f;
	m.t.y = 0.05f;
	gs_enable_blending(false);
	for (auto _ : state) {
		while (gs_effect_loop(env->effect, technique)) {
			gs_effect_set_texture(image, env->frame);
			if (matrix)
				gs_effect_set_matrix4(matrix, &m);
			gs_draw_sprite(env->frame, 0, 0, 0);
		}
		env->finish();
	}
	gs_enable_blending(true);
	state.counters["frames/s"] =
	    benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_FullFramePassCopy(benchmark::State &state)
{
	full_frame(state, "Draw");
}
BENCHMARK(BM_FullFramePassCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullFramePassColorMatrix(benchmark::State &state)
{
	full_frame(state, "ColorMatrix");
}
BENCHMARK(BM_FullFramePassColorMatrix)->Unit(benchmark::kMillisecond)->UseRealTime();

/* The program picture (a 1280x720 RGBA render target) drawn into a 682x625 preview at
 * 660x372, the colour replacing and the alpha blended: sampled with sRGB decoding into an
 * sRGB-encoding framebuffer (args 1, 1: the core's drawing of the main texture) or as it is
 * stored (0, 1: the main window's preview of an sRGB picture), and both without blending.
 * CPU time of the whole process, the rasteriser's threads included. */
void BM_ProgramIntoPreview(benchmark::State &state)
{
	const bool srgb = state.range(0) != 0, blend = state.range(1) != 0;
	gs_texture_t *program = gs_texture_create(1280, 720, GS_RGBA, 1, nullptr, GS_RENDER_TARGET);
	gs_texture_t *preview = gs_texture_create(682, 625, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	gs_eparam_t *image = gs_effect_get_param_by_name(env->effect, "image");
	gs_set_render_target(program, nullptr);
	gs_set_viewport(0, 0, 1280, 720);
	gs_ortho(0.0f, 1280.0f, 0.0f, 720.0f, -100.0f, 100.0f);
	gs_enable_blending(false);
	while (gs_effect_loop(env->effect, "Draw")) {
		gs_effect_set_texture(image, env->frame);
		gs_draw_sprite(env->frame, 0, 1280, 720);
	}
	gs_set_render_target(preview, nullptr);
	gs_set_viewport(11, 126, 660, 372);
	gs_ortho(0.0f, 1280.0f, 0.0f, 720.0f, -100.0f, 100.0f);
	gs_enable_blending(blend);
	gs_blend_function_separate(GS_BLEND_ONE, GS_BLEND_ZERO, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	for (auto _ : state) {
		gs_enable_framebuffer_srgb(srgb);
		while (gs_effect_loop(env->effect, "Draw")) {
			if (srgb)
				gs_effect_set_texture_srgb(image, program);
			else
				gs_effect_set_texture(image, program);
			gs_draw_sprite(program, 0, 0, 0);
		}
		gs_enable_framebuffer_srgb(false);
		gs_copy_texture_region(env->probe, 0, 0, preview, 0, 0, 1, 1);
		gs_stage_texture(env->probe_surf, env->probe);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(env->probe_surf, &data, &linesize)) {
			benchmark::DoNotOptimize(data[0]);
			gs_stagesurface_unmap(env->probe_surf);
		}
	}
	gs_enable_blending(true);
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	gs_set_render_target(env->target, nullptr);
	gs_set_viewport(0, 0, 1920, 1080);
	gs_ortho(0.0f, 1920.0f, 0.0f, 1080.0f, -100.0f, 100.0f);
	gs_texture_destroy(preview);
	gs_texture_destroy(program);
}
BENCHMARK(BM_ProgramIntoPreview)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

/* The read-back of one pixel that ends every iteration above, on its own. */
void BM_FinishOnly(benchmark::State &state)
{
	for (auto _ : state)
		env->finish();
}
BENCHMARK(BM_FinishOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
	base_set_log_handler(quiet_log, nullptr);
	benchmark::Initialize(&argc, argv);
	draw_env draw;
	if (!draw.init()) {
		fprintf(stderr, "bench-gfx-opengl-draw: no OpenGL device\n");
		return 1;
	}
	env = &draw;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
