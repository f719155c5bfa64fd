/* Transition figures on llvmpipe: each transition of the scene-transitions module switches
 * between two 1080p pictures, drawn into a 1920x1080 target and read back, per frame, with
 * the progress swept across the switch.  In the same run ffmpeg's xfade blends the same two
 * pictures over the same number of frames (fade, fadeblack, wipeleft, slideleft); the CPU
 * ratios of the matching pairs are printed.
 *
 *   bench-transitions [FRAMES]   (default 120) */
#include "zub.h"
#include "zub-module.h"
#include "zub-source-filters.h"
#include "zub-source-object.h"

#include "gl-read-back.h"
#include "peer-process.h"

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t width = 1920, height = 1080;

/* Draws and reads back `frames` frames of a manual switch from a to b swept from 0 to
 * just below 1; CPU seconds per frame. */
double draw_frames(const char *id, zub_source_t *a, zub_source_t *b, int frames)
{
	zub_source_t *tr = zub_source_create_private(id, nullptr, nullptr);
	zub_enter_graphics();
	zub_source_video_tick(tr, 0.0f);
	zub_source_video_tick(a, 0.0f);
	zub_source_video_tick(b, 0.0f);
	zub_leave_graphics();
	zub_transition_set(tr, a);
	zub_transition_start(tr, ZUB_TRANSITION_MODE_MANUAL, 1000, b);

	double used;
	{
		ReadBackTarget target(width, height);
		const double start = bench_cpu_seconds();
		for (int f = 0; f < frames; f++) {
			zub_transition_set_manual_time(tr, 0.999f * (float)f / (float)frames);
			zub_enter_graphics();
			zub_source_video_tick(tr, 1.0f / 30.0f);
			target.frame([&] { zub_source_video_render(tr); });
			zub_leave_graphics();
		}
		used = bench_cpu_seconds() - start;
	}
	zub_source_release(tr);
	return used / frames;
}

/* ffmpeg's xfade of the two pictures over `frames` frames at 30 fps; CPU s per frame, or
 * a negative value when it fails. */
double xfade(const std::string &a, const std::string &b, const char *kind, int frames)
{
	const double seconds = frames / 30.0;
	const std::string length = std::to_string(seconds + 1.0);
	std::vector<std::string> args = {"ffmpeg",
					 "-y",
					 "-loglevel",
					 "error",
					 "-loop",
					 "1",
					 "-framerate",
					 "30",
					 "-t",
					 length,
					 "-i",
					 a,
					 "-loop",
					 "1",
					 "-framerate",
					 "30",
					 "-t",
					 length,
					 "-i",
					 b,
					 "-filter_complex",
					 std::string("[0:v][1:v]xfade=transition=") + kind +
					     ":duration=" + std::to_string(seconds) +
					     ":offset=0,format=rgba[out]",
					 "-map",
					 "[out]",
					 "-frames:v",
					 std::to_string(frames),
					 "-f",
					 "null",
					 "-"};
	peer::Options options;
	options.timeout_ms = 600000;
	peer::Result ff = peer::run(args, options);
	if (!ff.ok()) {
		fprintf(stderr, "ffmpeg xfade %s failed: %s\n", kind, ff.output.c_str());
		return -1.0;
	}
	return ff.cpu_seconds / frames;
}

} // namespace

int main(int argc, char **argv)
{
	int frames = argc > 1 ? atoi(argv[1]) : 120;
	if (frames <= 0)
		frames = 120;

	char folder[] = "/tmp/bench-transitions-XXXXXX";
	if (!mkdtemp(folder))
		return 1;
	const std::string dir = folder;
	const std::string pic_a = dir + "/a.png", pic_b = dir + "/b.png";
	if (!peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
			"smptehdbars=s=1920x1080", "-frames:v", "1", pic_a})
		 .ok() ||
	    !peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
			"testsrc2=s=1920x1080", "-frames:v", "1", pic_b})
		 .ok()) {
		fprintf(stderr, "ffmpeg could not make the pictures\n");
		return 1;
	}

	if (!bench_start_core(TAVI_CORE_DATA_DIR))
		return 1;
	zub_module_t *transitions = nullptr, *pictures = nullptr;
	if (zub_open_module(&transitions, SCENE_TRANSITIONS_MODULE, SCENE_TRANSITIONS_DATA) != 0 ||
	    !zub_init_module(transitions) ||
	    zub_open_module(&pictures, PICTURE_SOURCES_MODULE, PICTURE_SOURCES_DATA) != 0 ||
	    !zub_init_module(pictures)) {
		fprintf(stderr, "the modules did not load\n");
		return 1;
	}

	if (!bench_reset_video(TAVI_GFX_OPENGL_MODULE, width, height))
		return 1;

	zub_source_t *a = bench_image_source(pic_a);
	zub_source_t *b = bench_image_source(pic_b);

	const struct {
		const char *id;
		const char *xfade; /* the matching ffmpeg transition, or null */
	} kinds[] = {
	    {"cut_transition", nullptr},
	    {"fade_transition", "fade"},
	    {"fade_to_color_transition", "fadeblack"},
	    {"swipe_transition", "wipeleft"},
	    {"slide_transition", "slideleft"},
	    {"wipe_transition", nullptr},
	};
	std::vector<double> ours;
	draw_frames("fade_transition", a, b, 5);
	for (const auto &k : kinds)
		ours.push_back(draw_frames(k.id, a, b, frames));

	zub_source_release(a);
	zub_source_release(b);
	zub_shutdown();

	printf("Transitions between two 1080p pictures, %d frames (llvmpipe, read back)\n", frames);
	printf("  %-26s %12s  %-10s %12s %8s\n", "transition", "ms CPU/frame", "xfade",
	       "ms CPU/frame", "ratio");
	for (size_t i = 0; i < sizeof(kinds) / sizeof(kinds[0]); i++) {
		if (!kinds[i].xfade) {
			printf("  %-26s %12.3f  %-10s %12s %8s\n", kinds[i].id, ours[i] * 1000.0,
			       "-", "-", "-");
			continue;
		}
		const double theirs = xfade(pic_a, pic_b, kinds[i].xfade, frames);
		printf("  %-26s %12.3f  %-10s %12.3f %8.2f\n", kinds[i].id, ours[i] * 1000.0,
		       kinds[i].xfade, theirs * 1000.0, theirs > 0 ? ours[i] / theirs : 0.0);
	}
	return 0;
}
