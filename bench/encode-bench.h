/* Shared pieces of the H.264 encoder benchmarks that run beside ffmpeg's libx264: the raw
 * 1280x720 NV12 pictures both sides encode (made by ffmpeg from testsrc2, looped), and the
 * timed ffmpeg run on the same file. */
#pragma once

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

/* Frames per second of `ffmpeg -f rawvideo -pix_fmt nv12 -s 1280x720 -i file -c:v libx264
 * <x264_args> -f null -` over `frames` pictures (the whole process, start-up included), or
 * a negative value when ffmpeg failed. */
double ffmpeg_x264_fps(const std::string &file, int frames,
		       const std::vector<std::string> &x264_args);
