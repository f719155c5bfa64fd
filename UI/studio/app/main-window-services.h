/* The operations of the main window that the application shell calls.  The main window
 * implements this interface and hands itself to ZUBApp::SetMainWindow; tests register a
 * double.  Every operation runs on the interface thread. */
#pragma once

class QWidget;

class MainWindowServices
{
      public:
	virtual ~MainWindowServices() = default;

	/* Applies the screen-capture exclusion of [BasicWindow] "HideZUBWindowsFromCapture"
	 * to a top-level window that is being shown (projector windows excepted). */
	virtual void SetDisplayAffinity(QWidget *window) = 0;
};
