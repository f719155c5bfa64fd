// live720: the studio's live show beside the ffmpeg command line doing the same work, in one
// run, to the same local ingest.  Both compose a 1280x720 30 fps picture (navy background,
// the show's picture at (320, 120), "Tavicast live show" in DejaVu Sans 48 at (320, 560)),
// play the looped 1 kHz tone, encode x264 veryfast CBR 2500 kb/s with a keyframe a second
// and AAC 160 kb/s, push to nginx-rtmp in real time and record the same media to an FLV
// file.  For each it prints CPU seconds per stream second, peak memory, the frames the ingest
// recorded, and dropped and lagged frames; then the ratio of the two CPU figures.
//
// Both run pinned to the same CPUs (default "0,1": a two-core machine) through taskset.
//
// Usage: bench-live720 [seconds] [cpus]   (default 20 "0,1"; cpus "" runs unpinned)
#include "nginx-rtmp.h"
#include "peer-process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

struct Figures {
	bool ran = false;
	double cpu_per_second = 0;
	long peak_rss_kb = 0;
	long received = -1; /* video frames in the ingest's recording */
	long dropped = -1;
	long lagged = -1;
	std::string lagged_note;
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

/* args run under taskset when cpus is not empty, standard error into err_path. */
peer::Result run_pinned(const std::string &cpus, std::vector<std::string> args,
			const std::string &err_path, int timeout_ms)
{
	if (!cpus.empty())
		args.insert(args.begin(), {"taskset", "-c", cpus});
	/* exec keeps one process, so its usage is the program's own. */
	std::vector<std::string> full = {"sh", "-c", "exec \"$@\" 2>\"$0\"", err_path};
	full.insert(full.end(), args.begin(), args.end());
	return peer::run(full, timeout_ms);
}

Figures run_studio(NginxRtmp &ingest, const std::string &dir, int seconds, const std::string &cpus)
{
	Figures figures;
	const std::string key = "studio";
	const peer::Result run =
	    run_pinned(cpus,
		       {LIVE_SHOW, "--seconds", std::to_string(seconds), "--url", ingest.url(),
			"--key", key, "--record", dir + "/studio.flv"},
		       dir + "/studio.log", (seconds + 120) * 1000);
	if (!run.ok()) {
		fprintf(stderr, "the live show failed:\n%s\n", run.output.c_str());
		return figures;
	}
	ingest.wait_sessions_ended(1, 20000);
	figures.ran = true;
	figures.cpu_per_second = run.cpu_seconds / seconds;
	figures.peak_rss_kb = run.peak_rss_kb;
	figures.received = recorded_frames(ingest.recording(key));
	figures.dropped = number_after(run.output, "dropped ");
	figures.lagged = number_after(run.output, "lagged ");
	return figures;
}

Figures run_ffmpeg(NginxRtmp &ingest, const std::string &dir, int seconds, const std::string &cpus)
{
	Figures figures;
	const std::string key = "ffmpeg";
	const std::string graph =
	    "[0:v][1:v]overlay=320:120:shortest=1,"
	    "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
	    "text='Tavicast live show':fontsize=48:fontcolor=white:x=320:y=560,"
	    "format=yuv420p[v]";
	const std::string tee =
	    "[f=flv]" + ingest.url() + "/" + key + "|[f=flv]" + dir + "/ffmpeg.flv";
	const std::string err = dir + "/ffmpeg.log";
	// clang-format off
	const std::vector<std::string> args = {
	    "ffmpeg", "-nostdin", "-hide_banner", "-y",
	    "-re", "-f", "lavfi", "-i", "color=c=0x1E3A5A:s=1280x720:r=30",
	    "-re", "-loop", "1", "-framerate", "30", "-i", SHOW_PICTURE,
	    "-re", "-stream_loop", "-1", "-i", SHOW_TONE,
	    "-filter_complex", graph, "-map", "[v]", "-map", "2:a", "-t", std::to_string(seconds),
	    "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-minrate", "2500k",
	    "-maxrate", "2500k", "-bufsize", "2500k", "-g", "30", "-keyint_min", "30",
	    "-sc_threshold", "0", "-x264-params", "filler=1",
	    "-c:a", "aac", "-b:a", "160k", "-ar", "48000", "-ac", "2",
	    "-flags", "+global_header", "-f", "tee", tee};
	// clang-format on
	const peer::Result run = run_pinned(cpus, args, err, (seconds + 120) * 1000);
	const std::string log = read_file(err);
	if (!run.ok()) {
		fprintf(stderr, "ffmpeg failed:\n%s\n", log.c_str());
		return figures;
	}
	ingest.wait_sessions_ended(2, 20000);
	figures.ran = true;
	figures.cpu_per_second = run.cpu_seconds / seconds;
	figures.peak_rss_kb = run.peak_rss_kb;
	figures.received = recorded_frames(ingest.recording(key));
	/* Its progress line names drop= and dup= only once they are not 0.  It has no lag
	 * count: a picture it repeats because the next came late is the nearest it reports. */
	figures.dropped = std::max(0L, number_after(log, "drop="));
	figures.lagged = std::max(0L, number_after(log, "dup="));
	figures.lagged_note = " (duplicated)";
	return figures;
}

void print(const char *name, const Figures &f)
{
	printf("%-8s %8.3f CPU s/s  peak %7.1f MiB  ingest frames %5ld  dropped %ld  lagged "
	       "%ld%s\n",
	       name, f.cpu_per_second, f.peak_rss_kb / 1024.0, f.received, f.dropped, f.lagged,
	       f.lagged_note.c_str());
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? atoi(argv[1]) : 20;
	const std::string cpus = argc > 2 ? argv[2] : "0,1";
	if (seconds < 1) {
		fprintf(stderr, "usage: %s [seconds] [cpus]\n", argv[0]);
		return 2;
	}

	const std::string dir = BENCH_DIR;
	NginxRtmp ingest(dir);
	if (!ingest.start()) {
		fprintf(stderr, "nginx with its RTMP module did not start\n");
		return 1;
	}
	printf("live720: %d s of 1280x720 30 fps to nginx-rtmp on 127.0.0.1:%d, CPUs %s\n", seconds,
	       ingest.port(), cpus.empty() ? "all" : cpus.c_str());
	fflush(stdout);

	const Figures studio = run_studio(ingest, dir, seconds, cpus);
	const Figures ffmpeg = run_ffmpeg(ingest, dir, seconds, cpus);
	print("studio", studio);
	print("ffmpeg", ffmpeg);
	if (!studio.ran || !ffmpeg.ran)
		return 1;
	printf("CPU ratio studio/ffmpeg: %.2f (target <= 1.00)\n",
	       studio.cpu_per_second / ffmpeg.cpu_per_second);
	return 0;
}
