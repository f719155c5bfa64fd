/* Graphics thread figures on llvmpipe: 20 pictures drawn by main-render callbacks into a
 * 1280x720 30 fps and a 1920x1080 60 fps canvas, converted to NV12 and delivered to one raw
 * receiver.  Prints the average frame time, CPU per delivered frame and lagged frames, and
 * times ffmpeg's filtergraph producing the same NV12 frames from the same picture in the
 * same run, with the CPU ratio.
 *
 *   bench-video-core [SECONDS]   (default 5 per canvas) */
#include "zub.h"
#include "graphics/effect.h"
#include "util/base.h"
#include "util/platform.h"

#include <fcntl.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace
{

constexpr int picture_count = 20;

struct canvas {
	uint32_t width, height, fps;
};

double process_cpu_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Runs a program to its end; its CPU seconds (user + system) or -1. */
double run_timed(const std::vector<std::string> &args)
{
	std::vector<char *> argv;
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid = 0;
	bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
	posix_spawn_file_actions_destroy(&actions);
	if (!started)
		return -1.0;
	int status = 0;
	struct rusage usage = {};
	if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status))
		return -1.0;
	return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
	       (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

struct scene;

/* One of the twenty pictures: each smaller and further in, over the ones before. */
struct layer {
	scene *owner;
	int index;
};

struct scene {
	gs_texture_t *picture = nullptr;
	std::atomic<uint64_t> delivered{0};
	layer layers[picture_count];
};

void draw_picture(void *param, uint32_t cx, uint32_t cy)
{
	layer *l = static_cast<layer *>(param);
	scene *s = l->owner;
	float scale = 1.0f - (float)l->index / (picture_count * 2);
	gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), s->picture);
	gs_matrix_push();
	gs_matrix_translate3f((float)cx * (1.0f - scale) / 2, (float)cy * (1.0f - scale) / 2, 0);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(s->picture, 0, (uint32_t)(cx * scale), (uint32_t)(cy * scale));
	gs_matrix_pop();
}

void count_frame(void *param, struct video_data *)
{
	static_cast<scene *>(param)->delivered++;
}

/* Delivered frames include the repeats of lagged cycles; rendered ones are the cycles. */
struct figures {
	double avg_frame_ms, cpu_ms_per_frame;
	uint64_t frames, rendered;
	uint32_t lagged;
};

bool run_canvas(const canvas &c, const std::string &picture, double seconds, figures *out)
{
	struct zub_video_info ovi = {};
	ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
	ovi.fps_num = c.fps;
	ovi.fps_den = 1;
	ovi.base_width = ovi.output_width = c.width;
	ovi.base_height = ovi.output_height = c.height;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	if (zub_reset_video(&ovi) != ZUB_VIDEO_SUCCESS)
		return false;

	scene s;
	zub_enter_graphics();
	s.picture = gs_texture_create_from_file(picture.c_str());
	zub_leave_graphics();
	if (!s.picture)
		return false;

	for (int i = 0; i < picture_count; i++) {
		s.layers[i] = {&s, i};
		zub_add_main_render_callback(draw_picture, &s.layers[i]);
	}
	zub_add_raw_video_callback(nullptr, count_frame, &s);
	/* Let the first frames settle before measuring. */
	std::this_thread::sleep_for(std::chrono::milliseconds(500));

	uint32_t lagged = zub_get_lagged_frames();
	uint32_t total = zub_get_total_frames();
	uint64_t delivered = s.delivered;
	double cpu = process_cpu_seconds();
	std::this_thread::sleep_for(std::chrono::milliseconds((int)(seconds * 1000)));
	double cpu_used = process_cpu_seconds() - cpu;
	out->frames = s.delivered - delivered;
	out->lagged = zub_get_lagged_frames() - lagged;
	out->rendered = (zub_get_total_frames() - total) - out->lagged;
	out->avg_frame_ms = (double)zub_get_average_frame_time_ns() / 1e6;
	out->cpu_ms_per_frame = out->rendered ? cpu_used * 1000.0 / (double)out->rendered : 0.0;

	zub_remove_raw_video_callback(count_frame, &s);
	for (int i = 0; i < picture_count; i++)
		zub_remove_main_render_callback(draw_picture, &s.layers[i]);
	zub_enter_graphics();
	gs_texture_destroy(s.picture);
	zub_leave_graphics();
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	double seconds = argc > 1 ? atof(argv[1]) : 5.0;
	if (seconds <= 0.0)
		seconds = 5.0;

	char folder[] = "/tmp/bench-video-core-XXXXXX";
	if (!mkdtemp(folder))
		return 1;
	std::string picture = std::string(folder) + "/bars.png";
	if (run_timed({"ffmpeg", "-y", "-f", "lavfi", "-i", "smptehdbars=s=1920x1080", "-frames:v",
		       "1", picture}) < 0) {
		fprintf(stderr, "ffmpeg could not make the picture\n");
		return 1;
	}

	unsetenv("DISPLAY");
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);

	const canvas canvases[] = {{1280, 720, 30}, {1920, 1080, 60}};
	int status = 0;
	for (const canvas &c : canvases) {
		figures f = {};
		if (!run_canvas(c, picture, seconds, &f)) {
			fprintf(stderr, "%ux%u: video reset or picture failed\n", c.width,
				c.height);
			status = 1;
			break;
		}

		/* ffmpeg: the same picture scaled to the canvas and converted to NV12, as many
		 * frames as the core rendered. */
		uint64_t frames = f.rendered ? f.rendered : 1;
		std::string filter =
		    "scale=" + std::to_string(c.width) + ":" + std::to_string(c.height) +
		    ":flags=bicubic:out_color_matrix=bt709:out_range=tv,format=nv12";
		double ffmpeg_cpu = run_timed(
		    {"ffmpeg", "-loop", "1", "-framerate", std::to_string(c.fps), "-i", picture,
		     "-vf", filter, "-frames:v", std::to_string(frames), "-f", "null", "-"});
		double ffmpeg_ms = ffmpeg_cpu * 1000.0 / (double)frames;

		printf("%ux%u %u fps, %d pictures on llvmpipe, NV12:\n", c.width, c.height, c.fps,
		       picture_count);
		printf(
		    "  core:   %llu frames rendered, %llu delivered, average frame time %.2f ms, "
		    "CPU %.2f ms per rendered frame, lagged frames %u\n",
		    (unsigned long long)f.rendered, (unsigned long long)f.frames, f.avg_frame_ms,
		    f.cpu_ms_per_frame, f.lagged);
		printf("  ffmpeg: CPU %.2f ms/frame (filtergraph, one picture)\n", ffmpeg_ms);
		if (ffmpeg_cpu > 0.0)
			printf("  CPU ratio core/ffmpeg: %.2f\n", f.cpu_ms_per_frame / ffmpeg_ms);
	}

	zub_shutdown();
	std::remove(picture.c_str());
	rmdir(folder);
	return status;
}
