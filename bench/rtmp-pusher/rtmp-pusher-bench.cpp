// bench-rtmp-pusher: the live show's scene pushed for the same time three ways, one after
// the other, each to the same local nginx-rtmp ingest: through RtmpPusher (output handler,
// studio SEI unit, status callbacks, publisher log reporting to the live-service stand-in;
// rtmp-pusher-run), through tavi-live-show (the core only, which also records an FLV file),
// and through the ffmpeg command line doing the same picture, text, tone and encoder
// settings.  Prints CPU seconds per stream second, the frames the ingest recorded and the
// dropped frames of each, and the two CPU ratios of the pusher.
//
// Usage: bench-rtmp-pusher [seconds] [cpus]   (default 60, unpinned; cpus e.g. "0,1")
#include "live-service-runner.h"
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
		fprintf(stderr, "usage: bench-rtmp-pusher [seconds >= 5] [cpus]\n");
		return 2;
	}
	NginxRtmp ingest(BENCH_DIR);
	LiveServiceRunner service(BENCH_DIR);
	if (!ingest.start() || !service.start()) {
		fprintf(stderr, "the ingest or the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	int sessions = 0;
	const std::string s = std::to_string(seconds);
	printf("%d s of the live show's scene, 1280x720 30 fps, x264 veryfast CBR 2500 kb/s, "
	       "AAC 160 kb/s, to %s\n",
	       seconds, ingest.url().c_str());

	const Figures pusher =
	    run_way(ingest, sessions, cpus, "RtmpPusher", {PUSH_RUN, s, ingest.url(), "pusher"},
		    seconds, "pusher", "dropped ");
	const Figures show =
	    run_way(ingest, sessions, cpus, "live-show",
		    {LIVE_SHOW, "--seconds", s, "--url", ingest.url(), "--key", "show", "--record",
		     std::string(BENCH_DIR) + "/show.flv", "--size", "1280x720"},
		    seconds, "show", "dropped ");
	// clang-format off
	const Figures ffmpeg = run_way(ingest, sessions, cpus, "ffmpeg", {
	    "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
	    "-re", "-f", "lavfi", "-i", "color=c=0x1E3A5A:s=1280x720:r=30",
	    "-re", "-loop", "1", "-framerate", "30", "-i", SHOW_PICTURE,
	    "-re", "-stream_loop", "-1", "-i", SHOW_TONE,
	    "-filter_complex",
	    "[0:v][1:v]overlay=320:120:shortest=1,drawtext=fontfile=/usr/share/fonts/truetype/"
	    "dejavu/DejaVuSans.ttf:text='Tavicast live show':fontsize=48:fontcolor=white:x=320:"
	    "y=560,format=yuv420p[v]",
	    "-map", "[v]", "-map", "2:a", "-t", s,
	    "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-minrate", "2500k",
	    "-maxrate", "2500k", "-bufsize", "2500k", "-g", "30", "-keyint_min", "30",
	    "-sc_threshold", "0", "-c:a", "aac", "-b:a", "160k", "-ar", "48000", "-ac", "2",
	    "-f", "flv", ingest.url() + "/ffmpeg"}, seconds, "ffmpeg", nullptr);
	// clang-format on

	if (!pusher.ran || !show.ran || !ffmpeg.ran)
		return 1;
	printf("CPU ratio RtmpPusher/live-show: %.2f\n",
	       pusher.cpu_per_second / show.cpu_per_second);
	printf("CPU ratio RtmpPusher/ffmpeg: %.2f\n",
	       pusher.cpu_per_second / ffmpeg.cpu_per_second);
	return 0;
}
