/* The rectangle of the window under a point of the X11 desktop, as the region selector
 * highlights it: from the root, the topmost viewable child holding the point (skipping one
 * window, the selector's own), then repeatedly that window's topmost viewable child holding
 * it, until none does.  With no window at the point the desktop itself is the answer.
 * Interface thread. */
#pragma once

#include <QPoint>
#include <QRect>

typedef struct _XDisplay Display;

/* A connection of the selector's own to the desktop's X server (DISPLAY), null when there
 * is none; closed with CloseDesktopDisplay (null allowed). */
Display *OpenDesktopDisplay();
void CloseDesktopDisplay(Display *display);

/* An empty rectangle when display is null or the point lies outside the root. */
QRect WindowRectUnderCursor(Display *display, const QPoint &global, unsigned long skip);
