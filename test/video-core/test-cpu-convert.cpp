/* The frame path's RGBA to NV12 and I420 conversion on the CPU, checked against ffmpeg's
 * swscale converting the same real picture with chroma sited as ours (left, between the two
 * rows, full-width chroma input area-filtered), over a table of sizes whose rows fill whole
 * groups of eight pixels or end inside one, with padded rows left untouched.  (At a few
 * pixels swscale moves its edge filters inward where the shaders clamp; the sizes of the
 * shaders' own comparison in test-frames.cpp go down to those.) */
#include <gtest/gtest.h>

#include "zub-internal.h"
#include "graphics/matrix4.h"
#include "media-io/video-matrices.h"
#include "fixture-dir.h"
#include "peer-process.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> read_all(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double plane_psnr(const uint8_t *a, const uint8_t *b, size_t size)
{
	double sum = 0;
	for (size_t i = 0; i < size; i++)
		sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
	const double mse = sum / (double)size;
	return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

/* ffmpeg's raw frame of the show's picture at w x h in pix_fmt ("rgba", "nv12" or
 * "yuv420p"); the YUV ones converted by swscale from the RGBA one. */
std::vector<uint8_t> ffmpeg_picture(const std::string &dir, uint32_t w, uint32_t h,
				    const std::string &pix_fmt, const std::string &matrix,
				    const std::string &range)
{
	const std::string size = std::to_string(w) + "x" + std::to_string(h);
	const std::string rgba = dir + "/picture-" + size + ".rgba";
	const std::string out = dir + "/picture-" + size + "-" + pix_fmt + matrix + range + ".raw";
	if (pix_fmt == "rgba") {
		EXPECT_TRUE(
		    peer::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", SHOW_PICTURE, "-vf",
			       "scale=" + std::to_string(w) + ":" + std::to_string(h), "-pix_fmt",
			       "rgba", "-f", "rawvideo", rgba})
			.ok());
		return read_all(rgba);
	}
	const std::string scale =
	    "scale=flags=area+full_chroma_inp:in_range=full:out_range=" + range +
	    ":out_color_matrix=" + matrix + ":out_h_chr_pos=0:out_v_chr_pos=128,format=" + pix_fmt;
	EXPECT_TRUE(
	    peer::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt",
		       "rgba", "-s", size, "-i", rgba, "-vf", scale, "-f", "rawvideo", out})
		.ok());
	return read_all(out);
}

} // namespace

