/* zub_media_log: the process-wide queue of media-log events (a name and a text: the
 * program's warnings and errors, failed web requests, studio events) that one worker
 * thread uploads, in the order pushed, as "v2.mediaLogs" records.
 *
 * The worker posts what is waiting as one batch (the records joined without separator,
 * at most kMaxBatchBytes of them per request), at most one request per MediaLogPacer
 * interval: 5 s, doubled after each refused or failed request up to 5 min.  An event
 * pushed again while an identical one (same name and text) still waits is folded into
 * it: the record carries the first one's time and " (repeated N times)" after its text,
 * N counting the further ones.  The queue holds at most kMaxQueuedEvents events and
 * kMaxQueuedBytes of text: beyond that the oldest events are dropped and counted, and
 * the count is logged at debug level (below the levels that feed the queue) with the
 * next batch.  A failed batch is not retried.  Events still queued at process exit are
 * dropped; the upload in progress is awaited. */
#pragma once

#include "media-log-pacer.h"
#include "singleton.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class ThreadPool;

/* What the queue holds and has done, for tests and diagnostics. */
struct MediaLogQueueState {
	size_t events = 0;      /* events waiting */
	size_t bytes = 0;       /* their names' and texts' bytes */
	uint64_t dropped = 0;   /* events dropped for room since the process started */
	uint64_t folded = 0;    /* pushes folded into a waiting event since the start */
	uint64_t requests = 0;  /* requests posted since the start */
	bool pacing = false;    /* events wait and the worker waits for the pacer */
	bool uploading = false; /* a request is being posted */
	int64_t interval_ms = 0;
};

class zub_media_log : public Singleton<zub_media_log>
{
	friend class Singleton<zub_media_log>;

      public:
	static constexpr size_t kMaxQueuedEvents = 4096;
	static constexpr size_t kMaxQueuedBytes = 1 << 20;
	static constexpr size_t kMaxBatchBytes = 64 * 1024;

	/* Queues a copy of the event (or folds it into an identical waiting one) and wakes
	 * the worker; nothing when either text is null.  Never waits for the network.  Any
	 * thread. */
	void PushEvent(const char *name, const char *text);

	/* Events waiting, and whether nothing is waiting or being uploaded.  Any thread. */
	size_t QueuedEvents();
	bool Idle();
	MediaLogQueueState State();

	/* Test seam: the monotonic millisecond clock the pacing reads (null: the steady
	 * clock).  Setting it forgets the pacer's history and wakes the worker, as does
	 * WakeForTest after the test moved its clock. */
	void SetPacingClockForTest(int64_t (*now_ms)());
	void WakeForTest();

      private:
	struct Event {
		std::string data; /* name, a zero byte, text */
		size_t name_size = 0;
		int64_t time_ms = 0;
		uint64_t repeats = 0;
	};

	zub_media_log();
	~zub_media_log() override;

	void WorkerLoop();
	int64_t PacingNowMs() const;
	void DropOldest();
	/* Takes the oldest events, at most kMaxBatchBytes of records (at least one event),
	 * off the queue and formats them; mutex held. */
	std::string TakeBatch();
	/* Posts the batch; true when the service took it.  Nothing is sent for an empty
	 * batch (every event had an empty name or text). */
	bool UploadMediaLog(const std::string &records);

	std::unique_ptr<ThreadPool> pool_;
	std::deque<Event> queue_;
	/* Waiting events by their data, to the sequence number of their place in the queue;
	 * the views point into the events' own data. */
	std::unordered_map<std::string_view, uint64_t> waiting_;
	uint64_t front_sequence_ = 0;
	size_t queued_bytes_ = 0;
	std::mutex mutex_;
	std::condition_variable condition_;
	bool stop_ = false;
	bool uploading_ = false;
	bool pacing_ = false;
	uint64_t dropped_ = 0;
	uint64_t dropped_total_ = 0;
	uint64_t folded_ = 0;
	uint64_t requests_ = 0;
	MediaLogPacer pacer_;
	int64_t (*pacing_clock_)() = nullptr;
};

/* The record of one event: "{<ms>,<name>,[<text>]}", sized exactly to its text. */
std::string FormatMediaLogRecord(int64_t time_ms, const std::string &name, const std::string &text);

/* The log handler's forwarding function: PushEvent on the one instance, and nothing once
 * the instance is gone at process exit.  Any thread. */
void PushMediaLogEvent(const char *name, const char *text);
