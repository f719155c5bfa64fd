/* X11CaptureSource: the instance shared by the three capture types.  A thread of its own
 * copies the target (a rectangle of the root, or a window named by a list value) at the
 * canvas frame rate and hands each picture to the core as an asynchronous BGRA frame.  The
 * type files turn their settings into a CaptureTarget; update may come from any thread. */
#pragma once

#include "x11-grabber.h"

#include <zub-source.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct CaptureTarget {
	/* A window named by a "window" list value, else the root. */
	bool window = false;
	std::string window_value;
	/* Of the root: the rectangle, or the whole screen when it is empty. */
	GrabRect region;
	bool cursor = false;
};

class X11CaptureSource
{
      public:
	/* Starts the capture thread (which draws nothing without a display). */
	X11CaptureSource(zub_source_t *source, const CaptureTarget &target);
	/* Stops and joins the thread. */
	~X11CaptureSource();

	void SetTarget(const CaptureTarget &target);

      private:
	void Run();
	/* The window to copy for target, looked up again when the last one failed (at most
	 * once a second). */
	Window ResolveWindow(X11Grabber &grabber, const CaptureTarget &target, uint64_t now);

	zub_source_t *source_;
	std::mutex mutex_;
	std::condition_variable wake_;
	CaptureTarget target_;
	bool target_changed_ = true;
	bool stop_ = false;
	std::thread thread_;

	/* The capture thread's own. */
	Window window_ = 0;
	uint64_t last_lookup_ = 0;
};
