/* A started core on the built OpenGL module (headless Mesa), with a thread-safe log
 * collector, video reset helpers, a main-render callback that fills the canvas with one
 * colour, and a raw frame receiver that keeps the frames it was handed. */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "zub.h"
#include "zub-internal.h"
#include "graphics/vec4.h"
#include "util/base.h"

/* Every log line of every thread, kept until the collector goes.  The log handler is
 * swapped without a lock, so make the collector while no other core thread runs. */
class thread_log
{
      public:
	thread_log()
	{
		base_get_log_handler(&old_handler, &old_param);
		base_set_log_handler(handler, this);
	}
	~thread_log() { base_set_log_handler(old_handler, old_param); }

	bool has(int level, const std::string &text)
	{
		std::lock_guard<std::mutex> lock(mutex);
		for (auto &l : lines)
			if (l.first == level && l.second == text)
				return true;
		return false;
	}

	void clear()
	{
		std::lock_guard<std::mutex> lock(mutex);
		lines.clear();
	}

	std::vector<std::string> texts()
	{
		std::lock_guard<std::mutex> lock(mutex);
		std::vector<std::string> out;
		for (auto &l : lines)
			out.push_back(l.second);
		return out;
	}

	/* The lines at one level, oldest first. */
	std::vector<std::string> texts_at(int level)
	{
		std::lock_guard<std::mutex> lock(mutex);
		std::vector<std::string> out;
		for (auto &l : lines)
			if (l.first == level)
				out.push_back(l.second);
		return out;
	}

      private:
	static void handler(int level, const char *format, va_list args, void *param)
	{
		char buf[4096];
		vsnprintf(buf, sizeof(buf), format, args);
		thread_log *self = static_cast<thread_log *>(param);
		std::lock_guard<std::mutex> lock(self->mutex);
		self->lines.emplace_back(level, buf);
	}

	std::mutex mutex;
	std::vector<std::pair<int, std::string>> lines;
	log_handler_t old_handler = nullptr;
	void *old_param = nullptr;
};

/* Parameters of a small, fast canvas: 64x36 base and output, NV12 on the GPU, 60 fps. */
inline struct zub_video_info small_video(uint32_t w = 64, uint32_t h = 36,
					 enum video_format format = VIDEO_FORMAT_NV12)
{
	struct zub_video_info ovi = {};
	ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
	ovi.fps_num = 60;
	ovi.fps_den = 1;
	ovi.base_width = w;
	ovi.base_height = h;
	ovi.output_width = w;
	ovi.output_height = h;
	ovi.output_format = format;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	return ovi;
}

/* Fills the canvas with one colour (straight RGBA, 0..1) through the core's solid effect. */
struct solid_fill {
	float r = 0, g = 0, b = 0, a = 1;

	static void draw(void *param, uint32_t cx, uint32_t cy)
	{
		solid_fill *self = static_cast<solid_fill *>(param);
		gs_effect_t *solid = zub_get_base_effect(ZUB_EFFECT_SOLID);
		struct vec4 color;
		vec4_set(&color, self->r, self->g, self->b, self->a);
		gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &color);
		/* The colour is stored as given: not encoded, not blended. */
		bool previous = gs_framebuffer_srgb_enabled();
		gs_enable_framebuffer_srgb(false);
		gs_blend_state_push();
		gs_enable_blending(false);
		while (gs_effect_loop(solid, "Solid"))
			gs_draw_sprite(nullptr, 0, cx, cy);
		gs_blend_state_pop();
		gs_enable_framebuffer_srgb(previous);
	}
};

/* Keeps copies of the first rows of each plane of the frames it receives. */
struct frame_sink {
	struct frame {
		uint64_t timestamp;
		std::vector<std::vector<uint8_t>> planes; /* first row of each plane */
		uint32_t linesize[MAX_AV_PLANES];
	};

	std::mutex mutex;
	std::condition_variable cv;
	std::vector<frame> frames;
	uint32_t row_bytes[MAX_AV_PLANES] = {};

	static void receive(void *param, struct video_data *data)
	{
		frame_sink *self = static_cast<frame_sink *>(param);
		frame f;
		f.timestamp = data->timestamp;
		for (int p = 0; p < MAX_AV_PLANES; p++) {
			f.linesize[p] = data->linesize[p];
			if (data->data[p] && self->row_bytes[p])
				f.planes.emplace_back(data->data[p],
						      data->data[p] + self->row_bytes[p]);
		}
		std::lock_guard<std::mutex> lock(self->mutex);
		self->frames.push_back(std::move(f));
		self->cv.notify_all();
	}

	/* Waits (bounded) until count frames arrived; false when they did not. */
	bool wait_for(size_t count)
	{
		std::unique_lock<std::mutex> lock(mutex);
		return cv.wait_for(lock, std::chrono::seconds(20),
				   [&] { return frames.size() >= count; });
	}
};

struct video_core_test : ::testing::Test {
	/* Made before the core starts and gone after it stopped. */
	thread_log log;

	void SetUp() override
	{
		unsetenv("DISPLAY");
		zub_add_data_path(TAVI_CORE_DATA_DIR);
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	}

	void TearDown() override
	{
		zub_shutdown();
		zub_remove_data_path(TAVI_CORE_DATA_DIR);
	}
};
