/* X11Grabber: one display connection that copies a rectangle of a drawable (the root
 * window or a top-level window) into a BGRA picture, through a shared-memory image when
 * the server offers MIT-SHM and XGetImage otherwise, and draws the pointer's image over
 * it through XFixes.  Every size the server reports is checked against the screen and
 * 16384 a side before anything is allocated.  One thread uses a grabber at a time. */
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

/* Largest side of a picture the grabber accepts. */
constexpr int kMaxSide = 16384;

struct GrabRect {
	int x = 0, y = 0, width = 0, height = 0;
};

/* A copied picture: BGRA rows with alpha 255, held by the grabber until its next grab. */
struct GrabPicture {
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	GrabRect rect;
};

/* The part of r inside a bounds_w x bounds_h area at the origin (empty when none); false
 * for a size beyond kMaxSide. */
bool ClipGrabRect(GrabRect &r, int bounds_w, int bounds_h);

class X11Grabber
{
      public:
	/* Opens its own connection to the display named by DISPLAY. */
	X11Grabber();
	~X11Grabber();
	X11Grabber(const X11Grabber &) = delete;
	X11Grabber &operator=(const X11Grabber &) = delete;

	Display *display() const { return display_; }
	bool ok() const { return display_ != nullptr; }
	/* The root window's size. */
	int screen_width() const;
	int screen_height() const;

	/* Copies the part of rect on the screen; false when nothing could be copied. */
	bool GrabRoot(GrabRect rect, bool cursor, GrabPicture &picture);
	/* Copies the part of a viewable window that lies on the screen; false when the
	 * window is gone, unmapped, off the screen or larger than kMaxSide. */
	bool GrabWindow(Window window, bool cursor, GrabPicture &picture);

      private:
	bool Grab(Drawable drawable, const GrabRect &rect, GrabPicture &picture);
	bool EnsureShm(int width, int height);
	void ReleaseShm();
	/* Draws the pointer over a picture that covers area of the root. */
	void DrawCursor(GrabPicture &picture, const GrabRect &area);

	Display *display_ = nullptr;
	bool use_shm_ = false;
	bool has_xfixes_ = false;
	XImage *shm_image_ = nullptr;
	/* The last XGetImage picture, when the server has no MIT-SHM. */
	XImage *plain_image_ = nullptr;
	XShmSegmentInfo shm_info_ = {};
	int shm_width_ = 0, shm_height_ = 0;
};
