/* A changing 80-character line drawn every frame at 1920x1080: the text source takes the
 * new text, lays it out, draws it into a 1080p target and the frame is read back; ffmpeg's
 * drawtext filter draws the same kind of line on the same number of 1080p frames.  Both run
 * in this program, and the ratio of their times is printed. */
#include "zub-internal.h"
#include "zub-source-internal.h"
#include "graphics/graphics.h"
#include "util/bmem.h"
#include "peer-process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Both sides draw this many frames, the text source in draw_all and ffmpeg through -frames:v, so
// their total times can be divided directly.
const int kFrames = 600;
const uint32_t kWidth = 1920, kHeight = 1080;
const char *kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/* 80 characters, the frame number in front so every frame's line differs. */
std::string line_for(int frame)
{
	// Six digits, a space and the terminator take 8 of the 16 bytes; frame 42 gives "000042 ",
	// always 7 characters for the frames used here.
	char head[16];
	snprintf(head, sizeof(head), "%06d ", frame);
	std::string line = head;
	const char *words = "The quick brown fox jumps over the lazy dog while the stream goes on ";
	// The phrase is 69 characters, so one pass reaches 7 + 69 = 76 and a second 145; the resize
	// then cuts to exactly 80, leaving "The " from the second copy.
	while (line.size() < 80)
		line += words;
	line.resize(80);
	return line;
}

// State shared by the graphics tasks, passed to them as void *. It lives on the stack of ours(),
// so every task using it must finish before that function goes on.
struct Frame {
	zub_source_t *source;
	zub_data_t *settings;
	gs_texrender_t *target;
	gs_stagesurf_t *stage;
	std::vector<uint8_t> pixels;
	double seconds;
};

void draw_frame(void *param)
{
	Frame *f = static_cast<Frame *>(param);
	// Calls the source's own update callback directly, so taking the new text is part of this
	// frame's measured time.
	f->source->info.update(f->source->context.data, f->settings);
	zub_enter_graphics();
	gs_texrender_reset(f->target);
	if (gs_texrender_begin(f->target, kWidth, kHeight)) {
		struct vec4 clear = {};
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_ortho(0.0f, (float)kWidth, 0.0f, (float)kHeight, -100.0f, 100.0f);
		zub_source_video_render(f->source);
		gs_texrender_end(f->target);
	}
	gs_stage_texture(f->stage, gs_texrender_get_texture(f->target));
	uint8_t *data;
	uint32_t linesize;
	if (gs_stagesurface_map(f->stage, &data, &linesize)) {
		// A mapped row may be longer than 1920 * 4 = 7680 bytes, so rows are copied one by one:
		// the source offset steps by linesize, the destination stays tightly packed.
		for (uint32_t y = 0; y < kHeight; y++)
			memcpy(&f->pixels[(size_t)y * kWidth * 4], data + (size_t)y * linesize,
			       (size_t)kWidth * 4);
		gs_stagesurface_unmap(f->stage);
	}
	zub_leave_graphics();
}

void draw_all(void *param)
{
	Frame *f = static_cast<Frame *>(param);
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < kFrames; i++) {
		// Only "text" changes; the font set in ours() stays in the same settings object.
		zub_data_set_string(f->settings, "text", line_for(i).c_str());
		draw_frame(f);
	}
	f->seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void make_targets(void *param)
{
	Frame *f = static_cast<Frame *>(param);
	zub_enter_graphics();
	f->target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	f->stage = gs_stagesurface_create(kWidth, kHeight, GS_RGBA);
	zub_leave_graphics();
}

void free_targets(void *param)
{
	Frame *f = static_cast<Frame *>(param);
	zub_enter_graphics();
	gs_stagesurface_destroy(f->stage);
	gs_texrender_destroy(f->target);
	zub_leave_graphics();
}

// Returns the seconds draw_all took, or -1 when the core, video or module did not come up; main
// treats anything not above zero as a failed run.
double ours(const char *config)
{
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	if (!zub_startup("en-US", config, nullptr))
		return -1;
	struct zub_video_info ovi = {};
	ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
	ovi.fps_num = 60;
	ovi.fps_den = 1;
	ovi.base_width = ovi.output_width = kWidth;
	ovi.base_height = ovi.output_height = kHeight;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	zub_module_t *module = nullptr;
	// The order matters: video first, then the module opened and initialised, since the text
	// source created below comes from that module.
	if (zub_reset_video(&ovi) != ZUB_VIDEO_SUCCESS ||
	    zub_open_module(&module, GLYPH_TEXT_MODULE, GLYPH_TEXT_DATA) != 0 ||
	    !zub_init_module(module))
		return -1;

	Frame f = {};
	// 1920 * 1080 * 4 = 8,294,400 bytes, allocated here so that the timed loop does not pay for
	// it.
	f.pixels.resize((size_t)kWidth * kHeight * 4);
	f.settings = zub_data_create_from_json(
	    "{\"font\": {\"face\": \"DejaVu Sans\", \"style\": \"Book\", \"size\": 48}}");
	f.source = zub_source_create_private("text_ft2_source_v2", "bench", f.settings);
	zub_queue_task(ZUB_TASK_GRAPHICS, make_targets, &f, true);

	/* All frames in one task, so the graphics thread's frame pacing does not count. */
	zub_queue_task(ZUB_TASK_GRAPHICS, draw_all, &f, true);
	double seconds = f.seconds;

	// The targets are graphics objects, so they go on the graphics thread while the core is still
	// running, before zub_shutdown.
	zub_queue_task(ZUB_TASK_GRAPHICS, free_targets, &f, true);
	zub_source_release(f.source);
	zub_data_release(f.settings);
	zub_shutdown();
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
	return seconds;
}

double theirs()
{
	// substr(7) drops "000000 " and keeps the 73 characters after it; drawtext expands
	// %{frame_num} for each frame, so this line changes every frame too.
	std::string filter = std::string("drawtext=fontfile=") + kFont +
			     ":fontsize=48:fontcolor=white:x=0:y=0:text='%{frame_num} " +
			     line_for(0).substr(7) + "'";
	auto start = std::chrono::steady_clock::now();
	peer::Result r =
	    peer::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
		       "color=c=black:s=1920x1080:r=60", "-frames:v", std::to_string(kFrames),
		       "-vf", filter, "-pix_fmt", "rgba", "-f", "rawvideo", "-y", "/dev/null"},
		      600000);
	double seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	return r.ok() ? seconds : -1;
}

} // namespace

int main()
{
	// mkdtemp writes the final name over the X characters, so this must be a writable array and
	// not a pointer to a literal.
	char tmpl[] = "/tmp/tavi-bench-glyph-text-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	unsetenv("DISPLAY");
	double a = ours(tmpl);
	double b = theirs();
	std::string cleanup = std::string(tmpl);
	// Removed before the results are checked, so a failed run leaves no directory behind either.
	peer::run({"rm", "-rf", cleanup});
	if (a <= 0 || b <= 0) {
		fprintf(stderr, "bench-glyph-text: a run failed (ours %.3f s, ffmpeg %.3f s)\n", a,
			b);
		return 1;
	}
	printf("text source: %d frames at 1920x1080 in %.3f s (%.1f fps)\n", kFrames, a,
	       kFrames / a);
	printf("ffmpeg drawtext: %d frames at 1920x1080 in %.3f s (%.1f fps)\n", kFrames, b,
	       kFrames / b);
	// Times, not rates, are divided: 2 s against 4 s prints 0.50, so below 1 the text source was
	// faster.
	printf("ratio (text source time / ffmpeg time): %.2f\n", a / b);
	return 0;
}
