/* The load sequence of CMainFrame (ZUBInit) and what it sets up: the core's global
 * signals, the module path of the extra modules and the preview's outline primitives. */
#include "mainframe.h"
#include "models/video-params.h"

#include "basic-preview.h"
#include "config-paths.h"
#include "platform-helpers.h"
#include "save-failure-notice.h"
#include "startup-options.h"
#include "zub-app.h"

#include <zub-module.h>
#include <util/base.h>

#include <cmath>
#include <cstdio>

// Brings the main window from an unconfigured core to a visible, loaded state. ZUBInit runs the
// steps in a fixed order: settings, audio, video, core signals, module paths, modules, encoder
// choice, outline primitives, saved scenes, and only then the window itself. Failures up to the
// video reset are thrown and end the sequence there. The signal connections and the vertex buffers
// made on the way are kept in members of the window.
static const char *const kModuleLine = "---------------------------------";

void CMainFrame::ZUBInit()
{
	ProfilerScope section("ZUBBasic::ZUBInit");
	config_t *global = App()->GlobalConfig();

	const char *collection = config_get_string(global, "Basic", "SceneCollectionFile");
	if (!collection)
		throw "Failed to get scene collection name";

	char fileName[512];
	int length = snprintf(fileName, sizeof(fileName), "tavi/basic/scenes/%s.json", collection);
	if (length < 1)
		throw "Failed to create scene collection file name";

	char savePath[512];
	if (ProgramDataPath(savePath, sizeof(savePath), fileName) <= 0 || !*savePath)
		throw "Failed to get scene collection json file path";

	if (!InitBasicConfig())
		throw "Failed to load basic.ini";
	if (!ResetAudio())
		throw "Failed to initialize audio";
	int videoResult = ResetVideo(0);
	if (videoResult != ZUB_VIDEO_SUCCESS)
		throw VideoResetFailureText(videoResult);

	const char *monitorName =
	    config_get_string(ProfileConfig(), "Audio", "MonitoringDeviceName");
	const char *monitorId = config_get_string(ProfileConfig(), "Audio", "MonitoringDeviceId");
	zub_set_audio_monitoring_device(monitorName, monitorId);
	blog(LOG_INFO, "Audio monitoring device:\n\tname: %s\n\tid: %s",
	     monitorName ? monitorName : "", monitorId ? monitorId : "");

	// Both calls come before the modules and Load: sources created from here on are reported to
	// the window, and the extra module path is known when modules are searched for.
	InitZUBCallbacks();
	AddUserModulePaths();

	blog(LOG_INFO, "%s", kModuleLine);
	zub_load_all_modules();
	blog(LOG_INFO, "%s", kModuleLine);
	zub_log_loaded_modules();
	blog(LOG_INFO, "%s", kModuleLine);
	zub_post_load_modules();

	ApplyEncoderDefaults();
	FallBackToSoftwareEncoder();

	blog(LOG_INFO, "==== Startup complete ===============================================");

	InitPrimitives();

	{
		ProfilerScope loadSection("ZUBBasic::Load");
		// The count is one lower while Load runs, goes back up, and drops again just below, so a
		// completed ZUBInit leaves it one lower than it found it.
		m_saveDisableCount--;
		Load(savePath);
		m_saveDisableCount++;
	}

	const uint32_t version = GetWindowsVersionPacked();
	// The packed form holds major and minor version, so 0x601 is 6.1, Windows 7. Later systems
	// skip this, as does a version of 0. DisableAero is negated because the call takes the wanted
	// state: true there passes false.
	if (version > 0 && version <= 0x601)
		EnableDwmComposition(!config_get_bool(ProfileConfig(), "Video", "DisableAero"));

	m_saveDisableCount--;

	// Connected before show(), so a display created by showing the window is not missed. The
	// direct connection runs the slot before the emitting call goes on.
	connect(m_preview, &ZUBQTDisplay::DisplayCreated, this,
		&CMainFrame::OnPreviewDisplayCreated, Qt::DirectConnection);

	EnableWindowFileDrop(this);
	show();

	if (config_get_bool(global, "BasicWindow", "AlwaysOnTop") ||
	    GetStartupOptions().always_on_top)
		SetWindowTopmost(this, true);

	if (config_get_bool(global, "General", "Pre23Defaults") &&
	    !config_get_bool(global, "General", "ResetDockLock23")) {
		// The flag makes this a one-time step: a lock the user sets afterwards survives the next
		// start.
		config_set_bool(global, "General", "ResetDockLock23", true);
		config_remove_value(global, "BasicWindow", "DocksLocked");
		SaveGlobalSettings(global);
	}
	if (!config_get_bool(global, "General", "FirstRun")) {
		config_set_bool(global, "General", "FirstRun", true);
		SaveGlobalSettings(global);
	}

	m_mediaSettings = zub_data_create();
	zub_data_set_string(m_mediaSettings, "path", GetMyVideosFolder().c_str());
	m_cpuUsage = os_cpu_usage_info_start();
}

