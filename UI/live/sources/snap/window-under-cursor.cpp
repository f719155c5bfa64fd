/* The window under a point through X11's stacking order. */
#include "window-under-cursor.h"

#include <X11/Xlib.h>

Display *OpenDesktopDisplay()
{
	return XOpenDisplay(nullptr);
}

void CloseDesktopDisplay(Display *display)
{
	if (display)
		XCloseDisplay(display);
}

/* The window's rectangle in root coordinates with its X border; empty when it cannot be
 * read. */
static QRect RootRectOf(Display *display, Window window)
{
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(display, window, &attributes))
		return QRect();
	int x = 0, y = 0;
	Window child = 0;
	XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
	const int border = attributes.border_width;
	return QRect(x - border, y - border, attributes.width + 2 * border,
		     attributes.height + 2 * border);
}

/* The topmost viewable child of parent holding the point (root coordinates), or 0. */
static Window ChildAt(Display *display, Window parent, const QPoint &global, unsigned long skip)
{
	Window root = 0, up = 0, *children = nullptr;
	unsigned int count = 0;
	if (!XQueryTree(display, parent, &root, &up, &children, &count))
		return 0;
	Window found = 0;
	/* Children come bottom first. */
	for (unsigned int i = count; i-- > 0 && !found;) {
		if (children[i] == skip)
			continue;
		XWindowAttributes attributes;
		if (!XGetWindowAttributes(display, children[i], &attributes) ||
		    attributes.map_state != IsViewable || attributes.c_class == InputOnly)
			continue;
		if (RootRectOf(display, children[i]).contains(global))
			found = children[i];
	}
	if (children)
		XFree(children);
	return found;
}

QRect WindowRectUnderCursor(Display *display, const QPoint &global, unsigned long skip)
{
	if (!display)
		return QRect();
	Window window = DefaultRootWindow(display);
	if (!RootRectOf(display, window).contains(global))
		return QRect();
	while (Window child = ChildAt(display, window, global, skip)) {
		if (child == window)
			break;
		window = child;
	}
	return RootRectOf(display, window);
}
