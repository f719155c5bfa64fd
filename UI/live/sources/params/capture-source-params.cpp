/* The capture records written into "game_capture", "window_capture" and "monitor_capture"
 * sources, and the monitor order. */
#include "capture-source-params.h"
#include "param-settings.h"

#include <QGuiApplication>
#include <QScreen>

// Creates capture sources from records, in three different ways. A game source is created and then
// written by UpdateGameCaptureSource, a window source gets its finished settings at creation, and
// a monitor source is created first, then written and updated. A monitor region also needs its
// monitor's index, which comes from walking ListMonitors with MonitorEnumProc. The list comes from
// Qt or from a function kept in monitor_lister, shared by the whole program.
static constexpr char kGameType[] = "game_capture";
static constexpr char kWindowType[] = "window_capture";
static constexpr char kMonitorType[] = "monitor_capture";
static constexpr char kRegionName[] = "自由捕捉";

zub_source_t *GameCaptureParam::CreateSource()
{
	return CreateAndWrite(kGameType, *this, UpdateGameCaptureSource);
}

bool UpdateGameCaptureSource(zub_source_t *source, const GameCaptureParam &param)
{
	DataPtr settings = NewChanges();
	zub_data_t *s = settings.get();
	// Only the cursor, the anti-cheat hook and the window come from the record; the other keys get
	// the same fixed values on each write.
	zub_data_set_string(s, "capture_mode", "window");
	zub_data_set_int(s, "priority", 2);
	zub_data_set_bool(s, "sli_compatibility", false);
	zub_data_set_bool(s, "force_scaling", false);
	zub_data_set_bool(s, "capture_cursor", param.capture_cursor);
	zub_data_set_bool(s, "allow_transparency", false);
	zub_data_set_string(s, "scale_res", "0x0");
	zub_data_set_bool(s, "limit_framerate", false);
	zub_data_set_bool(s, "capture_overlays", false);
	zub_data_set_bool(s, "anti_cheat_hook", param.anti_cheat_hook);
	zub_data_set_int(s, "hook_rate", 1);
	zub_data_set_string(s, "window", param.window.c_str());
	/* Without the update the capture would not learn its window until the collection is
	 * loaded again. */
	zub_source_update(source, s);
	return true;
}

bool ReadGameCaptureParam(zub_source_t *source, GameCaptureParam &param)
{
	DataPtr settings = SourceSettings(source);
	if (!settings)
		return false;
	param.anti_cheat_hook = zub_data_get_bool(settings.get(), "anti_cheat_hook");
	param.capture_cursor = zub_data_get_bool(settings.get(), "capture_cursor");
	param.window = zub_data_get_string(settings.get(), "window");
	return true;
}

zub_source_t *WindowCaptureParam::CreateSource()
{
	DataPtr settings(zub_data_create());
	zub_data_t *s = settings.get();
	zub_data_set_string(s, "window", window.c_str());
	zub_data_set_int(s, "priority", 0);
	zub_data_set_bool(s, "cursor", cursor);
	zub_data_set_bool(s, "visible", visible);
	zub_data_set_int(s, "method", method);
	return CreateRecordSource(kWindowType, name, s);
}

/* ---------------------------------------------------------------------------------------
 * Monitors */

static std::function<std::vector<MonitorArea>()> &monitor_lister()
{
	// Being local to the function, the lister is constructed on first use and cannot be reached
	// before that by another file's static initialiser.
	static std::function<std::vector<MonitorArea>()> lister;
	return lister;
}

void SetMonitorLister(std::function<std::vector<MonitorArea>()> lister)
{
	monitor_lister() = std::move(lister);
}

std::vector<MonitorArea> ListMonitors()
{
	// An empty std::function tests false, which is how passing one to SetMonitorLister brings Qt's
	// list back.
	if (monitor_lister())
		return monitor_lister()();
	std::vector<MonitorArea> monitors;
	// The cast gives null for no application or a plain QCoreApplication, where there are no
	// screens to ask for.
	if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
		return monitors;
	for (const QScreen *screen : QGuiApplication::screens()) {
		const QRect r = screen->geometry();
		monitors.push_back({r.x(), r.y(), r.width(), r.height()});
	}
	return monitors;
}

bool MonitorEnumProc(const MonitorArea &monitor, MonitorEnumState &state)
{
	// The left and top edges belong to a monitor, the right and bottom ones do not, so neighbours
	// never share a point. With 1920 wide monitors at x 0 and 1920, x = 1920 fails the first and
	// gives index 1. The sums are 64-bit so that an area near the int32_t limit does not overflow.
	const bool holds = state.x >= monitor.x && state.y >= monitor.y &&
			   int64_t(state.x) < int64_t(monitor.x) + monitor.width &&
			   int64_t(state.y) < int64_t(monitor.y) + monitor.height;
	if (holds) {
		state.found = true;
		return false;
	}
	state.index++;
	return true;
}

zub_source_t *MonitorCaptureParam::CreateSource()
{
	// This replaces the record's own name, and has to happen before the source is created with it.
	if (IsRegion())
		name = kRegionName;
	zub_source_t *source = CreateRecordSource(kMonitorType, name);
	if (!source)
		return nullptr;

	DataPtr settings(zub_data_create());
	zub_data_t *s = settings.get();
	zub_data_set_int(s, "monitor", monitor);
	zub_data_set_bool(s, "capture_cursor", capture_cursor);
	zub_data_set_bool(s, "compatibility", compatibility);
	zub_data_set_int(s, "x", x);
	zub_data_set_int(s, "y", y);
	zub_data_set_int(s, "width", width);
	zub_data_set_int(s, "height", height);
	if (IsRegion()) {
		MonitorEnumState state;
		state.x = x;
		state.y = y;
		for (const MonitorArea &area : ListMonitors())
			if (!MonitorEnumProc(area, state))
				break;
		// Replaces the "monitor" written above only on a hit; after a miss, state.index is the
		// number of monitors walked, not a position.
		if (state.found)
			zub_data_set_int(s, "monitor", state.index);
	}
	zub_source_update(source, s);
	return source;
}
