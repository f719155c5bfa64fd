/* bench-preview-display [seconds]: CPU seconds per second of the studio harness showing
 * its preview (the 1280x720 picture with 20 selected items: frames, handles and the
 * overflow pass drawn every frame at 30 fps through Mesa) and of ffplay showing a video of
 * the same picture (made here with ffmpeg, 30 fps, as long as the run) in a window of the
 * same size, one after the other on the same Xvfb, and the ratio. */
#include "program-folder.h"
#include "x11-test-server.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? atoi(argv[1]) : 20;
	if (seconds <= 0) {
		fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
		return 2;
	}

	char folder_template[] = "/tmp/bench-preview-XXXXXX";
	const char *folder = mkdtemp(folder_template);
	if (!folder)
		return 1;
	const std::string video = std::string(folder) + "/picture.mp4";
	const std::string picture = std::string(TAVI_DATA_DIR) + "/tavi/live-show-picture.png";
	const peer::Result made = peer::run({"ffmpeg",     "-v",
					     "error",      "-y",
					     "-loop",      "1",
					     "-framerate", "30",
					     "-i",         picture,
					     "-t",         std::to_string(seconds),
					     "-vf",        "scale=1280:720,format=yuv420p",
					     "-c:v",       "libx264",
					     "-preset",    "veryfast",
					     "-r",         "30",
					     video},
					    120000);
	if (!made.ok()) {
		fprintf(stderr, "bench-preview-display: ffmpeg could not make the video\n");
		return 1;
	}

	x11test::xvfb_server server;
	if (!server.start("1920x1080x24")) {
		fprintf(stderr, "bench-preview-display: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);

	const std::string harness = ProgramFolder() + "tavi-studio-harness";

	const int limit_ms = (seconds + 60) * 1000;
	peer::Options quiet;
	quiet.timeout_ms = limit_ms;
	quiet.stdout_path = "/dev/null";
	const peer::Result preview = peer::run({harness, "--seconds", std::to_string(seconds),
						"--bench-items", "20", "--size", "1280x720"},
					       quiet);
	const peer::Result player = peer::run(
	    {"ffplay", "-v", "error", "-autoexit", "-an", "-x", "1280", "-y", "720", video}, quiet);
	peer::run({"rm", "-rf", folder});

	if (!preview.ok() || !player.ok()) {
		fprintf(stderr, "bench-preview-display: harness %d, ffplay %d\n",
			preview.exit_status, player.exit_status);
		return 1;
	}
	const double preview_rate = preview.cpu_seconds / seconds;
	const double player_rate = player.cpu_seconds / seconds;
	printf("preview (harness, 20 selected items): %.3f CPU s/s, peak %ld KiB\n", preview_rate,
	       preview.peak_rss_kb);
	printf("ffplay (same picture as video):       %.3f CPU s/s, peak %ld KiB\n", player_rate,
	       player.peak_rss_kb);
	printf("ratio preview / ffplay:               %.2f\n",
	       player_rate > 0 ? preview_rate / player_rate : 0.0);
	return 0;
}
