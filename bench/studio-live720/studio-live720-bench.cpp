// studio-live720: the studio's go-live beside the ffmpeg command line doing the same work.
// The studio's run is tavi-studio-demo (Tavicast64 signed in to the live-service stand-in,
// the host's steps played on its buttons, live to a local nginx-rtmp for the given seconds,
// its scene the live show's: colour, the 640x360 picture, the text line, the looped tone,
// x264 veryfast 2500 kb/s, AAC 160 kb/s); its figures are those of the whole Tavicast64
// process (CPU seconds per stream second, peak memory) and of its recording and log, and,
// read from the program's threads while it runs, the CPU of the live period (from the
// push's start to its stop, as its log tells them) split into the software rasteriser's
// threads and the rest, and the cost of the idle program over 10 s before it goes live
// (the demo leaves the signed-in window idle for a while first).  Then
// the ffmpeg command line of bench-live720 and the headless live show (tavi-live-show), both
// pushing in real time to one local nginx-rtmp, so the cost of the window shows.  All three
// run one after the other pinned to the same CPUs through taskset (the demo with its
// display, audio daemon, stand-in and ingest); each benchmark run has a fresh folder.  The
// ratios to ffmpeg are printed with and without the rasteriser's threads.
//
// Usage: bench-studio-live720 [seconds] [cpus]   (default 20 "0,1"; cpus "" runs unpinned)
#include "live720-ways.h"

#include <dirent.h>
#include <stdlib.h>

using namespace live720;

namespace
{

/* The number after label in the demo's summary ("  label:   value"); -1 when missing. */
double summary_value(const std::string &text, const std::string &label)
{
	const size_t at = text.rfind("  " + label + ":");
	if (at == std::string::npos)
		return -1;
	const char *value = text.c_str() + at + label.size() + 3;
	while (*value == ' ')
		value++;
	return *value == '-' ? -1 : atof(value);
}

/* The newest log file of the demo's program; "" when there is none yet. */
std::string newest_log()
{
	const std::string folder = std::string(STUDIO_DEMO_FOLDER) + "/config/tavi/logs";
	std::string newest;
	if (DIR *dir = opendir(folder.c_str())) {
		while (dirent *e = readdir(dir)) {
			const std::string name = e->d_name;
			/* Names are the start time: the greatest is the newest. */
			if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 &&
			    name > newest)
				newest = name;
		}
		closedir(dir);
	}
	return newest.empty() ? "" : folder + "/" + newest;
}

/* The program's CPU over two stretches, marked from its log while it runs: 10 s of the
 * idle window (from a second after the start-up completed, when it ends before the push
 * starts) and the live period (the push's start to its stop). */
struct Periods {
	using clock = std::chrono::steady_clock;
	struct Mark {
		bool set = false;
		clock::time_point at;
		ThreadTimes threads;
	};
	Mark startup, idle_from, idle_to, live_from, live_to;
	bool went_live_early = false;

	static void note(Mark &mark, const ThreadTimes &now) { mark = {true, clock::now(), now}; }
	/* CPU seconds per second between two marks; all -1 when either is missing. */
	static CpuSplit rate(const Mark &from, const Mark &to)
	{
		if (!from.set || !to.set || to.at <= from.at)
			return {-1, -1};
		const double seconds = std::chrono::duration<double>(to.at - from.at).count();
		const CpuSplit used = cpu_between(from.threads, to.threads);
		return {used.total / seconds, used.rasteriser / seconds};
	}

	void sample(const ThreadTimes &now)
	{
		const std::string path = newest_log();
		const std::string log = path.empty() ? "" : read_file(path);
		const bool live = log.find("onRtmpStarted") != std::string::npos;
		if (!startup.set && log.find("==== Startup complete") != std::string::npos)
			note(startup, now);
		if (startup.set && !idle_from.set && !live &&
		    clock::now() - startup.at >= std::chrono::seconds(1))
			note(idle_from, now);
		if (idle_from.set && !idle_to.set &&
		    clock::now() - idle_from.at >= std::chrono::seconds(10)) {
			if (live)
				went_live_early = true;
			else
				note(idle_to, now);
		}
		if (live && !live_from.set)
			note(live_from, now);
		if (live_from.set && !live_to.set &&
		    log.find("onRtmpStopping") != std::string::npos)
			note(live_to, now);
	}
};

/* The seconds the demo leaves the window idle before going live: the 10 s measured after
 * a second of settling, and room for the log's marks. */
constexpr int kIdleSeconds = 13;

