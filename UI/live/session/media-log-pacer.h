/* MediaLogPacer: how often the media log may post to the service.  At most one request
 * per interval (5 s); every refused or failed request doubles the interval up to 5 min,
 * and the first accepted one brings it back to 5 s.  Pure arithmetic on a millisecond
 * clock the caller reads, so the queue's worker and the tests drive it alike.  Not
 * thread-safe: the worker owns it under the queue's mutex. */
#pragma once

#include <cstdint>

class MediaLogPacer
{
      public:
	static constexpr int64_t kIntervalMs = 5000;
	static constexpr int64_t kMaxIntervalMs = 5 * 60 * 1000;

	/* Milliseconds still to wait at now_ms before the next request may go; 0 when it
	 * may go now (also before the first request). */
	int64_t WaitMs(int64_t now_ms) const;
	/* A request went out at sent_ms; accepted tells whether the service took it.  The
	 * next one may go one (possibly doubled) interval after sent_ms. */
	void Sent(int64_t sent_ms, bool accepted);
	/* The interval that now separates two requests. */
	int64_t IntervalMs() const { return interval_ms_; }
	/* Forgets the last request and any back-off. */
	void Reset();

      private:
	int64_t interval_ms_ = kIntervalMs;
	int64_t last_sent_ms_ = 0;
	bool sent_ = false;
};
