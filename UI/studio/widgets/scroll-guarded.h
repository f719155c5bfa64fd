/* SliderIgnoreScroll and SpinBoxIgnoreScroll: a slider and an integer spin box that take
 * the mouse wheel only while they have keyboard focus.  Unfocused, the wheel event is
 * ignored and goes on to the parent, so the scroll area around a form scrolls instead of
 * changing a value by accident.  Both take focus by tab and by click.  Subclasses keep
 * this unless they override wheelEvent themselves.  Interface thread. */
#pragma once

#include <QSlider>
#include <QSpinBox>

class SliderIgnoreScroll : public QSlider
{
	Q_OBJECT

      public:
	explicit SliderIgnoreScroll(QWidget *parent = nullptr);
	SliderIgnoreScroll(Qt::Orientation orientation, QWidget *parent = nullptr);

      protected:
	void wheelEvent(QWheelEvent *event) override;
};

class SpinBoxIgnoreScroll : public QSpinBox
{
	Q_OBJECT

      public:
	explicit SpinBoxIgnoreScroll(QWidget *parent = nullptr);

      protected:
	void wheelEvent(QWheelEvent *event) override;
};
