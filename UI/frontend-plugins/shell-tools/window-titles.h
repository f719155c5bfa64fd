/* The windows the scene switcher sees, on X11 (under Wayland only XWayland windows). */
#pragma once

#include <string>
#include <vector>

/* The title of the window in front: the empty text when it belongs to this process; left
 * unchanged when there is no such window or its title cannot be read.  The calling thread
 * keeps a display connection until it ends: call it from a thread of its own. */
void foreground_window_title(std::string &title);
/* Titles of the viewable top-level windows of other processes, topmost first, without
 * override-redirect, utility, toolbar, menu and notification windows. */
void list_window_titles(std::vector<std::string> &titles);
