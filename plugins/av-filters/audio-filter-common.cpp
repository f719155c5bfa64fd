/* Decibel conversions shared by the audio filters. */
#include "audio-filter-common.h"

#include <cmath>

float decibels_to_gain(float db)
{
	if (!std::isfinite(db))
		return 0.0f;
	return powf(10.0f, db / 20.0f);
}

float gain_to_decibels(float x)
{
	if (x == 0.0f)
		return -INFINITY;
	return 20.0f * log10f(x);
}
