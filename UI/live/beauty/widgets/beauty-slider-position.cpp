/* The slider position mapping of the beauty panel. */
#include "beauty-slider-position.h"

#include <cmath>

int BeautySliderPosition(double value, double min, double max)
{
	if (min == max)
		return 0;
	const double position = (value - min) * 100.0 / (max - min) + 0.5;
	/* Converting a value outside int's range is undefined: such a row stands at 0 too. */
	if (!std::isfinite(position) || std::fabs(position) >= 2147483647.0)
		return 0;
	return static_cast<int>(position);
}

double BeautySliderValue(int position, double min, double max)
{
	if (min == max)
		return min;
	return (max - min) * position / 100.0 + min;
}
