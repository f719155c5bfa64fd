/* A plain top-level X11 window titled by the first argument, marked with this process's
 * pid, that stays until the process is ended.  Other processes' windows for the scene
 * switcher's tests. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char **argv)
{
	const char *title = argc > 1 ? argv[1] : "";
	Display *d = XOpenDisplay(nullptr);
	if (!d)
		return 1;
	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 48, 0, 0, 0xffffff);
	XStoreName(d, w, title);
	XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
			XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
			reinterpret_cast<const unsigned char *>(title), (int)strlen(title));
	long pid = getpid();
	XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
			PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
	XMapWindow(d, w);
	XFlush(d);
	for (;;) {
		XEvent e;
		XNextEvent(d, &e);
	}
}
