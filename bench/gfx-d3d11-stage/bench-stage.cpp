/* 1920x1080 BGRA read-back per frame on both backends in one run: a render target is
 * cleared, staged into a stage surface and mapped, as the output path reads each frame.
 * The Direct3D 11 backend runs on its in-memory stand-in (linked here); the OpenGL backend
 * is the module of the run tree on Mesa (headless), loaded by name as the core loads it.
 * Prints milliseconds per frame of each and the ratio. */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "d3d11-subsystem.h"
#include "ratio-reporter.h"
#include "util/platform.h"

namespace
{

/* The backend functions one frame uses. */
struct backend {
	int (*create)(gs_device_t **, uint32_t);
	void (*destroy)(gs_device_t *);
	void (*enter)(gs_device_t *);
	gs_texture_t *(*texture_create)(gs_device_t *, uint32_t, uint32_t, gs_color_format,
					uint32_t, const uint8_t **, uint32_t);
	void (*texture_destroy)(gs_texture_t *);
	gs_stagesurf_t *(*stage_create)(gs_device_t *, uint32_t, uint32_t, gs_color_format);
	void (*stage_destroy)(gs_stagesurf_t *);
	void (*stage_texture)(gs_device_t *, gs_stagesurf_t *, gs_texture_t *);
	bool (*map)(gs_stagesurf_t *, uint8_t **, uint32_t *);
	void (*unmap)(gs_stagesurf_t *);
	/* Fills the target with one colour (the draw of the frame). */
	void (*clear)(const backend &, gs_device_t *, gs_texture_t *, const float color[4]);
	void (*set_render_target)(gs_device_t *, gs_texture_t *, gs_zstencil_t *);
	void (*device_clear)(gs_device_t *, uint32_t, const struct vec4 *, float, uint8_t);
};

void d3d11_clear(const backend &, gs_device_t *device, gs_texture_t *target, const float c[4])
{
	device->context->ClearRenderTargetView(
	    static_cast<gs_texture_2d *>(target)->renderTarget[0].Get(), c);
}

void gl_clear(const backend &b, gs_device_t *device, gs_texture_t *target, const float c[4])
{
	struct vec4 color;
	vec4_set(&color, c[0], c[1], c[2], c[3]);
	b.set_render_target(device, target, nullptr);
	b.device_clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
}

bool d3d11_backend(backend *b)
{
	d3d11_standin_reset();
	d3d11_standin_adapter adapter;
	d3d11_standin_adapter_defaults(&adapter);
	d3d11_standin_add_adapter(&adapter);
	d3d11_compiler_name_format = TAVI_D3D11_COMPILER_FORMAT;
	*b = backend{device_create,
		     device_destroy,
		     device_enter_context,
		     device_texture_create,
		     gs_texture_destroy,
		     device_stagesurface_create,
		     gs_stagesurface_destroy,
		     device_stage_texture,
		     gs_stagesurface_map,
		     gs_stagesurface_unmap,
		     d3d11_clear,
		     nullptr,
		     nullptr};
	return true;
}

template <class F> bool bind(void *module, const char *name, F *slot)
{
	*slot = reinterpret_cast<F>(os_dlsym(module, name));
	return *slot != nullptr;
}

/* The OpenGL module's own functions (it binds its calls to itself). */
bool gl_backend(backend *b)
{
	static void *module = os_dlopen("gfx-opengl.dll");
	if (!module)
		return false;
	b->clear = gl_clear;
	return bind(module, "device_create", &b->create) &&
	       bind(module, "device_destroy", &b->destroy) &&
	       bind(module, "device_enter_context", &b->enter) &&
	       bind(module, "device_texture_create", &b->texture_create) &&
	       bind(module, "gs_texture_destroy", &b->texture_destroy) &&
	       bind(module, "device_stagesurface_create", &b->stage_create) &&
	       bind(module, "gs_stagesurface_destroy", &b->stage_destroy) &&
	       bind(module, "device_stage_texture", &b->stage_texture) &&
	       bind(module, "gs_stagesurface_map", &b->map) &&
	       bind(module, "gs_stagesurface_unmap", &b->unmap) &&
	       bind(module, "device_set_render_target", &b->set_render_target) &&
	       bind(module, "device_clear", &b->device_clear);
}

void stage_and_map(benchmark::State &state, bool (*load)(backend *))
{
	backend b;
	gs_device_t *device = nullptr;
	unsetenv("DISPLAY");
	if (!load(&b) || b.create(&device, 0) != 0) {
		state.SkipWithError("no device");
		return;
	}
	b.enter(device);
	gs_texture_t *target =
	    b.texture_create(device, 1920, 1080, GS_BGRA, 1, nullptr, GS_RENDER_TARGET);
	gs_stagesurf_t *surf = b.stage_create(device, 1920, 1080, GS_BGRA);
	uint64_t checksum = 0;
	float shade = 0.0f;
	for (auto _ : state) {
		/* A new frame, so no read-back can be served from a previous one. */
		shade = shade > 0.9f ? 0.0f : shade + 0.1f;
		const float color[4] = {shade, 0.5f, 1.0f - shade, 1.0f};
		b.clear(b, device, target, color);
		b.stage_texture(device, surf, target);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (!b.map(surf, &data, &linesize)) {
			state.SkipWithError("map failed");
			break;
		}
		checksum += data[(size_t)linesize * 540 + 960 * 4];
		b.unmap(surf);
	}
	benchmark::DoNotOptimize(checksum);
	state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
	b.stage_destroy(surf);
	b.texture_destroy(target);
	b.destroy(device);
}

void BM_StageAndMap_BGRA_1080p_D3D11(benchmark::State &state)
{
	stage_and_map(state, d3d11_backend);
}

void BM_StageAndMap_BGRA_1080p_OpenGL(benchmark::State &state)
{
	stage_and_map(state, gl_backend);
}

} // namespace

BENCHMARK(BM_StageAndMap_BGRA_1080p_D3D11)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageAndMap_BGRA_1080p_OpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

/* Device creation logs its steps at every set-up; only problems are shown. */
void quiet_log(int level, const char *format, va_list args, void *)
{
	if (level > LOG_WARNING)
		return;
	vfprintf(stderr, format, args);
	fputc('\n', stderr);
}

int main(int argc, char **argv)
{
	base_set_log_handler(quiet_log, nullptr);
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	auto d3d = reporter.times.find("BM_StageAndMap_BGRA_1080p_D3D11/real_time");
	auto gl = reporter.times.find("BM_StageAndMap_BGRA_1080p_OpenGL/real_time");
	if (d3d != reporter.times.end() && gl != reporter.times.end() && gl->second > 0) {
		printf("ms per frame: Direct3D 11 (stand-in) %.3f, OpenGL (Mesa) %.3f\n",
		       d3d->second, gl->second);
		printf(
		    "Direct3D 11 stand-in / OpenGL on Mesa (stage and map, BGRA 1920x1080): %.2f\n",
		    d3d->second / gl->second);
	}
	return 0;
}
