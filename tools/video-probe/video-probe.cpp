// Renders a picture through the core's whole frame path: a main-render callback draws the
// picture over the canvas, the graphics thread scales and converts it, and the raw frames
// are written to a y4m file.  Used by the tests to compare the result with ffmpeg's own
// conversion, and by hand to look at what the core delivers.
//
//   video-probe PICTURE OUTPUT.y4m [FRAMES] [BASEWxH] [OUTWxH] [FORMAT]
//
// Defaults: 30 frames, base 1920x1080, output 1280x720, NV12 (or I420, I444).  The backend
// is "gfx-opengl.dll", found beside the core library; DISPLAY is ignored (headless Mesa).
#include "zub.h"
#include "graphics/effect.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <libgen.h>
#include <unistd.h>

namespace
{

struct probe {
	gs_texture_t *picture = nullptr;
	FILE *out = nullptr;
	uint32_t width = 0, height = 0;
	enum video_format format = VIDEO_FORMAT_NV12;
	int wanted = 30;

	std::mutex mutex;
	std::condition_variable cv;
	int written = 0;
	std::vector<uint8_t> chroma;
};

void draw_picture(void *param, uint32_t cx, uint32_t cy)
{
	probe *p = static_cast<probe *>(param);
	gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
	/* Read and written as sRGB, so any filtering happens on linear values. */
	bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), p->picture);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(p->picture, 0, cx, cy);
	gs_enable_framebuffer_srgb(previous);
}

void write_rows(FILE *out, const uint8_t *data, uint32_t linesize, uint32_t bytes, uint32_t rows)
{
	for (uint32_t y = 0; y < rows; y++)
		fwrite(data + (size_t)y * linesize, 1, bytes, out);
}

/* Writes one frame as planar 4:2:0 or 4:4:4; NV12 chroma is split into its two planes. */
void receive(void *param, struct video_data *frame)
{
	probe *p = static_cast<probe *>(param);
	std::lock_guard<std::mutex> lock(p->mutex);
	if (p->written >= p->wanted)
		return;

	uint32_t w = p->width, h = p->height;
	fputs("FRAME\n", p->out);
	write_rows(p->out, frame->data[0], frame->linesize[0], w, h);
	if (p->format == VIDEO_FORMAT_NV12) {
		uint32_t cw = w / 2, ch = h / 2;
		p->chroma.resize((size_t)cw * ch * 2);
		for (uint32_t y = 0; y < ch; y++) {
			const uint8_t *row = frame->data[1] + (size_t)y * frame->linesize[1];
			for (uint32_t x = 0; x < cw; x++) {
				p->chroma[(size_t)y * cw + x] = row[x * 2];
				p->chroma[(size_t)cw * ch + (size_t)y * cw + x] = row[x * 2 + 1];
			}
		}
		fwrite(p->chroma.data(), 1, p->chroma.size(), p->out);
	} else {
		uint32_t cw = p->format == VIDEO_FORMAT_I444 ? w : w / 2;
		uint32_t ch = p->format == VIDEO_FORMAT_I444 ? h : h / 2;
		write_rows(p->out, frame->data[1], frame->linesize[1], cw, ch);
		write_rows(p->out, frame->data[2], frame->linesize[2], cw, ch);
	}
	p->written++;
	p->cv.notify_all();
}

bool parse_size(const char *text, uint32_t *w, uint32_t *h)
{
	return sscanf(text, "%ux%u", w, h) == 2;
}

/* The run tree's core data folder, from the program's own place (bin/64bit). */
std::string data_folder()
{
	char exe[4096];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if (n <= 0)
		return "../../data/libzub/";
	exe[n] = 0;
	return std::string(dirname(exe)) + "/../../data/libzub/";
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3) {
		fprintf(stderr,
			"usage: %s PICTURE OUTPUT.y4m [FRAMES] [BASEWxH] [OUTWxH] [FORMAT]\n",
			argv[0]);
		return 2;
	}

	probe p;
	uint32_t base_w = 1920, base_h = 1080;
	p.width = 1280;
	p.height = 720;
	if (argc > 3)
		p.wanted = atoi(argv[3]);
	if ((argc > 4 && !parse_size(argv[4], &base_w, &base_h)) ||
	    (argc > 5 && !parse_size(argv[5], &p.width, &p.height)) || p.wanted <= 0) {
		fprintf(stderr, "bad frame count or size\n");
		return 2;
	}
	if (argc > 6)
		p.format = !strcmp(argv[6], "I420")   ? VIDEO_FORMAT_I420
			   : !strcmp(argv[6], "I444") ? VIDEO_FORMAT_I444
						      : VIDEO_FORMAT_NV12;

	unsetenv("DISPLAY");
	std::string data = data_folder();
	zub_add_data_path(data.c_str());
	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;

	struct zub_video_info ovi = {};
	ovi.graphics_module = "gfx-opengl.dll";
	ovi.fps_num = 30;
	ovi.fps_den = 1;
	ovi.base_width = base_w;
	ovi.base_height = base_h;
	ovi.output_width = p.width;
	ovi.output_height = p.height;
	ovi.output_format = p.format;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	int result = zub_reset_video(&ovi);
	if (result != ZUB_VIDEO_SUCCESS) {
		fprintf(stderr, "video reset failed: %d\n", result);
		zub_shutdown();
		return 1;
	}
	p.width = ovi.output_width;
	p.height = ovi.output_height;

	zub_enter_graphics();
	p.picture = gs_texture_create_from_file(argv[1]);
	zub_leave_graphics();
	p.out = fopen(argv[2], "wb");
	if (!p.picture || !p.out) {
		fprintf(stderr, "cannot read %s or write %s\n", argv[1], argv[2]);
		zub_shutdown();
		return 1;
	}
	fprintf(p.out, "YUV4MPEG2 W%u H%u F30:1 Ip A1:1 %s\n", p.width, p.height,
		p.format == VIDEO_FORMAT_I444 ? "C444" : "C420mpeg2");

	zub_add_main_render_callback(draw_picture, &p);
	zub_add_raw_video_callback(nullptr, receive, &p);
	bool complete;
	{
		std::unique_lock<std::mutex> lock(p.mutex);
		complete = p.cv.wait_for(lock, std::chrono::seconds(60),
					 [&] { return p.written >= p.wanted; });
	}
	zub_remove_raw_video_callback(receive, &p);
	zub_remove_main_render_callback(draw_picture, &p);

	zub_enter_graphics();
	gs_texture_destroy(p.picture);
	zub_leave_graphics();
	fclose(p.out);
	zub_shutdown();
	return complete ? 0 : 1;
}
