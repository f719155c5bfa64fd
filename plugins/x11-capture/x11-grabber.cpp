/* Copying screen rectangles out of the X server. */
#include "x11-grabber.h"

#include "x11-windows.h"

#include <util/base.h>

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <mutex>

bool ClipGrabRect(GrabRect &r, int bounds_w, int bounds_h)
{
	if (r.width > kMaxSide || r.height > kMaxSide || bounds_w > kMaxSide ||
	    bounds_h > kMaxSide)
		return false;
	const int left = std::max(r.x, 0), top = std::max(r.y, 0);
	const int right = std::min((long)r.x + r.width, (long)bounds_w);
	const int bottom = std::min((long)r.y + r.height, (long)bounds_h);
	r = GrabRect();
	if (right > left && bottom > top)
		r = {left, top, right - left, bottom - top};
	return true;
}

/* The extension library keeps, for each extension, one process-wide list of the displays
 * that use it.  A display joins the lists at its first MIT-SHM call and leaves them when
 * it closes, and two threads doing either at once corrupt the lists and the heap under
 * them, though each has a connection of its own.  Every grabber runs on its own thread:
 * joining and leaving take this lock; grabs on a display that has joined only read the
 * lists and go on side by side. */
static std::mutex extension_lists;

X11Grabber::X11Grabber()
{
	display_ = XOpenDisplay(nullptr);
	if (!display_)
		return;
	std::lock_guard<std::mutex> lock(extension_lists);
	use_shm_ = XShmQueryExtension(display_);
	int event_base = 0, error_base = 0;
	has_xfixes_ = XFixesQueryExtension(display_, &event_base, &error_base);
}

X11Grabber::~X11Grabber()
{
	if (!display_)
		return;
	ReleaseShm();
	if (plain_image_)
		XDestroyImage(plain_image_);
	std::lock_guard<std::mutex> lock(extension_lists);
	XCloseDisplay(display_);
}

int X11Grabber::screen_width() const
{
	return display_ ? DisplayWidth(display_, DefaultScreen(display_)) : 0;
}

int X11Grabber::screen_height() const
{
	return display_ ? DisplayHeight(display_, DefaultScreen(display_)) : 0;
}

void X11Grabber::ReleaseShm()
{
	if (!shm_image_)
		return;
	XShmDetach(display_, &shm_info_);
	XSync(display_, False);
	XDestroyImage(shm_image_);
	shmdt(shm_info_.shmaddr);
	shm_image_ = nullptr;
	shm_info_ = {};
	shm_width_ = shm_height_ = 0;
}

bool X11Grabber::EnsureShm(int width, int height)
{
	if (shm_image_ && width <= shm_width_ && height <= shm_height_)
		return true;
	ReleaseShm();
	const int screen = DefaultScreen(display_);
	shm_image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
				     DefaultDepth(display_, screen), ZPixmap, nullptr, &shm_info_,
				     width, height);
	if (!shm_image_)
		return false;
	/* The row length comes from the server's image format: it must fit the picture. */
	const size_t size = (size_t)shm_image_->bytes_per_line * height;
	if (shm_image_->bits_per_pixel != 32 || shm_image_->bytes_per_line < width * 4 ||
	    size > (size_t)kMaxSide * kMaxSide * 4) {
		XDestroyImage(shm_image_);
		shm_image_ = nullptr;
		return false;
	}
	shm_info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
	if (shm_info_.shmid < 0) {
		XDestroyImage(shm_image_);
		shm_image_ = nullptr;
		return false;
	}
	shm_info_.shmaddr = shm_image_->data = (char *)shmat(shm_info_.shmid, nullptr, 0);
	shm_info_.readOnly = False;
	X11ErrorGuard guard(display_);
	const bool attached = shm_info_.shmaddr != (char *)-1 && XShmAttach(display_, &shm_info_);
	/* Marked for removal now: it goes once both sides have detached. */
	shmctl(shm_info_.shmid, IPC_RMID, nullptr);
	if (!attached || guard.Failed()) {
		if (shm_info_.shmaddr != (char *)-1)
			shmdt(shm_info_.shmaddr);
		shm_image_->data = nullptr;
		XDestroyImage(shm_image_);
		shm_image_ = nullptr;
		use_shm_ = false;
		return false;
	}
	shm_width_ = width;
	shm_height_ = height;
	return true;
}

/* Turns a 32-bit image with 8-bit channels at the masks' places into BGRA with alpha 255,
 * in place. */
