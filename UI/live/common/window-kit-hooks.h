/* What the live window kit asks of the program that links it: the window that owns boxes
 * built without a parent, the https origin of the live service's web pages, and the scale
 * of the kit's timers (count-downs, fades, the tip bubble's life), which tests shorten.
 * Hooks are installed at start-up on the interface thread and read there. */
#pragma once

#include <QString>

class QWidget;

typedef QWidget *(*LiveOwnerHook)();
typedef QString (*LiveWebOriginHook)();

/* The main window's accessor, or null while there is none. */
void SetLiveOwnerHook(LiveOwnerHook hook);
/* The owner for a box built without a parent: the hook's window, or null. */
QWidget *LiveOwnerWindow();

/* The service's web origin ("https://host[:port]"); without a hook no page is allowed. */
void SetLiveWebOriginHook(LiveWebOriginHook hook);
QString LiveWebOrigin();

/* Multiplies every interval of the kit (1 by default; tests use less). */
void SetWindowKitTimeScale(double scale);
/* ms scaled, at least 1 when ms is positive. */
int WindowKitInterval(int ms);

/* Registers the kit's images (arrows, title-bar buttons, the crash title) once; the
 * widgets that show them call it. */
void InitWindowKitResources();
