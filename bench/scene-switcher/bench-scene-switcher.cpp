/* CPU per title query of the scene switcher's thread (50 ms, 100 rules, the window in front
 * retitled every cycle so every cycle matches the rules) beside `xdotool getactivewindow
 * getwindowname` run at the same rate on the same Xvfb, in the same run.
 * Usage: bench-scene-switcher [seconds, default 30] */
#include "shell-api/recording-callbacks.h"
#include "switcher-state.h"
#include "x11-test-server.h"
#include "zub-scene.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

namespace
{

// Runs two clients against one private X server and charges each for its own CPU: the switcher's
// thread through its /proc stat entry, and each xdotool run through the cpu_seconds in its result.
// main retitles one window once per interval, scene changes arrive at BenchMainWindow, whose mutex
// guards the scene reference it holds, and a second thread runs xdotool meanwhile. The switcher's
// thread is found by comparing task ids before and after start, so nothing else may start a thread
// in between.
struct BenchMainWindow : RecordingCallbacks {
	std::mutex m;
	zub_source_t *program = nullptr;
	std::atomic<int> switches{0};
	// Takes a new reference under the lock, so the scene outlives a replacement of program by
	// another thread. The caller has to release it.
	zub_source_t *zub_frontend_get_current_scene() override
	{
		std::lock_guard<std::mutex> lock(m);
		return zub_source_get_ref(program);
	}
	void zub_frontend_set_current_scene(zub_source_t *scene) override
	{
		std::lock_guard<std::mutex> lock(m);
		zub_source_release(program);
		program = zub_source_get_ref(scene);
		// Counts calls, so setting the scene that is already held adds one too.
		switches++;
	}
	~BenchMainWindow() override { zub_source_release(program); }
};

std::set<long> task_ids()
{
	std::set<long> ids;
	DIR *dir = opendir("/proc/self/task");
	// A failed opendir makes the condition null at once, and the result is an empty set.
	while (dirent *e = dir ? readdir(dir) : nullptr)
		if (e->d_name[0] != '.')
			ids.insert(atol(e->d_name));
	if (dir)
		closedir(dir);
	return ids;
}

/* User plus system CPU seconds of one thread of this process. */
double thread_cpu(long tid)
{
	char path[64];
	snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
	FILE *f = fopen(path, "r");
	// With no such thread, for instance tid 0 when main found no new one, the cost reads as zero.
	if (!f)
		return 0;
	char buf[1024];
	size_t n = fread(buf, 1, sizeof buf - 1, f);
	fclose(f);
	buf[n] = 0;
	// The command name sits in parentheses and may itself contain spaces or ')', so parsing starts
	// at the last ')'. Adding 2 then lands on the state field.
	const char *p = strrchr(buf, ')');
	unsigned long utime = 0, stime = 0;
	/* Fields after the command: state is field 3, utime 14, stime 15. */
	sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
	// The kernel reports clock ticks: at 100 ticks per second, utime 120 and stime 30 give 1.5 s.
	return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

} // namespace

int main(int argc, char **argv)
{
	int seconds = argc > 1 ? atoi(argv[1]) : 30;
	const int interval = 50;
	x11test::xvfb_server xvfb;
	if (!xvfb.start()) {
		fprintf(stderr, "Xvfb did not start\n");
		return 1;
	}
	// Must come before XOpenDisplay(nullptr), which takes the server's name from this variable.
	setenv("DISPLAY", xvfb.display.c_str(), 1);

	/* The window in front, published as a window manager would, so both sides ask the
	 * root's _NET_ACTIVE_WINDOW. */
	Display *d = XOpenDisplay(nullptr);
	Window root = DefaultRootWindow(d);
	Window w = XCreateSimpleWindow(d, root, 0, 0, 64, 48, 0, 0, 0);
	XMapWindow(d, w);
	Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
	XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32,
			PropModeReplace, reinterpret_cast<unsigned char *>(&active), 1);
	// Xlib expects format 32 property data as an array of C long, even where long has 64 bits.
	long id = (long)w;
	XChangeProperty(d, root, active, XA_WINDOW, 32, PropModeReplace,
			reinterpret_cast<unsigned char *>(&id), 1);
	XStoreName(d, w, "Window 0");
	XSync(d, False);

	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	auto *main_window = new BenchMainWindow;
	zub_frontend_set_callbacks_internal(main_window);
	std::vector<zub_scene_t *> scenes;
	switcher = new SwitcherState;
	for (int i = 0; i < 100; i++) {
		std::string name = "Scene " + std::to_string(i);
		scenes.push_back(zub_scene_create(name.c_str()));
		SwitchRule rule;
		// Rule 7 can cover the whole title "Window 7 107" but not "Window 70 170", because the
		// optional tail has to begin with a space.
		SwitcherState::make_rule(rule, WeakSource(zub_scene_get_source(scenes.back())),
					 "Window " + std::to_string(i) + "( .*)?");
		switcher->rules.push_back(rule);
	}
	switcher->interval = interval;

	std::set<long> before = task_ids();
	switcher->start();
	long tid = 0;
	for (long t : task_ids())
		if (!before.count(t))
			tid = t;

	std::atomic<bool> done{false};
	double xdotool_cpu = 0;
	int xdotool_queries = 0;
	std::thread peer([&] {
		while (!done) {
			peer::Result r =
			    peer::run({"xdotool", "getactivewindow", "getwindowname"}, 5000);
			// A failed or unexpected query adds neither CPU nor a count, so the average covers
			// complete lookups only.
			if (r.ok() && r.output.rfind("Window", 0) == 0) {
				xdotool_cpu += r.cpu_seconds;
				xdotool_queries++;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(interval));
		}
	});

	auto start = std::chrono::steady_clock::now();
	for (int cycle = 1;
	     std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds); cycle++) {
		// The remainder picks the rule and the full cycle number keeps titles distinct: cycle 107
		// gives "Window 7 107".
		std::string title =
		    "Window " + std::to_string(cycle % 100) + " " + std::to_string(cycle);
		XStoreName(d, w, title.c_str());
		XSync(d, False);
		std::this_thread::sleep_for(std::chrono::milliseconds(interval));
	}
	double elapsed =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	// Read before stop(), because the /proc entry disappears when the thread ends.
	double switcher_cpu = thread_cpu(tid);
	done = true;
	// The two xdotool totals are plain variables written by the other thread; only after this join
	// can they be read without a lock.
	peer.join();
	switcher->stop();

	// Derived from time, not counted: 30 s at 50 ms gives 600 queries.
	double queries = elapsed * 1000 / interval;
	double per_query = switcher_cpu / queries;
	double peer_per_query = xdotool_queries ? xdotool_cpu / xdotool_queries : 0;
	printf("switcher thread: %.3f s CPU over ~%.0f queries (%d switches): %.1f us per query\n",
	       switcher_cpu, queries, main_window->switches.load(), per_query * 1e6);
	printf("xdotool getactivewindow getwindowname: %.3f s CPU over %d queries: %.1f us per "
	       "query\n",
	       xdotool_cpu, xdotool_queries, peer_per_query * 1e6);
	if (per_query > 0)
		printf("ratio (xdotool / switcher, CPU per query): %.1f\n",
		       peer_per_query / per_query);

	delete switcher;
	switcher = nullptr;
	for (zub_scene_t *s : scenes)
		zub_scene_release(s);
	zub_frontend_set_callbacks_internal(nullptr);
	zub_shutdown();
	XCloseDisplay(d);
	return 0;
}
