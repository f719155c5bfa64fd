/* Sliders and spin boxes that leave the wheel to their scroll area until focused. */
#include "scroll-guarded.h"

#include <QWheelEvent>

SliderIgnoreScroll::SliderIgnoreScroll(QWidget *parent) : QSlider(parent)
{
	setFocusPolicy(Qt::StrongFocus);
}

SliderIgnoreScroll::SliderIgnoreScroll(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
	setFocusPolicy(Qt::StrongFocus);
}

void SliderIgnoreScroll::wheelEvent(QWheelEvent *event)
{
	if (hasFocus())
		QSlider::wheelEvent(event);
	else
		event->ignore();
}

SpinBoxIgnoreScroll::SpinBoxIgnoreScroll(QWidget *parent) : QSpinBox(parent)
{
	setFocusPolicy(Qt::StrongFocus);
}

void SpinBoxIgnoreScroll::wheelEvent(QWheelEvent *event)
{
	if (hasFocus())
		QSpinBox::wheelEvent(event);
	else
		event->ignore();
}
