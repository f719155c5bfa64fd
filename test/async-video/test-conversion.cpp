// Frames made by ffmpeg in each pushed layout go through zub_source_output_video, are
// selected, uploaded and converted on the GPU by the graphics thread, and come back as
// RGBA raw frames; ffmpeg's own conversion of the same frame is the reference.
#include "async-render-fixture.h"

#include <algorithm>
#include <array>

namespace
{

struct plane_bytes {
	uint32_t row_bytes, rows;
};

/* The planes of a tightly packed picture as ffmpeg writes raw video. */
std::vector<plane_bytes> packed_planes(enum video_format format, uint32_t w, uint32_t h)
{
	const uint32_t hw = (w + 1) / 2, hh = (h + 1) / 2;
	switch (format) {
	case VIDEO_FORMAT_NV12:
		return {{w, h}, {hw * 2, hh}};
	case VIDEO_FORMAT_I420:
		return {{w, h}, {hw, hh}, {hw, hh}};
	case VIDEO_FORMAT_YUY2:
	case VIDEO_FORMAT_UYVY:
		return {{hw * 4, h}};
	case VIDEO_FORMAT_I444:
		return {{w, h}, {w, h}, {w, h}};
	case VIDEO_FORMAT_I010:
		return {{w * 2, h}, {hw * 2, hh}, {hw * 2, hh}};
	case VIDEO_FORMAT_P010:
		return {{w * 2, h}, {hw * 4, hh}};
	default:
		return {};
	}
}

/* Fills the planes of frame from a packed raw file; false when the sizes disagree. */
bool fill_frame(struct zub_source_frame &frame, const std::vector<uint8_t> &raw)
{
	size_t at = 0;
	const std::vector<plane_bytes> planes =
	    packed_planes(frame.format, frame.width, frame.height);
	for (size_t p = 0; p < planes.size(); p++) {
		for (uint32_t y = 0; y < planes[p].rows; y++) {
			if (at + planes[p].row_bytes > raw.size())
				return false;
			memcpy(frame.data[p] + (size_t)y * frame.linesize[p], &raw[at],
			       planes[p].row_bytes);
			at += planes[p].row_bytes;
		}
	}
	return at == raw.size();
}

} // namespace

TEST_F(async_render_test, PushedLayoutsMatchFfmpegsConversion)
{
	struct layout_case {
		enum video_format format;
		const char *pix_fmt;
		uint8_t trc;
	} cases[] = {
	    {VIDEO_FORMAT_NV12, "nv12", ZUB_TRC_DEFAULT},
	    {VIDEO_FORMAT_I420, "yuv420p", ZUB_TRC_DEFAULT},
	    {VIDEO_FORMAT_YUY2, "yuyv422", ZUB_TRC_DEFAULT},
	    {VIDEO_FORMAT_UYVY, "uyvy422", ZUB_TRC_DEFAULT},
	    {VIDEO_FORMAT_I444, "yuv444p", ZUB_TRC_DEFAULT},
	    /* 10-bit pictures in standard dynamic range: the sRGB transfer. */
	    {VIDEO_FORMAT_I010, "yuv420p10le", ZUB_TRC_SRGB},
	    {VIDEO_FORMAT_P010, "p010le", ZUB_TRC_SRGB},
	};

	/* The shaders, as on a hardware renderer (llvmpipe converts some layouts on the CPU,
	 * compared with the shaders below). */
	zub->video.software_rasterizer = false;

	/* A softened pattern: both converters interpolate chroma, each in its own way, and
	 * on sharp colour edges that difference alone would outweigh a wrong plane. */
	const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
	for (const layout_case &c : cases) {
		SCOPED_TRACE(c.pix_fmt);
		const std::string raw = dir + "/pattern." + c.pix_fmt;
		const std::string ref = dir + "/pattern." + c.pix_fmt + ".rgba";
		ASSERT_TRUE(
		    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=1,gblur=sigma=3",
			    "-frames:v", "1", "-pix_fmt", c.pix_fmt, "-f", "rawvideo", raw}));
		ASSERT_TRUE(
		    ffmpeg({"-f", "rawvideo", "-pix_fmt", c.pix_fmt, "-s", size, "-i", raw, "-vf",
			    "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags="
			    "bilinear+accurate_rnd+full_chroma_int,format=rgba",
			    "-f", "rawvideo", ref}));

		async_test::owned_frame frame(c.format, kWidth, kHeight);
		frame.frame.trc = c.trc;
		ASSERT_TRUE(fill_frame(frame.frame, read_file(raw)));

		const std::vector<uint8_t> picture = show(frame.frame);
		ASSERT_FALSE(picture.empty()) << "no picture showed the frame";
		const double psnr = rgb_psnr(picture, read_file(ref));
		EXPECT_GE(psnr, 35.0);
		RecordProperty(std::string("psnr_") + c.pix_fmt, std::to_string(psnr));
		EXPECT_EQ(source->async_video.gpu_conversion, true);
	}
}

