/* Shared by the preview tests that run against the studio harness on the program's own
 * Xvfb: the one harness the main started, real pointer and key events through xdotool,
 * waiting on the event loop, and screenshots of the canvas read back as pixels. */
#pragma once

#include "studio-harness.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

#include "time-scale.h"

namespace harnesstest
{

/* The harness of this test process and the display of its Xvfb. */
StudioHarness &Harness();
const std::string &Display();
/* Starts the harness (the core, its video and the window); false, with a test failure,
 * when it does not start.  StopHarness ends it and the core. */
bool StartHarness();
void StopHarness();

/* Runs the event loop until done() holds or timeout_ms passed; done()'s last value. */
inline bool WaitFor(const std::function<bool()> &done, int timeout_ms = 5000)
{
	QElapsedTimer timer;
	timer.start();
	while (!done()) {
		if (timer.elapsed() > scaled_ms(timeout_ms))
			return done();
		QApplication::processEvents(QEventLoop::AllEvents, 20);
	}
	return true;
}

/* Lets the event loop run for ms (events that xdotool queued arrive meanwhile). */
inline void Pump(int ms = 150)
{
	WaitFor([] { return false; }, ms);
}

/* Runs xdotool with args on the test's display, then lets the events arrive. */
inline void XDo(const std::vector<std::string> &args)
{
	std::vector<std::string> command = {"xdotool"};
	command.insert(command.end(), args.begin(), args.end());
	ASSERT_EQ(x11test::run(command), 0);
	Pump();
}

/* Moves the pointer to the canvas point (x, y) (canvas units). */
inline void MoveTo(float x, float y)
{
	const QPoint p = Harness().CanvasToGlobal(x, y);
	XDo({"mousemove", std::to_string(p.x()), std::to_string(p.y())});
}

/* Presses the left button at from, moves in steps to to and releases, holding keys
 * (xdotool names such as "ctrl", "shift", "alt") meanwhile. */
inline void Drag(float fx, float fy, float tx, float ty, const std::vector<std::string> &keys = {})
{
	MoveTo(fx, fy);
	for (const std::string &k : keys)
		XDo({"keydown", k});
	XDo({"mousedown", "1"});
	for (int i = 1; i <= 4; i++)
		MoveTo(fx + (tx - fx) * (float)i / 4.0f, fy + (ty - fy) * (float)i / 4.0f);
	XDo({"mouseup", "1"});
	for (const std::string &k : keys)
		XDo({"keyup", k});
}

/* A click without movement at (x, y) with keys held. */
inline void Click(float x, float y, const std::vector<std::string> &keys = {})
{
	MoveTo(x, y);
	for (const std::string &k : keys)
		XDo({"keydown", k});
	XDo({"click", "1"});
	for (const std::string &k : keys)
		XDo({"keyup", k});
}

/* Waits until the harness drew a few more frames (the scene's changes are then on
 * screen). */
inline void WaitFrames(int frames = 4)
{
	const int target = Harness().FramesDrawn() + frames;
	WaitFor([target] { return Harness().FramesDrawn() >= target; });
}

/* Selects exactly the top-level items with these source names. */
inline void SelectOnly(std::initializer_list<const char *> names)
{
	auto none = [](zub_scene_t *, zub_sceneitem_t *item, void *) {
		zub_sceneitem_select(item, false);
		return true;
	};
	zub_scene_enum_items(Harness().Scene(), none, nullptr);
	for (const char *name : names)
		zub_sceneitem_select(Harness().Item(name), true);
}

/* A screenshot of the canvas's window. */
inline x11test::xwd_image Screenshot()
{
	WaitFrames();
	x11test::xwd_image image;
	EXPECT_TRUE(x11test::screenshot_pixels(Display(), Harness().previewCanvas->winId(), image));
	return image;
}

/* The pixel of the screenshot at the canvas point (x, y), 0xRRGGBB. */
inline uint32_t PixelAt(const x11test::xwd_image &image, float x, float y)
{
	const CanvasPlacement pl = Harness().GetCanvasPlacement();
	const int px = (int)(pl.canvasOriginX + x * pl.canvasScale);
	const int py = (int)(pl.canvasOriginY + y * pl.canvasScale);
	if (px < 0 || py < 0 || (uint32_t)px >= image.width || (uint32_t)py >= image.height)
		return 0xFFFFFFFF;
	return image.pixels[(size_t)py * image.width + (size_t)px];
}

/* The pixel at device position (px, py) of the canvas window. */
inline uint32_t DevicePixel(const x11test::xwd_image &image, int px, int py)
{
	if (px < 0 || py < 0 || (uint32_t)px >= image.width || (uint32_t)py >= image.height)
		return 0xFFFFFFFF;
	return image.pixels[(size_t)py * image.width + (size_t)px];
}

} // namespace harnesstest
