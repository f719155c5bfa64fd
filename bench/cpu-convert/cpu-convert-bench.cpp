/* The frame path's conversion on the CPU (zub_rgba_to_420, what a software rasteriser's
 * frames go through) beside libswscale converting the same RGBA frame with the same chroma
 * siting (left, between the rows, full-width chroma input area-filtered) in the same run.
 * Prints milliseconds per frame of each and the ratio, for 1280x720 and 1920x1080, NV12 and
 * I420.
 *
 *   bench-cpu-convert [FRAMES]   (default 300 per case) */
#include "zub-internal.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace
{

double now_s()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

struct SwsContext *make_swscale(int w, int h, bool nv12)
{
	struct SwsContext *ctx = sws_alloc_context();
	bool made = ctx && av_opt_set_int(ctx, "srcw", w, 0) >= 0 &&
		    av_opt_set_int(ctx, "srch", h, 0) >= 0 &&
		    av_opt_set_int(ctx, "src_format", AV_PIX_FMT_RGBA, 0) >= 0 &&
		    av_opt_set_int(ctx, "dstw", w, 0) >= 0 &&
		    av_opt_set_int(ctx, "dsth", h, 0) >= 0 &&
		    av_opt_set_int(ctx, "dst_format", nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P,
				   0) >= 0 &&
		    av_opt_set_int(ctx, "sws_flags", SWS_AREA | SWS_FULL_CHR_H_INP, 0) >= 0 &&
		    av_opt_set_int(ctx, "dst_h_chr_pos", 0, 0) >= 0 &&
		    av_opt_set_int(ctx, "dst_v_chr_pos", 128, 0) >= 0 &&
		    sws_init_context(ctx, nullptr, nullptr) >= 0;
	if (!made) {
		sws_freeContext(ctx);
		return nullptr;
	}
	const int *coeffs = sws_getCoefficients(SWS_CS_ITU709);
	sws_setColorspaceDetails(ctx, coeffs, 1, coeffs, 0, 0, 1 << 16, 1 << 16);
	return ctx;
}

} // namespace

int main(int argc, char **argv)
{
	const int frames = argc > 1 ? atoi(argv[1]) : 300;
	if (frames <= 0) {
		fprintf(stderr, "usage: bench-cpu-convert [FRAMES]\n");
		return 2;
	}
	/* Rec. 709 partial range, as the reset hands it to the shaders. */
	const float matrix[12] = {0.182586f,  0.614231f,  0.062007f,  0.062745f,
				  -0.100644f, -0.338572f, 0.439216f,  0.501961f,
				  0.439216f,  -0.398942f, -0.040274f, 0.501961f};
	const struct {
		int w, h;
	} sizes[] = {{1280, 720}, {1920, 1080}};

	printf("%-10s %-5s %12s %14s %7s\n", "size", "fmt", "ours ms", "swscale ms", "ratio");
	for (const auto &s : sizes) {
		/* A picture with detail in every channel: a pattern of gradients and noise. */
		std::vector<uint8_t> rgba((size_t)s.w * s.h * 4);
		srand(1);
		for (int y = 0; y < s.h; y++)
			for (int x = 0; x < s.w; x++) {
				uint8_t *p = &rgba[((size_t)y * s.w + x) * 4];
				p[0] = (uint8_t)(x * 255 / s.w);
				p[1] = (uint8_t)(y * 255 / s.h);
				p[2] = (uint8_t)(rand() & 0xff);
				p[3] = 255;
			}
		std::vector<uint8_t> out((size_t)s.w * s.h * 2);
		for (bool nv12 : {true, false}) {
			uint8_t *const planes[3] = {out.data(), out.data() + (size_t)s.w * s.h,
						    out.data() + (size_t)s.w * s.h * 5 / 4};
			const uint32_t linesizes[3] = {
			    (uint32_t)s.w, (uint32_t)(nv12 ? s.w : s.w / 2), (uint32_t)s.w / 2};
			double start = now_s();
			for (int i = 0; i < frames; i++)
				zub_rgba_to_420(rgba.data(), (uint32_t)s.w * 4, (uint32_t)s.w,
						(uint32_t)s.h, matrix, nv12, planes, linesizes);
			const double ours = (now_s() - start) * 1000.0 / frames;

			struct SwsContext *ctx = make_swscale(s.w, s.h, nv12);
			if (!ctx) {
				fprintf(stderr,
					"bench-cpu-convert: swscale refused the conversion\n");
				return 1;
			}
			const uint8_t *src[4] = {rgba.data(), nullptr, nullptr, nullptr};
			const int src_stride[4] = {s.w * 4, 0, 0, 0};
			uint8_t *dst[4] = {planes[0], planes[1], nv12 ? nullptr : planes[2],
					   nullptr};
			const int dst_stride[4] = {(int)linesizes[0], (int)linesizes[1],
						   nv12 ? 0 : (int)linesizes[2], 0};
			start = now_s();
			for (int i = 0; i < frames; i++)
				sws_scale(ctx, src, src_stride, 0, s.h, dst, dst_stride);
			const double sws = (now_s() - start) * 1000.0 / frames;
			sws_freeContext(ctx);

			printf("%4dx%-5d %-5s %12.3f %14.3f %7.2f\n", s.w, s.h,
			       nv12 ? "NV12" : "I420", ours, sws, ours / sws);
		}
	}
	return 0;
}
