/* The capture thread of the X11 capture types. */
#include "capture-source.h"

#include "x11-windows.h"

#include <util/base.h>
#include <util/platform.h>
#include <zub-source-async.h>
#include <zub-video.h>
#include <zub.h>

#include <chrono>

// Runs one thread per source that copies a window or a root rectangle and outputs it as a video
// frame at the canvas rate. SetTarget and the destructor only change state under the mutex; the
// thread takes a private copy of the target and grabs with the mutex released, so callers do not
// wait for a grab. The thread starts in the constructor body, when all members it reads are
// initialised.
X11CaptureSource::X11CaptureSource(zub_source_t *source, const CaptureTarget &target)
    : source_(source), target_(target)
{
	thread_ = std::thread([this] { Run(); });
}

X11CaptureSource::~X11CaptureSource()
{
	{
		// Setting the flag under the mutex keeps the thread from missing the wake-up between
		// testing stop_ and going to sleep.
		std::lock_guard<std::mutex> lock(mutex_);
		stop_ = true;
	}
	wake_.notify_all();
	thread_.join();
}

void X11CaptureSource::SetTarget(const CaptureTarget &target)
{
	std::lock_guard<std::mutex> lock(mutex_);
	target_ = target;
	target_changed_ = true;
}

Window X11CaptureSource::ResolveWindow(X11Grabber &grabber, const CaptureTarget &target,
				       uint64_t now)
{
	// A found window is reused without a lookup. After a failed lookup at 5.0 s, calls before 6.0
	// s return 0; a last_lookup_ of 0 means look at once.
	if (window_ || (last_lookup_ && now - last_lookup_ < 1000000000ULL))
		return window_;
	last_lookup_ = now;
	window_ = FindWindow(grabber.display(), target.window_value);
	return window_;
}

static uint64_t FrameInterval()
{
	struct zub_video_info info = {};
	// Both parts must be nonzero: 30000/1001 gives 33366666 ns, and without usable video info the
	// rate is 30 per second.
	if (zub_get_video_info(&info) && info.fps_num && info.fps_den)
		return 1000000000ULL * info.fps_den / info.fps_num;
	return 1000000000ULL / 30;
}

void X11CaptureSource::Run()
{
	X11Grabber grabber;
	if (!grabber.ok())
		blog(LOG_INFO, "[x11-capture] no X display: the source draws nothing");
	CaptureTarget target;
	uint64_t next = os_gettime_ns();
	bool showing = false;

	std::unique_lock<std::mutex> lock(mutex_);
	while (!stop_) {
		if (target_changed_) {
			target = target_;
			target_changed_ = false;
			// Forgets the old window and the lookup time, so a new target is searched for without
			// the one-second delay.
			window_ = 0;
			last_lookup_ = 0;
		}
		lock.unlock();

		const uint64_t now = os_gettime_ns();
		GrabPicture picture;
		bool grabbed = false;
		if (grabber.ok() && target.window) {
			const Window window = ResolveWindow(grabber, target, now);
			grabbed = window && grabber.GrabWindow(window, target.cursor, picture);
			// A failed grab drops the window so that a later pass looks it up again.
			if (window && !grabbed)
				window_ = 0;
		} else if (grabber.ok()) {
			GrabRect rect = target.region;
			if (!rect.width || !rect.height)
				rect = {0, 0, grabber.screen_width(), grabber.screen_height()};
			grabbed = grabber.GrabRoot(rect, target.cursor, picture);
		}
		if (grabbed) {
			struct zub_source_frame frame = {};
			frame.data[0] = picture.data;
			frame.linesize[0] = picture.linesize;
			frame.width = (uint32_t)picture.rect.width;
			frame.height = (uint32_t)picture.rect.height;
			frame.timestamp = now;
			frame.format = VIDEO_FORMAT_BGRA;
			frame.full_range = true;
			zub_source_output_video(source_, &frame);
			showing = true;
		} else if (showing) {
			/* A window that went away leaves no stale picture behind. */
			zub_source_output_video(source_, nullptr);
			showing = false;
		}

		/* Keeps the frame clock; only a grab later than a whole interval starts it again. */
		const uint64_t interval = FrameInterval();
		next += interval;
		// With a 10 ms interval and next now 110, finishing at 115 keeps 110 and catches up;
		// finishing at 125 restarts the clock there.
		const uint64_t after = os_gettime_ns();
		if (next + interval < after)
			next = after;
		lock.lock();
		wake_.wait_for(lock, std::chrono::nanoseconds(next > after ? next - after : 0),
			       [this] { return stop_ || target_changed_; });
	}
}
