/* bench-mainframe-startup [runs]: milliseconds from starting a program until its window
 * is mapped (xdotool search --sync), for Tavicast64 (a fresh configuration root each run:
 * profile, audio and video reset, every module, the main window) and for ffplay showing
 * a 1280x720 colour source, alternating on the same Xvfb, ten runs each by default; prints
 * the medians and their ratio. */
#include "x11-test-server.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>

namespace
{

using Clock = std::chrono::steady_clock;

/* Starts args and waits until a visible window named title is mapped; the milliseconds,
 * or a negative value when none came within a minute.  The program is ended after. */
double TimeToWindow(const std::vector<std::string> &args, const std::string &title)
{
	peer::Process program;
	const Clock::time_point start = Clock::now();
	if (!program.start(args))
		return -1;
	/* A search fails when a window it looks at goes meanwhile: it is asked again. */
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
	const int runs = argc > 1 ? atoi(argv[1]) : 10;
	if (runs <= 0) {
		fprintf(stderr, "usage: %s [runs]\n", argv[0]);
		return 2;
	}
	x11test::xvfb_server server;
	if (!server.start("1920x1080x24")) {
		fprintf(stderr, "bench-mainframe-startup: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	/* The server ends with its last client: this one keeps it between the runs. */
	Display *keeper = XOpenDisplay(server.display.c_str());
	if (!keeper) {
		fprintf(stderr, "bench-mainframe-startup: no connection to Xvfb\n");
		return 1;
	}

	char *self = realpath("/proc/self/exe", nullptr);
	std::string program = self ? self : "";
	free(self);
	program = program.substr(0, program.rfind('/') + 1) + "Tavicast64";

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
			XCloseDisplay(keeper);
			return 1;
		}
		studio.push_back(a);
		player.push_back(b);
		printf("run %2d: Tavicast64 %7.1f ms, ffplay %7.1f ms\n", i + 1, a, b);
	}
	peer::run({"rm", "-rf", folder});
	XCloseDisplay(keeper);

	const double ms_studio = Median(studio), ms_player = Median(player);
	printf("Tavicast64 to its mapped main window (median of %d): %.1f ms\n", runs, ms_studio);
	printf("ffplay to its mapped window, 1280x720 colour (median of %d): %.1f ms\n", runs,
	       ms_player);
	printf("ratio Tavicast64 / ffplay: %.2f\n", ms_studio / ms_player);
	return 0;
}
