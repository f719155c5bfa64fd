/* DoubleSlider: a scroll-guarded slider over a floating-point range.  Its integer
 * positions run from 0 to the number of whole steps between the minimum and the maximum;
 * position p stands for (minimum / step + p) * step.  Interface thread. */
#pragma once

#include "scroll-guarded.h"

class DoubleSlider : public SliderIgnoreScroll
{
	Q_OBJECT

      public:
	explicit DoubleSlider(QWidget *parent = nullptr);

	/* Sets the range and step and moves to the position nearest value (halves away
	 * from zero); a value outside the range lands on the nearest end. */
	void SetDoubleRange(double minVal, double maxVal, double step, double value);

      signals:
	void doubleValChanged(double value);

      public slots:
	void intValChanged(int position);
	/* Moves to the position nearest value; emits doubleValChanged when it moved. */
	void setDoubleVal(double value);

      private:
	double minVal = 0.0;
	double maxVal = 1.0;
	double minStep = 1.0;
};
