/* The wheel-proof beauty slider. */
#include "slider.h"

#include <QWheelEvent>

Slider::Slider(QWidget *parent) : QSlider(parent) {}

void Slider::wheelEvent(QWheelEvent *event)
{
	event->ignore();
}
