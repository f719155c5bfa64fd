/* The gift banners' clock: the tick of the combo rule and every hold, animation and
 * dispatch interval run on one time scale, so tests can run the banners faster than real
 * time.  At scale 1 the tick is the monotonic clock in 32-bit milliseconds. */
#pragma once

#include <cstdint>

namespace GiftBanners
{

/* Sets the scale (1 real time, 0.1 ten times faster); a scale of 0 or less becomes 1.
 * Any thread; banners built or started afterwards use it. */
void SetTimeScale(double scale);
double TimeScale();

/* A nominal interval in milliseconds on the scale (at least 1). */
int Scaled(int ms);

/* The monotonic tick in nominal milliseconds (real milliseconds divided by the scale),
 * wrapping at 32 bits. */
uint32_t TickCount();

} // namespace GiftBanners
