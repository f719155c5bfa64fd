/* PreMainFrame: owns the splash from the start of the studio until the main window
 * shows.  The one instance is Singleton<PreMainFrame>::get_instance().  Interface thread
 * only. */
#pragma once

#include "singleton.h"

#include <QObject>

class QWidget;
class Splash;

class PreMainFrame : public QObject, public Singleton<PreMainFrame>
{
      public:
	/* Creates the splash with "<LiveApplicationDir()>/resources/pre-main-frame/
	 * welcome.png" (an empty splash when the picture cannot be read); nothing when a
	 * splash exists already. */
	void CreateSplash();

	/* Shows the splash with the arrow cursor and lets the application process its
	 * pending events once, so it paints before start-up goes on.  0, or -1 without a
	 * splash. */
	int ShowSplash();

	/* Lets the splash close once main_window shows and deletes it later; from then on
	 * there is no splash.  0, or -1 without a splash. */
	int FinishSplash(QWidget *main_window);

      private:
	friend class Singleton<PreMainFrame>;
	PreMainFrame() = default;

	Splash *splash_ = nullptr;
};
