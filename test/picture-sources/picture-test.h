/* Shared pieces of the picture-source tests: a started core with the module loaded from
 * the build tree, a temporary folder per test with pictures made by ffmpeg, optional
 * video on the built OpenGL module (headless Mesa) with a read-back of a source's
 * picture, and a settable animation clock. */
#pragma once

#include "zub-source-internal.h"
#include "log-capture.h"
#include "peer-process.h"
#include "source-read-back.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

class PictureTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

      public:
	/* Starts video at cx x cy on Mesa; false (with a failure) when it cannot. */
	bool start_video(uint32_t cx = 64, uint32_t cy = 36);

	/* Ticks source as the core does: once video runs, on the graphics thread between two
	 * of its frames (that thread ticks every source itself), else on the calling thread. */
	void tick_source(zub_source_t *source, float seconds);

	/* Draws the source (none: only the clear) into a cx x cy RGBA target cleared to
	 * clear_rgba (stored through the target's sRGB encoding) and reads it. */
	Picture render(zub_source_t *source, uint32_t cx, uint32_t cy,
		       uint32_t clear_rgba = 0x00000000);
	/* Draws the source into a cx x cy float target in linear light (cleared to
	 * transparent black) and reads its RGBA values, row by row; empty on failure. */
	std::vector<float> render_linear(zub_source_t *source, uint32_t cx, uint32_t cy);

	/* Runs ffmpeg with the arguments after "-y -loglevel error"; writes `out` in the
	 * test's folder and returns its path. */
	std::string ffmpeg(const std::vector<std::string> &args, const std::string &out);
	/* A w x h PNG of ffmpeg's test pattern (or a solid colour when `color` is given). */
	std::string make_png(const std::string &name, int w, int h, const std::string &color = "");

	std::string path(const std::string &name) const { return (dir / name).string(); }

	/* The animation clock the module uses; set `clock_ns` to move it. */
	static uint64_t clock_ns;

      protected:
	fs::path dir;
	zub_module_t *module = nullptr;
	LogCapture log;
};

/* The image source's decoded memory and animation frame, read from its record. */
uint64_t image_memory(zub_source_t *image);
int image_frame(zub_source_t *image);