// Each connection carries this window as callback data and lasts as long as its entry in
// m_signalConnections.
void CMainFrame::InitZUBCallbacks()
{
	ProfilerScope section("ZUBBasic::InitZUBCallbacks");
	signal_handler_t *handler = zub_get_signal_handler();
	const struct {
		const char *signal;
		signal_callback_t callback;
	} connections[] = {
	    {"source_create", OnSourceCreate},
	    {"source_remove", OnSourceRemove},
	    {"source_activate", OnSourceActivate},
	    {"source_deactivate", OnSourceDeactivate},
	    {"source_rename", OnSourceRename},
	    {"beauty_effect_init_error", OnBeautyInitError},
	};
	/* Connected outside the lock: a signal emitted on a core thread holds its own lock
	 * while its callback (a media source's creation) takes m_signalMutex. */
	ZUBSignalList made;
	for (const auto &c : connections)
		made.push_back(std::make_shared<ZUBSignal>(handler, c.signal, c.callback, this));
	std::lock_guard<std::mutex> lock(m_signalMutex);
	m_signalConnections.insert(m_signalConnections.end(), made.begin(), made.end());
}

// Ignores the callback data and asks for the current window, which may be null. The auto
// connection calls show_msg directly on the window's own thread and queues it from any other.
void CMainFrame::OnBeautyInitError(void *, calldata_t *)
{
	CMainFrame *window = ZUBBasic::Instance();
	if (!window)
		return;
	QMetaObject::invokeMethod(
	    window, "show_msg", Qt::AutoConnection,
	    Q_ARG(QString, QString::fromUtf8("美颜模块加载失败,美颜功能不可用")));
}

/* The given points as a saved vertex buffer (drawn as a line or triangle strip). */
static gs_vertbuffer_t *SavedVertices(std::initializer_list<std::pair<float, float>> points)
{
	// Needs the graphics context entered, as InitPrimitives does around its calls. The saved
	// buffer belongs to the caller.
	gs_render_start(true);
	for (const auto &p : points)
		gs_vertex2f(p.first, p.second);
	return gs_render_save();
}

void CMainFrame::InitPrimitives()
{
	ProfilerScope section("ZUBBasic::InitPrimitives");
	zub_enter_graphics();

	// Five points for four sides: a line strip closes only when the first corner is repeated.
	m_box = SavedVertices({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}});
	m_boxLeft = SavedVertices({{0, 0}, {0, 1}});
	m_boxTop = SavedVertices({{0, 0}, {1, 0}});
	m_boxRight = SavedVertices({{1, 0}, {1, 1}});
	m_boxBottom = SavedVertices({{0, 1}, {1, 1}});

	gs_render_start(true);
	// Steps of 18 degrees from 0 to 360 inclusive give 21 points and 20 segments, the last point
	// closing the ring. At 18 the angle is about 0.314 radians, giving (0.951, 0.309). The circle
	// is centred on the origin with radius 1, unlike the boxes, which span 0 to 1.
	for (int degrees = 0; degrees <= 360; degrees += 18) {
		const float angle = (float)degrees * 0.017453292f;
		gs_vertex2f(cosf(angle), sinf(angle));
	}
	m_circle = gs_render_save();

	/* The canvas overlay draws its filled rectangles with a triangle strip. */
	m_unitSquare = SavedVertices({{0, 0}, {1, 0}, {0, 1}, {1, 1}});

	zub_leave_graphics();
}

// The core puts each module's name in place of %module%, so the text must reach it unexpanded.
// Without a program data path nothing is added and startup goes on.
void CMainFrame::AddUserModulePaths()
{
	char base[512];
	if (ProgramDataPath(base, sizeof(base), "tavi/plugins/%module%") <= 0)
		return;
	const std::string bin = std::string(base) + "/bin/64bit";
	const std::string data = std::string(base) + "/data";
	zub_add_module_path(bin.c_str(), data.c_str());
}
