/* Listing, naming and finding top-level windows over Xlib. */
#include "x11-windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

// Turns windows into storable text values and finds them again later. Listing reads the window ids
// from the root, then each window's state, title and class; FindWindow decodes a value and
// compares it with a fresh listing. Because windows can vanish between calls, listing runs under
// an X11ErrorGuard, whose per-thread counters are fed by one process-wide error handler. Texts are
// cut the same way when listed and when decoded, so that they still compare equal.
std::string CutText(const std::string &text, size_t max)
{
	if (text.size() <= max)
		return text;
	size_t end = max;
	// text[end] is the first byte dropped; while it is a continuation byte the cut moves back.
	// Cutting C3 A9 at 1 gives an empty string, not a lone C3.
	while (end > 0 && ((unsigned char)text[end] & 0xC0) == 0x80)
		end--;
	return text.substr(0, end);
}

// A colon is escaped too ("a:b" becomes "a%3Ab"), which keeps the separators of a list value
// unambiguous.
std::string EncodePercent(const std::string &text)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string out;
	for (unsigned char c : text) {
		if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
			out += (char)c;
		} else {
			out += '%';
			out += hex[c >> 4];
			out += hex[c & 15];
		}
	}
	return out;
}

static int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

bool DecodePercent(const std::string &text, std::string &out)
{
	out.clear();
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] != '%') {
			out += text[i];
			continue;
		}
		// Both digits must exist: in "a%4" the escape is at 1 and 1 + 2 reaches the size 3, so it
		// fails.
		if (i + 2 >= text.size())
			return false;
		const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
		if (high < 0 || low < 0)
			return false;
		out += (char)(high << 4 | low);
		i += 2;
	}
	return true;
}

std::string EncodeWindowValue(const X11Window &window)
{
	return EncodePercent(window.win_class) + ":" + EncodePercent(window.title) + ":" +
	       std::to_string(window.id);
}

// Leaves window untouched unless every part is valid.
bool DecodeWindowValue(const std::string &value, X11Window &window)
{
	const size_t first = value.find(':');
	// npos must not reach first + 1: it would wrap to 0 and restart the search.
	const size_t second = first == std::string::npos ? first : value.find(':', first + 1);
	if (second == std::string::npos)
		return false;
	const std::string id = value.substr(second + 1);
	// Twenty digits hold the largest 64-bit number, and the digit test keeps out the signs and
	// spaces strtoull would accept.
	if (id.empty() || id.size() > 20 ||
	    !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
		return false;
	std::string win_class, title;
	if (!DecodePercent(value.substr(0, first), win_class) ||
	    !DecodePercent(value.substr(first + 1, second - first - 1), title))
		return false;
	window.win_class = CutText(win_class, kMaxWindowText);
	window.title = CutText(title, kMaxWindowText);
	window.id = (Window)strtoull(id.c_str(), nullptr, 10);
	return true;
}

/* ---- errors ---- */

static thread_local int guard_depth = 0;
static thread_local int guard_errors = 0;
static XErrorHandler previous_handler = nullptr;

static int CatchError(Display *display, XErrorEvent *event)
{
	if (guard_depth > 0) {
		guard_errors++;
		return 0;
	}
	return previous_handler ? previous_handler(display, event) : 0;
}

X11ErrorGuard::X11ErrorGuard(Display *display) : display_(display)
{
	static std::once_flag installed;
	// Once only: a second installation would return CatchError as the previous handler, which
	// would then call itself without end.
	std::call_once(installed, [] { previous_handler = XSetErrorHandler(CatchError); });
	// Guards nest, as when Grab calls EnsureShm; only the outermost one resets the count.
	if (guard_depth++ == 0)
		guard_errors = 0;
}

X11ErrorGuard::~X11ErrorGuard()
{
	// Late errors must arrive while the depth is still above 0, or they would go to the previous
	// handler.
	XSync(display_, False);
	guard_depth--;
}

bool X11ErrorGuard::Failed()
{
	XSync(display_, False);
	const bool failed = guard_errors > 0;
	// Cleared so that one window's error is not charged to the next; an enclosing guard no longer
	// sees it either.
	guard_errors = 0;
	return failed;
}

/* ---- properties of windows ---- */

/* A property of up to limit items of 32-bit format (returned as longs) or of bytes. */
static bool ReadProperty(Display *display, Window window, Atom property, Atom type,
			 long limit, std::vector<unsigned char> &bytes, int &format,
			 unsigned long &items)
{
	Atom actual = None;
	unsigned long after = 0;
	unsigned char *data = nullptr;
	items = 0;
	if (XGetWindowProperty(display, window, property, 0, limit, False, type, &actual, &format,
			       &items, &after, &data) != Success ||
	    !data)
		return false;
	// Xlib returns 32-bit items as longs, 8 bytes each on 64-bit Linux, so the byte count follows
	// the C type and not the format.
	const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
	bytes.assign(data, data + items * unit);
	XFree(data);
	return actual != None;
}

static std::string WindowTitle(Display *display, Window window)
{
	std::vector<unsigned char> bytes;
	int format = 0;
	unsigned long items = 0;
	const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
	// The limit counts 4-byte units: 512 / 4 + 1 = 129 units, or 516 bytes. The surplus lets
	// CutText see that the text goes on and cut it at a character boundary.
	const long limit = (long)(kMaxWindowText / 4 + 1);
	if (ReadProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, limit,
			 bytes, format, items) &&
	    format == 8 && !bytes.empty())
		return CutText(std::string(bytes.begin(), bytes.end()), kMaxWindowText);

	XTextProperty text = {};
	std::string title;
	if (XGetWMName(display, window, &text) && text.value) {
		char **list = nullptr;
		int count = 0;
		// A positive result counts characters that could not be converted; the rest of the title
		// is still used.
		if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success &&
		    count > 0 && list) {
			title = list[0];
			XFreeStringList(list);
		}
		XFree(text.value);
	}
	return CutText(title, kMaxWindowText);
}

