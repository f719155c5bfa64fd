/* Time per frame of putting a pushed 1920x1080 NV12 or I420 frame on screen on llvmpipe:
 * the copy into the source, the plane upload and the GPU conversion to RGB (through
 * zub_source_set_video_frame, finished by reading the result back once per run), next to
 * libswscale converting the same frame to RGBA in the same run.  Prints both and the
 * ratio.
 *
 *   bench-async-video [FRAMES]   (default 60 per format) */
#include "zub.h"
#include "zub-source-internal.h"
#include "media-io/video-matrices.h"
#include "util/platform.h"

extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Starts the core with a small canvas, registers a minimal async source type, and for each pixel
// format pushes one synthetic frame over and over into a fresh source. The core's time runs until
// a readback shows that the GPU has caught up; libswscale then converts the same planes on the
// CPU. Each side does one conversion before its clock starts, so first-use setup stays out of the
// figures. The ratio is core time over swscale time, so below 1 the core is faster.
constexpr uint32_t kWidth = 1920, kHeight = 1080;

const char *type_name(void *)
{
	return "Async video bench";
}

// The source doubles as its own instance data, so nothing is allocated here and type_destroy has
// nothing to free.
void *type_create(zub_data_t *, zub_source_t *source)
{
	return source;
}

void type_destroy(void *) {}

/* A smooth moving-free pattern: luma ramps, chroma bands. */
void fill(struct zub_source_frame &frame)
{
	// Luma stays within 16 to 235, the limits of partial range: (x + y) % 220 is at most 219.
	for (uint32_t y = 0; y < kHeight; y++)
		for (uint32_t x = 0; x < kWidth; x++)
			frame.data[0][(size_t)y * frame.linesize[0] + x] =
			    (uint8_t)(16 + (x + y) % 220);
	// NV12 keeps both chroma channels in one interleaved plane, I420 in two; either way there are
	// half as many rows as luma. Filling the full linesize covers both row widths. Row 10 gets 106
	// in plane 1 and 138 in plane 2.
	const int chroma_planes = frame.format == VIDEO_FORMAT_NV12 ? 1 : 2;
	for (int p = 1; p <= chroma_planes; p++)
		for (uint32_t y = 0; y < kHeight / 2; y++)
			memset(frame.data[p] + (size_t)y * frame.linesize[p],
			       (int)(64 + 32 * p + y % 64), frame.linesize[p]);
}

/* Waits for the GPU by reading the converted picture back. */
void finish(zub_source_t *source)
{
	zub_enter_graphics();
	gs_texrender_t *texrender = source->async_video.texrender;
	gs_texture_t *tex = texrender ? gs_texrender_get_texture(texrender) : nullptr;
	if (tex) {
		// The staging surface takes the texture's own colour format so that the copy needs no
		// conversion.
		gs_stagesurf_t *stage =
		    gs_stagesurface_create(kWidth, kHeight, gs_texture_get_color_format(tex));
		gs_stage_texture(stage, tex);
		uint8_t *data;
		uint32_t linesize;
		// The pixels are not looked at: mapping alone requires the staged copy to be complete.
		// Unmapping is valid only after a successful map.
		if (gs_stagesurface_map(stage, &data, &linesize))
			gs_stagesurface_unmap(stage);
		gs_stagesurface_destroy(stage);
	}
	zub_leave_graphics();
}

double core_ms_per_frame(zub_source_t *source, struct zub_source_frame &frame, int frames)
{
	zub_source_set_video_frame(source, &frame); /* textures made outside the timing */
	// Drains the work of the first push, which would otherwise run on into the timed part.
	finish(source);
	const uint64_t start = os_gettime_ns();
	for (int i = 0; i < frames; i++) {
		frame.timestamp = (uint64_t)i;
		zub_source_set_video_frame(source, &frame);
	}
	// One readback is shared by the whole run, so with 60 frames a sixtieth of its cost lands on
	// each frame.
	finish(source);
	return (double)(os_gettime_ns() - start) / 1e6 / frames;
}

