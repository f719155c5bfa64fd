/* The media-log event queue and its single upload worker. */
#include "media-log.h"

#include "chat-room-manager.h"
#include "media-log-request.h"
#include "thread-pool.h"

#include "util/base.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

namespace
{

/* Set once the instance is destroyed, so log lines of the last moments are not pushed
 * into a queue that no longer exists. */
std::atomic<bool> media_log_gone{false};

} // namespace

std::string FormatMediaLogRecord(int64_t time_ms, const std::string &name, const std::string &text)
{
	const char *format = "{%" PRId64 ",%s,[%s]}";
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
	pool_ = std::make_unique<ThreadPool>(1);
	pool_->enqueue([this] { WorkerLoop(); });
}

zub_media_log::~zub_media_log()
{
	media_log_gone = true;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		queue_.clear();
		stop_ = true;
	}
	condition_.notify_all();
	pool_.reset();
}

void zub_media_log::PushEvent(const char *name, const char *text)
{
	if (!name || !text)
		return;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (queue_.size() >= kMaxQueuedEvents) {
			queue_.pop_front();
			dropped_++;
		}
		queue_.emplace_back(name, text);
	}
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
	return queue_.empty() && !uploading_;
}

void zub_media_log::WorkerLoop()
{
	for (;;) {
		std::pair<std::string, std::string> event;
		uint64_t dropped = 0;
		{
			std::unique_lock<std::mutex> lock(mutex_);
			uploading_ = false;
			if (stop_) {
				lock.unlock();
				blog(LOG_DEBUG, "zub_media_log Exit");
				return;
			}
			if (queue_.empty() && dropped_ > 0) {
				dropped = dropped_;
				dropped_ = 0;
			}
			if (dropped == 0) {
				condition_.wait(lock, [this] { return stop_ || !queue_.empty(); });
				if (stop_ && queue_.empty())
					return;
				event = std::move(queue_.front());
				queue_.pop_front();
				uploading_ = true;
			}
		}
		if (dropped > 0) {
			blog(LOG_DEBUG,
			     "zub_media_log dropped %" PRIu64 " events: the queue was full",
			     dropped);
			continue;
		}
		UploadMediaLog(event.first, event.second);
	}
}

void zub_media_log::UploadMediaLog(const std::string &name, const std::string &text)
{
	if (name.empty() || text.empty())
		return;
	const std::string record = FormatMediaLogRecord(MediaLogNowMs(), name, text);
	chatRoomManager &store = chatRoomManager::get_instance();
	if (!requestMediaLog(store.GetMediaLogAppId().c_str(), store.GetMediaLogSecret().c_str(),
			     "v2.mediaLogs", record.c_str(), store.GetRoomId().c_str(), "wifi",
			     store.GetTaviid().c_str(), 0)) {
		const std::string url = MediaLogEndpointUrl();
		blog(LOG_INFO, "[zub-log-adaptor] requestMediaLog:media log request failed, %s",
		     url.c_str());
	}
}

void PushMediaLogEvent(const char *name, const char *text)
{
	if (!media_log_gone)
		zub_media_log::get_instance().PushEvent(name, text);
}
