/* What the relay end-to-end tests share to read a recording back: the file's bytes, the
 * luma of one decoded frame (ffmpeg), the studio's luma taken from the core's raw output,
 * and two measures over a rectangle (PSNR against the studio, the spread of a flat
 * colour).  Pictures are 1280×720. */
#pragma once

#include "peer-process.h"

#include <media-io/video-format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace readback
{

constexpr int kWidth = 1280, kHeight = 720;

inline std::string ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

/* The luma plane of frame n of the recording, as coded (read as I420, so no range
 * conversion touches it); empty when ffmpeg fails. */
inline std::string DecodedLuma(const std::string &recording, int n)
{
	peer::Result raw = peer::run({"ffmpeg", "-v", "error", "-i", recording, "-vf",
				      "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1",
				      "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
	const size_t luma = (size_t)kWidth * kHeight;
	return raw.ok() && raw.output.size() == luma * 3 / 2 ? raw.output.substr(0, luma)
							      : std::string();
}

/* Keeps the luma of the latest studio frame; a raw video callback. */
struct LumaGrab {
	std::mutex mutex;
	std::vector<uint8_t> luma;
	void take(const struct video_data *frame)
	{
		std::lock_guard<std::mutex> lock(mutex);
		luma.resize((size_t)kWidth * kHeight);
		for (int y = 0; y < kHeight; y++)
			memcpy(luma.data() + (size_t)y * kWidth,
			       frame->data[0] + (size_t)y * frame->linesize[0], kWidth);
	}
	static void receive(void *param, struct video_data *frame)
	{
		static_cast<LumaGrab *>(param)->take(frame);
	}
};

/* PSNR of the decoded luma against the studio's inside [x0, x1) × [y0, y1). */
inline double Psnr(const std::string &decoded, const std::vector<uint8_t> &studio, int x0,
		   int x1, int y0, int y1)
{
	double error = 0;
	size_t n = 0;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) {
			const double d = (double)(uint8_t)decoded[(size_t)y * kWidth + x] -
					 studio[(size_t)y * kWidth + x];
			error += d * d;
			n++;
		}
	return 10 * std::log10(255.0 * 255.0 / std::max(error / (double)n, 1e-9));
}

/* The standard deviation of the luma inside the rectangle (a flat colour: little). */
inline double Spread(const std::string &decoded, int x0, int x1, int y0, int y1)
{
	double sum = 0, sq = 0;
	size_t n = 0;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) {
			const double v = (uint8_t)decoded[(size_t)y * kWidth + x];
			sum += v;
			sq += v * v;
			n++;
		}
	const double mean = sum / (double)n;
	return std::sqrt(std::max(0.0, sq / (double)n - mean * mean));
}

} // namespace readback