TEST(cpu_conversion, RgbaPicturesConvertAsSwscaleDoes)
{
	struct matrix_case {
		enum video_colorspace cs;
		enum video_range_type range;
		const char *matrix, *range_name;
	} matrices[] = {{VIDEO_CS_709, VIDEO_RANGE_PARTIAL, "bt709", "tv"},
			{VIDEO_CS_601, VIDEO_RANGE_FULL, "bt601", "pc"}};
	struct size_case {
		uint32_t w, h;
	} sizes[] = {{640, 360}, {1280, 720}, {150, 88}, {36, 22}};
	const std::string dir = fixture_dir("cpu-convert-fixtures");

	for (const size_case &s : sizes) {
		const std::vector<uint8_t> rgba = ffmpeg_picture(dir, s.w, s.h, "rgba", "", "");
		ASSERT_EQ(rgba.size(), (size_t)s.w * s.h * 4);
		const uint32_t cw = s.w / 2, ch = s.h / 2;
		for (const matrix_case &m : matrices)
			for (bool nv12 : {true, false}) {
				SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " " +
					     m.matrix + " " + m.range_name +
					     (nv12 ? " NV12" : " I420"));
				const std::vector<uint8_t> want =
				    ffmpeg_picture(dir, s.w, s.h, nv12 ? "nv12" : "yuv420p",
						   m.matrix, m.range_name);
				ASSERT_EQ(want.size(), (size_t)s.w * s.h + 2 * (size_t)cw * ch);

				/* The rows from RGB to YUV, as the reset hands them to the shaders.
				 */
				struct matrix4 to_rgb, to_yuv;
				ASSERT_TRUE(video_format_get_parameters_for_format(
				    m.cs, m.range, nv12 ? VIDEO_FORMAT_NV12 : VIDEO_FORMAT_I420,
				    &to_rgb.x.x, nullptr, nullptr));
				ASSERT_TRUE(matrix4_inv(&to_yuv, &to_rgb));

				/* Planes with padded rows: the bytes past each row stay untouched.
				 */
				const uint32_t linesizes[3] = {s.w + 32, (nv12 ? 2 * cw : cw) + 16,
							       cw + 16};
				std::vector<uint8_t> got((size_t)s.h * linesizes[0] +
							     (size_t)ch *
								 (linesizes[1] + linesizes[2]),
							 0xA5);
				uint8_t *const planes[3] = {
				    got.data(), got.data() + (size_t)s.h * linesizes[0],
				    got.data() + (size_t)s.h * linesizes[0] +
					(size_t)ch * linesizes[1]};
				zub_rgba_to_420(rgba.data(), s.w * 4, s.w, s.h, &to_yuv.x.x, nv12,
						planes, linesizes);

				const size_t chroma_bytes = nv12 ? 2 * cw : cw;
				std::vector<uint8_t> luma, chroma;
				for (uint32_t y = 0; y < s.h; y++) {
					const uint8_t *row = planes[0] + (size_t)y * linesizes[0];
					luma.insert(luma.end(), row, row + s.w);
					EXPECT_EQ(row[s.w], 0xA5) << "luma row " << y;
				}
				for (int p = 1; p < (nv12 ? 2 : 3); p++)
					for (uint32_t y = 0; y < ch; y++) {
						const uint8_t *row =
						    planes[p] + (size_t)y * linesizes[p];
						chroma.insert(chroma.end(), row,
							      row + chroma_bytes);
						EXPECT_EQ(row[chroma_bytes], 0xA5)
						    << "chroma row " << y;
					}
				const size_t luma_size = (size_t)s.w * s.h;
				EXPECT_GE(plane_psnr(luma.data(), want.data(), luma_size), 50.0);
				EXPECT_GE(plane_psnr(chroma.data(), want.data() + luma_size,
						     chroma.size()),
					  45.0);
			}
	}
}

namespace
{

/* The shaders' arithmetic in double precision for one 4:2:0 picture: each luma sample from
 * its pixel, each chroma sample from columns 2i - 1, 2i, 2i + 1 weighing 1, 2, 1 over both
 * rows (edges clamped), rounded to the nearest and clamped to 0..255. */
struct reference_420 {
	std::vector<int> y, u, v;
};

reference_420 reference(const std::vector<uint8_t> &rgba, uint32_t linesize, uint32_t w,
			uint32_t h, const float m[12])
{
	auto px = [&](uint32_t x, uint32_t y, int c) { return rgba[y * linesize + 4 * x + c]; };
	auto to8 = [](double value) {
		const double v = std::floor(value * 255.0 + 0.5);
		return (int)(v < 0 ? 0 : v > 255 ? 255 : v);
	};
	reference_420 out;
	for (uint32_t y = 0; y < h; y++)
		for (uint32_t x = 0; x < w; x++)
			out.y.push_back(to8((m[0] * px(x, y, 0) + m[1] * px(x, y, 1) +
					     m[2] * px(x, y, 2)) / 255.0 + m[3]));
	for (uint32_t cy = 0; cy < h / 2; cy++)
		for (uint32_t cx = 0; cx < w / 2; cx++) {
			double sum[3] = {};
			const uint32_t cols[3] = {cx ? 2 * cx - 1 : 0, 2 * cx, 2 * cx + 1};
			const double weights[3] = {1, 2, 1};
			for (uint32_t row = 2 * cy; row < 2 * cy + 2; row++)
				for (int i = 0; i < 3; i++)
					for (int c = 0; c < 3; c++)
						sum[c] += weights[i] * px(cols[i], row, c);
			for (int p = 0; p < 2; p++) {
				const float *r = m + 4 * (p + 1);
				const double value =
				    (r[0] * sum[0] + r[1] * sum[1] + r[2] * sum[2]) / (8.0 * 255.0) +
				    r[3];
				(p ? out.v : out.u).push_back(to8(value));
			}
		}
	return out;
}

} // namespace

