/* What a card dialog plug-in leaves in the product's case, where no main window installed
 * the callbacks object: a warning per main-window call its set-up made, and its dialog
 * "Output" built without a parent, hidden. */
#pragma once

#include "log-capture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <string>

/* Expects the warnings of the calls the dialog plug-ins make to set themselves up. */
inline void ExpectSetUpWithoutCallbacks(const LogCapture &log)
{
	for (const char *name :
	     {"zub_frontend_add_tools_menu_qaction", "zub_frontend_get_main_window",
	      "zub_frontend_push_ui_translation", "zub_frontend_pop_ui_translation",
	      "zub_frontend_add_event_callback"})
		EXPECT_TRUE(log.has(LOG_WARNING,
				    std::string("Tried to call ") + name + " with no callbacks!"))
		    << name;
}

/* The top-level window "Output" with that title; null when none. */
inline QWidget *FindParentlessDialog(const QString &title)
{
	for (QWidget *w : QApplication::topLevelWidgets())
		if (w->objectName() == "Output" && w->windowTitle() == title)
			return w;
	return nullptr;
}
