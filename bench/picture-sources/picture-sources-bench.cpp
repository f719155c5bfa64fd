/* Picture-source figures on llvmpipe: 20 image sources drawn over a 1080p background
 * image source into a 1920x1080 target and read back, per frame; and the cost of a
 * slideshow change of its 20-picture list (pictures reused, and loaded afresh).  In the
 * same run ffmpeg overlays the same 20 pictures on the same background
 * (-filter_complex overlay) for the same number of frames; the CPU ratio is printed.
 *
 *   bench-picture-sources [FRAMES]   (default 120) */
#include "zub.h"
#include "zub-module.h"
#include "zub-source-filters.h"
#include "zub-source-object.h"

#include "gl-read-back.h"
#include "peer-process.h"

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int picture_count = 20;
constexpr uint32_t width = 1920, height = 1080;
constexpr uint32_t pic_cx = 384, pic_cy = 216;

double wall_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Where picture i goes: a 5 x 4 grid. */
void position(int i, int *x, int *y)
{
	*x = (i % 5) * (int)pic_cx;
	*y = (i / 5) * (int)pic_cy;
}

/* Draws and reads back `frames` frames; CPU seconds per frame. */
double draw_frames(zub_source_t *background, const std::vector<zub_source_t *> &pictures,
		   int frames)
{
	ReadBackTarget target(width, height);
	const double start = bench_cpu_seconds();
	for (int f = 0; f < frames; f++) {
		target.frame([&] {
			zub_source_video_render(background);
			for (int i = 0; i < picture_count; i++) {
				int x, y;
				position(i, &x, &y);
				gs_matrix_push();
				gs_matrix_translate3f((float)x, (float)y, 0.0f);
				zub_source_video_render(pictures[i]);
				gs_matrix_pop();
			}
		});
	}
	const double used = bench_cpu_seconds() - start;
	return used / frames;
}

/* Seconds of one slideshow list change, averaged over `count` changes. */
double slideshow_changes(const std::vector<std::string> &files, int count, bool fresh)
{
	zub_source_t *show = zub_source_create_private("slideshow", "bench", nullptr);
	zub_source_video_tick(show, 0.0f);
	const double start = wall_seconds();
	for (int c = 0; c < count; c++) {
		zub_data_t *settings = zub_data_create();
		zub_data_array_t *array = zub_data_array_create();
		for (int i = 0; i < picture_count; i++) {
			zub_data_t *item = zub_data_create();
			zub_data_set_string(item, "value", files[(i + c) % picture_count].c_str());
			zub_data_array_push_back(array, item);
			zub_data_release(item);
		}
		zub_data_set_array(settings, "files", array);
		zub_data_array_release(array);
		if (fresh) {
			/* An empty list first releases every picture, so the next loads them. */
			zub_data_t *empty = zub_data_create_from_json("{\"files\":[]}");
			zub_source_update(show, empty);
			zub_source_video_tick(show, 0.0f);
			zub_data_release(empty);
		}
		zub_source_update(show, settings);
		zub_source_video_tick(show, 0.0f);
		zub_data_release(settings);
	}
	const double used = wall_seconds() - start;
	zub_source_release(show);
	return used / count;
}

} // namespace

int main(int argc, char **argv)
{
	int frames = argc > 1 ? atoi(argv[1]) : 120;
	if (frames <= 0)
		frames = 120;

	char folder[] = "/tmp/bench-picture-sources-XXXXXX";
	if (!mkdtemp(folder))
		return 1;
	const std::string dir = folder;
	const std::string background = dir + "/background.png";
	std::vector<std::string> files;
	bool made = peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
			       "smptehdbars=s=1920x1080", "-frames:v", "1", background})
			.ok() &&
		    peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
			       "testsrc2=s=384x216:r=20", "-frames:v", "20", dir + "/pic%02d.png"})
			.ok();
	for (int i = 1; i <= picture_count; i++) {
		char name[32];
		snprintf(name, sizeof(name), "/pic%02d.png", i);
		files.push_back(dir + name);
	}
	if (!made) {
		fprintf(stderr, "ffmpeg could not make the pictures\n");
		return 1;
	}

	if (!bench_start_core(TAVI_CORE_DATA_DIR))
		return 1;
	zub_module_t *module = nullptr;
	if (zub_open_module(&module, PICTURE_SOURCES_MODULE, PICTURE_SOURCES_DATA) != 0 ||
	    !zub_init_module(module)) {
		fprintf(stderr, "the picture-sources module did not load\n");
		return 1;
	}

	if (!bench_reset_video(TAVI_GFX_OPENGL_MODULE, width, height))
		return 1;

	zub_source_t *back = bench_image_source(background);
	std::vector<zub_source_t *> pictures;
	for (const std::string &f : files)
		pictures.push_back(bench_image_source(f));

	draw_frames(back, pictures, 5);
	const double ours = draw_frames(back, pictures, frames);
	const double reuse = slideshow_changes(files, 20, false);
	const double fresh = slideshow_changes(files, 5, true);

	for (zub_source_t *p : pictures)
		zub_source_release(p);
	zub_source_release(back);
	zub_shutdown();

	/* ffmpeg: the background looped, each picture looped and overlaid at its place. */
	std::vector<std::string> args = {"ffmpeg", "-y", "-loglevel", "error",
					 "-loop",  "1",  "-i",        background};
	std::string graph;
	std::string last = "[0:v]";
	for (int i = 0; i < picture_count; i++) {
		args.insert(args.end(), {"-loop", "1", "-i", files[i]});
		int x, y;
		position(i, &x, &y);
		const std::string out =
		    i + 1 == picture_count ? "[out]" : "[v" + std::to_string(i) + "]";
		graph += last + "[" + std::to_string(i + 1) + ":v]overlay=" + std::to_string(x) +
			 ":" + std::to_string(y) + out + (i + 1 == picture_count ? "" : ";");
		last = out;
	}
	args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-frames:v",
				 std::to_string(frames), "-pix_fmt", "rgba", "-f", "null", "-"});
	peer::Options options;
	options.timeout_ms = 600000;
	peer::Result ff = peer::run(args, options);
	if (!ff.ok()) {
		fprintf(stderr, "ffmpeg overlay failed: %s\n", ff.output.c_str());
		return 1;
	}
	const double theirs = ff.cpu_seconds / frames;

	printf("20 image sources over a 1080p background, %d frames (llvmpipe, read back)\n",
	       frames);
	printf("  tavicast:        %8.3f ms CPU per frame\n", ours * 1000.0);
	printf("  ffmpeg overlay:  %8.3f ms CPU per frame\n", theirs * 1000.0);
	printf("  ratio (tavicast / ffmpeg): %.2f\n", theirs > 0 ? ours / theirs : 0.0);
	printf("slideshow change of 20 pictures\n");
	printf("  pictures reused: %8.3f ms\n", reuse * 1000.0);
	printf("  loaded afresh:   %8.3f ms\n", fresh * 1000.0);
	return 0;
}
