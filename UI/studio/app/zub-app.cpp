/* The application object: construction and teardown, the global settings with their
 * defaults and migrations, start-up preparation, interface-thread tasks and the event
 * hook. */
#include "zub-app.h"
#include "dark-look.h"
#include "config-dirs.h"
#include "damaged-files.h"
#include "dialog-helpers.h"
#include "main-window-services.h"
#include "platform-helpers.h"
#include "properties-view-hooks.h"
#include "ui-locale.h"
#include "settings-migrations.h"
#include "startup-options.h"

#include <util/base.h>
#include <util/dstr.h>
#include <util/platform.h>

#include <sys/stat.h>

#include <QIcon>
#include <QThread>
#include <QWidget>

// Builds the application object, prepares the global settings and tears everything down in a fixed
// order. AppInit opens the settings through LoadGlobalConfig, which migrates stored values before
// it sets defaults, then loads the locale and settles the profile and collection names. The hotkey
// flags read there are combined with the application's active state whenever that state changes.
// The main window is held by a guarded pointer beside a plain services pointer, which is given out
// only while the window lives. Core tasks reach the interface thread through the Exec slot.
static const char *const DESKTOP_FILE_NAME = "org.tavicast.Tavicast64";

// Packs a version so that plain integer comparison orders it: 24.1.0 becomes 0x18010000, above
// 24.0.0 at 0x18000000. The minor number must stay below 256 and the patch below 65536, or they
// spill into the next field.
static uint32_t make_semver(uint32_t major, uint32_t minor, uint32_t patch)
{
	return major << 24 | minor << 16 | patch;
}

ZUBApp::ZUBApp(int &argc, char **argv, profiler_name_store_t *store)
    : QApplication(argc, argv), profilerNameStore(store)
{
	setWindowIcon(QIcon::fromTheme("zub", QIcon(":/res/images/zub.png")));
	setDesktopFileName(DESKTOP_FILE_NAME);
	InstallDarkLook(this);
	// HandleUiTask invokes Exec by name; a queued call has to copy its argument, which Qt does
	// through the type registered under this name.
	qRegisterMetaType<VoidFunc>("VoidFunc");
	// The second hook asks App() at each call instead of keeping a pointer, so it yields null when
	// no application object exists.
	SetPropertiesViewHooks({LookupUiText, [] {
					return qobject_cast<QWidget *>(
					    App() ? App()->MainWindowObject() : nullptr);
				}});
	connect(this, &QGuiApplication::applicationStateChanged, this,
		[this](Qt::ApplicationState) { UpdateHotkeyBackgroundPress(); });
}

// The settings must still be open for the first step, and the window has to go while the core
// runs. The text lookup and the settings are released last, so they stay readable during the
// window's deletion and the core's shutdown.
ZUBApp::~ZUBApp()
{
	// Takes back the opt-out that AppInit made under the same key. GlobalConfig() is null when the
	// settings never opened.
	if (GlobalConfig() && config_get_bool(GlobalConfig(), "Audio", "DisableAudioDucking"))
		SetAudioDuckingOptOut(false);
	/* The main window and its previews hold displays and graphics objects of the core:
	 * a window still open here (the run was left without closing it) goes first. */
	if (QObject *window = mainWindow.data()) {
		// Cleared before the delete, so code run by the window's destruction gets null from
		// MainWindow(). The advanced audio dialog, for one, then skips its SaveProject call.
		mainWindow.clear();
		delete window;
	}
	// False when start-up failed before the core ran, for example when AppInit threw.
	if (coreStarted)
		zub_shutdown();
	mainWindow.clear();
	mainWindowServices = nullptr;
	textLookup.reset();
	globalConfig.reset();
}

