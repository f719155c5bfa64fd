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

X11Grabber::X11Grabber()
{
	display_ = XOpenDisplay(nullptr);
	if (!display_)
		return;
	use_shm_ = XShmQueryExtension(display_);
	int event_base = 0, error_base = 0;
	has_xfixes_ = XFixesQueryExtension(display_, &event_base, &error_base);
}

X11Grabber::~X11Grabber()
{
	if (!display_)
		return;
	ReleaseShm();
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

/* Copies a 32-bit image with 8-bit channels at the masks' places into BGRA rows. */
static bool CopyImage(const XImage *image, int width, int height, std::vector<uint8_t> &pixels)
{
	if (image->bits_per_pixel != 32 || image->bytes_per_line < width * 4 ||
	    image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 || image->blue_mask != 0xFF)
		return false;
	pixels.resize((size_t)width * height * 4);
	const bool little = image->byte_order == LSBFirst;
	for (int y = 0; y < height; y++) {
		const uint8_t *src = (const uint8_t *)image->data + (size_t)y * image->bytes_per_line;
		uint8_t *dst = pixels.data() + (size_t)y * width * 4;
		if (little) {
			memcpy(dst, src, (size_t)width * 4);
			for (int x = 0; x < width; x++)
				dst[x * 4 + 3] = 255;
		} else {
			for (int x = 0; x < width; x++) {
				dst[x * 4 + 0] = src[x * 4 + 3];
				dst[x * 4 + 1] = src[x * 4 + 2];
				dst[x * 4 + 2] = src[x * 4 + 1];
				dst[x * 4 + 3] = 255;
			}
		}
	}
	return true;
}

bool X11Grabber::Grab(Drawable drawable, const GrabRect &rect, std::vector<uint8_t> &pixels)
{
	X11ErrorGuard guard(display_);
	if (use_shm_ && EnsureShm(rect.width, rect.height)) {
		/* The image is as large as the largest rectangle so far: look at its top-left
		 * part only, through a view of the requested size. */
		XImage view = *shm_image_;
		view.width = rect.width;
		view.height = rect.height;
		if (!XShmGetImage(display_, drawable, &view, rect.x, rect.y, AllPlanes) ||
		    guard.Failed())
			return false;
		return CopyImage(&view, rect.width, rect.height, pixels);
	}
	XImage *image = XGetImage(display_, drawable, rect.x, rect.y, rect.width, rect.height,
				  AllPlanes, ZPixmap);
	if (!image || guard.Failed()) {
		if (image)
			XDestroyImage(image);
		return false;
	}
	const bool copied = CopyImage(image, rect.width, rect.height, pixels);
	XDestroyImage(image);
	return copied;
}

void X11Grabber::DrawCursor(std::vector<uint8_t> &pixels, const GrabRect &area)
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
			uint8_t *dst = pixels.data() + ((size_t)(top + y) * area.width + left + x) * 4;
			for (int c = 0; c < 3; c++) {
				const unsigned src = argb >> (8 * c) & 0xFF;
				dst[c] = (uint8_t)std::min(255u, src + dst[c] * (255 - alpha) / 255);
			}
		}
	}
	XFree(cursor);
}

bool X11Grabber::GrabRoot(GrabRect rect, bool cursor, std::vector<uint8_t> &pixels,
			  GrabRect &got)
{
	if (!display_ || !ClipGrabRect(rect, screen_width(), screen_height()) || !rect.width)
		return false;
	if (!Grab(DefaultRootWindow(display_), rect, pixels))
		return false;
	if (cursor)
		DrawCursor(pixels, rect);
	got = rect;
	return true;
}

bool X11Grabber::GrabWindow(Window window, bool cursor, std::vector<uint8_t> &pixels,
			    GrabRect &got)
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
	if (!Grab(window, rect, pixels))
		return false;
	if (cursor)
		DrawCursor(pixels, on_root);
	got = rect;
	return true;
}
