/* Splash: the welcome picture shown while the studio starts.  It swallows every mouse
 * click and key, so the host cannot click it away before start-up is done.  Interface
 * thread only. */
#pragma once

#include <QPixmap>
#include <QSplashScreen>

class Splash : public QSplashScreen
{
      public:
	/* Shows picture (may be null: an empty splash) with the default window flags. */
	explicit Splash(const QPixmap &picture);

	/* True, swallowing it, for mouse presses, releases, double-clicks and key presses
	 * and releases; false for every other event. */
	bool eventFilter(QObject *watched, QEvent *event) override;
};
