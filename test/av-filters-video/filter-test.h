/* Shared pieces of the video filter tests: a started core with the av-filters module
 * loaded from the build tree and video on Mesa, a picture source and an asynchronous
 * source of the test's own, filters attached to them, read-back of what a source draws
 * with its filters, pictures made by ffmpeg and a PSNR measure. */
#pragma once

#include "zub.h"
#include "zub-video.h"
#include "log-capture.h"
#include "source-read-back.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

/* PSNR in dB over red, green and blue of two pictures of one size (99 when equal). */
double psnr_rgb(const Picture &a, const Picture &b);

class FilterTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

      public:
	/* Starts video with a cx x cy canvas at fps frames per second on Mesa; from then on
	 * only the test ticks sources. */
	bool start_video(uint32_t cx = 64, uint32_t cy = 36, uint32_t fps = 60);

	/* A private picture source of size cx x cy, showing `picture` when it has pixels. */
	zub_source_t *picture_source(uint32_t cx, uint32_t cy, const Picture &picture = {});
	/* Replaces the picture a picture source shows (of the source's size). */
	void set_picture(zub_source_t *source, const Picture &picture);
	/* A private source that takes pushed frames. */
	zub_source_t *async_source();
	/* A private filter of type id with settings json, added to source; owned by the
	 * source's chain (released with it).  Fails the test when it cannot be created. */
	zub_source_t *add_filter(zub_source_t *source, const char *id, const std::string &json);
	/* The filter's instance, as the module's type sees it. */
	template <typename T> static T *instance(zub_source_t *filter)
	{
		return static_cast<T *>(zub_obj_get_data(filter));
	}
	/* Runs one video tick of source and then of its filters, as the core's video thread
	 * does, inside the graphics context. */
	void tick(zub_source_t *source, float seconds = 1.0f / 60.0f);
	/* Draws source with its filters into a cx x cy target cleared to transparent black,
	 * and reads it back. */
	Picture render(zub_source_t *source, uint32_t cx, uint32_t cy);

	/* A picture made by ffmpeg from the lavfi graph `graph` (e.g. "testsrc2=size=64x36"),
	 * as RGBA. */
	Picture make_picture(const std::string &graph, uint32_t cx, uint32_t cy);
	/* Runs ffmpeg on a raw RGBA picture with the filter chain vf; the result is read back
	 * as RGBA of size out_cx x out_cy. */
	Picture ffmpeg_filter(const Picture &in, const std::string &vf, uint32_t out_cx,
			      uint32_t out_cy);

	std::string path(const std::string &name) const { return (dir / name).string(); }

      protected:
	std::filesystem::path dir;
	zub_module_t *module = nullptr;
	std::vector<zub_source_t *> sources;
	bool holding_ticks = false;
	LogCapture log;
};