Figures run_demo(const Setup &setup, std::string &summary, CpuSplit &live, CpuSplit &idle)
{
	Figures f;
	double first = -1;
	Periods periods;
	ThreadWatch threads("Tavicast64",
			    [&periods](int, const ThreadTimes &now) { periods.sample(now); });
	const peer::Result run =
	    run_pinned(setup.cpus,
		       {STUDIO_DEMO, "--seconds", std::to_string(setup.seconds), "--idle",
			std::to_string(kIdleSeconds)},
		       setup.dir + "/studio-demo.log", (setup.seconds + kIdleSeconds + 180) * 1000,
		       setup.dir + "/none.flv", &first);
	threads.stop();
	summary = run.output;
	if (!run.ok()) {
		fprintf(stderr, "tavi-studio-demo failed (exit %d):\n%s\n", run.exit_status,
			run.output.c_str());
		return f;
	}
	live = Periods::rate(periods.live_from, periods.live_to);
	idle = Periods::rate(periods.idle_from, periods.idle_to);
	if (periods.went_live_early)
		fprintf(stderr, "the program went live before 10 s of idle were measured\n");
	f.ran = true;
	f.cpu_per_second = summary_value(summary, "Tavicast64 CPU") / setup.seconds;
	f.rasteriser_per_second = live.rasteriser;
	f.peak_mib = summary_value(summary, "Tavicast64 peak memory");
	f.received = summary_value(summary, "frames");
	f.dropped = summary_value(summary, "dropped frames");
	f.lagged = summary_value(summary, "lagged frames");
	return f;
}

void print(const char *name, double cpu, const CpuSplit &split, const Figures &f)
{
	printf("%-14s %6.3f CPU s/s (rasteriser %.3f, rest %.3f)  peak %7.1f MiB  frames "
	       "recorded %4.0f  dropped %.0f  lagged %.0f\n",
	       name, cpu, split.rasteriser, split.rest(), f.peak_mib, f.received, f.dropped,
	       f.lagged);
}

CpuSplit whole_run(const Figures &f)
{
	return {f.cpu_per_second, f.rasteriser_per_second};
}

} // namespace

int main(int argc, char **argv)
{
	Setup setup;
	if (argc > 3 || (argc > 1 && (setup.seconds = atoi(argv[1])) < 4)) {
		fprintf(stderr, "usage: %s [seconds] [cpus]\n", argv[0]);
		return 2;
	}
	if (argc > 2)
		setup.cpus = argv[2];

	std::string pattern = std::string(BENCH_DIR) + "/run-XXXXXX";
	if (!mkdtemp(&pattern[0])) {
		fprintf(stderr, "could not make a folder under %s\n", BENCH_DIR);
		return 1;
	}
	setup.dir = pattern;
	printf("studio-live720: %d s of 1280x720 30 fps, CPUs %s, files in %s\n", setup.seconds,
	       setup.cpus.empty() ? "all" : setup.cpus.c_str(), setup.dir.c_str());
	fflush(stdout);

	std::string summary;
	CpuSplit live, idle;
	const Figures studio = run_demo(setup, summary, live, idle);

	NginxRtmp ingest(setup.dir);
	if (!ingest.start()) {
		fprintf(stderr, "nginx with its RTMP module did not start\n");
		return 1;
	}
	const Figures ffmpeg = run_ffmpeg(ingest, setup, 0, 0);
	const Figures show = run_live_show(ingest, setup, 1, 0);

	/* The studio's whole process over its run (start-up and exit included) for
	 * reference; its live period is what compares with the others. */
	printf("studio (run)    %6.3f CPU s/s over the stream's seconds\n", studio.cpu_per_second);
	print("studio (live)", live.total, live, studio);
	print("ffmpeg", ffmpeg.cpu_per_second, whole_run(ffmpeg), ffmpeg);
	print("live show", show.cpu_per_second, whole_run(show), show);
	printf("studio idle before going live: %.3f CPU s/s (rasteriser %.3f, rest %.3f) over "
	       "10 s\n",
	       idle.total, idle.rasteriser, idle.rest());
	if (!studio.ran || !ffmpeg.ran || ffmpeg.cpu_per_second <= 0 || live.total < 0)
		return 1;
	const double rest_ffmpeg = whole_run(ffmpeg).rest();
	printf("CPU ratio studio/ffmpeg: %.2f (live show/ffmpeg: %.2f)\n",
	       live.total / ffmpeg.cpu_per_second,
	       show.ran ? show.cpu_per_second / ffmpeg.cpu_per_second : -1.0);
	printf("CPU ratio studio/ffmpeg without the rasteriser: %.2f (live show/ffmpeg: %.2f)\n",
	       live.rest() / rest_ffmpeg, show.ran ? whole_run(show).rest() / rest_ffmpeg : -1.0);
	printf("CPU ratio studio/live show: %.2f (target <= 1.25)\n",
	       show.ran ? live.total / show.cpu_per_second : -1.0);
	printf("peak memory ratio studio/ffmpeg: %.2f (live show/ffmpeg: %.2f)\n",
	       studio.peak_mib / ffmpeg.peak_mib,
	       show.ran ? show.peak_mib / ffmpeg.peak_mib : -1.0);
	return 0;
}
