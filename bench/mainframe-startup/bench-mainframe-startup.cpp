/* bench-mainframe-startup [runs]: milliseconds from starting a program until its window
 * is mapped (xdotool search --sync), for Tavicast64 (a fresh configuration root each run:
 * profile, audio and video reset, every module, the main window, with the day's update
 * check answered by the live-service stand-in) and for ffplay showing
 * a 1280x720 colour source, alternating on the same Xvfb, ten runs each by default; prints
 * the medians and their ratio. */
#include "live-service-runner.h"
#include "window-timing.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace window_timing;

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? atoi(argv[1]) : 10;
	if (runs <= 0) {
		fprintf(stderr, "usage: %s [runs]\n", argv[0]);
		return 2;
	}
	PrivateDisplay screen;
	if (!screen.start("1920x1080x24")) {
		fprintf(stderr, "bench-mainframe-startup: Xvfb did not start\n");
		return 1;
	}
	const std::string program = ProgramFolder() + "Tavicast64";

	/* Each fresh root makes the start-up ask for updates: the stand-in answers (it
	 * removes its own folder when it ends). */
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "bench-mainframe-startup: the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();

	char folder_template[] = "/tmp/bench-mainframe-XXXXXX";
	const char *folder = mkdtemp(folder_template);
	if (!folder)
		return 1;

	std::vector<double> studio, player;
	for (int i = 0; i < runs; i++) {
		const std::string root = std::string(folder) + "/run" + std::to_string(i);
		peer::run({"mkdir", "-p", "-m", "700", root + "/config", root + "/runtime"});
		setenv("TAVI_CONFIG_ROOT", (root + "/config").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
		const double a = TimeToWindow({program}, "^Tavicast$");
		const double b = TimeToWindow({"ffplay", "-v", "error", "-an", "-f", "lavfi", "-i",
					       "color=c=0x305080:s=1280x720:r=30", "-window_title",
					       "tavi-bench-ffplay"},
					      "^tavi-bench-ffplay$");
		if (a < 0 || b < 0) {
			fprintf(stderr, "bench-mainframe-startup: run %d: no window (%.0f, %.0f)\n",
				i + 1, a, b);
			peer::run({"rm", "-rf", folder});
			return 1;
		}
		studio.push_back(a);
		player.push_back(b);
		printf("run %2d: Tavicast64 %7.1f ms, ffplay %7.1f ms\n", i + 1, a, b);
	}
	peer::run({"rm", "-rf", folder});

	const double ms_studio = Median(studio), ms_player = Median(player);
	printf("Tavicast64 to its mapped main window (median of %d): %.1f ms\n", runs, ms_studio);
	printf("ffplay to its mapped window, 1280x720 colour (median of %d): %.1f ms\n", runs,
	       ms_player);
	printf("ratio Tavicast64 / ffplay: %.2f\n", ms_studio / ms_player);
	return 0;
}
