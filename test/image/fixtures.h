/* Test pictures made on demand with the ffmpeg command line and giflib's encoder.
 * Files go to image-fixtures/ under the test's working folder and are reused by later
 * test processes (written under a temporary name, then renamed). */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

/* Folder that holds the made files (created on first use). */
std::string dir();

/* Runs ffmpeg with the given arguments (after "-hide_banner -loglevel error -y") to make
 * `name` in dir() unless it exists already; the last argument is the output path.
 * Returns the full path, or "" when ffmpeg failed. */
std::string make(const std::string &name, const std::vector<std::string> &args);

/* Makes `name` from raw RGBA pixels (width x height) with ffmpeg; `args` go between the
 * input and the output (pixel format, codec). */
std::string make_from_rgba(const std::string &name, int width, int height,
			   const std::vector<uint8_t> &rgba, const std::vector<std::string> &args);
/* The same from raw pixels in any FFmpeg pixel format (e.g. "rgba64be"). */
std::string make_from_raw(const std::string &name, int width, int height, const std::string &pix_fmt,
			  const std::vector<uint8_t> &raw, const std::vector<std::string> &args);

/* Decodes `path`'s first frame (or every frame) to raw RGBA bytes with ffmpeg. */
std::vector<uint8_t> ffmpeg_rgba(const std::string &path, bool all_frames = false);

/* Writes bytes to dir()/name and returns the path. */
std::string write(const std::string &name, const std::vector<uint8_t> &bytes);

/* A GIF built byte by byte through giflib's encoder. */
struct GifFrame {
	int left = 0, top = 0, width = 0, height = 0;
	std::vector<uint8_t> indices; /* width * height, row after row */
	int delay = 0;
	int disposal = 0;
	int transparent = -1;
	bool interlaced = false;
};
struct GifSpec {
	int width = 0, height = 0;
	std::vector<uint32_t> palette; /* 0xRRGGBB, power-of-two count >= 2 */
	int loop_count = -1;           /* -1: no looping extension */
	std::vector<GifFrame> frames;
};
std::vector<uint8_t> encode_gif(const GifSpec &spec);

/* A solid frame covering a rectangle with one palette index. */
GifFrame solid(int left, int top, int width, int height, uint8_t index, int delay = 0,
	       int disposal = 0);

} // namespace fixtures
