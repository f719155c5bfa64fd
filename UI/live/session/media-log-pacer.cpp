/* The media log's request pacing and back-off. */
#include "media-log-pacer.h"

#include <algorithm>

int64_t MediaLogPacer::WaitMs(int64_t now_ms) const
{
	if (!sent_)
		return 0;
	/* A clock that went back leaves at most one interval to wait. */
	const int64_t due = last_sent_ms_ + interval_ms_;
	return std::clamp<int64_t>(due - now_ms, 0, interval_ms_);
}

void MediaLogPacer::Sent(int64_t sent_ms, bool accepted)
{
	sent_ = true;
	last_sent_ms_ = sent_ms;
	interval_ms_ = accepted ? kIntervalMs : std::min(interval_ms_ * 2, kMaxIntervalMs);
}

void MediaLogPacer::Reset()
{
	*this = MediaLogPacer();
}
