/* The capture records: game capture, window capture and screen or free-region capture,
 * with the monitor order a region's monitor is counted in.  The capture types come from a
 * capture plug-in; without one the core keeps the settings of the unregistered type.
 * Interface thread. */
#pragma once

#include "zub.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GameCaptureParam {
	std::string name;
	std::string window_name; /* the window's title as shown; for the caller's log line */
	std::string window;      /* "window": a value of the type's window list */
	bool capture_cursor = true;
	bool anti_cheat_hook = false;

	/* A new "game_capture" source (an empty name becomes the type's unique name first)
	 * with the game keys written into its own settings, not updated.  Null when it could
	 * not be created; else a new reference the caller releases. */
	zub_source_t *CreateSource();
};

struct WindowCaptureParam {
	std::string name;
	std::string window_name; /* the window's title as shown; for the caller's log line */
	std::string window;      /* "window": a value of the type's window list */
	bool visible = true;
	bool cursor = true;
	int32_t method = 0; /* the capture method */

	/* A new "window_capture" source created with the window keys ("window", "priority" 0,
	 * "cursor", "visible", "method").  Null or a new reference, as above. */
	zub_source_t *CreateSource();
};

struct MonitorCaptureParam {
	std::string name;
	int32_t monitor = 0;  /* index in the monitor order */
	int32_t x = 0, y = 0; /* a region's top-left corner, virtual-desktop coordinates */
	int64_t width = 0, height = 0;
	bool capture_cursor = true;
	bool compatibility = true;

	/* Both sides non-zero: a free-capture region, else the whole monitor `monitor`. */
	bool IsRegion() const { return width != 0 && height != 0; }

	/* A new "monitor_capture" source.  A region is always named "自由捕捉" and its
	 * "monitor" is the position, in the monitor order, of the monitor holding (x, y); a
	 * corner on no monitor keeps `monitor`.  Otherwise an empty name becomes the type's
	 * unique name.  Null or a new reference, as above. */
	zub_source_t *CreateSource();
};

/* Writes the game keys into the source's own settings (a new object when it has none)
 * without updating the source.  Always true. */
bool UpdateGameCaptureSource(zub_source_t *source, const GameCaptureParam &param);

/* Reads "anti_cheat_hook", "capture_cursor" and "window".  False, the record unchanged,
 * when there is no source or no settings. */
bool ReadGameCaptureParam(zub_source_t *source, GameCaptureParam &param);

/* One monitor's area in virtual-desktop coordinates. */
struct MonitorArea {
	int32_t x = 0, y = 0, width = 0, height = 0;
};

/* The monitors in the system's order: Qt's screen list (none without a GUI application),
 * unless a test installed a table through SetMonitorLister. */
std::vector<MonitorArea> ListMonitors();

/* Replaces the monitor list ListMonitors answers; an empty function restores Qt's. */
void SetMonitorLister(std::function<std::vector<MonitorArea>()> lister);

/* The walk over the monitors that finds the one holding a point. */
struct MonitorEnumState {
	int32_t x = 0, y = 0; /* the point */
	int32_t index = 0;    /* monitors passed so far */
	bool found = false;
};

/* Called for each monitor in order: stops the walk (false) at the monitor holding the
 * point, with state.index its position; otherwise counts it and goes on. */
bool MonitorEnumProc(const MonitorArea &monitor, MonitorEnumState &state);
