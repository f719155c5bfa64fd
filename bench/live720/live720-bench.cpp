// live720: the studio's live show beside the ffmpeg command line doing the same work, to the
// same local ingest, one after the other, three runs each.  Both compose a 30 fps picture
// (navy background, the show's picture at (320, 120), "Tavicast live show" in DejaVu Sans 48
// at (320, 560)), play the looped 1 kHz tone, encode x264 veryfast CBR 2500 kb/s with a
// keyframe a second and AAC 160 kb/s, push to nginx-rtmp in real time and record the same
// media to an FLV file.  For each it prints the medians of CPU seconds per stream second,
// peak memory, the frames the ingest recorded, dropped and lagged frames and the time from
// start to the first picture at the ingest; then the ratios.
//
// Scenes: "still" (the picture) and "motion" (a 640x360 30 fps H.264 clip, made here with
// ffmpeg, looped in the picture's place; ffmpeg decodes and overlays the same clip).  Both
// run pinned to the same CPUs (default "0,1": a two-core machine) through taskset.  Every
// run of the benchmark works in a fresh folder of its own under the build tree.
//
// Usage: bench-live720 [seconds] [cpus] [--scene still|motion] [--size WxH]
//        (default 20 "0,1" still 1280x720; cpus "" runs unpinned)
#include "nginx-rtmp.h"
#include "peer-process.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kRuns = 3;

struct Figures {
	bool ran = false;
	double cpu_per_second = 0;
	double peak_mib = 0;
	double received = -1; /* video frames in the ingest's recording */
	double dropped = -1;
	double lagged = -1;
	double first_picture_s = -1; /* from start to the first picture at the ingest */
};

struct Setup {
	int seconds = 20;
	std::string cpus = "0,1";
	std::string scene = "still";
	std::string size = "1280x720";
	std::string clip; /* the motion scene's clip */
	std::string dir;  /* this run's own folder */
};

std::string read_file(const std::string &path)
{
	std::ifstream in(path);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

/* The number after the last `label` in text; -1 when it is not there. */
long number_after(const std::string &text, const std::string &label)
{
	const size_t at = text.rfind(label);
	if (at == std::string::npos)
		return -1;
	return strtol(text.c_str() + at + label.size(), nullptr, 10);
}

/* Video frames of a recording, counted by ffprobe. */
long recorded_frames(const std::string &path)
{
	const peer::Result probe =
	    peer::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
		       "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path},
		      60000);
	return probe.ok() ? strtol(probe.output.c_str(), nullptr, 10) : -1;
}

/* True once the FLV file at path holds a whole video tag that is a picture (not the
 * decoder's set-up record). */
bool has_picture(const std::string &path)
{
	const std::string flv = read_file(path);
	size_t at = 13; /* the file header and the first tag size */
	while (at + 11 <= flv.size()) {
		const auto byte = [&](size_t i) { return (size_t)(uint8_t)flv[at + i]; };
		const size_t size = byte(1) << 16 | byte(2) << 8 | byte(3);
		if (at + 11 + size > flv.size())
			return false;
		/* a video tag, AVC, packet type 1 */
		if (byte(0) == 9 && size >= 2 && (byte(11) & 0x0F) == 7 && byte(12) == 1)
			return true;
		at += 11 + size + 4;
	}
	return false;
}

/* args run under taskset when cpus is not empty, standard error into err_path; the time
 * from its start until the ingest's recording `watch` holds a picture goes to *first_s
 * (-1 when none came). */
