/* Start-to-window timing under Xvfb for the benchmarks that compare a studio window with
 * a player's: a private Xvfb kept alive between runs, the time from starting a program
 * until a visible window with a given name is mapped (xdotool search --sync) and the
 * median. */
#pragma once

#include "program-folder.h"
#include "x11-test-server.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace window_timing
{

/* A private Xvfb as the DISPLAY of this process and its children (Qt on xcb), held open
 * by one connection: the server ends with its last client, which would otherwise be the
 * first program measured. */
class PrivateDisplay
{
      public:
	bool start(const std::string &geometry)
	{
		if (!server.start(geometry))
			return false;
		setenv("DISPLAY", server.display.c_str(), 1);
		setenv("QT_QPA_PLATFORM", "xcb", 1);
		keeper = XOpenDisplay(server.display.c_str());
		return keeper != nullptr;
	}
	~PrivateDisplay()
	{
		if (keeper)
			XCloseDisplay(keeper);
	}

      private:
	x11test::xvfb_server server;
	Display *keeper = nullptr;
};

/* Starts args, waits until a visible window named title (a regular expression) is mapped
 * and ends the program: the milliseconds, or a negative value when none came within a
 * minute. */
inline double TimeToWindow(const std::vector<std::string> &args, const std::string &title)
{
	using Clock = std::chrono::steady_clock;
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

inline double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	const size_t n = values.size();
	if (n == 0)
		return 0;
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace window_timing
