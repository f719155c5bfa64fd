/* What the x11-capture tests share: an Xvfb screen of 1920 x 1080 with the core and the
 * module loaded (each test case is its own process), xclock windows started by the test,
 * the types' "window" lists read through the core, and pictures compared by PSNR. */
#pragma once

#include "capture-kit.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>
#include <zub.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

struct ListEntry {
	std::string text, value;
};

/* The "window" list of a type, read from its property sheet. */
std::vector<ListEntry> WindowList(const char *type);
/* The window id at the end of a list value (0 when none). */
unsigned long IdOfValue(const std::string &value);

class X11CaptureTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Starts an xclock with that title at (x, y), 200 x 200; its pid. */
	pid_t StartClock(const std::string &title, int x, int y);
	void StopClock(pid_t pid);
	/* The entry of the type's list with that text, waited for. */
	ListEntry WaitForEntry(const char *type, const std::string &title);
	/* The newest frame of a source whose size is width x height, waited for. */
	bool WaitForFrame(zub_source_t *source, uint32_t width, uint32_t height, CoreFrame &frame);

	/* The PSNR of a source's frame against an xwd screenshot of shot_window taken before
	 * it: at (x, y) of the screenshot, or (x < 0) inside the window's border. */
	double SettledPsnr(zub_source_t *source, uint32_t width, uint32_t height,
			   unsigned long shot_window, int x = -1, int y = -1);

	x11test::xvfb_server xvfb_;
	/* Held for the whole test: the server ends when its last client leaves. */
	Display *keep_alive_ = nullptr;
	std::vector<pid_t> clocks_;
};

/* PSNR of a BGRA frame against the (x, y, width, height) part of an xwd picture. */
double FramePsnr(const CoreFrame &frame, const x11test::xwd_image &image, int x, int y);