// Returns -1 if no conversion context can be made; the caller then prints a ratio of 0 instead of
// dividing.
double swscale_ms_per_frame(const struct zub_source_frame &frame, int frames)
{
	const AVPixelFormat in =
	    frame.format == VIDEO_FORMAT_NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
	SwsContext *sws = sws_getContext(kWidth, kHeight, in, kWidth, kHeight, AV_PIX_FMT_RGBA,
					 SWS_BILINEAR, nullptr, nullptr, nullptr);
	if (!sws)
		return -1.0;
	// BT.709 on both sides, partial range in (0) and full range out (1), to match the matrix main
	// puts in the frame. Brightness is 0, and 1 << 16 is 1.0 in 16.16 fixed point for contrast and
	// saturation.
	sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0,
				 sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
	std::vector<uint8_t> out((size_t)kWidth * kHeight * 4);
	uint8_t *dst[4] = {out.data(), nullptr, nullptr, nullptr};
	int dst_linesize[4] = {(int)kWidth * 4, 0, 0, 0};
	// NV12 uses the first two planes only, I420 all three.
	const uint8_t *src[4] = {frame.data[0], frame.data[1], frame.data[2], nullptr};
	int src_linesize[4] = {(int)frame.linesize[0], (int)frame.linesize[1],
			       (int)frame.linesize[2], 0};

	sws_scale(sws, src, src_linesize, 0, kHeight, dst, dst_linesize);
	const uint64_t start = os_gettime_ns();
	for (int i = 0; i < frames; i++)
		sws_scale(sws, src, src_linesize, 0, kHeight, dst, dst_linesize);
	const double ms = (double)(os_gettime_ns() - start) / 1e6 / frames;
	sws_freeContext(sws);
	return ms;
}

} // namespace

int main(int argc, char **argv)
{
	const int frames = argc > 1 ? atoi(argv[1]) : 60;
	// atoi gives 0 for text that is not a number, so such input ends here too, and the divisions
	// by frames never see zero.
	if (frames <= 0) {
		fprintf(stderr, "usage: bench-async-video [FRAMES]\n");
		return 2;
	}

	// Cleared before graphics start, so that a desktop session's X display is not picked up
	// through this variable.
	unsetenv("DISPLAY");
	if (!getenv("BENCH_LOG"))
		base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;

	struct zub_video_info ovi = {};
	ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
	ovi.fps_num = 30;
	ovi.fps_den = 1;
	// The canvas size is separate from the pushed frames: finish reads back at 1920x1080, not at
	// 64x36.
	ovi.base_width = ovi.output_width = 64;
	ovi.base_height = ovi.output_height = 36;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	if (zub_reset_video(&ovi) != ZUB_VIDEO_SUCCESS) {
		fprintf(stderr, "video reset failed\n");
		zub_shutdown();
		return 1;
	}

	struct zub_source_info info = {};
	info.id = "async_video_bench";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO | ZUB_SOURCE_SRGB;
	info.get_name = type_name;
	info.create = type_create;
	info.destroy = type_destroy;
	zub_register_source(&info);

	printf("1920x1080 frames, %d per format, llvmpipe\n", frames);
	printf("%-6s %14s %14s %8s\n", "format", "core ms/frame", "swscale ms", "ratio");
	const enum video_format formats[] = {VIDEO_FORMAT_NV12, VIDEO_FORMAT_I420};
	for (enum video_format format : formats) {
		zub_source_t *source =
		    zub_source_create("async_video_bench", "bench", nullptr, nullptr);
		struct zub_source_frame frame = {};
		zub_source_frame_init(&frame, format, kWidth, kHeight);
		// Must come before the first push, since the matrix and range travel with the frame.
		video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, format,
						       frame.color_matrix, frame.color_range_min,
						       frame.color_range_max);
		fill(frame);

		const double core = core_ms_per_frame(source, frame, frames);
		const double sws = swscale_ms_per_frame(frame, frames);
		printf("%-6s %14.3f %14.3f %8.2f\n", get_video_format_name(format), core, sws,
		       sws > 0 ? core / sws : 0.0);

		bfree(frame.data[0]);
		zub_source_release(source);
	}

	zub_shutdown();
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
	return 0;
}
