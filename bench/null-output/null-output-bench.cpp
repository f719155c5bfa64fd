// Null-output benchmark: 1280x720 at 30 fps through the core, x264 (veryfast, CBR
// 2500 kb/s, 1 s keyframes) with AAC beside it, into "null_output", and the same pictures
// through ffmpeg's libx264 into its null muxer in the same run.  Prints CPU seconds per
// second of stream for both and their ratio.  The pictures are drawn on the CPU into the
// raw video pipeline (not rendered by the graphics thread) so both sides encode the same
// bytes; the cost of drawing them is measured apart and taken off the core's figure.
//
// Usage: bench-null-output [seconds]   (default 20)
#include "record-session.h"
#include "peer-process.h"

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

double cpu_seconds(int who)
{
	struct rusage usage;
	getrusage(who, &usage);
	return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
	       (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double thread_cpu_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Pictures drawn on the CPU, so that ffmpeg gets exactly the same ones. */
RecordConfig bench_config()
{
	RecordConfig config;
	config.core_video = false;
	return config;
}

/* The core's run: CPU seconds of the whole process while the output ran. */
bool run_core(int frames, double *cpu)
{
	RecordSession session;
	if (!session.start("en-US", run_tree_root()) || !session.open_media(bench_config())) {
		fprintf(stderr, "core, modules or encoders failed to start\n");
		return false;
	}
	zub_output_t *output = session.create_output("null_output", "bench", nullptr);

	const double before = cpu_seconds(RUSAGE_SELF);
	if (!zub_output_start(output) || !session.push_frames(frames) ||
	    !session.stop_and_wait(10000)) {
		fprintf(stderr, "the null output did not run through\n");
		return false;
	}
	*cpu = cpu_seconds(RUSAGE_SELF) - before;
	return true;
}

/* The same pictures piped to ffmpeg; its CPU seconds as the runner measured them. */
bool run_ffmpeg(int frames, const RecordConfig &config, double *cpu)
{
	const uint32_t w = config.width, h = config.height;
	const std::string size = std::to_string(w) + "x" + std::to_string(h);
	const std::string rate = std::to_string(config.fps);

	peer::Options options;
	options.timeout_ms = 600000;
	options.feed_stdin = [&](int fd) {
		std::vector<uint8_t> picture((size_t)w * h * 3 / 2);
		uint8_t *const planes[3] = {picture.data(), picture.data() + (size_t)w * h,
					    picture.data() + (size_t)w * h * 5 / 4};
		const uint32_t linesize[3] = {w, w / 2, w / 2};
		for (int i = 0; i < frames; i++) {
			fill_test_picture(i, w, h, planes, linesize);
			size_t done = 0;
			while (done < picture.size()) {
				const ssize_t n =
				    write(fd, picture.data() + done, picture.size() - done);
				if (n <= 0)
					return;
				done += (size_t)n;
			}
		}
	};
	const peer::Result r = peer::run(
	    {"ffmpeg",  "-hide_banner", "-loglevel", "error",    "-f",   "rawvideo", "-pix_fmt",
	     "yuv420p", "-s",           size,        "-r",       rate,   "-i",       "pipe:0",
	     "-c:v",    "libx264",      "-preset",   "veryfast", "-b:v", "2500k",    "-g",
	     rate,      "-f",           "null",      "-"},
	    options);
	*cpu = r.cpu_seconds;
	if (!r.ok())
		fprintf(stderr, "ffmpeg did not run through\n");
	return r.ok();
}

/* CPU seconds this process spends drawing the pictures, which the core's figure includes
 * and ffmpeg's does not. */
double drawing_cost(int frames, const RecordConfig &config)
{
	const uint32_t w = config.width, h = config.height;
	std::vector<uint8_t> picture((size_t)w * h * 3 / 2);
	uint8_t *const planes[3] = {picture.data(), picture.data() + (size_t)w * h,
				    picture.data() + (size_t)w * h * 5 / 4};
	const uint32_t linesize[3] = {w, w / 2, w / 2};
	const double before = thread_cpu_seconds();
	for (int i = 0; i < frames; i++)
		fill_test_picture(i, w, h, planes, linesize);
	return thread_cpu_seconds() - before;
}

} // namespace

int main(int argc, char **argv)
{
	signal(SIGPIPE, SIG_IGN);
	const int seconds = argc > 1 ? atoi(argv[1]) : 20;
	const RecordConfig config = bench_config();
	const int frames = seconds * (int)config.fps;

	double core_cpu = 0, ffmpeg_cpu = 0;
	if (!run_core(frames, &core_cpu) || !run_ffmpeg(frames, config, &ffmpeg_cpu))
		return 1;
	const double drawing = drawing_cost(frames, config);

	const double core_rate = (core_cpu - drawing) / seconds;
	const double ffmpeg_rate = ffmpeg_cpu / seconds;
	printf("stream: %d s of %ux%u at %u fps (%d pictures)\n", seconds, config.width,
	       config.height, config.fps, frames);
	printf("core + x264 + AAC + null_output: %.3f CPU s per stream s "
	       "(%.3f with the drawing of the pictures)\n",
	       core_rate, core_cpu / seconds);
	printf("ffmpeg libx264 veryfast 2500k -f null: %.3f CPU s per stream s\n", ffmpeg_rate);
	printf("ratio core / ffmpeg: %.2f\n", ffmpeg_rate > 0 ? core_rate / ffmpeg_rate : 0.0);
	return 0;
}
