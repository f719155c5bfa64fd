/* Shared by the main window's benchmarks: the application on the configuration root that
 * TAVI_CONFIG_ROOT names (profile and collection "Bench", OpenGL), then the core started
 * on the run tree's modules and a CMainFrame loaded.  The caller's working folder is the
 * run tree's program folder.  benchwin: timing, waiting and a quiet log. */
#pragma once

#include "mainframe.h"

#include "config-paths.h"
#include "pulse-daemon.h"
#include "temp-tree.h"
#include "x11-test-server.h"
#include "zub-app.h"

#include <zub.h>
#include <util/base.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

/* What a benchmark of the window runs in: an Xvfb and a PulseAudio daemon of its own, a
 * temporary configuration root (TAVI_CONFIG_ROOT) with the profile, collection and
 * module-settings folders, and the run tree's program folder (TAVI_BIN_DIR of the
 * including program) as the working folder.  Undone when the object goes. */
class BenchEnvironment
{
      public:
	/* False (nothing usable) when a part did not come up. */
	bool Start(const char *screen = "1280x1024x24")
	{
		if (!server.start(screen))
			return false;
		setenv("DISPLAY", server.display.c_str(), 1);
		setenv("QT_QPA_PLATFORM", "xcb", 1);
		if (!pulse.start())
			return false;
		root = std::make_unique<ScopedEnv>("TAVI_CONFIG_ROOT", (tree / "config").string());
		for (const char *folder :
		     {"tavi/basic/profiles", "tavi/basic/scenes", "tavi/plugin_config"})
			fs::create_directories(tree / "config" / folder);
		return chdir(TAVI_BIN_DIR) == 0;
	}

	x11test::xvfb_server server;
	PulseDaemon pulse;
	TempTree tree;

      private:
	std::unique_ptr<ScopedEnv> root;
};

/* The global settings, locale and main-window factory of the benchmark; false when the
 * settings do not load. */
inline bool PrepareBenchApp(ZUBApp &app)
{
	if (!app.LoadGlobalConfig() || !app.InitLocale())
		return false;
	config_t *global = app.GlobalConfig();
	for (const char *key : {"Profile", "ProfileDir", "SceneCollection", "SceneCollectionFile"})
		config_set_string(global, "Basic", key, "Bench");
	config_set_string(global, "Video", "Renderer", "OpenGL");
	RegisterMainFrame();
	return true;
}

/* Starts the core (with the interface thread's task handler when uiTasks is set, as the
 * program does) and loads a main window registered with app; null (with a line naming
 * the benchmark on stderr) when either fails.  The window is the caller's to delete. */
inline CMainFrame *StartBenchWindow(ZUBApp &app, const char *bench, bool uiTasks)
{
	char pluginConfig[512];
	if (ProgramDataPath(pluginConfig, sizeof(pluginConfig), "tavi/plugin_config") <= 0 ||
	    !zub_startup("en-US", pluginConfig, nullptr)) {
		fprintf(stderr, "%s: the core did not start\n", bench);
		return nullptr;
	}
	if (uiTasks)
		zub_set_ui_task_handler(HandleUiTask);
	auto *window = new CMainFrame;
	app.SetMainWindow(window, window);
	try {
		window->ZUBInit();
	} catch (const char *text) {
		fprintf(stderr, "%s: %s\n", bench, text);
		delete window;
		return nullptr;
	}
	return window;
}

namespace benchwin
{

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

/* Runs the interface thread's events until done() (bounded); false on time-out. */
inline bool WaitUntil(const std::function<bool()> &done, int timeout_ms = 20000)
{
	const Clock::time_point start = Clock::now();
	while (!done()) {
		if (MsSince(start) > timeout_ms)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
	}
	return true;
}

/* A log handler that lets only errors through, to standard error: the figures stay alone
 * on standard output. */
inline void QuietLog(int level, const char *format, va_list args, void *)
{
	if (level <= LOG_ERROR) {
		vfprintf(stderr, format, args);
		fputc('\n', stderr);
	}
}

} // namespace benchwin
