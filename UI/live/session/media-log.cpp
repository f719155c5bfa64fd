/* The media-log event queue, its folding of repeats, its bounds and its paced, batched
 * uploads by one worker. */
#include "media-log.h"

#include "chat-room-manager.h"
#include "media-log-request.h"
#include "thread-pool.h"

#include "util/base.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace
{

/* Set once the instance is destroyed, so log lines of the last moments are not pushed
 * into a queue that no longer exists. */
std::atomic<bool> media_log_gone{false};

// Pacing uses the steady clock, so setting the system time does not stretch or shorten an
// interval; the records themselves are stamped with MediaLogNowMs.
int64_t steady_now_ms()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		   std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

} // namespace

std::string FormatMediaLogRecord(int64_t time_ms, const std::string &name, const std::string &text)
{
	const char *format = "{%" PRId64 ",%s,[%s]}";
	// The first call only measures. Time 5, name "a" and text "b" give "{5,a,[b]}", 9 bytes; the
	// second call is told 10, because its closing zero lands on the string's own terminator.
	const int size = snprintf(nullptr, 0, format, time_ms, name.c_str(), text.c_str());
	if (size < 0)
		return std::string();
	std::string record((size_t)size, '\0');
	snprintf(&record[0], (size_t)size + 1, format, time_ms, name.c_str(), text.c_str());
	return record;
}

zub_media_log::zub_media_log()
{
	/* Built first, so the store outlives the worker's last upload at exit. */
	chatRoomManager::get_instance();
	// The worker starts in the constructor's body, when the mutex, queue and other members it uses
	// already exist. One thread means that batches never overlap and keep their order.
	pool_ = std::make_unique<ThreadPool>(1);
	pool_->enqueue([this] { WorkerLoop(); });
}

zub_media_log::~zub_media_log()
{
	media_log_gone = true;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// The map goes first, since its keys are views into the texts the queue owns.
		waiting_.clear();
		queue_.clear();
		queued_bytes_ = 0;
		// Set under the mutex, so the worker cannot miss it between testing its condition and
		// falling asleep.
		stop_ = true;
	}
	condition_.notify_all();
	pool_.reset();
}

// Needs the mutex held and a queue that is not empty. The map entry must go before the event does,
// because its key points into the event's text. An event that had absorbed 3 repeats counts as 4
// dropped.
void zub_media_log::DropOldest()
{
	Event &oldest = queue_.front();
	auto it = waiting_.find(std::string_view(oldest.data));
	if (it != waiting_.end() && it->second == front_sequence_)
		waiting_.erase(it);
	queued_bytes_ -= oldest.data.size();
	dropped_ += 1 + oldest.repeats;
	queue_.pop_front();
	front_sequence_++;
}

void zub_media_log::PushEvent(const char *name, const char *text)
{
	if (!name || !text)
		return;
	const size_t name_size = strlen(name);
	std::string data;
	data.reserve(name_size + 1 + strlen(text));
	// The zero byte keeps pairs apart that would otherwise join to the same text, such as "ab"
	// with "c" and "a" with "bc".
	data.append(name, name_size).push_back('\0');
	data.append(text);
	const int64_t now_ms = MediaLogNowMs();

	bool was_empty;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		auto found = waiting_.find(std::string_view(data));
		if (found != waiting_.end()) {
			// Sequence numbers keep growing while the front is removed, so the difference is the
			// index: with the front at 10, event 12 is queue_[2].
			queue_[(size_t)(found->second - front_sequence_)].repeats++;
			folded_++;
			return;
		}
		// The test for an empty queue ends the loop when one event alone exceeds the byte limit;
		// that event is then queued by itself.
		while (!queue_.empty() && (queue_.size() >= kMaxQueuedEvents ||
					   queued_bytes_ + data.size() > kMaxQueuedBytes))
			DropOldest();
		was_empty = queue_.empty();
		// The size has to be read before data is moved from on the next line.
		queued_bytes_ += data.size();
		queue_.push_back(Event{std::move(data), name_size, now_ms, 0});
		// The key views the text in its final place, not the local that was moved from. A deque
		// leaves its other elements where they are when one is added or removed at an end, so
		// existing views stay valid; a vector would break them.
		waiting_.emplace(std::string_view(queue_.back().data),
				 front_sequence_ + queue_.size() - 1);
	}
	/* A worker that waits for the pacer needs no wake-up for more events. */
	if (was_empty)
		condition_.notify_one();
}

size_t zub_media_log::QueuedEvents()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return queue_.size();
}

bool zub_media_log::Idle()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The worker empties the queue and sets uploading_ under one lock, so no batch is missed
	// between the two.
	return queue_.empty() && !uploading_;
}

