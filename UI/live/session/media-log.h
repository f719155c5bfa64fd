/* zub_media_log: the process-wide queue of media-log events (a name and a text: the
 * program's warnings and errors, failed web requests, studio events) that one worker
 * thread uploads one at a time, in the order pushed, as "v2.mediaLogs" records.
 *
 * The queue holds at most kMaxQueuedEvents events: beyond that the oldest is dropped and
 * counted, and the count is logged at debug level (below the levels that feed the queue)
 * when the queue has drained.  Events still queued at process exit are dropped; the
 * upload in progress is awaited. */
#pragma once

#include "singleton.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

class ThreadPool;

class zub_media_log : public Singleton<zub_media_log>
{
	friend class Singleton<zub_media_log>;

      public:
	static constexpr size_t kMaxQueuedEvents = 4096;

	/* Queues a copy of the event and wakes the worker; nothing when either text is null.
	 * Never waits for the network.  Any thread. */
	void PushEvent(const char *name, const char *text);

	/* Events waiting, and whether nothing is waiting or being uploaded.  Any thread. */
	size_t QueuedEvents();
	bool Idle();

      private:
	zub_media_log();
	~zub_media_log() override;

	void WorkerLoop();
	/* Formats "{time,name,[text]}" and posts it; nothing when either text is empty. */
	void UploadMediaLog(const std::string &name, const std::string &text);

	std::unique_ptr<ThreadPool> pool_;
	std::deque<std::pair<std::string, std::string>> queue_;
	std::mutex mutex_;
	std::condition_variable condition_;
	bool stop_ = false;
	bool uploading_ = false;
	uint64_t dropped_ = 0;
};

/* The record of one event: "{<ms>,<name>,[<text>]}", sized exactly to its text. */
std::string FormatMediaLogRecord(int64_t time_ms, const std::string &name, const std::string &text);

/* The log handler's forwarding function: PushEvent on the one instance, and nothing once
 * the instance is gone at process exit.  Any thread. */
void PushMediaLogEvent(const char *name, const char *text);