// Defaults lie beneath the stored values: a stored value wins, and a key that has only a default
// still counts as having no user value.
void SetGlobalConfigDefaultValues(config_t *config, uint32_t windows_version_packed)
{
	config_set_default_string(config, "General", "Language", "en-US");
	config_set_default_uint(config, "General", "MaxLogs", 10);
	config_set_default_int(config, "General", "InfoIncrement", -1);
	config_set_default_string(config, "General", "ProcessPriority", "Normal");
	config_set_default_bool(config, "General", "EnableAutoUpdates", true);
	config_set_default_bool(config, "General", "ConfirmOnExit", true);
	/* "Direct3D 11" stays accepted; OpenGL is what renders here. */
	config_set_default_string(config, "Video", "Renderer", "OpenGL");

	static const struct {
		const char *key;
		bool value;
	} window_flags[] = {
	    {"PreviewEnabled", true}, {"PreviewProgramMode", false}, {"SceneDuplicationMode", true},
	    {"SwapScenesMode", true}, {"SnappingEnabled", true},     {"ScreenSnapping", true},
	    {"SourceSnapping", true}, {"CenterSnapping", false},
	};
	for (const auto &flag : window_flags)
		config_set_default_bool(config, "BasicWindow", flag.key, flag.value);
	config_set_default_double(config, "BasicWindow", "SnapDistance", 10.0);

	static const struct {
		const char *key;
		bool value;
	} more_window_flags[] = {
	    {"RecordWhenStreaming", false}, {"KeepRecordingWhenStreamStops", false},
	    {"SysTrayEnabled", true},       {"SysTrayWhenStarted", false},
	    {"SaveProjectors", false},      {"ShowTransitions", true},
	    {"ShowListboxToolbars", true},  {"ShowStatusBar", true},
	    {"ShowSourceIcons", true},      {"ShowContextToolbars", true},
	    {"StudioModeLabels", true},
	};
	for (const auto &flag : more_window_flags)
		config_set_default_bool(config, "BasicWindow", flag.key, flag.value);

	// Depends on MigrateGlobalConfig having written Pre21Defaults first. Settings last used by a
	// version before 21 get no default theme here.
	if (!config_get_bool(config, "General", "Pre21Defaults"))
		config_set_default_string(config, "General", "CurrentTheme", "Dark");
	config_set_default_string(config, "General", "HotkeyFocusType", "NeverDisableHotkeys");

	config_set_default_bool(config, "BasicWindow", "VerticalVolControl", false);
	config_set_default_bool(config, "BasicWindow", "MultiviewMouseSwitch", true);
	config_set_default_bool(config, "BasicWindow", "MultiviewDrawNames", true);
	config_set_default_bool(config, "BasicWindow", "MultiviewDrawAreas", true);
	config_set_default_bool(config, "Audio", "DisableAudioDucking", true);
	// The comparison is strict: 0x601 itself gives false, 0x602 gives true.
	config_set_default_bool(config, "General", "BrowserHWAccel",
				windows_version_packed > 0x601);
	config_set_default_bool(config, "BasicWindow", "MediaControlsCountdownTimer", true);
}

// Runs before the defaults are set, so it reads only what the file or an earlier step here stored.
// Every step that writes a value also sets changed, which tells the caller to save.
bool MigrateGlobalConfig(config_t *config, const std::string &collection,
			 const std::string &profile)
{
	bool changed = false;

	if (!collection.empty()) {
		std::string file = FindSceneCollectionFileByName(collection);
		// An unknown name leaves the stored choice as it was. The name and its file are written as
		// a pair so that they keep matching.
		if (!file.empty()) {
			config_set_string(config, "Basic", "SceneCollection", collection.c_str());
			config_set_string(config, "Basic", "SceneCollectionFile", file.c_str());
			changed = true;
		}
	}
	if (!profile.empty()) {
		std::string dir = FindProfileDirByName(profile);
		if (!dir.empty()) {
			config_set_string(config, "Basic", "Profile", profile.c_str());
			config_set_string(config, "Basic", "ProfileDir", dir.c_str());
			changed = true;
		}
	}

	// A file without this key reads as 0, which the tests below treat as a new setup, not as a
	// very old version.
	uint32_t last_version = (uint32_t)config_get_int(config, "General", "LastVersion");
	static const struct {
		const char *key;
		uint32_t below;
	} pre_defaults[] = {
	    {"Pre19Defaults", make_semver(19, 0, 0)},
	    {"Pre21Defaults", make_semver(21, 0, 0)},
	    {"Pre23Defaults", make_semver(23, 0, 0)},
	    {"Pre24.1Defaults", make_semver(24, 1, 0)},
	};
	for (const auto &pre : pre_defaults) {
		// A flag is decided once and then kept, even after LastVersion rises. With 22.0.2 stored,
		// the flags for 19 and 21 become false and those for 23 and 24.1 become true.
		if (config_has_user_value(config, "General", pre.key))
			continue;
		config_set_bool(config, "General", pre.key,
				last_version && last_version < pre.below);
		changed = true;
	}

	// Turns a layout name into its index, so "verticalleft" becomes 2. On the next start the
	// stored "2" matches no name and stays untouched.
	if (config_has_user_value(config, "BasicWindow", "MultiviewLayout")) {
		static const char *const layouts[] = {"horizontaltop", "horizontalbottom",
						      "verticalleft", "verticalright"};
		const char *layout = config_get_string(config, "BasicWindow", "MultiviewLayout");
		for (int i = 0; layout && i < 4; i++) {
			if (astrcmpi(layout, layouts[i]) == 0) {
				config_set_int(config, "BasicWindow", "MultiviewLayout", i);
				changed = true;
				break;
			}
		}
	}

	// Turns the yes/no key into the HotkeyFocusType text; if it is off, nothing is written and the
	// default applies later. For 23.2.1 this runs, for 0 or 24.0.0 it does not. A change is
	// reported either way.
	if (last_version && last_version < make_semver(24, 0, 0)) {
		changed = true;
		if (config_get_bool(config, "General", "DisableHotkeysInFocus"))
			config_set_string(config, "General", "HotkeyFocusType",
					  "DisableHotkeysInFocus");
	}
	return changed;
}

