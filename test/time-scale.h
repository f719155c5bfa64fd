/* One factor for every deadline a test waits on, read from TAVI_TEST_TIME_SCALE (default 1).
 * A slow or busy machine sets it above 1 so that waits for a state last longer; bounds that
 * tell a fault (a freeze, a push that never ends) stay as they are. */
#pragma once

#include <chrono>
#include <cstdlib>

/* The factor: TAVI_TEST_TIME_SCALE when it is a number from 1 to 100, else 1. */
inline double tavi_test_time_scale()
{
	static const double scale = [] {
		const char *text = std::getenv("TAVI_TEST_TIME_SCALE");
		if (!text || !*text)
			return 1.0;
		char *end = nullptr;
		double value = std::strtod(text, &end);
		if (end == text || *end || !(value >= 1.0) || value > 100.0)
			return 1.0;
		return value;
	}();
	return scale;
}

/* A wait's deadline in milliseconds, scaled by the factor. */
inline int scaled_ms(int ms)
{
	return static_cast<int>(ms * tavi_test_time_scale());
}

/* The same for a std::chrono duration. */
template <class Rep, class Period>
inline std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> d)
{
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
	return std::chrono::milliseconds(static_cast<long long>(ms * tavi_test_time_scale()));
}
