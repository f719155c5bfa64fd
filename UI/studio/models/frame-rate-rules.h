/* The frame-rate row's widget-free rules: ranges of rates, the interval test, the simple
 * list of common rates matched against the ranges, and the number texts of rates and
 * intervals.  Any thread. */
#pragma once

#include <zub-data.h>

#include <QString>

#include <string>
#include <vector>

/* The lowest and the highest rate of a range a frame-rate property allows. */
struct FrameRateRange {
	zub_frames_per_second min;
	zub_frames_per_second max;
};
using FrameRateRanges = std::vector<FrameRateRange>;

/* One entry of the simple list: a common rate's name (empty for a range bound) and the
 * rate it stands for. */
struct SimpleFrameRate {
	std::string name;
	zub_frames_per_second fps;
};

inline bool operator==(const zub_frames_per_second &a, const zub_frames_per_second &b)
{
	return a.numerator == b.numerator && a.denominator == b.denominator;
}
inline bool operator!=(const zub_frames_per_second &a, const zub_frames_per_second &b)
{
	return !(a == b);
}

/* Frames per second (infinite for a zero denominator). */
double FrameRateValue(zub_frames_per_second fps);
/* Seconds per frame (infinite for a zero numerator). */
double FrameInterval(zub_frames_per_second fps);

/* Whether fps's interval lies between the intervals of the range's bounds (both ends
 * included). */
bool RangeContains(const FrameRateRange &range, zub_frames_per_second fps);
/* Whether any range contains fps. */
bool AnyRangeContains(const FrameRateRanges &ranges, zub_frames_per_second fps);

/* The simple list without its empty first entry: every common rate (60, 59.94, 50, 48,
 * 30, 29.97, 25, 24, 23.976) that a range contains, or whose interval one range bound
 * matches within 0.00001 of it (then it stands for that bound, the last range winning),
 * followed by the ranges' bounds inserted by falling rate unless an entry lies within
 * 0.01 frames per second. */
std::vector<SimpleFrameRate> SimpleFrameRates(const FrameRateRanges &ranges);

/* A number in the general format with six significant digits ("29.97", "33.3333"). */
QString FrameRateNumber(double value);
