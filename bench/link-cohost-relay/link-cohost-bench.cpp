// bench-link-cohost-relay: a co-host relay with one member for the same time, one run after
// the other, each to the same local nginx-rtmp ingest: through NormalLinkWnd (the core's
// raw frames, the pusher's frame worker, the RTC stand-in's relay composing the studio and
// the member's region and encoding; link-cohost-run) beside the ffmpeg command line drawing
// the same scene, laying the member's colour over it with overlay at the member's region
// (x 920, 360x720) and encoding with the relay's x264 settings and silent AAC.  Prints CPU
// seconds per stream second and the frames the ingest recorded for each, and the CPU ratio.
//
// Usage: bench-link-cohost-relay [seconds] [cpus]   (default 60, unpinned; cpus e.g. "0,1")
#include "../ingest-runs.h"
#include "rtc-test-control.h"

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
		fprintf(stderr, "usage: bench-link-cohost-relay [seconds >= 5] [cpus]\n");
		return 2;
	}
	NginxRtmp ingest(BENCH_DIR);
	if (!ingest.start()) {
		fprintf(stderr, "the ingest did not start\n");
		return 1;
	}
	int sessions = 0;
	const std::string s = std::to_string(seconds);
	char member[32];
	snprintf(member, sizeof(member), "0x%06X", rtc_test::remote_user_colour(2001));
	printf("%d s of the live show's scene with one co-host (colour %s at x 920, 360x720), "
	       "1280x720 25 fps, x264 veryfast high zerolatency CBR 8000 kb/s, keyframe every 25, "
	       "silent AAC 128 kb/s, to %s\n",
	       seconds, member, ingest.url().c_str());

	const Figures link = run_way(ingest, sessions, cpus, "NormalLinkWnd",
				     {PUSH_RUN, s, ingest.url(), "cohost"}, seconds, "cohost",
				     nullptr);
	// clang-format off
	const std::vector<std::string> ffmpeg_args{
	    "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
	    "-re", "-f", "lavfi", "-i", "color=c=0x1E3A5A:s=1280x720:r=25",
	    "-re", "-loop", "1", "-framerate", "25", "-i", SHOW_PICTURE,
	    "-f", "lavfi", "-i", std::string("color=c=") + member + ":s=360x720:r=25",
	    "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo",
	    "-filter_complex",
	    "[0:v][1:v]overlay=320:120:shortest=1,drawtext=fontfile=/usr/share/fonts/truetype/"
	    "dejavu/DejaVuSans.ttf:text='Tavicast live show':fontsize=48:fontcolor=white:x=320:"
	    "y=560[studio];[studio][2:v]overlay=920:0:shortest=1,format=yuv420p[v]",
	    "-map", "[v]", "-map", "3:a", "-t", s,
	    "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "high",
	    "-b:v", "8000k", "-minrate", "8000k", "-maxrate", "8000k", "-bufsize", "8000k",
	    "-g", "25", "-keyint_min", "25", "-sc_threshold", "0",
	    "-c:a", "aac", "-b:a", "128k", "-ar", "48000", "-ac", "2",
	    "-f", "flv", ingest.url() + "/ffmpeg"};
	// clang-format on
	const Figures ffmpeg =
	    run_way(ingest, sessions, cpus, "ffmpeg", ffmpeg_args, seconds, "ffmpeg", nullptr);

	if (!link.ran || !ffmpeg.ran)
		return 1;
	printf("CPU ratio NormalLinkWnd/ffmpeg: %.2f\n", link.cpu_per_second / ffmpeg.cpu_per_second);
	return 0;
}