/* A sharp pattern in frame's planes: luma gradients, a checkerboard and one-pixel
 * diagonals; chroma gradients with hard-edged blocks. */
static void fill_sharp_pattern(struct zub_source_frame &frame)
{
	const uint32_t w = frame.width, h = frame.height;
	for (uint32_t y = 0; y < h; y++)
		for (uint32_t x = 0; x < w; x++) {
			int v = 16 + (int)(x * 219 / w);
			if (y >= h / 2 && ((x / 8 + y / 8) & 1))
				v = 235 - v / 4;
			if (x == y || x == y + 40)
				v = 235;
			frame.data[0][y * frame.linesize[0] + x] = (uint8_t)v;
		}
	const bool nv12 = frame.format == VIDEO_FORMAT_NV12;
	const uint32_t cw = frame.format == VIDEO_FORMAT_I444 ? w : (w + 1) / 2;
	const uint32_t ch = frame.format == VIDEO_FORMAT_I420 || nv12 ? (h + 1) / 2 : h;
	for (uint32_t y = 0; y < ch; y++)
		for (uint32_t x = 0; x < cw; x++) {
			int u = 16 + (int)(y * 224 / ch), v = 240 - (int)(x * 224 / cw);
			if ((x / 5 + y / 5) % 3 == 0)
				u = 240 - u / 3, v = 16 + v / 5;
			if (nv12) {
				frame.data[1][y * frame.linesize[1] + 2 * x] = (uint8_t)u;
				frame.data[1][y * frame.linesize[1] + 2 * x + 1] = (uint8_t)v;
			} else {
				frame.data[1][y * frame.linesize[1] + x] = (uint8_t)u;
				frame.data[2][y * frame.linesize[2] + x] = (uint8_t)v;
			}
		}
}

TEST_F(async_render_test, SoftwareRasteriserConvertsAsyncFramesOnTheCpuAsCloseAsTheShaders)
{
	struct cpu_case {
		enum video_format format;
		enum video_colorspace cs;
		bool full_range;
	} cases[] = {
	    {VIDEO_FORMAT_I420, VIDEO_CS_709, false}, {VIDEO_FORMAT_NV12, VIDEO_CS_709, false},
	    {VIDEO_FORMAT_I420, VIDEO_CS_601, true},  {VIDEO_FORMAT_NV12, VIDEO_CS_601, false},
	    {VIDEO_FORMAT_I422, VIDEO_CS_709, true},  {VIDEO_FORMAT_I444, VIDEO_CS_601, false},
	};
	/* The canvas, and odd sizes whose rows end in a part of a group of four pixels. */
	struct frame_size {
		uint32_t width, height;
	} sizes[] = {{kWidth, kHeight}, {157, 87}, {150, 89}, {7, 3}};
	for (const frame_size &size : sizes)
		for (const cpu_case &c : cases) {
			SCOPED_TRACE(std::string(get_video_format_name(c.format)) +
				     (c.cs == VIDEO_CS_601 ? " 601" : " 709") +
				     (c.full_range ? " full" : " partial") + " " +
				     std::to_string(size.width) + "x" +
				     std::to_string(size.height));
			async_test::owned_frame frame(c.format, size.width, size.height, 0,
						      c.full_range);
			video_format_get_parameters(
			    c.cs, c.full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL,
			    frame.frame.color_matrix, frame.frame.color_range_min,
			    frame.frame.color_range_max);
			fill_sharp_pattern(frame.frame);

			zub->video.software_rasterizer = false;
			new_source();
			const std::vector<uint8_t> shaders = show(frame.frame);
			EXPECT_TRUE(source->async_video.gpu_conversion);
			EXPECT_FALSE(source->async_video.cpu_conversion);

			zub->video.software_rasterizer = true;
			new_source();
			const std::vector<uint8_t> cpu = show(frame.frame);
			EXPECT_FALSE(source->async_video.gpu_conversion);
			EXPECT_TRUE(source->async_video.cpu_conversion);

			ASSERT_FALSE(shaders.empty());
			ASSERT_FALSE(cpu.empty());
			const double psnr = rgb_psnr(shaders, cpu);
			EXPECT_GE(psnr, 45.0);
			RecordProperty(std::string("psnr_") + std::to_string(size.width) + "_" +
					   get_video_format_name(c.format) + std::to_string(c.cs) +
					   (c.full_range ? "f" : "p"),
				       std::to_string(psnr));
		}

	/* Layouts the CPU conversion does not take stay on the shaders. */
	const enum video_format shader_only[] = {VIDEO_FORMAT_YUY2, VIDEO_FORMAT_I010,
						 VIDEO_FORMAT_Y800};
	for (enum video_format format : shader_only) {
		SCOPED_TRACE(get_video_format_name(format));
		async_test::owned_frame other(format, kWidth, kHeight);
		EXPECT_FALSE(show(other.frame).empty());
		EXPECT_TRUE(source->async_video.gpu_conversion);
		EXPECT_FALSE(source->async_video.cpu_conversion);
	}
}

