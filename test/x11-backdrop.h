/* A plain window to lay see-through windows over in X11 window tests. */
#pragma once

#include <QRect>
#include <QTest>
#include <QWidget>

namespace x11test
{

/* Shows backdrop as a plain white frameless window over rect, for checking what a
 * see-through window over it lets show; false when it was not exposed in time. */
inline bool show_white_backdrop(QWidget &backdrop, const QRect &rect)
{
	backdrop.setWindowFlags(Qt::FramelessWindowHint);
	backdrop.setStyleSheet("background: #ffffff;");
	backdrop.setGeometry(rect);
	backdrop.show();
	return QTest::qWaitForWindowExposed(&backdrop);
}

} // namespace x11test
