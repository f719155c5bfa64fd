/* Shared by the benchmarks that draw sources on llvmpipe (with test/source-read-back.h):
 * the core started quietly with a 1 fps RGBA output, an image source by its file, and a target that
 * draws one frame and reads it back, so each program measures only what it draws. */
#pragma once

#include "zub.h"
#include "zub-source-object.h"
#include "zub-video.h"
#include "source-read-back.h"
#include "graphics/vec4.h"
#include "util/base.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

/* CPU seconds this process has used so far. */
inline double bench_cpu_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Starts the core off-screen with its log silenced; false when it does not start. */
inline bool bench_start_core(const char *core_data_dir)
{
	unsetenv("DISPLAY");
	zub_add_data_path(core_data_dir);
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	return zub_startup("en-US", nullptr, nullptr);
}

/* A cx x cy RGBA output on the graphics module at one frame a second, which keeps the
 * core's own thread out of the measurement.  False (with a line on stderr) on failure. */
inline bool bench_reset_video(const char *gfx_module, uint32_t cx, uint32_t cy)
{
	if (reset_rgba_video(gfx_module, cx, cy, 1) != ZUB_VIDEO_SUCCESS) {
		fprintf(stderr, "video reset failed\n");
		return false;
	}
	return true;
}

/* A private image source showing `file`; the caller releases it. */
inline zub_source_t *bench_image_source(const std::string &file)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "file", file.c_str());
	zub_source_t *source = zub_source_create_private("image_source", nullptr, settings);
	zub_data_release(settings);
	return source;
}

/* A cx x cy render target and its staging surface; create and destroy after the core's
 * video reset, on the thread that draws. */
class ReadBackTarget
{
      public:
	ReadBackTarget(uint32_t cx, uint32_t cy) : cx(cx), cy(cy)
	{
		zub_enter_graphics();
		target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
		stage = gs_stagesurface_create(cx, cy, GS_RGBA);
		zub_leave_graphics();
	}
	~ReadBackTarget()
	{
		zub_enter_graphics();
		gs_stagesurface_destroy(stage);
		gs_texrender_destroy(target);
		zub_leave_graphics();
	}
	ReadBackTarget(const ReadBackTarget &) = delete;
	ReadBackTarget &operator=(const ReadBackTarget &) = delete;

	/* Clears the target, calls draw() with an orthographic view of it, then copies it to
	 * the staging surface and maps it, as an output reading frames would. */
	template <typename Draw> void frame(Draw &&draw)
	{
		zub_enter_graphics();
		gs_texrender_reset(target);
		if (gs_texrender_begin(target, cx, cy)) {
			struct vec4 clear;
			vec4_zero(&clear);
			gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
			gs_enable_depth_test(false);
			gs_set_cull_mode(GS_NEITHER);
			gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
			draw();
			gs_texrender_end(target);
			gs_stage_texture(stage, gs_texrender_get_texture(target));
			uint8_t *data;
			uint32_t linesize;
			if (gs_stagesurface_map(stage, &data, &linesize))
				gs_stagesurface_unmap(stage);
		}
		zub_leave_graphics();
	}

      private:
	uint32_t cx, cy;
	gs_texrender_t *target = nullptr;
	gs_stagesurf_t *stage = nullptr;
};