// Migration has to come before the defaults, because the theme's default depends on a flag that
// migration writes.
bool ZUBApp::LoadGlobalConfig()
{
	char path[512];
	if (os_get_program_data_path(path, sizeof(path), "tavi/global.ini") <= 0)
		return false;

	// Closes settings that are already open before the same file is opened again. Pointers taken
	// earlier from GlobalConfig() are invalid from here on, and after a failure GlobalConfig()
	// stays null.
	globalConfig.reset();
	config_t *opened = nullptr;
	int errorcode = OpenConfigKeepingDamaged(&opened, path);
	if (errorcode != CONFIG_OK) {
		ZUBErrorBox(nullptr, "Failed to open global.ini: %d", errorcode);
		return false;
	}
	globalConfig.reset(opened);
	/* It holds the saved account: readable by this user only. */
	chmod(path, 0600);

	const StartupOptions &options = GetStartupOptions();
	if (MigrateGlobalConfig(globalConfig, options.collection, options.profile))
		config_save_safe(globalConfig, "tmp", nullptr);

	return SetGlobalConfigDefaults();
}

bool ZUBApp::SetGlobalConfigDefaults()
{
	SetGlobalConfigDefaultValues(globalConfig, GetWindowsVersionPacked());
	return true;
}

// Both flags start as true, so null, "NeverDisableHotkeys" and unknown texts leave hotkeys on
// everywhere. At most one flag is turned off.
void ReadHotkeyFocusType(const char *type, bool &in_focus, bool &out_of_focus)
{
	in_focus = true;
	out_of_focus = true;
	if (!type)
		return;
	if (astrcmpi(type, "DisableHotkeysInFocus") == 0)
		in_focus = false;
	else if (astrcmpi(type, "DisableHotkeysOutOfFocus") == 0)
		out_of_focus = false;
}

// A folder that already exists is no failure, since only a negative result throws. BmemPtr frees
// the path also when the throw leaves the loop.
static void make_profile_dirs()
{
	for (const char *relative : {"tavi/basic/profiles", "tavi/basic/scenes"}) {
		BmemPtr path(os_get_program_data_path_ptr(relative));
		if (!path.get())
			throw "Failed to create profile directories";
		if (os_mkdirs(path.as<char>()) < 0) {
			ZUBErrorBox(nullptr, "Failed to create directory %s", path.as<char>());
			throw "Failed to create profile directories";
		}
	}
}

