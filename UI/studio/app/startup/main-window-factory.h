/* The seam through which the start-up builds the main window: the main window's subsystem
 * registers a factory; ZUBApp::ZUBInit calls it (the main window's constructor) and then
 * the window's start-up operation.  With no factory registered no main window is built:
 * ZUBApp::ZUBInit logs that once and answers false, and the run ends with 0.  Interface
 * thread. */
#pragma once

#include "main-window-services.h"

class QWidget;

/* The main window as the start-up sees it. */
class StartupMainWindow : public MainWindowServices
{
      public:
	/* The top-level widget; the application deletes it when it closes. */
	virtual QWidget *Widget() = 0;
	/* The main window's start-up: profile, audio and video reset, modules, scene
	 * collection, preview; shows the window.  Throws a message text on a start-up
	 * error (the start-up sequence catches it and the run ends with -1). */
	virtual void ZUBInit() = 0;
};

/* Builds the main window without parent; the widget owns the returned object (it is the
 * widget itself or lives as long as it). */
typedef StartupMainWindow *(*MainWindowFactory)();

/* Registers the factory (null: none). */
void RegisterMainWindowFactory(MainWindowFactory factory);
MainWindowFactory GetMainWindowFactory();
