/* bench-splash-show [runs]: milliseconds from starting a program until its window is
 * mapped (xdotool search --sync), for bench-splash-window (the studio's splash with the
 * run tree's welcome picture) and for ffplay looping the same picture, alternating on one
 * Xvfb, 50 runs each by default; prints the medians and their ratio. */
#include "x11-test-server.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

/* Starts args, waits until a visible window named title is mapped and ends the program:
 * the milliseconds, or a negative value when none came within a minute. */
double TimeToWindow(const std::vector<std::string> &args, const std::string &title)
{
	peer::Process program;
	const Clock::time_point start = Clock::now();
	if (!program.start(args))
		return -1;
	bool found = false;
	while (!found && program.running() && Clock::now() - start < std::chrono::minutes(1))
		found = peer::run({"xdotool", "search", "--sync", "--onlyvisible", "--name", title},
				  60000)
			    .ok();
	const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
	program.stop();
	return found ? ms : -1;
}

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	const size_t n = values.size();
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? atoi(argv[1]) : 50;
	if (runs <= 0) {
		fprintf(stderr, "usage: %s [runs]\n", argv[0]);
		return 2;
	}
	x11test::xvfb_server server;
	if (!server.start("1280x720x24")) {
		fprintf(stderr, "bench-splash-show: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	/* The server ends with its last client: this one keeps it between the runs. */
	Display *keeper = XOpenDisplay(server.display.c_str());
	if (!keeper) {
		fprintf(stderr, "bench-splash-show: no connection to Xvfb\n");
		return 1;
	}
	char *self = realpath("/proc/self/exe", nullptr);
	std::string dir = self ? self : "";
	free(self);
	dir = dir.substr(0, dir.rfind('/') + 1);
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
			XCloseDisplay(keeper);
			return 1;
		}
		splash.push_back(a);
		player.push_back(b);
	}
	XCloseDisplay(keeper);
	const double ms_splash = Median(splash), ms_player = Median(player);
	printf("splash to its mapped window (median of %d): %.1f ms\n", runs, ms_splash);
	printf("ffplay -loop 0 of the same picture to its mapped window (median of %d): %.1f ms\n",
	       runs, ms_player);
	printf("ratio splash / ffplay: %.2f\n", ms_splash / ms_player);
	return 0;
}