peer::Result run_pinned(const std::string &cpus, std::vector<std::string> args,
			const std::string &err_path, int timeout_ms, const std::string &watch,
			double *first_s)
{
	if (!cpus.empty())
		args.insert(args.begin(), {"taskset", "-c", cpus});
	/* exec keeps one process, so its usage is the program's own. */
	std::vector<std::string> full = {"sh", "-c", "exec \"$@\" 2>\"$0\"", err_path};
	full.insert(full.end(), args.begin(), args.end());

	*first_s = -1;
	std::atomic<bool> done{false};
	const auto start = std::chrono::steady_clock::now();
	std::thread watcher([&] {
		while (!done) {
			if (has_picture(watch)) {
				*first_s = std::chrono::duration<double>(
					       std::chrono::steady_clock::now() - start)
					       .count();
				return;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	});
	peer::Result result = peer::run(full, timeout_ms);
	done = true;
	watcher.join();
	return result;
}

Figures run_studio(NginxRtmp &ingest, const Setup &setup, int sessions_before, int run_no)
{
	Figures figures;
	const std::string key = "studio-" + std::to_string(run_no);
	std::vector<std::string> args = {
	    LIVE_SHOW, "--seconds", std::to_string(setup.seconds), "--url", ingest.url(), "--key",
	    key,       "--record",  setup.dir + "/" + key + ".flv", "--size", setup.size};
	if (!setup.clip.empty())
		args.insert(args.end(), {"--clip", setup.clip});
	const peer::Result run =
	    run_pinned(setup.cpus, args, setup.dir + "/" + key + ".log",
		       (setup.seconds + 120) * 1000, ingest.recording(key), &figures.first_picture_s);
	if (!run.ok()) {
		fprintf(stderr, "the live show failed:\n%s\n", run.output.c_str());
		return figures;
	}
	ingest.wait_sessions_ended(sessions_before + 1, 20000);
	figures.ran = true;
	figures.cpu_per_second = run.cpu_seconds / setup.seconds;
	figures.peak_mib = run.peak_rss_kb / 1024.0;
	figures.received = recorded_frames(ingest.recording(key));
	figures.dropped = number_after(run.output, "dropped ");
	figures.lagged = number_after(run.output, "lagged ");
	return figures;
}

Figures run_ffmpeg(NginxRtmp &ingest, const Setup &setup, int sessions_before, int run_no)
{
	Figures figures;
	const std::string key = "ffmpeg-" + std::to_string(run_no);
	const bool clip = !setup.clip.empty();
	const std::string graph =
	    std::string(clip ? "[0:v][1:v]overlay=320:120," : "[0:v][1:v]overlay=320:120:shortest=1,") +
	    "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
	    "text='Tavicast live show':fontsize=48:fontcolor=white:x=320:y=560,"
	    "format=yuv420p[v]";
	const std::string tee =
	    "[f=flv]" + ingest.url() + "/" + key + "|[f=flv]" + setup.dir + "/" + key + ".flv";
	const std::string err = setup.dir + "/" + key + ".log";
	std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-y", "-re", "-f",
					 "lavfi", "-i", "color=c=0x1E3A5A:s=" + setup.size + ":r=30"};
	if (clip)
		args.insert(args.end(), {"-re", "-stream_loop", "-1", "-i", setup.clip});
	else
		args.insert(args.end(), {"-re", "-loop", "1", "-framerate", "30", "-i", SHOW_PICTURE});
	// clang-format off
	args.insert(args.end(), {
	    "-re", "-stream_loop", "-1", "-i", SHOW_TONE,
	    "-filter_complex", graph, "-map", "[v]", "-map", "2:a", "-t", std::to_string(setup.seconds),
	    "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-minrate", "2500k",
	    "-maxrate", "2500k", "-bufsize", "2500k", "-g", "30", "-keyint_min", "30",
	    "-sc_threshold", "0", "-x264-params", "filler=1",
	    "-c:a", "aac", "-b:a", "160k", "-ar", "48000", "-ac", "2",
	    "-flags", "+global_header", "-f", "tee", tee});
	// clang-format on
	const peer::Result run = run_pinned(setup.cpus, args, err, (setup.seconds + 120) * 1000,
					    ingest.recording(key), &figures.first_picture_s);
	const std::string log = read_file(err);
	if (!run.ok()) {
		fprintf(stderr, "ffmpeg failed:\n%s\n", log.c_str());
		return figures;
	}
	ingest.wait_sessions_ended(sessions_before + 1, 20000);
	figures.ran = true;
	figures.cpu_per_second = run.cpu_seconds / setup.seconds;
	figures.peak_mib = run.peak_rss_kb / 1024.0;
	figures.received = recorded_frames(ingest.recording(key));
	/* Its progress line names drop= and dup= only once they are not 0.  It has no lag
	 * count: a picture it repeats because the next came late is the nearest it reports. */
	figures.dropped = std::max(0L, number_after(log, "drop="));
	figures.lagged = std::max(0L, number_after(log, "dup="));
	return figures;
}

/* The median of one figure over the runs that ran. */
double median(const std::vector<Figures> &runs, double Figures::*field)
{
	std::vector<double> values;
	for (const Figures &f : runs)
		if (f.ran)
			values.push_back(f.*field);
	if (values.empty())
		return -1;
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

void print(const char *name, const std::vector<Figures> &runs, const char *lagged_note)
{
	for (const Figures &f : runs)
		printf("  %-7s run  %6.3f CPU s/s  peak %6.1f MiB  frames %4.0f  dropped %.0f  "
		       "lagged %.0f  first picture %.2f s\n",
		       name, f.cpu_per_second, f.peak_mib, f.received, f.dropped, f.lagged,
		       f.first_picture_s);
	printf("%-8s %6.3f CPU s/s  peak %6.1f MiB  ingest frames %4.0f  dropped %.0f  lagged "
	       "%.0f%s  first picture %.2f s  (medians of %d)\n",
	       name, median(runs, &Figures::cpu_per_second), median(runs, &Figures::peak_mib),
	       median(runs, &Figures::received), median(runs, &Figures::dropped),
	       median(runs, &Figures::lagged), lagged_note,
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
	const peer::Result made = peer::run(
	    {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
	     "testsrc2=s=640x360:r=30:d=10", "-c:v", "libx264", "-preset", "veryfast", "-g", "30",
	     "-pix_fmt", "yuv420p", setup.clip},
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
		studio.push_back(run_studio(ingest, setup, sessions++, i));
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
	printf("peak memory ratio studio/ffmpeg: %.2f (target <= 1.20)\n",
	       median(studio, &Figures::peak_mib) / median(ffmpeg, &Figures::peak_mib));
	printf("first picture studio - ffmpeg: %+.2f s (target <= +0.30)\n",
	       median(studio, &Figures::first_picture_s) -
		   median(ffmpeg, &Figures::first_picture_s));
	return 0;
}
