/* Counters of a stream that survive its reconnects. */
#include "live-show-totals.h"

namespace
{

// Each counter is split into ended plus current, and a drop moves current into ended. Values seen
// as 100, 250, 40 leave ended 250 and current 40, so totals gives 290.
void fold(uint64_t now, uint64_t &current, uint64_t &ended)
{
	if (now < current)
		ended += current;
	current = now;
}

} // namespace

void StreamTotals::observe(const StreamCounts &now)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Folded one by one, since the three need not restart together.
	fold(now.frames, current_.frames, ended_.frames);
	fold(now.dropped, current_.dropped, ended_.dropped);
	fold(now.bytes, current_.bytes, ended_.bytes);
}

StreamCounts StreamTotals::totals() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	StreamCounts sum;
	sum.frames = ended_.frames + current_.frames;
	sum.dropped = ended_.dropped + current_.dropped;
	sum.bytes = ended_.bytes + current_.bytes;
	return sum;
}
