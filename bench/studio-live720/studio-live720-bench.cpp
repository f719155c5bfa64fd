// studio-live720: the studio's go-live beside the ffmpeg command line doing the same work.
// The studio's run is tavi-studio-demo (Tavicast64 signed in to the live-service stand-in,
// the host's steps played on its buttons, live to a local nginx-rtmp for the given seconds,
// its scene the live show's: colour, the 640x360 picture, the text line, the looped tone,
// x264 veryfast 2500 kb/s, AAC 160 kb/s); its figures are those of the whole Tavicast64
// process (CPU seconds per stream second, peak memory) and of its recording and log.  Then
// the ffmpeg command line of bench-live720 and the headless live show (tavi-live-show), both
// pushing in real time to one local nginx-rtmp, so the cost of the window shows.  All three
// run one after the other pinned to the same CPUs through taskset (the demo with its
// display, audio daemon, stand-in and ingest); each benchmark run has a fresh folder.
//
// Usage: bench-studio-live720 [seconds] [cpus]   (default 20 "0,1"; cpus "" runs unpinned)
#include "live720-ways.h"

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

Figures run_demo(const Setup &setup, std::string &summary)
{
	Figures f;
	double first = -1;
	const peer::Result run =
	    run_pinned(setup.cpus, {STUDIO_DEMO, "--seconds", std::to_string(setup.seconds)},
		       setup.dir + "/studio-demo.log", (setup.seconds + 180) * 1000,
		       setup.dir + "/none.flv", &first);
	summary = run.output;
	if (!run.ok()) {
		fprintf(stderr, "tavi-studio-demo failed (exit %d):\n%s\n", run.exit_status,
			run.output.c_str());
		return f;
	}
	f.ran = true;
	f.cpu_per_second = summary_value(summary, "Tavicast64 CPU") / setup.seconds;
	f.peak_mib = summary_value(summary, "Tavicast64 peak memory");
	f.received = summary_value(summary, "frames");
	f.dropped = summary_value(summary, "dropped frames");
	f.lagged = summary_value(summary, "lagged frames");
	return f;
}

void print(const char *name, const Figures &f)
{
	printf("%-10s %6.3f CPU s/s  peak %7.1f MiB  frames recorded %4.0f  dropped %.0f  lagged "
	       "%.0f\n",
	       name, f.cpu_per_second, f.peak_mib, f.received, f.dropped, f.lagged);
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
	const Figures studio = run_demo(setup, summary);

	NginxRtmp ingest(setup.dir);
	if (!ingest.start()) {
		fprintf(stderr, "nginx with its RTMP module did not start\n");
		return 1;
	}
	const Figures ffmpeg = run_ffmpeg(ingest, setup, 0, 0);
	const Figures show = run_live_show(ingest, setup, 1, 0);

	print("studio", studio);
	print("ffmpeg", ffmpeg);
	print("live show", show);
	if (!studio.ran || !ffmpeg.ran || ffmpeg.cpu_per_second <= 0)
		return 1;
	printf("CPU ratio studio/ffmpeg: %.2f (live show/ffmpeg: %.2f)\n",
	       studio.cpu_per_second / ffmpeg.cpu_per_second,
	       show.ran ? show.cpu_per_second / ffmpeg.cpu_per_second : -1.0);
	printf("peak memory ratio studio/ffmpeg: %.2f (live show/ffmpeg: %.2f)\n",
	       studio.peak_mib / ffmpeg.peak_mib,
	       show.ran ? show.peak_mib / ffmpeg.peak_mib : -1.0);
	return 0;
}
