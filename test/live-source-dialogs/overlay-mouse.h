/* Mouse input for the region selector's overlay in tests: each event goes to the widget
 * under the point (or to the one that took the press while a button is held, as the
 * window system's implicit grab does), with the pointer warped there while no button is
 * held (a warp while dragging would reach the widget under it as hover moves). */
#pragma once

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

namespace overlaymouse
{

inline QPointer<QWidget> &Grabber()
{
	static QPointer<QWidget> grabber;
	return grabber;
}

/* One event at pos, in the overlay's coordinates. */
inline void Mouse(QWidget *overlay, QEvent::Type type, const QPoint &pos,
		  Qt::MouseButton button = Qt::NoButton, Qt::MouseButtons held = Qt::NoButton)
{
	if (held == Qt::NoButton || type == QEvent::MouseButtonPress)
		QCursor::setPos(overlay->mapToGlobal(pos));
	QWidget *target = overlay->childAt(pos);
	if (!target || !target->isVisible())
		target = overlay;
	const bool grabbed = type == QEvent::MouseButtonRelease ||
			     (type == QEvent::MouseMove && held != Qt::NoButton);
	if (grabbed && Grabber())
		target = Grabber();
	if (type == QEvent::MouseButtonPress)
		Grabber() = target;
	if (type == QEvent::MouseButtonRelease)
		Grabber() = nullptr;
	QMouseEvent event(type, target->mapFrom(overlay, pos), overlay->mapToGlobal(pos), button,
			  held, Qt::NoModifier);
	QApplication::sendEvent(target, &event);
}

inline void Move(QWidget *overlay, const QPoint &pos, Qt::MouseButtons held = Qt::NoButton)
{
	Mouse(overlay, QEvent::MouseMove, pos, Qt::NoButton, held);
}

inline void Press(QWidget *overlay, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
	Mouse(overlay, QEvent::MouseButtonPress, pos, button, button);
}

inline void Release(QWidget *overlay, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
	Mouse(overlay, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

/* A click where the pointer rests first. */
inline void Click(QWidget *overlay, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
	Move(overlay, pos);
	Press(overlay, pos, button);
	Release(overlay, pos, button);
}

inline void DoubleClick(QWidget *overlay, const QPoint &pos)
{
	Mouse(overlay, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
	Release(overlay, pos);
}

inline void Drag(QWidget *overlay, const QPoint &from, const QPoint &to)
{
	Move(overlay, from);
	Press(overlay, from);
	Move(overlay, (from + to) / 2, Qt::LeftButton);
	Move(overlay, to, Qt::LeftButton);
	Release(overlay, to);
}

/* The overlay's "取消" or "确认". */
inline QToolButton *OverlayButton(QWidget *overlay, const char *text)
{
	for (QToolButton *button : overlay->findChildren<QToolButton *>())
		if (button->text() == QString::fromUtf8(text))
			return button;
	return nullptr;
}

} // namespace overlaymouse
