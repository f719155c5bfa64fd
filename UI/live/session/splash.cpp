/* The splash widget and its event filter. */
#include "splash.h"

#include <QEvent>

// The widget installs itself as its own event filter, so its events pass through eventFilter
// first, where input stops and everything else reaches the base class.
Splash::Splash(const QPixmap &picture) : QSplashScreen(QPixmap())
{
	setPixmap(picture);
	installEventFilter(this);
}

bool Splash::eventFilter(QObject *watched, QEvent *event)
{
	switch (event->type()) {
	case QEvent::MouseButtonPress:
	case QEvent::MouseButtonRelease:
	case QEvent::MouseButtonDblClick:
	case QEvent::KeyPress:
	case QEvent::KeyRelease:
		return true;
	default:
		return QSplashScreen::eventFilter(watched, event);
	}
}
