// The monotonic clock, sleeping and precise wake-ups.
#include "platform.h"
#include "win-compat.h"

#include <errno.h>
#include <time.h>

/* While the core library is loaded it asks for a 1 ms timer resolution, as the design
 * does; the stand-in only records the request (Linux sleeps are fine-grained anyway). */
namespace
{
struct timer_resolution {
	timer_resolution() { win_compat_time_begin_period(1); }
	~timer_resolution() { win_compat_time_end_period(1); }
} timer_resolution_request;
} // namespace

uint64_t os_gettime_ns(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000000ULL + (uint64_t)ts.tv_nsec;
}

/* Sleeps the full interval, resuming after signal interruptions. */
static void sleep_ns(uint64_t ns)
{
	struct timespec req;
	req.tv_sec = (time_t)(ns / 1000000000ULL);
	req.tv_nsec = (long)(ns % 1000000000ULL);
	struct timespec rem;
	while (nanosleep(&req, &rem) != 0 && errno == EINTR)
		req = rem;
}

static inline void cpu_relax(void)
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#elif defined(__aarch64__)
	__asm__ __volatile__("yield");
#endif
}

bool os_sleepto_ns(uint64_t time_target)
{
	uint64_t now = os_gettime_ns();
	if (now >= time_target)
		return false;

	/* Sleep to within a millisecond, then spin: a sleep may overshoot by the scheduler's
	 * slack, a spin does not. */
	uint64_t ms = (time_target - now) / 1000000ULL;
	if (ms > 1)
		sleep_ns((ms - 1) * 1000000ULL);

	while (os_gettime_ns() < time_target)
		cpu_relax();
	return true;
}

void os_sleep_ms(uint32_t ms)
{
	/* Windows 8 and later oversleep by about a millisecond, so the design sleeps one
	 * less there; the version is read once. */
	static const uint32_t win_ver = get_win_ver_int();
	if (ms && win_ver >= 0x602)
		ms--;
	sleep_ns((uint64_t)ms * 1000000ULL);
}