static std::string WindowClass(Display *display, Window window)
{
	XClassHint hint = {};
	std::string name;
	if (XGetClassHint(display, window, &hint)) {
		if (hint.res_class && *hint.res_class)
			name = hint.res_class;
		else if (hint.res_name)
			name = hint.res_name;
		XFree(hint.res_name);
		XFree(hint.res_class);
	}
	return CutText(name, kMaxWindowText);
}

static std::vector<Window> ClientList(Display *display, Window root)
{
	std::vector<Window> windows;
	std::vector<unsigned char> bytes;
	int format = 0;
	unsigned long items = 0;
	/* Without a window manager the atom may not even exist. */
	const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", True);
	if (client_list != None &&
	    ReadProperty(display, root, client_list, XA_WINDOW, 4096, bytes, format, items) &&
	    format == 32) {
		const long *ids = reinterpret_cast<const long *>(bytes.data());
		// An existing but empty client list is accepted as the answer, without falling back to the
		// root's children.
		windows.assign(ids, ids + items);
		return windows;
	}
	Window root_back = 0, parent = 0, *children = nullptr;
	unsigned int count = 0;
	if (XQueryTree(display, root, &root_back, &parent, &children, &count) && children) {
		windows.assign(children, children + count);
		XFree(children);
	}
	return windows;
}

std::vector<X11Window> ListTopLevelWindows(Display *display)
{
	std::vector<X11Window> list;
	if (!display)
		return list;
	X11ErrorGuard guard(display);
	const Window root = DefaultRootWindow(display);
	const std::vector<Window> ids = ClientList(display, root);
	// Drops errors from reading the list, which would otherwise make the first window be skipped.
	guard.Failed();
	for (Window id : ids) {
		XWindowAttributes attributes;
		if (!XGetWindowAttributes(display, id, &attributes) ||
		    attributes.map_state != IsViewable || attributes.override_redirect)
			continue;
		X11Window window;
		window.id = id;
		window.title = WindowTitle(display, id);
		window.win_class = WindowClass(display, id);
		// An error here means the window may have gone halfway, so its partial texts are
		// discarded.
		if (guard.Failed())
			continue;
		if (!window.title.empty() || !window.win_class.empty())
			list.push_back(window);
	}
	return list;
}

Window FindWindow(Display *display, const std::string &value)
{
	X11Window wanted;
	if (!display || !DecodeWindowValue(value, wanted))
		return 0;
	const std::vector<X11Window> windows = ListTopLevelWindows(display);
	// The id goes first because titles change while a window is open; the class must match too,
	// since the server can reuse an id.
	for (const X11Window &window : windows)
		if (window.id == wanted.id && window.win_class == wanted.win_class)
			return window.id;
	// After a program restarts its window has a new id, so class and title decide, and the first
	// of several equal windows wins.
	for (const X11Window &window : windows)
		if (window.win_class == wanted.win_class && window.title == wanted.title)
			return window.id;
	return 0;
}
