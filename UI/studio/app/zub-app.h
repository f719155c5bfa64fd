/* ZUBApp: the program's application object.  It owns the global settings "tavi/global.ini"
 * and the text lookup of the current locale, holds the guarded main window, runs the
 * core's interface-thread tasks and keeps parentless dialogs on top.  One exists per
 * process; App() returns it.  Interface thread unless a member says otherwise. */
#pragma once

#include "zub-wrappers.h"

#include <zub.h>
#include <util/profiler.h>

#include <QApplication>
#include <QPointer>

#include <functional>
#include <string>

class MainWindowServices;

using VoidFunc = std::function<void()>;
Q_DECLARE_METATYPE(VoidFunc)

class ZUBApp : public QApplication
{
	Q_OBJECT

      public:
	ZUBApp(int &argc, char **argv, profiler_name_store_t *store);
	~ZUBApp() override;

	/* Prepares the configuration folders, the global settings with their migrations,
	 * the locale and the settings folders.  Throws the failure's text
	 * ("Failed to create required user directories", "Failed to initialize global
	 * config", "Failed to load locale", "Failed to create profile directories"). */
	void AppInit();
	/* Opens (creating) "tavi/global.ini", applies the command line's profile and
	 * collection and the migrations of older layouts, saves once when anything changed
	 * and sets the defaults.  False when the file cannot be opened. */
	bool LoadGlobalConfig();
	/* Starts the core (locale, "tavi/plugin_config", the profiler name store) and the
	 * main window from the registered factory (startup/main-window-factory.h), and
	 * connects the window's end to the event loop's.  False when the path, the core or
	 * the factory is missing; throws the main window's start-up error texts.  Defined
	 * with the start-up sequence (startup/zub-app-init.cpp). */
	bool ZUBInit();
	/* Sets the defaults of every global key; true. */
	bool SetGlobalConfigDefaults();
	/* Loads "locale/en-US.ini" and lays the chosen or preferred language over it.  False
	 * when the English file is missing or unreadable. */
	bool InitLocale();

	config_t *GlobalConfig() const { return globalConfig.get(); }
	text_lookup_t *GetTextLookup() const { return textLookup.get(); }
	const std::string &GetLocale() const { return locale; }
	profiler_name_store_t *GetProfilerNameStore() const { return profilerNameStore; }
	bool HotkeysEnabledInFocus() const { return hotkeysInFocus; }
	bool HotkeysEnabledOutOfFocus() const { return hotkeysOutOfFocus; }

	/* The main window and its services; services is used only while window lives. */
	void SetMainWindow(QObject *window, MainWindowServices *services);
	/* The main window's services, or null once the window is gone (or before). */
	MainWindowServices *MainWindow() const;

	/* Marks the core started, so the destructor shuts it down. */
	void SetCoreStarted(bool started) { coreStarted = started; }

	/* Lets the hotkey thread press hotkeys exactly when (active and in-focus hotkeys are
	 * on) or (inactive and out-of-focus hotkeys are on). */
	void UpdateHotkeyBackgroundPress();

	/* Keeps parentless dialogs in the stays-on-top band (their Show is not delivered
	 * further) and hands other shown top-level windows to the main window's capture
	 * exclusion. */
	bool notify(QObject *receiver, QEvent *event) override;

      public slots:
	/* Calls func; an empty func throws std::bad_function_call. */
	void Exec(VoidFunc func);

      private:
	std::string locale;
	ConfigHandle globalConfig;
	TextLookupHandle textLookup;
	QPointer<QObject> mainWindow;
	MainWindowServices *mainWindowServices = nullptr;
	profiler_name_store_t *profilerNameStore = nullptr;
	bool coreStarted = false;
	bool hotkeysInFocus = true;
	bool hotkeysOutOfFocus = true;
};

/* The application object, or null when none (or another kind) exists. */
inline ZUBApp *App()
{
	return qobject_cast<ZUBApp *>(QCoreApplication::instance());
}

/* The core's interface-thread task handler: runs task(param) through ZUBApp::Exec, right
 * away when waiting on the interface thread, blocking until it ran when waiting from
 * another thread, queued from other threads otherwise.  Any thread. */
void HandleUiTask(zub_task_t task, void *param, bool wait);

/* The global settings: which keys get which defaults (the table of ZUBApp's settings). */
void SetGlobalConfigDefaultValues(config_t *config, uint32_t windows_version_packed);
/* Applies the command line's "--collection" and "--profile" and the migrations of older
 * layouts to open global settings; true when anything changed. */
bool MigrateGlobalConfig(config_t *config, const std::string &collection,
			 const std::string &profile);
/* Reads "HotkeyFocusType" (case-insensitively) into the two flags. */
void ReadHotkeyFocusType(const char *type, bool &in_focus, bool &out_of_focus);
