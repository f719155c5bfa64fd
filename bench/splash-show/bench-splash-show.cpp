/* bench-splash-show [runs]: milliseconds from starting a program until its window is
 * mapped (xdotool search --sync), for bench-splash-window (the studio's splash with the
 * run tree's welcome picture) and for ffplay looping the same picture, alternating on one
 * Xvfb, 50 runs each by default; prints the medians and their ratio. */
#include "window-timing.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace window_timing;

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? atoi(argv[1]) : 50;
	if (runs <= 0) {
		fprintf(stderr, "usage: %s [runs]\n", argv[0]);
		return 2;
	}
	PrivateDisplay screen;
	if (!screen.start("1280x720x24")) {
		fprintf(stderr, "bench-splash-show: Xvfb did not start\n");
		return 1;
	}
	const std::string dir = ProgramFolder();
	const std::string picture = dir + "resources/pre-main-frame/welcome.png";

	std::vector<double> splash, player;
	for (int i = 0; i < runs; i++) {
		const double a = TimeToWindow({dir + "bench-splash-window"}, "^tavi-bench-splash$");
		const double b = TimeToWindow({"ffplay", "-v", "error", "-an", "-loop", "0", "-i",
					       picture, "-window_title", "tavi-bench-ffplay"},
					      "^tavi-bench-ffplay$");
		if (a < 0 || b < 0) {
			fprintf(stderr, "bench-splash-show: run %d: no window (%.0f, %.0f)\n", i + 1,
				a, b);
			return 1;
		}
		splash.push_back(a);
		player.push_back(b);
	}
	const double ms_splash = Median(splash), ms_player = Median(player);
	printf("splash to its mapped window (median of %d): %.1f ms\n", runs, ms_splash);
	printf("ffplay -loop 0 of the same picture to its mapped window (median of %d): %.1f ms\n",
	       runs, ms_player);
	printf("ratio splash / ffplay: %.2f\n", ms_splash / ms_player);
	return 0;
}
