/* The process-wide portable-mode flag. */
#include "portable-mode.h"

#include <atomic>

// One atomic flag, false until set, which threads can read without a lock.
static std::atomic<bool> portable_mode{false};

void SetPortableMode(bool portable)
{
	portable_mode.store(portable);
}

bool IsPortableMode()
{
	return portable_mode.load();
}