TEST(cpu_conversion, EverySampleIsWithinOneStepOfTheShadersArithmetic)
{
	/* Widths that end a row on a whole group of eight pixels, inside one, or are a single
	 * chroma sample wide. */
	const struct {
		uint32_t w, h;
	} sizes[] = {{2, 2}, {6, 4}, {8, 2}, {18, 6}, {30, 10}, {64, 4}};
	const struct {
		enum video_colorspace cs;
		enum video_range_type range;
	} matrices[] = {{VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
			{VIDEO_CS_601, VIDEO_RANGE_FULL},
			{VIDEO_CS_SRGB, VIDEO_RANGE_FULL}};

	uint32_t state = 12345;
	auto next_byte = [&] {
		state = state * 1664525u + 1013904223u;
		return (uint8_t)(state >> 24);
	};
	for (const auto &s : sizes)
		for (const auto &mc : matrices)
			for (bool nv12 : {true, false}) {
				SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " cs " +
					     std::to_string(mc.cs) + (nv12 ? " NV12" : " I420"));
				struct matrix4 to_rgb, to_yuv;
				ASSERT_TRUE(video_format_get_parameters_for_format(
				    mc.cs, mc.range, nv12 ? VIDEO_FORMAT_NV12 : VIDEO_FORMAT_I420,
				    &to_rgb.x.x, nullptr, nullptr));
				ASSERT_TRUE(matrix4_inv(&to_yuv, &to_rgb));
				const float *m = &to_yuv.x.x;

				/* Random pixels with random alpha, the extremes of each channel
				 * among them, in rows padded by 12 bytes. */
				const uint32_t in_linesize = s.w * 4 + 12;
				std::vector<uint8_t> rgba((size_t)in_linesize * s.h);
				for (uint8_t &b : rgba)
					b = next_byte();
				rgba[0] = rgba[1] = rgba[2] = 0;
				rgba[4] = rgba[5] = rgba[6] = 255;

				const uint32_t cw = s.w / 2, ch = s.h / 2;
				const uint32_t linesizes[3] = {s.w + 7, (nv12 ? 2 * cw : cw) + 5,
							       cw + 3};
				std::vector<uint8_t> y((size_t)linesizes[0] * s.h, 0xA5),
				    u((size_t)linesizes[1] * ch, 0xA5), v((size_t)linesizes[2] * ch, 0xA5);
				uint8_t *const planes[3] = {y.data(), u.data(), v.data()};
				zub_rgba_to_420(rgba.data(), in_linesize, s.w, s.h, m, nv12, planes,
						linesizes);

				const reference_420 want = reference(rgba, in_linesize, s.w, s.h, m);
				for (uint32_t row = 0; row < s.h; row++) {
					for (uint32_t x = 0; x < s.w; x++)
						EXPECT_NEAR(y[row * linesizes[0] + x],
							    want.y[row * s.w + x], 1)
						    << "luma " << x << "," << row;
					EXPECT_EQ(y[row * linesizes[0] + s.w], 0xA5);
				}
				for (uint32_t row = 0; row < ch; row++) {
					for (uint32_t x = 0; x < cw; x++) {
						const int got_u = nv12 ? u[row * linesizes[1] + 2 * x]
								       : u[row * linesizes[1] + x];
						const int got_v = nv12 ? u[row * linesizes[1] + 2 * x + 1]
								       : v[row * linesizes[2] + x];
						EXPECT_NEAR(got_u, want.u[row * cw + x], 1)
						    << "u " << x << "," << row;
						EXPECT_NEAR(got_v, want.v[row * cw + x], 1)
						    << "v " << x << "," << row;
					}
					EXPECT_EQ(u[row * linesizes[1] + (nv12 ? 2 * cw : cw)], 0xA5);
					if (!nv12)
						EXPECT_EQ(v[row * linesizes[2] + cw], 0xA5);
				}
			}
}
