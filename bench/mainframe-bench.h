/* Shared by the main window's benchmarks: the application on the configuration root that
 * TAVI_CONFIG_ROOT names (profile and collection "Bench", OpenGL), then the core started
 * on the run tree's modules and a CMainFrame loaded.  The caller's working folder is the
 * run tree's program folder. */
#pragma once

#include "mainframe.h"

#include "config-paths.h"
#include "zub-app.h"

#include <zub.h>

#include <cstdio>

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
