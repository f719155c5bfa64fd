/* Window titles on X11 through Xlib.  The switcher thread keeps its own display connection
 * for its life; the window list (interface thread, once per dialog) opens one per call, so
 * no connection outlives the display at process exit. */
#include "window-titles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace
{

/* A window may vanish between two requests; the default handler would end the process. */
int ignore_error(Display *, XErrorEvent *)
{
	return 0;
}

struct Connection {
	Display *display = open();
	static Display *open()
	{
		XSetErrorHandler(ignore_error);
		return XOpenDisplay(nullptr);
	}
	~Connection()
	{
		if (display)
			XCloseDisplay(display);
	}
};

Display *display()
{
	thread_local Connection connection;
	return connection.display;
}

Atom atom(Display *d, const char *name)
{
	return XInternAtom(d, name, False);
}

/* The property's items (format-32 values as longs, or bytes); empty when absent. */
bool read_property(Display *d, Window w, Atom property, Atom type,
		   std::vector<unsigned char> &bytes, unsigned long &items, int &format)
{
	Atom actual = None;
	unsigned long after = 0;
	unsigned char *data = nullptr;
	items = 0;
	if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual, &format, &items,
			       &after, &data) != Success ||
	    actual == None) {
		if (data)
			XFree(data);
		return false;
	}
	size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
	bytes.assign(data, data + items * unit);
	XFree(data);
	return true;
}

bool read_window(Display *d, Window w, const char *name, Window &out)
{
	std::vector<unsigned char> bytes;
	unsigned long items;
	int format;
	if (!read_property(d, w, atom(d, name), XA_WINDOW, bytes, items, format) || items < 1)
		return false;
	out = (Window)(reinterpret_cast<const long *>(bytes.data())[0]);
	return out != None;
}

bool belongs_to_this_process(Display *d, Window w)
{
	std::vector<unsigned char> bytes;
	unsigned long items;
	int format;
	if (!read_property(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL, bytes, items, format) ||
	    items < 1)
		return false;
	return (pid_t)(reinterpret_cast<const long *>(bytes.data())[0]) == getpid();
}

/* The window's title in UTF-8; false when it has none or it is empty. */
bool window_title_of(Display *d, Window w, std::string &title)
{
	std::vector<unsigned char> bytes;
	unsigned long items;
	int format;
	if (read_property(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), bytes, items,
			  format) &&
	    format == 8 && !bytes.empty()) {
		title.assign(bytes.begin(), bytes.end());
		return true;
	}
	XTextProperty text = {};
	if (!XGetWMName(d, w, &text) || !text.value)
		return false;
	char **list = nullptr;
	int count = 0;
	bool found = false;
	if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && count > 0 &&
	    list[0] && list[0][0]) {
		title = list[0];
		found = true;
	}
	if (list)
		XFreeStringList(list);
	XFree(text.value);
	return found;
}

/* The child of the root that holds w. */
Window top_level_of(Display *d, Window w)
{
	Window root = DefaultRootWindow(d);
	while (w != None && w != root && w != PointerRoot) {
		Window r, parent, *children = nullptr;
		unsigned int n = 0;
		if (!XQueryTree(d, w, &r, &parent, &children, &n))
			return None;
		if (children)
			XFree(children);
		if (parent == root)
			return w;
		w = parent;
	}
	return None;
}

bool is_listed_type(Display *d, Window w)
{
	std::vector<unsigned char> bytes;
	unsigned long items;
	int format;
	if (!read_property(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, bytes, items, format))
		return true;
	const char *excluded[] = {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR",
				  "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_NOTIFICATION"};
	const long *types = reinterpret_cast<const long *>(bytes.data());
	for (unsigned long i = 0; i < items; i++)
		for (const char *name : excluded)
			if ((Atom)types[i] == atom(d, name))
				return false;
	return true;
}

} // namespace

void foreground_window_title(std::string &title)
{
	Display *d = display();
	if (!d)
		return;
	Window w = None;
	if (!read_window(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", w)) {
		int revert = 0;
		XGetInputFocus(d, &w, &revert);
		w = top_level_of(d, w);
	}
	if (w == None)
		return;
	if (belongs_to_this_process(d, w)) {
		title.clear();
		return;
	}
	window_title_of(d, w, title);
}

void list_window_titles(std::vector<std::string> &titles)
{
	Connection connection;
	Display *d = connection.display;
	if (!d)
		return;
	Window root, parent, *children = nullptr;
	unsigned int n = 0;
	if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
		return;
	/* XQueryTree lists the bottom of the stacking order first. */
	for (unsigned int i = n; i-- > 0;) {
		Window w = children[i];
		XWindowAttributes attrs;
		if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable ||
		    attrs.override_redirect)
			continue;
		std::string title;
		if (belongs_to_this_process(d, w) || !is_listed_type(d, w) ||
		    !window_title_of(d, w, title))
			continue;
		titles.push_back(title);
	}
	if (children)
		XFree(children);
}
