/* The frame-rate row's widget-free rules. */
#include "frame-rate-rules.h"

#include <cmath>
#include <limits>

// Kept in falling order, because SimpleFrameRates copies this order into its list and InsertBound
// relies on it to find a position.
static const SimpleFrameRate kCommonRates[] = {
	{"60", {60, 1}},       {"59.94", {60000, 1001}}, {"50", {50, 1}},
	{"48", {48, 1}},       {"30", {30, 1}},          {"29.97", {30000, 1001}},
	{"25", {25, 1}},       {"24", {24, 1}},          {"23.976", {24000, 1001}},
};

double FrameRateValue(zub_frames_per_second fps)
{
	if (!fps.denominator)
		return std::numeric_limits<double>::infinity();
	return static_cast<double>(fps.numerator) / fps.denominator;
}

double FrameInterval(zub_frames_per_second fps)
{
	if (!fps.numerator)
		return std::numeric_limits<double>::infinity();
	return static_cast<double>(fps.denominator) / fps.numerator;
}

bool RangeContains(const FrameRateRange &range, zub_frames_per_second fps)
{
	// Intervals run opposite to rates, so range.max gives the lower limit. For 30 to 60, a rate of
	// 50 passes because 1/60 <= 1/50 <= 1/30.
	const double interval = FrameInterval(fps);
	return FrameInterval(range.max) <= interval && interval <= FrameInterval(range.min);
}

bool AnyRangeContains(const FrameRateRanges &ranges, zub_frames_per_second fps)
{
	for (const FrameRateRange &range : ranges)
		if (RangeContains(range, fps))
			return true;
	return false;
}

/* The rate a common rate stands for: itself when a range contains it, else a range bound
 * whose interval is within the tolerance of its own; false when neither. */
static bool BestMatch(zub_frames_per_second rate, const FrameRateRanges &ranges,
		      zub_frames_per_second &match)
{
	const double interval = FrameInterval(rate);
	// Relative to the interval: at 59.94 it is about 0.00000017 s, enough to match a bound of
	// 5994/100 but far too small to reach 60.
	const double tolerance = interval * 0.00001;
	bool found = false;
	for (const FrameRateRange &range : ranges) {
		if (RangeContains(range, rate)) {
			match = rate;
			return true;
		}
		// A bound match does not end the search, since a later range may contain the rate itself,
		// which takes precedence.
		if (std::fabs(interval - FrameInterval(range.max)) < tolerance) {
			match = range.max;
			found = true;
		} else if (std::fabs(interval - FrameInterval(range.min)) < tolerance) {
			match = range.min;
			found = true;
		}
	}
	return found;
}

static void InsertBound(std::vector<SimpleFrameRate> &rates, zub_frames_per_second bound)
{
	const double value = FrameRateValue(bound);
	// Compared in frames per second, so a bound of 2997/100 adds no second entry beside
	// 30000/1001.
	for (const SimpleFrameRate &entry : rates)
		if (std::fabs(FrameRateValue(entry.fps) - value) < 0.01)
			return;
	// Stops at the first entry that is not faster: 144 goes before 60, and 10 goes after 23.976.
	auto it = rates.begin();
	while (it != rates.end() && FrameRateValue(it->fps) > value)
		++it;
	rates.insert(it, SimpleFrameRate{std::string(), bound});
}

std::vector<SimpleFrameRate> SimpleFrameRates(const FrameRateRanges &ranges)
{
	std::vector<SimpleFrameRate> rates;
	for (const SimpleFrameRate &common : kCommonRates) {
		zub_frames_per_second match;
		if (BestMatch(common.fps, ranges, match))
			rates.push_back({common.name, match});
	}
	// Runs after the common rates so that a bound close to one is covered by its named entry; a
	// range with equal bounds adds at most one entry.
	for (const FrameRateRange &range : ranges) {
		InsertBound(rates, range.min);
		InsertBound(rates, range.max);
	}
	return rates;
}

QString FrameRateNumber(double value)
{
	// Trailing zeros are dropped: 30/1 gives "30", while 60000/1001 gives "59.9401".
	return QString::number(value, 'g', 6);
}
