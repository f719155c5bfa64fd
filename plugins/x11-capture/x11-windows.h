/* The X11 side of window selection: the viewable top-level windows with their titles and
 * classes, the list value that names one ("class:title:id", class and title
 * percent-encoded) and finding a window again from such a value.  Titles and classes
 * belong to other programs: each is cut at 512 bytes on a character boundary.  Every
 * function takes the caller's own display connection and may be called from any thread
 * that owns it. */
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

/* Text and class bytes kept from another program's window. */
constexpr size_t kMaxWindowText = 512;

struct X11Window {
	Window id = 0;
	std::string title;     /* UTF-8, cut at kMaxWindowText */
	std::string win_class; /* WM_CLASS class part (else its instance part), cut likewise */
};

/* A window's list value: percent-encoded class, ":", percent-encoded title, ":", the
 * decimal id. */
std::string EncodeWindowValue(const X11Window &window);
/* The three parts of a list value; false when it does not have that form. */
bool DecodeWindowValue(const std::string &value, X11Window &window);

/* Bytes outside [A-Za-z0-9-_.~] as %XX; DecodePercent undoes it (false on a bad escape). */
std::string EncodePercent(const std::string &text);
bool DecodePercent(const std::string &text, std::string &out);
/* text cut to at most max bytes without splitting a UTF-8 sequence. */
std::string CutText(const std::string &text, size_t max);

/* The viewable top-level windows of the default screen: the window manager's
 * _NET_CLIENT_LIST when it offers one, else the root's mapped children that are not
 * override-redirect; windows with neither title nor class are left out. */
std::vector<X11Window> ListTopLevelWindows(Display *display);

/* The window a list value names: its id while that window is listed with the same class,
 * else the first listed window with the same class and title; 0 when none. */
Window FindWindow(Display *display, const std::string &value);

/* Runs X calls with X errors caught instead of ending the process (a window may vanish
 * between two calls).  The handler is installed once per process and passes errors of
 * calls outside a guard to the handler that was there before. */
class X11ErrorGuard
{
      public:
	explicit X11ErrorGuard(Display *display);
	~X11ErrorGuard();
	/* Syncs the connection and tells whether an error arrived since the guard began or
	 * since the previous call. */
	bool Failed();

      private:
	Display *display_;
};