TEST_F(async_render_test, LimitedAndFullRangeFramesReachTheirExtremes)
{
	/* Alternating ranges: each frame is expanded by its own range only. */
	struct fill_case {
		bool full_range;
		uint8_t luma;
		int want; /* rendered grey */
	} cases[] = {
	    {false, 235, 255},
	    {true, 255, 255},
	    {false, 16, 0},
	    {true, 0, 0},
	};
	for (const fill_case &c : cases) {
		SCOPED_TRACE(std::to_string(c.luma) + (c.full_range ? " full" : " limited"));
		async_test::owned_frame frame(VIDEO_FORMAT_I420, kWidth, kHeight, 0, c.full_range);
		memset(frame.frame.data[0], c.luma, frame.frame.linesize[0] * kHeight);
		memset(frame.frame.data[1], 128, frame.frame.linesize[1] * kHeight / 2);
		memset(frame.frame.data[2], 128, frame.frame.linesize[2] * kHeight / 2);
		const std::vector<uint8_t> picture = show(frame.frame);
		ASSERT_FALSE(picture.empty());
		const size_t middle = ((size_t)kHeight / 2 * kWidth + kWidth / 2) * 4;
		EXPECT_NEAR(picture[middle], c.want, 2);
	}
}

namespace
{

/* The shader's conversion of one pixel in double precision: chroma sampled bilinearly at the
 * centre of the luma sample (edges clamped), every sample clamped into the frame's range,
 * the frame's matrix, rounded to the nearest and clamped to 0..255. */
std::array<int, 3> shader_pixel(const struct zub_source_frame &f, uint32_t x, uint32_t y)
{
	const bool nv12 = f.format == VIDEO_FORMAT_NV12;
	const uint32_t cw = f.format == VIDEO_FORMAT_I444 ? f.width : (f.width + 1) / 2;
	const uint32_t ch =
	    nv12 || f.format == VIDEO_FORMAT_I420 ? (f.height + 1) / 2 : f.height;
	auto at = [](uint32_t i, uint32_t luma, uint32_t chroma, uint32_t &first, uint32_t &second,
		     double &weight) {
		const double pos = std::max(0.0, (i + 0.5) * chroma / luma - 0.5);
		first = std::min((uint32_t)pos, chroma - 1);
		second = std::min(first + 1, chroma - 1);
		weight = first == chroma - 1 ? 0.0 : pos - first;
	};
	auto chroma = [&](int plane, uint32_t cx, uint32_t cy) -> double {
		if (nv12)
			return f.data[1][cy * f.linesize[1] + 2 * cx + (plane - 1)];
		return f.data[plane][cy * f.linesize[plane] + cx];
	};
	uint32_t x0, x1, y0, y1;
	double wx, wy;
	at(x, f.width, cw, x0, x1, wx);
	at(y, f.height, ch, y0, y1, wy);
	double yuv[3] = {f.data[0][y * f.linesize[0] + x] / 255.0, 0, 0};
	for (int p = 1; p < 3; p++) {
		const double top = chroma(p, x0, y0) + (chroma(p, x1, y0) - chroma(p, x0, y0)) * wx;
		const double bottom =
		    chroma(p, x0, y1) + (chroma(p, x1, y1) - chroma(p, x0, y1)) * wx;
		yuv[p] = (top + (bottom - top) * wy) / 255.0;
	}
	for (int c = 0; c < 3; c++) {
		const double lo = f.full_range ? 0.0 : f.color_range_min[c];
		const double hi = f.full_range ? 1.0 : f.color_range_max[c];
		yuv[c] = std::min(std::max(yuv[c], lo), hi);
	}
	std::array<int, 3> rgb;
	for (int c = 0; c < 3; c++) {
		const float *m = f.color_matrix + 4 * c;
		const double v = m[0] * yuv[0] + m[1] * yuv[1] + m[2] * yuv[2] + m[3];
		rgb[c] = (int)std::floor(std::min(std::max(v, 0.0), 1.0) * 255.0 + 0.5);
	}
	return rgb;
}

} // namespace

