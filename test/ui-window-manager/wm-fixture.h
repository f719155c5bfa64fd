/* Shared by the window-manager tests: openbox on the program's own Xvfb for the whole run,
 * the studio's dark look installed, and what the X server says about a window (its frame
 * as the window manager reports it, override-redirect, its place on the screen), read with
 * xprop and xwininfo.  Screenshots go to the artifacts folder as wm-<name>.png. */
#pragma once

#include "process-events-until.h"
#include "widget-test.h"
#include "x11-screen-image.h"

#include "peer-process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QWidget>

#include <string>

namespace wmtest
{

inline std::string Display()
{
	return widgettest::xvfb_display();
}

/* What xprop or xwininfo prints for window id (args after the program's name). */
inline std::string Ask(const std::string &tool, unsigned long id,
		       const std::vector<std::string> &args = {})
{
	std::vector<std::string> command = {tool, "-display", Display(), "-id", std::to_string(id)};
	command.insert(command.end(), args.begin(), args.end());
	return peer::run(command, 10000).output;
}

/* True once a window manager announces itself on the root window. */
inline bool WindowManagerRunning()
{
	return peer::run({"xprop", "-display", Display(), "-root", "_NET_SUPPORTING_WM_CHECK"},
			 10000)
		   .output.find("window id") != std::string::npos;
}

/* How the window manager dresses w's native window: "override-redirect" (no window
 * manager touches it), "frame 0, 0, 0, 0" style for a managed window, or "" while the
 * manager has not taken it yet. */
inline std::string FrameOf(const QWidget *w)
{
	const unsigned long id = w->winId();
	if (Ask("xwininfo", id).find("Override Redirect State: yes") != std::string::npos)
		return "override-redirect";
	const std::string extents = Ask("xprop", id, {"_NET_FRAME_EXTENTS"});
	const size_t at = extents.find("= ");
	if (at == std::string::npos)
		return "";
	std::string numbers = extents.substr(at + 2);
	while (!numbers.empty() && (numbers.back() == '\n' || numbers.back() == ' '))
		numbers.pop_back();
	return "frame " + numbers;
}

/* Wakes the window manager: a window mapped while it is idle can wait in its queue until
 * another request arrives; a message to the root window (switch to the current desktop)
 * is one that changes nothing. */
inline void Nudge()
{
	peer::run({"xdotool", "set_desktop", "0"}, 10000);
}

/* Waits (bounded) until the window manager has taken w or left it alone: what FrameOf
 * then says, "" when it did neither in time. */
inline std::string FrameOnceDecided(const QWidget *w)
{
	std::string found;
	process_events_until(
	    [&] {
		    if (!(found = FrameOf(w)).empty())
			    return true;
		    Nudge();
		    return false;
	    },
	    15000);
	return found;
}

/* True when w carries no decoration (override-redirect, or a frame of 0 on every side);
 * what was found goes to *found. */
inline bool Undecorated(const QWidget *w, std::string *found)
{
	*found = FrameOnceDecided(w);
	return *found == "override-redirect" || *found == "frame 0, 0, 0, 0";
}

/* w's top-left corner on the screen as the X server has it. */
inline QPoint ScreenPosition(const QWidget *w)
{
	const std::string info = Ask("xwininfo", w->winId());
	auto number = [&](const char *label) {
		const size_t at = info.find(label);
		return at == std::string::npos ? -100000
					       : std::atoi(info.c_str() + at + strlen(label));
	};
	return QPoint(number("Absolute upper-left X:"), number("Absolute upper-left Y:"));
}

/* The part of the screen under rect (screen coordinates), kept as wm-<name>.png. */
inline QImage Shot(const QRect &rect, const char *name)
{
	QCoreApplication::processEvents();
	const QImage image = x11test::screen_part(Display(), rect);
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(image.save(QString(TAVI_ARTIFACT_DIR "/wm-%1.png").arg(name))) << name;
	return image;
}

/* The share of image's pixels in rect (all of it when null) whose lightness is below 100
 * of 255, and the number above 170. */
struct Lightness {
	double dark_share = 0;
	int light_pixels = 0;
};
inline Lightness LightnessOf(const QImage &image, QRect rect = QRect())
{
	Lightness l;
	rect = rect.isNull() ? image.rect() : rect.intersected(image.rect());
	int dark = 0;
	for (int y = rect.top(); y <= rect.bottom(); y++)
		for (int x = rect.left(); x <= rect.right(); x++) {
			const int lightness = QColor(image.pixel(x, y)).lightness();
			dark += lightness < 100;
			l.light_pixels += lightness > 170;
		}
	if (!rect.isEmpty())
		l.dark_share = double(dark) / (double(rect.width()) * rect.height());
	return l;
}

} // namespace wmtest
