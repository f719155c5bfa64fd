/* Counters of a stream that survive its reconnects.  The output's own counters start over
 * with each connection (frames sent once it connects again, bytes and dropped frames as
 * soon as an attempt begins), so a value lower than the one seen before means a new
 * connection: what the old one had reached is kept and the new one counts on top. */
#pragma once

#include <cstdint>
#include <mutex>

struct StreamCounts {
	uint64_t frames = 0;  /* frames sent */
	uint64_t dropped = 0; /* frames dropped for want of bandwidth */
	uint64_t bytes = 0;   /* bytes sent */
};

class StreamTotals
{
      public:
	/* Takes the output's counters as they are now.  Called often enough that a new
	 * connection cannot pass the old one's figures unseen: from the status loop and from
	 * the output's "reconnect" and "reconnect_success" signals.  Thread-safe. */
	void observe(const StreamCounts &now);

	/* The counts of every connection so far, up to the last observation. */
	StreamCounts totals() const;

      private:
	mutable std::mutex mutex_;
	StreamCounts ended_; /* the connections before the current one */
	StreamCounts current_;
};