static bool MakeBgra(const XImage *image, int width, int height)
{
	if (image->bits_per_pixel != 32 || image->bytes_per_line < width * 4 ||
	    image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 || image->blue_mask != 0xFF)
		return false;
	const bool little = image->byte_order == LSBFirst;
	for (int y = 0; y < height; y++) {
		uint8_t *row = (uint8_t *)image->data + (size_t)y * image->bytes_per_line;
		for (int x = 0; x < width; x++) {
			uint8_t *p = row + x * 4;
			if (!little) {
				std::swap(p[0], p[3]);
				std::swap(p[1], p[2]);
			}
			p[3] = 255;
		}
	}
	return true;
}

bool X11Grabber::Grab(Drawable drawable, const GrabRect &rect, GrabPicture &picture)
{
	X11ErrorGuard guard(display_);
	XImage *image = nullptr;
	XImage view;
	if (use_shm_ && EnsureShm(rect.width, rect.height)) {
		/* The image is as large as the largest rectangle so far: only its start is
		 * written, through a view of the requested size.  The server packs the rows at
		 * the requested width (32 bits a pixel, rows padded to 32 bits), not at the
		 * whole image's row length. */
		view = *shm_image_;
		view.width = rect.width;
		view.height = rect.height;
		view.bytes_per_line = rect.width * 4;
		if (!XShmGetImage(display_, drawable, &view, rect.x, rect.y, AllPlanes) ||
		    guard.Failed())
			return false;
		image = &view;
	} else {
		if (plain_image_)
			XDestroyImage(plain_image_);
		plain_image_ = XGetImage(display_, drawable, rect.x, rect.y, rect.width,
					 rect.height, AllPlanes, ZPixmap);
		if (!plain_image_ || guard.Failed())
			return false;
		image = plain_image_;
	}
	if (!MakeBgra(image, rect.width, rect.height))
		return false;
	picture.data = (uint8_t *)image->data;
	picture.linesize = (uint32_t)image->bytes_per_line;
	return true;
}

void X11Grabber::DrawCursor(GrabPicture &picture, const GrabRect &area)
{
	if (!has_xfixes_)
		return;
	XFixesCursorImage *cursor = XFixesGetCursorImage(display_);
	if (!cursor)
		return;
	const int left = cursor->x - cursor->xhot - area.x;
	const int top = cursor->y - cursor->yhot - area.y;
	const int cw = std::min<int>(cursor->width, kMaxSide);
	const int ch = std::min<int>(cursor->height, kMaxSide);
	for (int y = std::max(0, -top); y < ch && top + y < area.height; y++) {
		for (int x = std::max(0, -left); x < cw && left + x < area.width; x++) {
			/* Premultiplied ARGB, one pixel in each long. */
			const unsigned long argb = cursor->pixels[(size_t)y * cursor->width + x];
			const unsigned alpha = argb >> 24 & 0xFF;
			if (!alpha)
				continue;
			uint8_t *dst = picture.data + (size_t)(top + y) * picture.linesize +
				       (size_t)(left + x) * 4;
			for (int c = 0; c < 3; c++) {
				const unsigned src = argb >> (8 * c) & 0xFF;
				dst[c] = (uint8_t)std::min(255u, src + dst[c] * (255 - alpha) / 255);
			}
		}
	}
	XFree(cursor);
}

bool X11Grabber::GrabRoot(GrabRect rect, bool cursor, GrabPicture &picture)
{
	if (!display_ || !ClipGrabRect(rect, screen_width(), screen_height()) || !rect.width)
		return false;
	if (!Grab(DefaultRootWindow(display_), rect, picture))
		return false;
	if (cursor)
		DrawCursor(picture, rect);
	picture.rect = rect;
	return true;
}

bool X11Grabber::GrabWindow(Window window, bool cursor, GrabPicture &picture)
{
	if (!display_ || !window)
		return false;
	XWindowAttributes attributes;
	Window child = 0;
	int root_x = 0, root_y = 0;
	{
		X11ErrorGuard guard(display_);
		if (!XGetWindowAttributes(display_, window, &attributes) ||
		    !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0,
					   &root_x, &root_y, &child) ||
		    guard.Failed())
			return false;
	}
	if (attributes.map_state != IsViewable || attributes.width <= 0 ||
	    attributes.height <= 0 || attributes.width > kMaxSide || attributes.height > kMaxSide)
		return false;
	/* Only the part on the screen can be read back. */
	GrabRect on_root = {root_x, root_y, attributes.width, attributes.height};
	if (!ClipGrabRect(on_root, screen_width(), screen_height()) || !on_root.width)
		return false;
	GrabRect rect = {on_root.x - root_x, on_root.y - root_y, on_root.width, on_root.height};
	if (!Grab(window, rect, picture))
		return false;
	if (cursor)
		DrawCursor(picture, on_root);
	picture.rect = rect;
	return true;
}
