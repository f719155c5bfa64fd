/* 1920x1080 read-back on a headless device: a render target is cleared, staged into a
 * stage surface and mapped, as the output path reads each frame.  The peer is a plain
 * synchronous glReadPixels of the same target into client memory. */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gl-subsystem.h"

namespace
{

struct headless_device {
	gs_device_t *device = nullptr;
	gs_texture_t *target = nullptr;
	gs_stagesurf_t *surf = nullptr;
	float shade = 0.0f;

	headless_device(uint32_t width, uint32_t height, enum gs_color_format format)
	{
		unsetenv("DISPLAY");
		if (device_create(&device, 0) != 0)
			return;
		device_enter_context(device);
		target = device_texture_create(device, width, height, format, 1, nullptr,
					       GS_RENDER_TARGET);
		surf = device_stagesurface_create(device, width, height, format);
	}
	~headless_device()
	{
		if (!device)
			return;
		gs_stagesurface_destroy(surf);
		gs_texture_destroy(target);
		device_destroy(device);
	}
	bool ok() const { return device && target && surf; }

	/* A new frame, so no read-back can be served from a previous one. */
	void draw()
	{
		shade = shade > 0.9f ? 0.0f : shade + 0.1f;
		struct vec4 color;
		vec4_set(&color, shade, 0.5f, 1.0f - shade, 1.0f);
		device_set_render_target(device, target, nullptr);
		device_clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
	}
};

void stage_and_map(benchmark::State &state, enum gs_color_format format)
{
	headless_device dev(1920, 1080, format);
	if (!dev.ok()) {
		state.SkipWithError("no OpenGL device");
		return;
	}
	uint64_t checksum = 0;
	for (auto _ : state) {
		dev.draw();
		device_stage_texture(dev.device, dev.surf, dev.target);
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (!gs_stagesurface_map(dev.surf, &data, &linesize)) {
			state.SkipWithError("map failed");
			break;
		}
		checksum += data[(size_t)linesize * 540 + 960 * 4];
		gs_stagesurface_unmap(dev.surf);
	}
	benchmark::DoNotOptimize(checksum);
	state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}

void BM_StageAndMap_BGRA_1080p(benchmark::State &state)
{
	stage_and_map(state, GS_BGRA);
}

void BM_StageAndMap_RGBA_1080p(benchmark::State &state)
{
	stage_and_map(state, GS_RGBA);
}

void BM_PlainReadPixels_BGRA_1080p(benchmark::State &state)
{
	headless_device dev(1920, 1080, GS_BGRA);
	if (!dev.ok()) {
		state.SkipWithError("no OpenGL device");
		return;
	}
	std::vector<uint8_t> pixels(1920 * 1080 * 4);
	for (auto _ : state) {
		dev.draw();
		glBindFramebuffer(GL_READ_FRAMEBUFFER, dev.target->fb->fbo);
		glReadPixels(0, 0, 1920, 1080, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
		benchmark::DoNotOptimize(pixels[1920 * 540 * 4]);
	}
	state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}

} // namespace

BENCHMARK(BM_StageAndMap_BGRA_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageAndMap_RGBA_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadPixels_BGRA_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

/* The console report, followed by the stage-and-map time over the plain read-back time. */
class ratio_reporter : public benchmark::ConsoleReporter
{
      public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		/* Single runs, or the medians of repetitions. */
		for (const Run &run : runs)
			if (!run.error_occurred &&
			    (run.aggregate_name.empty() || run.aggregate_name == "median"))
				times[run.run_name.function_name] = run.GetAdjustedRealTime();
		ConsoleReporter::ReportRuns(runs);
	}
	void Finalize() override
	{
		ConsoleReporter::Finalize();
		auto stage = times.find("BM_StageAndMap_BGRA_1080p");
		auto plain = times.find("BM_PlainReadPixels_BGRA_1080p");
		if (stage != times.end() && plain != times.end() && plain->second > 0)
			printf("stage-and-map / plain glReadPixels (BGRA 1920x1080): %.2f\n",
			       stage->second / plain->second);
	}

      private:
	std::map<std::string, double> times;
};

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
	ratio_reporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}
