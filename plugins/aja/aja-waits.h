/* The waits of the capture and playout threads, which tests shorten: the pause before a
 * source reconfigures itself and between black frames without a signal, and the interval of
 * the playout's audio-and-video synchronisation checks. */
#pragma once

#include <atomic>
#include <cstdint>

namespace aja
{

struct Waits {
	std::atomic<uint32_t> retryMs{250};
	std::atomic<uint64_t> syncCheckNs{3000000000ull};
};

/* The process's waits; every thread reads them as it goes. */
inline Waits &GetWaits()
{
	static Waits waits;
	return waits;
}

} // namespace aja
