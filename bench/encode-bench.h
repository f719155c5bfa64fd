/* Shared pieces of the H.264 encoder benchmarks that run beside ffmpeg's libx264: the raw
 * 1280x720 NV12 pictures both sides encode (made by ffmpeg from testsrc2, looped), the
 * started core with an encoder object on a raw pipeline, and the timed ffmpeg run on the
 * same file with the printed comparison. */
#pragma once

#include "zub.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kBenchWidth = 1280, kBenchHeight = 720;
constexpr size_t kBenchFrame = kBenchWidth * kBenchHeight * 3 / 2;

double seconds_since(std::chrono::steady_clock::time_point start);

/* The pictures in a temporary file and in memory; the file goes with the object. */
class BenchPictures
{
      public:
	BenchPictures() = default;
	BenchPictures(const BenchPictures &) = delete;
	BenchPictures &operator=(const BenchPictures &) = delete;
	~BenchPictures();
	/* Makes `distinct` pictures; false (with a line on stderr) when ffmpeg failed. */
	bool make(int distinct);
	/* Picture i of the loop. */
	const uint8_t *picture(int i) const;
	const std::string &path() const { return path_; }

      private:
	std::string dir_, path_;
	std::vector<uint8_t> bytes_;
	int distinct_ = 0;
};

/* The core started with a raw 1280x720 NV12 pipeline at 30 fps and an encoder object
 * ("bench") on it with the settings (referenced); everything goes with the object. */
class BenchCore
{
      public:
	explicit BenchCore(zub_data_t *settings);
	~BenchCore();
	BenchCore(const BenchCore &) = delete;
	BenchCore &operator=(const BenchCore &) = delete;
	zub_encoder_t *encoder() const { return encoder_; }

      private:
	profiler_name_store_t *names_;
	video_t *video_ = nullptr;
	zub_encoder_t *encoder_;
};

/* Runs ffmpeg on the pictures with x264_args and prints the settings, both frame rates
 * and their ratio; the exit status of the benchmark. */
int bench_report(const char *ours_name, double ours, size_t bytes, int frames,
		 const char *settings_text, const BenchPictures &pictures,
		 const std::vector<std::string> &x264_args);

/* Frames per second of `ffmpeg -f rawvideo -pix_fmt nv12 -s 1280x720 -i file -c:v libx264
 * <x264_args> -f null -` over `frames` pictures (the whole process, start-up included), or
 * a negative value when ffmpeg failed. */
double ffmpeg_x264_fps(const std::string &file, int frames,
		       const std::vector<std::string> &x264_args);
