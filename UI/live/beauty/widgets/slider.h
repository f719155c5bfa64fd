/* Slider: the horizontal slider of every beauty row.  It leaves the mouse wheel to its
 * parent, so a page inside a scroll area scrolls instead of moving a slider. */
#pragma once

#include <QSlider>

class Slider : public QSlider
{
	Q_OBJECT

      public:
	explicit Slider(QWidget *parent = nullptr);

      protected:
	void wheelEvent(QWheelEvent *event) override;
};
