/* For tests and benchmarks that look at what a source draws once the core's video runs
 * on Mesa: the video reset for an RGBA canvas, a scoped settings object, a packed RGBA
 * picture, a source drawn into a texture of its own and read back, and the PSNR of two
 * pictures. */
#pragma once

#include "zub.h"
#include "zub-video.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

/* Resets the core's video to a cx x cy RGBA canvas and output (709, full range, bicubic)
 * at fps frames a second on the graphics module; zub_reset_video's result. */
inline int reset_rgba_video(const char *graphics_module, uint32_t cx, uint32_t cy, uint32_t fps)
{
	struct zub_video_info ovi = {};
	ovi.graphics_module = graphics_module;
	ovi.fps_num = fps;
	ovi.fps_den = 1;
	ovi.base_width = ovi.output_width = cx;
	ovi.base_height = ovi.output_height = cy;
	ovi.output_format = VIDEO_FORMAT_RGBA;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_FULL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	return zub_reset_video(&ovi);
}

/* A settings object released at the end of its scope. */
struct Settings {
	zub_data_t *data;
	explicit Settings(const char *json = "{}") : data(zub_data_create_from_json(json)) {}
	explicit Settings(const std::string &json) : Settings(json.c_str()) {}
	~Settings() { zub_data_release(data); }
	Settings(const Settings &) = delete;
	Settings &operator=(const Settings &) = delete;
	operator zub_data_t *() const { return data; }
};

/* A picture read back from the GPU: packed RGBA rows. */
struct Picture {
	uint32_t cx = 0, cy = 0;
	std::vector<uint8_t> rgba;
	const uint8_t *at(uint32_t x, uint32_t y) const { return &rgba[(y * cx + x) * 4]; }
};

/* Draws source (none: only the clear) with the default blend into a fresh cx x cy target
 * of `format` in `space`, cleared to `clear`, and calls read(data, linesize) with the
 * mapped copy; nothing is read when the target or the map fails.  Takes the graphics
 * context itself. */
template <typename Read>
void read_back_source(zub_source_t *source, uint32_t cx, uint32_t cy, enum gs_color_format format,
		      enum gs_color_space space, const struct vec4 &clear, Read &&read)
{
	zub_enter_graphics();
	gs_texrender_t *target = gs_texrender_create(format, GS_ZS_NONE);
	gs_stagesurf_t *stage = gs_stagesurface_create(cx, cy, format);
	if (gs_texrender_begin_with_color_space(target, cx, cy, space)) {
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_enable_depth_test(false);
		gs_set_cull_mode(GS_NEITHER);
		gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
		gs_blend_state_push();
		gs_reset_blend_state();
		if (source)
			zub_source_video_render(source);
		gs_blend_state_pop();
		gs_texrender_end(target);

		gs_stage_texture(stage, gs_texrender_get_texture(target));
		uint8_t *data;
		uint32_t linesize;
		if (gs_stagesurface_map(stage, &data, &linesize)) {
			read(data, linesize);
			gs_stagesurface_unmap(stage);
		}
	}
	gs_stagesurface_destroy(stage);
	gs_texrender_destroy(target);
	zub_leave_graphics();
}

/* read_back_source into an 8-bit sRGB RGBA target, as a Picture (empty on failure). */
inline Picture read_back_picture(zub_source_t *source, uint32_t cx, uint32_t cy,
				 const struct vec4 &clear)
{
	Picture picture;
	read_back_source(source, cx, cy, GS_RGBA, GS_CS_SRGB, clear,
			 [&](const uint8_t *data, uint32_t linesize) {
				 picture.cx = cx;
				 picture.cy = cy;
				 for (uint32_t y = 0; y < cy; y++)
					 picture.rgba.insert(picture.rgba.end(),
							     data + y * linesize,
							     data + y * linesize + cx * 4);
			 });
	return picture;
}

/* read_back_picture run on the graphics thread, for tests whose video is running: the
 * graphics thread ticks and draws the same sources, which only it may draw then. */
inline Picture read_back_picture_on_graphics(zub_source_t *source, uint32_t cx, uint32_t cy,
					     const struct vec4 &clear)
{
	struct Job {
		zub_source_t *source;
		uint32_t cx, cy;
		struct vec4 clear;
		Picture picture;
	} job = {source, cx, cy, clear, {}};
	zub_queue_task(
	    ZUB_TASK_GRAPHICS,
	    [](void *param) {
		    Job *j = static_cast<Job *>(param);
		    j->picture = read_back_picture(j->source, j->cx, j->cy, j->clear);
	    },
	    &job, true);
	return job.picture;
}

/* Peak signal-to-noise ratio of the colour channels of two RGBA pictures, in dB. */
inline double rgb_psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
	if (a.size() != b.size() || a.empty())
		return 0.0;
	double sum = 0.0;
	size_t n = 0;
	for (size_t i = 0; i < a.size(); i++) {
		if (i % 4 == 3)
			continue;
		const double d = (double)a[i] - (double)b[i];
		sum += d * d;
		n++;
	}
	const double mse = sum / (double)n;
	return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
