// bench-rtc-pusher: the live show's scene relayed for the same time, one run after the
// other, each to the same local nginx-rtmp ingest: through AgoraPusher (the core's raw
// frames, the pusher's frame worker, the RTC stand-in's relay composing and encoding;
// rtc-pusher-run) beside the ffmpeg command line drawing the same picture and text and
// encoding it with the relay's x264 settings and silent AAC.  Prints CPU seconds per
// stream second and the frames the ingest recorded for each, and the CPU ratio.
//
// Usage: bench-rtc-pusher [seconds] [cpus]   (default 60, unpinned; cpus e.g. "0,1")
#include "../ingest-runs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using ingestbench::Figures;
using ingestbench::run_way;

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? atoi(argv[1]) : 60;
	const std::string cpus = argc > 2 ? argv[2] : "";
	if (seconds < 5) {
		fprintf(stderr, "usage: bench-rtc-pusher [seconds >= 5] [cpus]\n");
		return 2;
	}
	NginxRtmp ingest(BENCH_DIR);
	if (!ingest.start()) {
		fprintf(stderr, "the ingest did not start\n");
		return 1;
	}
	int sessions = 0;
	const std::string s = std::to_string(seconds);
	printf("%d s of the live show's scene, 1280x720 25 fps, x264 veryfast high zerolatency "
	       "CBR 8000 kb/s, keyframe every 25, silent AAC 64 kb/s, to %s\n",
	       seconds, ingest.url().c_str());

	const Figures pusher = run_way(ingest, sessions, cpus, "AgoraPusher",
				       {PUSH_RUN, s, ingest.url(), "pusher"}, seconds, "pusher",
				       nullptr);
	// clang-format off
	auto ffmpeg_args = [&](const std::string &key) {
		return std::vector<std::string>{
		    "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
		    "-re", "-f", "lavfi", "-i", "color=c=0x1E3A5A:s=1280x720:r=25",
		    "-re", "-loop", "1", "-framerate", "25", "-i", SHOW_PICTURE,
		    "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo",
		    "-filter_complex",
		    "[0:v][1:v]overlay=320:120:shortest=1,drawtext=fontfile=/usr/share/fonts/truetype/"
		    "dejavu/DejaVuSans.ttf:text='Tavicast live show':fontsize=48:fontcolor=white:x=320:"
		    "y=560,format=yuv420p[v]",
		    "-map", "[v]", "-map", "2:a", "-t", s,
		    "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "high",
		    "-b:v", "8000k", "-minrate", "8000k", "-maxrate", "8000k", "-bufsize", "8000k",
		    "-g", "25", "-keyint_min", "25", "-sc_threshold", "0",
		    "-c:a", "aac", "-b:a", "64k", "-ar", "48000", "-ac", "2",
		    "-f", "flv", ingest.url() + "/" + key};
	};
	const Figures ffmpeg = run_way(ingest, sessions, cpus, "ffmpeg", ffmpeg_args("ffmpeg"),
				       seconds, "ffmpeg", nullptr);
	// clang-format on

	if (!pusher.ran || !ffmpeg.ran)
		return 1;
	printf("CPU ratio AgoraPusher/ffmpeg: %.2f\n",
	       pusher.cpu_per_second / ffmpeg.cpu_per_second);
	return 0;
}
