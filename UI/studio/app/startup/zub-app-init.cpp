/* ZUBApp::ZUBInit: the core and the main window are started here, after the sign-in and
 * the update check, inside the profiler section "ZUBApp::ZUBInit". */
#include "zub-app.h"
#include "config-paths.h"
#include "main-window-factory.h"
#include "startup-hooks.h"
#include "startup-options.h"

#include <zub.h>
#include <util/base.h>

#include <QWidget>

#include <atomic>
#include <ctime>

static const char *bool_text(bool value)
{
	return value ? "true" : "false";
}

static void log_startup_facts(config_t *config, bool browser_hw_accel)
{
	char date[80] = "";
	time_t now = time(nullptr);
	struct tm local;
	if (localtime_r(&now, &local))
		strftime(date, sizeof(date), "%Y-%m-%d, %X", &local);
	blog(LOG_DEBUG, "Current Date/Time: %s", date);
	blog(LOG_DEBUG, "Browser Hardware Acceleration: %s", bool_text(browser_hw_accel));
	blog(LOG_DEBUG, "Hide ZUB windows from screen capture: %s",
	     bool_text(config_get_bool(config, "BasicWindow", "HideZUBWindowsFromCapture")));
	blog(LOG_DEBUG, "Qt Version: %s (runtime), %s (compiled)", qVersion(), QT_VERSION_STR);
	blog(LOG_DEBUG, "Portable mode: %s", bool_text(GetStartupOptions().portable));
}

bool ZUBApp::ZUBInit()
{
	ProfilerScope section("ZUBApp::ZUBInit");

	setAttribute(Qt::AA_UseHighDpiPixmaps);
	qRegisterMetaType<VoidFunc>("VoidFunc");

	char path[512];
	if (ProgramDataPath(path, sizeof(path), "tavi/plugin_config") <= 0)
		return false;
	if (!zub_startup(GetLocale().c_str(), path, GetProfilerNameStore()))
		return false;

	SetCoreStarted(true);
	zub_set_ui_task_handler(HandleUiTask);

	bool browser_hw_accel = config_get_bool(GlobalConfig(), "General", "BrowserHWAccel");
	zub_data_t *private_data = zub_data_create();
	zub_data_set_bool(private_data, "BrowserHWAccel", browser_hw_accel);
	zub_apply_private_data(private_data);
	zub_data_release(private_data);

	log_startup_facts(GlobalConfig(), browser_hw_accel);

	setQuitOnLastWindowClosed(false);

	MainWindowFactory factory = GetMainWindowFactory();
	if (!factory) {
		static std::atomic<bool> logged{false};
		if (!logged.exchange(true))
			blog(LOG_INFO, "No main window is registered: no main window is built");
		return false;
	}
	StartupMainWindow *window = factory();
	QWidget *widget = window->Widget();
	SetMainWindow(widget, window);

	StartupFinishSplash(widget);

	widget->setAttribute(Qt::WA_DeleteOnClose, true);
	connect(widget, &QObject::destroyed, this, &QCoreApplication::quit);

	/* A failed start-up leaves no window behind: it goes (with its threads) while the
	 * core still runs, and the error travels on. */
	try {
		window->ZUBInit();
	} catch (...) {
		delete widget;
		throw;
	}

	/* The application's state changes already reach UpdateHotkeyBackgroundPress (its
	 * constructor connects them); the current state is applied once here. */
	UpdateHotkeyBackgroundPress();
	return true;
}