TEST(async_cpu_conversion, EveryPixelIsWithinOneStepOfTheShadersArithmetic)
{
	const struct {
		enum video_format format;
		enum video_colorspace cs;
		bool full_range;
	} layouts[] = {
	    {VIDEO_FORMAT_I420, VIDEO_CS_709, false}, {VIDEO_FORMAT_NV12, VIDEO_CS_709, false},
	    {VIDEO_FORMAT_I420, VIDEO_CS_601, true},  {VIDEO_FORMAT_NV12, VIDEO_CS_601, true},
	    {VIDEO_FORMAT_I422, VIDEO_CS_709, false}, {VIDEO_FORMAT_I444, VIDEO_CS_601, true},
	};
	/* Even sizes whose rows end on a whole group of eight pixels, inside one, or hold one
	 * chroma sample; odd ones. */
	const struct {
		uint32_t w, h;
	} sizes[] = {{2, 2}, {16, 4}, {18, 6}, {30, 10}, {36, 2}, {7, 3}, {17, 5}};

	uint32_t state = 99;
	auto next_byte = [&] {
		state = state * 1664525u + 1013904223u;
		return (uint8_t)(state >> 24);
	};
	for (const auto &l : layouts)
		for (const auto &s : sizes)
			for (bool bgr : {false, true}) {
				SCOPED_TRACE(std::string(get_video_format_name(l.format)) + " " +
					     std::to_string(l.cs) + (l.full_range ? " full " : " partial ") +
					     std::to_string(s.w) + "x" + std::to_string(s.h) +
					     (bgr ? " BGR" : " RGB"));
				async_test::owned_frame frame(l.format, s.w, s.h, 0, l.full_range);
				struct zub_source_frame &f = frame.frame;
				video_format_get_parameters(l.cs,
							    l.full_range ? VIDEO_RANGE_FULL
									 : VIDEO_RANGE_PARTIAL,
							    f.color_matrix, f.color_range_min,
							    f.color_range_max);
				/* Random samples, the extremes among them, so that the range clamps
				 * and the saturation to 0..255 are reached. */
				const uint32_t planes = l.format == VIDEO_FORMAT_NV12 ? 2 : 3;
				for (uint32_t p = 0; p < planes; p++) {
					const uint32_t rows =
					    p && (l.format == VIDEO_FORMAT_I420 ||
						  l.format == VIDEO_FORMAT_NV12)
						? (s.h + 1) / 2
						: s.h;
					for (size_t i = 0; i < (size_t)f.linesize[p] * rows; i++)
						f.data[p][i] = next_byte();
					f.data[p][0] = 0;
					f.data[p][1] = 255;
				}

				const uint32_t linesize = 4 * s.w + 12;
				std::vector<uint8_t> out((size_t)linesize * s.h, 0xA5);
				zub_yuv_frame_to_rgb(&f, out.data(), linesize, bgr);
				for (uint32_t y = 0; y < s.h; y++) {
					for (uint32_t x = 0; x < s.w; x++) {
						const uint8_t *px = &out[y * linesize + 4 * x];
						const std::array<int, 3> want = shader_pixel(f, x, y);
						EXPECT_NEAR(px[bgr ? 2 : 0], want[0], 1) << x << "," << y;
						EXPECT_NEAR(px[1], want[1], 1) << x << "," << y;
						EXPECT_NEAR(px[bgr ? 0 : 2], want[2], 1) << x << "," << y;
						EXPECT_EQ(px[3], 255) << x << "," << y;
					}
					EXPECT_EQ(out[y * linesize + 4 * s.w], 0xA5) << "row " << y;
				}
			}
}
