/* A started core with a small canvas on the built OpenGL module (headless Mesa) and one
 * text plug-in module loaded from the build tree, a temporary configuration folder per
 * test, and helpers that make sources, run code on the graphics thread and read back what
 * a source draws.  Define TAVI_GFX_OPENGL_MODULE and TAVI_CORE_DATA_DIR for the program. */
#pragma once

#include "zub-internal.h"
#include "zub-source-internal.h"
#include "log-capture.h"
#include "peer-process.h"

#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

/* A settings object released at the end of its scope. */
struct Settings {
	zub_data_t *data;
	explicit Settings(const char *json = "{}") : data(zub_data_create_from_json(json)) {}
	~Settings() { zub_data_release(data); }
	operator zub_data_t *() const { return data; }
};

/* What a source drew into a transparent target of its own size. */
struct Picture {
	uint32_t w = 0, h = 0;
	std::vector<uint8_t> rgba;

	const uint8_t *at(uint32_t x, uint32_t y) const { return &rgba[(y * w + x) * 4]; }

	/* Box of the pixels with alpha above threshold: x0, y0, x1, y1 (exclusive); all 0
	 * when there are none. */
	std::vector<uint32_t> box(uint8_t threshold = 0) const
	{
		uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
		for (uint32_t y = 0; y < h; y++)
			for (uint32_t x = 0; x < w; x++)
				if (at(x, y)[3] > threshold) {
					x0 = std::min(x0, x);
					y0 = std::min(y0, y);
					x1 = std::max(x1, x + 1);
					y1 = std::max(y1, y + 1);
				}
		if (x1 == 0)
			return {0, 0, 0, 0};
		return {x0, y0, x1, y1};
	}

	/* Pixels that are opaque enough and dark: the outline and the shadow. */
	size_t dark() const
	{
		size_t n = 0;
		for (size_t i = 0; i < rgba.size(); i += 4)
			if (rgba[i + 3] > 128 && rgba[i] < 40 && rgba[i + 1] < 40 &&
			    rgba[i + 2] < 40)
				n++;
		return n;
	}
	size_t covered() const
	{
		size_t n = 0;
		for (size_t i = 0; i < rgba.size(); i += 4)
			n += rgba[i + 3] > 0;
		return n;
	}
};

class TextSourceTest : public ::testing::Test
{
      protected:
	LogCapture log;
	fs::path root;
	zub_module_t *module = nullptr;

	/* The module file and its data folder. */
	virtual const char *module_path() const = 0;
	virtual const char *module_data() const = 0;

	void SetUp() override
	{
		char tmpl[] = "/tmp/tavi-text-source-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root = tmpl;
		unsetenv("DISPLAY");
		zub_add_data_path(TAVI_CORE_DATA_DIR);
		ASSERT_TRUE(zub_startup("en-US", (root / "config").c_str(), nullptr));
		struct zub_video_info ovi = {};
		ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
		ovi.fps_num = 60;
		ovi.fps_den = 1;
		ovi.base_width = ovi.output_width = 64;
		ovi.base_height = ovi.output_height = 36;
		ovi.output_format = VIDEO_FORMAT_NV12;
		ovi.gpu_conversion = true;
		ovi.colorspace = VIDEO_CS_709;
		ovi.range = VIDEO_RANGE_PARTIAL;
		ovi.scale_type = ZUB_SCALE_BICUBIC;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
		ASSERT_EQ(zub_open_module(&module, module_path(), module_data()), 0);
		ASSERT_TRUE(zub_init_module(module));
	}

	void TearDown() override
	{
		if (zub_initialized())
			zub_shutdown();
		zub_remove_data_path(TAVI_CORE_DATA_DIR);
		fs::remove_all(root);
	}

	static void noop(void *) {}

	/* Lets the graphics thread run two whole cycles, so settings applied before are in. */
	static void settle()
	{
		zub_queue_task(ZUB_TASK_GRAPHICS, noop, nullptr, true);
		zub_queue_task(ZUB_TASK_GRAPHICS, noop, nullptr, true);
	}

	/* A private source of type id with settings over the defaults, updated. */
	static zub_source_t *make_source(const char *id, const char *json)
	{
		Settings s(json);
		zub_source_t *source = zub_source_create_private(id, "text", s);
		settle();
		return source;
	}

	/* Runs fn on the graphics thread, where the source's state changes, and waits. */
	static void on_graphics(const std::function<void()> &fn)
	{
		zub_queue_task(
		    ZUB_TASK_GRAPHICS,
		    [](void *param) { (*static_cast<const std::function<void()> *>(param))(); },
		    const_cast<std::function<void()> *>(&fn), true);
	}

	/* Renders the source on the graphics thread into a transparent RGBA target of its
	 * own size and reads it back. */
	static Picture render(zub_source_t *source)
	{
		struct Job {
			zub_source_t *source;
			Picture out;
		} job = {source, {}};
		zub_queue_task(
		    ZUB_TASK_GRAPHICS,
		    [](void *param) {
			    Job *j = static_cast<Job *>(param);
			    uint32_t w = zub_source_get_width(j->source);
			    uint32_t h = zub_source_get_height(j->source);
			    if (!w || !h)
				    return;
			    zub_enter_graphics();
			    gs_texrender_t *tr = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
			    if (gs_texrender_begin(tr, w, h)) {
				    struct vec4 clear = {};
				    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
				    gs_ortho(0.0f, (float)w, 0.0f, (float)h, -100.0f, 100.0f);
				    zub_source_video_render(j->source);
				    gs_texrender_end(tr);
			    }
			    gs_stagesurf_t *stage = gs_stagesurface_create(w, h, GS_RGBA);
			    gs_stage_texture(stage, gs_texrender_get_texture(tr));
			    uint8_t *data;
			    uint32_t linesize;
			    if (gs_stagesurface_map(stage, &data, &linesize)) {
				    j->out.w = w;
				    j->out.h = h;
				    j->out.rgba.resize((size_t)w * h * 4);
				    for (uint32_t y = 0; y < h; y++)
					    memcpy(&j->out.rgba[(size_t)y * w * 4],
						   data + (size_t)y * linesize, (size_t)w * 4);
				    gs_stagesurface_unmap(stage);
			    }
			    gs_stagesurface_destroy(stage);
			    gs_texrender_destroy(tr);
			    zub_leave_graphics();
		    },
		    &job, true);
		return job.out;
	}
};

/* Whether fontconfig lists a font of exactly this family (no substitution): "Arial" is one
 * where the core fonts are installed, and none where only a metric-compatible face stands
 * in for it under an alias. */
inline bool family_installed(const std::string &family)
{
	const peer::Result listed = peer::run({"fc-list", family, "family"}, 30000);
	return listed.ok() && listed.output.find_first_not_of(" \n") != std::string::npos;
}
