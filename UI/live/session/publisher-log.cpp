/* zub_publisher_log's life: the collector thread with its heartbeat, the pending
 * pushWatch records and their batched upload, and the host probes. */
#include "publisher-log.h"

#include "chat-room-manager.h"
#include "machine-identity.h"
#include "media-api.h"
#include "media-log-request.h"
#include "push-types.h"
#include "system-probes.h"

#include "util/base.h"
#include "util/platform.h"

#include <time.h>

#include <chrono>
#include <exception>

namespace
{

// The count wraps after 2^32 ms, about 49.7 days, so the collector compares readings only by
// unsigned subtraction.
uint32_t monotonic_ticks()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

const PublisherLogProbes system_probes = {
    get_system_cpu_usage,        get_process_mem_usage, getSystemBatteryLifePercent,
    getSystemBatteryFlag,        os_get_proc_resident_size, GetNetworkType,
};

std::mutex probes_mutex;
PublisherLogProbes probes_in_force = system_probes;

std::mutex observer_mutex;
PublisherLogPostObserver post_observer = nullptr;
void *post_observer_param = nullptr;

PublisherLogProbes current_probes()
{
	std::lock_guard<std::mutex> lock(probes_mutex);
	return probes_in_force;
}

} // namespace

PublisherLogClock PublisherLogClock::System()
{
	PublisherLogClock clock;
	clock.ticks = monotonic_ticks;
	clock.pause = [](uint32_t ms) {
		std::this_thread::sleep_for(std::chrono::milliseconds(ms));
	};
	return clock;
}

// The table is copied, so the caller's need not live on. Running collectors keep the copy they
// took when built.
void SetPublisherLogProbes(const PublisherLogProbes *probes)
{
	std::lock_guard<std::mutex> lock(probes_mutex);
	probes_in_force = probes ? *probes : system_probes;
}

// PostRecord calls the observer with this lock held: once the setter returns, the old observer is
// no longer running, and an observer that calls the setter would deadlock.
void SetPublisherLogPostObserver(PublisherLogPostObserver observer, void *param)
{
	std::lock_guard<std::mutex> lock(observer_mutex);
	post_observer = observer;
	post_observer_param = param;
}

// Members are initialised in their declared order, where network_type_ precedes probes_, so it
// asks current_probes() itself. The network type is read once and stays the same for all records.
zub_publisher_log::zub_publisher_log(const char *publisher_type, const char *room_id,
				     int32_t user_id, int32_t interval_s, bool v3,
				     int32_t business_type, int32_t provider,
				     PublisherLogClock clock)
    : interval_s_(interval_s),
      v3_(v3),
      business_type_(business_type),
      user_id_(user_id),
      room_id_(room_id ? room_id : ""),
      publisher_type_(publisher_type ? publisher_type : ""),
      provider_(provider),
      network_type_(current_probes().network_type()),
      clock_(std::move(clock)),
      probes_(current_probes())
{
	// Must be set before the thread starts, or the first pass could see false and end.
	run_ = true;
	thread_ = std::thread(&zub_publisher_log::collect, this);
	/* The collector would ask for the highest normal priority; threads here keep the
	 * scheduler's default, which keeps up with a pass every 500 ms. */
	blog(LOG_DEBUG, "[zub-publisher-log] collector thread keeps the default priority");
}

// join waits until the collector is back at the top of its loop, which can take a 500 ms pause or
// a post under way. Do not destroy the object from the zero-send callback: a thread cannot join
// itself.
zub_publisher_log::~zub_publisher_log()
{
	if (thread_.joinable()) {
		SignalEvent();
		run_ = false;
		thread_.join();
	}
}

void zub_publisher_log::SetEventSource(IMediaLogEvent *sink)
{
	std::lock_guard<std::mutex> lock(mutex_);
	sink_ = sink;
}

void zub_publisher_log::SetPublisherEvent(zub_publisher_event *source)
{
	std::lock_guard<std::mutex> lock(mutex_);
	source_ = source;
}

void zub_publisher_log::SetPushSizes(const PusherParams &params)
{
	std::lock_guard<std::mutex> lock(mutex_);
	encode_width_ = params.encodeParam.EncodeWidth;
	encode_height_ = params.encodeParam.EncodeHeight;
	output_width_ = params.outputWidth;
	output_height_ = params.outputHeight;
}

void zub_publisher_log::SetChannelName(const char *name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	channel_name_ = name ? name : "";
}

void zub_publisher_log::SignalEvent()
{
	std::lock_guard<std::mutex> lock(event_mutex_);
	event_set_ = true;
	event_condition_.notify_all();
}

void zub_publisher_log::ResetEventFlag()
{
	std::lock_guard<std::mutex> lock(event_mutex_);
	event_set_ = false;
}

// Returns at once without joining; a pass under way still finishes.
void zub_publisher_log::Stop()
{
	run_ = false;
}

void zub_publisher_log::collect()
{
	uint32_t last_watch = clock_.ticks();
	// With this start value now - last_heartbeat equals now + 1: at tick 50000 the difference is
	// 50001, and the first pass sends a heartbeat.
	uint32_t last_heartbeat = 4294967295u;
	const char *type = v3_ ? "v3.pushWatch" : "v2.pushWatch";
	for (;;) {
		if (!run_) {
			blog(LOG_ERROR, "================================ Log Thread Exit");
			return;
		}
		uint32_t now = clock_.ticks();
		// With an interval of 5 a record is due after 5000 ticks, checked once per pass. A late
		// record moves the following ones back, since last_watch takes the actual time.
		if (now - last_watch >= (uint32_t)interval_s_ * 1000u) {
			last_watch = now;
			if (v3_)
				WritePushWatchV3();
			else
				WritePushWatchV2();
		}
		try {
			now = clock_.ticks();
			if (now - last_heartbeat >= 10000u) {
				// Stamped before the call, so a heartbeat that throws is tried again after ten
				// seconds, not on the next pass.
				last_heartbeat = now;
				zub_media_api::get_instance().LiveHeartbeat(
				    type, nullptr, room_id_.c_str(), publisher_type_.c_str(), nullptr,
				    nullptr, nullptr, nullptr);
			}
		} catch (const std::exception &e) {
			blog(LOG_ERROR, " zub_publisher_log::collect exception:%s", e.what());
		}
		clock_.pause(500);
	}
}

// Callers hold post_mutex_ but not mutex_. Joining and clearing happen under one lock, so a record
// queued meanwhile goes into the next batch; an empty list posts nothing.
void zub_publisher_log::FlushWatchRecords()
{
	std::string batch;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		for (const std::string &record : pending_)
			batch += record;
		pending_.clear();
	}
	if (!batch.empty())
		PostRecord(v3_ ? "v3.pushWatch" : "v2.pushWatch", batch, "none");
}

// Runs with post_mutex_ held by the caller and without mutex_; of the collector's own state it
// reads only const members.
void zub_publisher_log::PostRecord(const char *type, const std::string &form,
				   const std::string &sign)
{
	{
		std::lock_guard<std::mutex> lock(observer_mutex);
		if (post_observer)
			post_observer(type, form, sign, post_observer_param);
	}
	chatRoomManager &store = chatRoomManager::get_instance();
	requestLiveLog(store.GetMediaLogAppId().c_str(), store.GetMediaLogSecret().c_str(), type,
		       form.c_str(), business_type_, MediaLogNowMs() / 1000,
		       publisher_type_.c_str(), room_id_.c_str(), store.GetTaviid().c_str(),
		       sign.c_str(), provider_);
}
