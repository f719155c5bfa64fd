// live720: the studio's live show beside the ffmpeg command line doing the same work, to the
// same local ingest, one after the other, three runs each.  Both compose a 30 fps picture
// (navy background, the show's picture at (320, 120), "Tavicast live show" in DejaVu Sans 48
// at (320, 560)), play the looped 1 kHz tone, encode x264 veryfast CBR 2500 kb/s with a
// keyframe a second and AAC 160 kb/s, push to nginx-rtmp in real time and record the same
// media to an FLV file.  For each it prints the medians of CPU seconds per stream second
// (split into the software rasteriser's threads and the rest), peak memory, the frames the
// ingest recorded, dropped and lagged frames and the time from start to the first picture
// at the ingest; then the ratios, also of the CPU without the rasteriser.
//
// Scenes: "still" (the picture) and "motion" (a 640x360 30 fps H.264 clip, made here with
// ffmpeg, looped in the picture's place; ffmpeg decodes and overlays the same clip).  Both
// run pinned to the same CPUs (default "0,1": a two-core machine) through taskset.  Every
// run of the benchmark works in a fresh folder of its own under the build tree.
//
// Usage: bench-live720 [seconds] [cpus] [--scene still|motion] [--size WxH]
//        (default 20 "0,1" still 1280x720; cpus "" runs unpinned)
#include "live720-ways.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace live720;

namespace
{

/* The median of one figure over the runs that ran. */
double median(const std::vector<Figures> &runs, const std::function<double(const Figures &)> &field)
{
	std::vector<double> values;
	for (const Figures &f : runs)
		if (f.ran)
			values.push_back(field(f));
	if (values.empty())
		return -1;
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

double without_rasteriser(const Figures &f)
{
	return f.cpu_per_second - f.rasteriser_per_second;
}

void print(const char *name, const std::vector<Figures> &runs, const char *lagged_note)
{
	for (const Figures &f : runs)
		printf("  %-7s run  %6.3f CPU s/s (rasteriser %.3f, rest %.3f)  peak %6.1f MiB  "
		       "frames %4.0f  dropped %.0f  lagged %.0f  first picture %.2f s\n",
		       name, f.cpu_per_second, f.rasteriser_per_second, without_rasteriser(f),
		       f.peak_mib, f.received, f.dropped, f.lagged, f.first_picture_s);
	printf("%-8s %6.3f CPU s/s (rasteriser %.3f, rest %.3f)  peak %6.1f MiB  ingest frames "
	       "%4.0f  dropped %.0f  lagged %.0f%s  first picture %.2f s  (medians of %d)\n",
	       name, median(runs, &Figures::cpu_per_second),
	       median(runs, &Figures::rasteriser_per_second), median(runs, without_rasteriser),
	       median(runs, &Figures::peak_mib), median(runs, &Figures::received),
	       median(runs, &Figures::dropped), median(runs, &Figures::lagged), lagged_note,
	       median(runs, &Figures::first_picture_s), kRuns);
}

bool parse(int argc, char **argv, Setup &setup)
{
	int positional = 0;
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		if ((arg == "--scene" || arg == "--size") && i + 1 < argc) {
			(arg == "--scene" ? setup.scene : setup.size) = argv[++i];
		} else if (positional == 0) {
			setup.seconds = atoi(arg.c_str());
			positional++;
		} else if (positional == 1) {
			setup.cpus = arg;
			positional++;
		} else {
			return false;
		}
	}
	unsigned w = 0, h = 0;
	return setup.seconds >= 1 && (setup.scene == "still" || setup.scene == "motion") &&
	       sscanf(setup.size.c_str(), "%ux%u", &w, &h) == 2 && w >= 960 && h >= 640;
}

/* The motion scene's clip: 10 s of a moving test picture, 640x360 30 fps H.264. */
bool make_clip(Setup &setup)
{
	setup.clip = setup.dir + "/motion-clip.mp4";
	const peer::Result made =
	    peer::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
		       "testsrc2=s=640x360:r=30:d=10", "-c:v", "libx264", "-preset", "veryfast",
		       "-g", "30", "-pix_fmt", "yuv420p", setup.clip},
		      120000);
	return made.ok();
}

} // namespace

int main(int argc, char **argv)
{
	Setup setup;
	if (!parse(argc, argv, setup)) {
		fprintf(stderr, "usage: %s [seconds] [cpus] [--scene still|motion] [--size WxH]\n",
			argv[0]);
		return 2;
	}

	/* A fresh folder per run: two benchmarks at once must not share files. */
	std::string pattern = std::string(BENCH_DIR) + "/run-XXXXXX";
	std::vector<char> dir(pattern.begin(), pattern.end());
	dir.push_back('\0');
	if (!mkdtemp(dir.data())) {
		fprintf(stderr, "could not make a folder under %s\n", BENCH_DIR);
		return 1;
	}
	setup.dir = dir.data();
	if (setup.scene == "motion" && !make_clip(setup)) {
		fprintf(stderr, "ffmpeg could not make the motion clip\n");
		return 1;
	}

	NginxRtmp ingest(setup.dir);
	if (!ingest.start()) {
		fprintf(stderr, "nginx with its RTMP module did not start\n");
		return 1;
	}
	printf("live720: %d s of %s 30 fps, scene %s, to nginx-rtmp on 127.0.0.1:%d, CPUs %s, "
	       "files in %s\n",
	       setup.seconds, setup.size.c_str(), setup.scene.c_str(), ingest.port(),
	       setup.cpus.empty() ? "all" : setup.cpus.c_str(), setup.dir.c_str());
	fflush(stdout);

	std::vector<Figures> studio, ffmpeg;
	int sessions = 0;
	for (int i = 0; i < kRuns; i++) {
		studio.push_back(run_live_show(ingest, setup, sessions++, i));
		ffmpeg.push_back(run_ffmpeg(ingest, setup, sessions++, i));
	}
	print("studio", studio, "");
	print("ffmpeg", ffmpeg, " (duplicated)");
	const double cpu = median(studio, &Figures::cpu_per_second);
	const double cpu_ffmpeg = median(ffmpeg, &Figures::cpu_per_second);
	if (cpu < 0 || cpu_ffmpeg <= 0)
		return 1;
	const bool large = setup.size != "1280x720";
	printf("CPU ratio studio/ffmpeg: %.2f (target <= %.2f)\n", cpu / cpu_ffmpeg,
	       large ? 1.2 : 1.0);
	printf("CPU ratio studio/ffmpeg without the rasteriser: %.2f (target <= %.2f)\n",
	       median(studio, without_rasteriser) / median(ffmpeg, without_rasteriser),
	       setup.scene == "motion" ? 1.1 : 1.0);
	printf("peak memory ratio studio/ffmpeg: %.2f (target <= 1.20)\n",
	       median(studio, &Figures::peak_mib) / median(ffmpeg, &Figures::peak_mib));
	printf("first picture studio - ffmpeg: %+.2f s (target <= +0.30)\n",
	       median(studio, &Figures::first_picture_s) -
		   median(ffmpeg, &Figures::first_picture_s));
	return 0;
}
