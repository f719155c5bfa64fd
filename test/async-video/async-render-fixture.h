/* A core with video reset on the built OpenGL module (headless Mesa) whose main render
 * draws one async source the way a scene item does (linear sRGB on), a raw RGBA receiver
 * that keeps whole pictures, and helpers that make frames and reference pictures with
 * ffmpeg. */
#pragma once

#include "async-video-fixture.h"
#include "fixture-dir.h"
#include "peer-process.h"
#include "source-read-back.h"
#include "util/platform.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

/* Keeps the RGBA pictures handed to a raw receiver, tightly packed. */
struct rgba_sink {
	uint32_t width = 0, height = 0;
	std::mutex mutex;
	std::condition_variable cv;
	std::vector<std::vector<uint8_t>> pictures;

	static void receive(void *param, struct video_data *data)
	{
		rgba_sink *self = static_cast<rgba_sink *>(param);
		std::vector<uint8_t> picture((size_t)self->width * self->height * 4);
		for (uint32_t y = 0; y < self->height; y++)
			memcpy(&picture[(size_t)y * self->width * 4],
			       data->data[0] + (size_t)y * data->linesize[0], self->width * 4);
		std::lock_guard<std::mutex> lock(self->mutex);
		self->pictures.push_back(std::move(picture));
		self->cv.notify_all();
	}

	/* Waits (bounded) for the nth picture (0 the first) received after `after` pictures
	 * whose first pixel has the given opacity; empty when none came. */
	std::vector<uint8_t> wait_for(size_t after, bool opaque, size_t nth = 0)
	{
		std::unique_lock<std::mutex> lock(mutex);
		std::vector<uint8_t> found;
		cv.wait_for(lock, std::chrono::seconds(20), [&] {
			size_t seen = 0;
			for (size_t i = after; i < pictures.size(); i++)
				if ((pictures[i][3] == 255) == opaque && seen++ == nth) {
					found = pictures[i];
					return true;
				}
			return false;
		});
		return found;
	}

	size_t count()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return pictures.size();
	}
};


inline std::vector<uint8_t> read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct async_render_test : ::testing::Test {
	static constexpr uint32_t kWidth = 160, kHeight = 90;

	zub_source_t *source = nullptr;
	rgba_sink sink;
	std::string dir;

	static void draw(void *param, uint32_t, uint32_t)
	{
		const bool previous = gs_set_linear_srgb(true);
		zub_source_video_render(static_cast<zub_source_t *>(param));
		gs_set_linear_srgb(previous);
	}

	void SetUp() override
	{
#if defined(__SANITIZE_THREAD__)
		GTEST_SKIP() << "rendering on Mesa is not checked under the race detector";
#endif
		unsetenv("DISPLAY");
		dir = fixture_dir("async-video-fixtures");
		zub_add_data_path(TAVI_CORE_DATA_DIR);
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		async_test::register_type();

		struct zub_video_info ovi = {};
		ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
		ovi.fps_num = 30;
		ovi.fps_den = 1;
		ovi.base_width = ovi.output_width = kWidth;
		ovi.base_height = ovi.output_height = kHeight;
		ovi.output_format = VIDEO_FORMAT_RGBA;
		ovi.colorspace = VIDEO_CS_709;
		ovi.range = VIDEO_RANGE_FULL;
		ovi.scale_type = ZUB_SCALE_BICUBIC;
		ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);

		new_source();
		sink.width = kWidth;
		sink.height = kHeight;
		ASSERT_TRUE(zub_add_raw_video_callback(nullptr, rgba_sink::receive, &sink));
	}

	void TearDown() override
	{
		if (source) {
			zub_remove_raw_video_callback(rgba_sink::receive, &sink);
			zub_remove_main_render_callback(draw, source);
			zub_source_release(source);
		}
		zub_shutdown();
		zub_remove_data_path(TAVI_CORE_DATA_DIR);
	}

	/* Replaces the drawn source by a new one of the test type. */
	void new_source()
	{
		if (source) {
			zub_remove_main_render_callback(draw, source);
			zub_source_release(source);
		}
		source = zub_source_create(async_test::kTypeId, "async", nullptr, nullptr);
		ASSERT_NE(source, nullptr);
		zub_add_main_render_callback(draw, source);
	}

	/* Runs ffmpeg with args after the common ones; true when it succeeded. */
	static bool ffmpeg(std::vector<std::string> args)
	{
		args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
		return peer::run(args, 60000).ok();
	}

	/* Stops the video and waits until the canvas is empty again, so that the next opaque
	 * picture is the next frame's. */
	void clear_picture()
	{
		zub_source_output_video(source, nullptr);
		ASSERT_FALSE(sink.wait_for(sink.count(), false).empty());
	}

	/* Shows frame and returns the first picture rendered with it. */
	std::vector<uint8_t> show(const struct zub_source_frame &frame)
	{
		clear_picture();
		const size_t before = sink.count();
		struct zub_source_frame f = frame;
		f.timestamp = os_gettime_ns();
		zub_source_output_video(source, &f);
		return sink.wait_for(before, true);
	}
};