// The folders must exist before the settings file can be opened in them. Failures are thrown as
// string literals, so a caller has to catch const char *.
void ZUBApp::AppInit()
{
	ProfilerScope section("ZUBApp::AppInit");

	if (!CreateUserConfigDirs())
		throw "Failed to create required user directories";
	if (!LoadGlobalConfig())
		throw "Failed to initialize global config";
	if (!InitLocale())
		throw "Failed to load locale";

	std::string untitled = UntitledText();
	config_t *config = GlobalConfig();
	for (const char *key : {"Profile", "ProfileDir", "SceneCollection", "SceneCollectionFile"})
		config_set_default_string(config, "Basic", key, untitled.c_str());
	config_set_default_bool(config, "Basic", "ConfigOnNewProfile", true);
	// The defaults just set do not count as user values, so this still recognises a first run. A
	// profile taken from the command line was stored by the migration and is kept.
	if (!config_has_user_value(config, "Basic", "Profile")) {
		config_set_string(config, "Basic", "Profile", untitled.c_str());
		config_set_string(config, "Basic", "ProfileDir", untitled.c_str());
	}
	if (!config_has_user_value(config, "Basic", "SceneCollection")) {
		config_set_string(config, "Basic", "SceneCollection", untitled.c_str());
		config_set_string(config, "Basic", "SceneCollectionFile", untitled.c_str());
	}

	if (config_get_bool(config, "Audio", "DisableAudioDucking"))
		SetAudioDuckingOptOut(true);

	ReadHotkeyFocusType(config_get_string(config, "General", "HotkeyFocusType"), hotkeysInFocus,
			    hotkeysOutOfFocus);

	MoveFlatProfileIntoFolder();
	MoveSceneFileIntoFolder();
	make_profile_dirs();
}

void ZUBApp::SetMainWindow(QObject *window, MainWindowServices *services)
{
	mainWindow = window;
	mainWindowServices = services;
}

MainWindowServices *ZUBApp::MainWindow() const
{
	// The QPointer turns null when the window is destroyed, while the plain services pointer would
	// dangle; testing the first guards the second.
	return mainWindow ? mainWindowServices : nullptr;
}

// With "DisableHotkeysOutOfFocus" the flags are true and false: background presses are enabled
// while the application is active and disabled once it is inactive.
void ZUBApp::UpdateHotkeyBackgroundPress()
{
	bool active = applicationState() == Qt::ApplicationActive;
	zub_hotkey_enable_background_press((active && hotkeysInFocus) ||
					   (!active && hotkeysOutOfFocus));
}

void ZUBApp::Exec(VoidFunc func)
{
	func();
}

// Sees every event the application delivers, so the cheap type test comes first. The isWidgetType
// test is what makes the cast below valid.
bool ZUBApp::notify(QObject *receiver, QEvent *event)
{
	if (event->type() == QEvent::Show && receiver->isWidgetType()) {
		QWidget *window = static_cast<QWidget *>(receiver);
		// internalWinId only reports an existing native window, whereas winId would create one.
		if (window->isWindow() && window->internalWinId()) {
			Qt::WindowType type = window->windowType();
			if (type == Qt::Dialog && (!window->parent() || !window->parentWidget())) {
				SetWindowTopmost(window, true);
				return false;
			}
			if (type == Qt::Dialog || type == Qt::Window || type == Qt::Tool) {
				// Null before the main window is set and after it is gone; the event is then just
				// passed on.
				if (MainWindowServices *services = MainWindow())
					services->SetDisplayAffinity(window);
			}
		}
	}
	return QApplication::notify(receiver, event);
}

void HandleUiTask(zub_task_t task, void *param, bool wait)
{
	// Copies the pointer, not what it points to: without wait, param must stay valid until the
	// queued call has run.
	VoidFunc call = [task, param]() { task(param); };
	ZUBApp *app = App();
	if (!wait) {
		// On the interface thread this runs at once; from another thread it is queued and the
		// caller goes on.
		QMetaObject::invokeMethod(app, "Exec", Qt::AutoConnection, Q_ARG(VoidFunc, call));
	} else if (QThread::currentThread() == app->thread()) {
		// A blocking queued call to the caller's own thread would deadlock, so this case calls
		// directly.
		QMetaObject::invokeMethod(app, "Exec", Qt::DirectConnection, Q_ARG(VoidFunc, call));
	} else {
		QMetaObject::invokeMethod(app, "Exec", Qt::BlockingQueuedConnection,
					  Q_ARG(VoidFunc, call));
	}
}