MediaLogQueueState zub_media_log::State()
{
	std::lock_guard<std::mutex> lock(mutex_);
	MediaLogQueueState s;
	s.events = queue_.size();
	s.bytes = queued_bytes_;
	s.dropped = dropped_total_ + dropped_;
	s.folded = folded_;
	s.requests = requests_;
	s.pacing = pacing_;
	s.uploading = uploading_;
	s.interval_ms = pacer_.IntervalMs();
	return s;
}

void zub_media_log::SetPacingClockForTest(int64_t (*now_ms)())
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		pacing_clock_ = now_ms;
		pacer_.Reset();
		pacing_ = false;
	}
	condition_.notify_all();
}

void zub_media_log::WakeForTest()
{
	{
		/* The worker tells again whether it still waits. */
		std::lock_guard<std::mutex> lock(mutex_);
		pacing_ = false;
	}
	condition_.notify_all();
}

// Call with the mutex held, which guards pacing_clock_.
int64_t zub_media_log::PacingNowMs() const
{
	return pacing_clock_ ? pacing_clock_() : steady_now_ms();
}

std::string zub_media_log::TakeBatch()
{
	std::string batch;
	while (!queue_.empty()) {
		Event &event = queue_.front();
		const std::string name(event.data, 0, event.name_size);
		std::string text(event.data, event.name_size + 1);
		std::string record;
		/* An event without name or text is not sent. */
		if (!name.empty() && !text.empty()) {
			if (event.repeats > 0)
				text += " (repeated " + std::to_string(event.repeats) + " times)";
			record = FormatMediaLogRecord(event.time_ms, name, text);
		}
		// The event stays queued for the next batch: 65000 bytes plus a record of 600 exceed
		// 65536. A first record is taken whatever its size, or it would block the queue for good.
		if (!batch.empty() && batch.size() + record.size() > kMaxBatchBytes)
			break;
		batch += record;
		// The lookup reads the event's text, so it must precede pop_front. From here on an
		// identical push starts a new event.
		waiting_.erase(std::string_view(event.data));
		queued_bytes_ -= event.data.size();
		queue_.pop_front();
		front_sequence_++;
	}
	return batch;
}

void zub_media_log::WorkerLoop()
{
	std::unique_lock<std::mutex> lock(mutex_);
	for (;;) {
		uploading_ = false;
		pacing_ = false;
		if (stop_) {
			lock.unlock();
			blog(LOG_DEBUG, "zub_media_log Exit");
			return;
		}
		condition_.wait(lock, [this] { return stop_ || !queue_.empty(); });
		if (stop_)
			return;

		// Read before the upload and handed to the pacer afterwards, so the interval runs from the
		// start of the request: a post that took 3 s leaves 2 s of the 5 s to wait.
		const int64_t now_ms = PacingNowMs();
		const int64_t wait_ms = pacer_.WaitMs(now_ms);
		if (wait_ms > 0) {
			/* Woken early by the stop or a test's clock; the loop reads the clock
			 * again. */
			pacing_ = true;
			condition_.wait_for(lock, std::chrono::milliseconds(wait_ms));
			continue;
		}

		const std::string batch = TakeBatch();
		const uint64_t dropped = dropped_;
		dropped_total_ += dropped_;
		dropped_ = 0;
		uploading_ = !batch.empty();
		if (uploading_)
			requests_++;
		// Logging and posting run unlocked: PushEvent takes the same mutex, so a forwarded log
		// line would deadlock here and other threads would wait for the network.
		lock.unlock();

		if (dropped > 0)
			blog(LOG_DEBUG, "zub_media_log dropped %" PRIu64 " events: the queue was full",
			     dropped);
		const bool accepted = batch.empty() || UploadMediaLog(batch);

		lock.lock();
		// A batch without records posted nothing and so does not delay the next request.
		if (!batch.empty())
			pacer_.Sent(now_ms, accepted);
	}
}

bool zub_media_log::UploadMediaLog(const std::string &records)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	// The temporary strings behind these pointers live until the whole call has returned, which
	// covers the synchronous post.
	if (requestMediaLog(store.GetMediaLogAppId().c_str(), store.GetMediaLogSecret().c_str(),
			    "v2.mediaLogs", records.c_str(), store.GetRoomId().c_str(), "wifi",
			    store.GetTaviid().c_str(), 0))
		return true;
	const std::string url = MediaLogEndpointUrl();
	blog(LOG_INFO, "[zub-log-adaptor] requestMediaLog:media log request failed, %s",
	     url.c_str());
	return false;
}

void PushMediaLogEvent(const char *name, const char *text)
{
	// The flag is tested first, so the instance is no longer asked for once its destructor has
	// begun.
	if (!media_log_gone)
		zub_media_log::get_instance().PushEvent(name, text);
}
