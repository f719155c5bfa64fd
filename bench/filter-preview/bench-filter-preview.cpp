/* bench-filter-preview [seconds]: CPU seconds per second of the filters dialog's preview
 * (the studio harness with the dialog open on a 1920x1080 picture through less
 * saturation, a 64-pixel crop on each side and a scale to 1280x720, drawn at 30 fps
 * through Mesa on Xvfb, beside the harness's own preview) and of `ffmpeg -re` applying eq, crop and scale to the same picture at 30 fps to a null output,
 * each for the same time in the same run, and the ratios. */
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

	char folder_template[] = "/tmp/bench-filter-preview-XXXXXX";
	const char *folder = mkdtemp(folder_template);
	if (!folder)
		return 1;
	const std::string picture = std::string(folder) + "/picture.png";
	const peer::Result made =
	    peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
		       "testsrc2=size=1920x1080:rate=1", "-frames:v", "1", picture},
		      60000);
	if (!made.ok()) {
		fprintf(stderr, "bench-filter-preview: ffmpeg could not make the picture\n");
		return 1;
	}

	x11test::xvfb_server server;
	if (!server.start("1920x1080x24")) {
		fprintf(stderr, "bench-filter-preview: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);

	const std::string harness = ProgramFolder() + "tavi-studio-harness";

	peer::Options quiet;
	quiet.timeout_ms = (seconds + 60) * 1000;
	quiet.stdout_path = "/dev/null";
	const std::string duration = std::to_string(seconds);
	const peer::Result dialog =
	    peer::run({harness, "--seconds", duration, "--filters-preview", picture}, quiet);
	const peer::Result ffmpeg = peer::run(
	    {"ffmpeg", "-v", "error", "-re", "-loop", "1", "-framerate", "30", "-i", picture, "-t",
	     duration, "-vf", "eq=saturation=0.5,crop=iw-128:ih-128,scale=1280:720", "-f", "null",
	     "-"},
	    quiet);
	peer::run({"rm", "-rf", folder});

	if (!dialog.ok() || !ffmpeg.ok()) {
		fprintf(stderr, "bench-filter-preview: harness %d, ffmpeg %d\n", dialog.exit_status,
			ffmpeg.exit_status);
		return 1;
	}
	const double withDialog = dialog.cpu_seconds / seconds;
	const double peer = ffmpeg.cpu_seconds / seconds;
	printf("%d s, 1920x1080 picture, saturation, crop, scale to 1280x720, 30 fps\n", seconds);
	printf("harness with the filters dialog: %.3f CPU s/s, peak %ld KiB\n", withDialog,
	       dialog.peak_rss_kb);
	printf("ffmpeg -re eq,crop,scale to null: %.3f CPU s/s, peak %ld KiB\n", peer,
	       ffmpeg.peak_rss_kb);
	printf("ratio harness with dialog / ffmpeg: %.2f\n", peer > 0 ? withDialog / peer : 0.0);
	fflush(stdout);
	return 0;
}
