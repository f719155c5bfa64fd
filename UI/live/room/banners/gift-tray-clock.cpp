/* The gift banners' scaled clock. */
#include "gift-tray-clock.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace GiftBanners
{

namespace
{
std::atomic<double> g_scale{1.0};
}

void SetTimeScale(double scale)
{
	g_scale = scale > 0 ? scale : 1.0;
}

double TimeScale()
{
	return g_scale;
}

int Scaled(int ms)
{
	// At a scale of 0.01 a 30 ms interval comes to 0.3, rounds to 0 and is raised to 1, so a timer
	// is never given a zero interval.
	const long scaled = std::lround(ms * g_scale.load());
	return scaled < 1 ? 1 : int(scaled);
}

uint32_t TickCount()
{
	const double ms = std::chrono::duration<double, std::milli>(
			      std::chrono::steady_clock::now().time_since_epoch())
			      .count();
	// At scale 0.1, 500 real ms count as 5000. The step through 64 bits makes the wrap defined; a
	// double too large for 32 bits must not be cast straight to them.
	return uint32_t(uint64_t(ms / g_scale.load()));
}

} // namespace GiftBanners
