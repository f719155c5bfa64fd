/* Menu: the styled context and drop-down menu of the live windows. */
#pragma once

#include <QMenu>

class Menu : public QMenu
{
	Q_OBJECT

      public:
	explicit Menu(QWidget *parent);

	/* Whether a menu's first native window has been seen; the native drop shadow that
	 * this once removed elsewhere has no counterpart under X11, so only the flag stays. */
	static bool DropShadowRemoved();

      protected:
	bool event(QEvent *e) override;
};
