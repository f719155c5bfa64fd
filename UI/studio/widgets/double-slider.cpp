/* The floating-point slider of the settings form's float rows. */
#include "double-slider.h"

#include <cmath>

// Maps a floating-point range onto whole slider positions: setDoubleVal rounds a value to a
// position, and each position change leaves through intValChanged as a double.
DoubleSlider::DoubleSlider(QWidget *parent) : SliderIgnoreScroll(parent)
{
	connect(this, SIGNAL(valueChanged(int)), this, SLOT(intValChanged(int)));
}

void DoubleSlider::SetDoubleRange(double minVal_, double maxVal_, double step, double value)
{
	minVal = minVal_;
	maxVal = maxVal_;
	minStep = step;
	setMinimum(0);
	setMaximum(static_cast<int>((maxVal - minVal) / minStep));
	setSingleStep(1);
	setDoubleVal(value);
}

void DoubleSlider::intValChanged(int position)
{
	// With minimum 1 and step 0.5, position 3 gives (2 + 3) * 0.5 = 2.5.
	emit doubleValChanged((minVal / minStep + position) * minStep);
}

void DoubleSlider::setDoubleVal(double value)
{
	setValue(static_cast<int>(std::lround((value - minVal) / minStep)));
}
