/* The gift catalogue: lookups, the load of "/zub/pay/lists" and its retries. */
#include "gift-catalogue.h"

#include "chat-room-manager.h"
#include "gift-list-reply.h"
#include "http-client.h"
#include "live-endpoints.h"
#include "text-helpers.h"
#include "thread-pool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <ctime>

namespace GlobalGiftData
{

namespace
{

// Serves gift lookups from a map behind a shared mutex and fills that map from the service. A
// lookup that finds the map empty goes through LoadForLookup, which sets the loading mark and runs
// RunMarkedLoad on the calling thread or on the worker; FinishLoad then drops the mark and sets
// the retry time. The mark is tested and set under the exclusive lock, which keeps loads to one at
// a time, while the request itself runs with no lock held.
int64_t MonotonicMs()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	// Whole milliseconds, the rest cut off: 12 s and 345678901 ns give 12345.
	return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool OnInterfaceThread()
{
	QCoreApplication *app = QCoreApplication::instance();
	// Without an application object the answer is false, so a lookup then loads on its own thread.
	return app && QThread::currentThread() == app->thread();
}

std::string GiftListUrl()
{
	chatRoomManager &session = chatRoomManager::get_instance();
	return "https://" + GetLiveEndpoints().api_host +
	       "/zub/pay/lists?sessionid=" + UrlEncode(session.GetSessionId()) +
	       "&taviid=" + UrlEncode(session.GetTaviid()) +
	       "&roomid=" + UrlEncode(session.GetRoomId());
}

/* The products of the service's reply; empty when there is no usable reply. */
GiftListEntries FetchGiftList()
{
	std::string body;
	long status = 0;
	GiftListEntries entries;
	if (http_request(body, GiftListUrl(), false, "", status) &&
	    (status == 200 || status == 304))
		ParseGiftListReply(body, entries);
	return entries;
}

} // namespace

GiftData::GiftData(Clock clock_)
    : clock(clock_ ? std::move(clock_) : Clock(MonotonicMs)),
      worker(std::make_unique<ThreadPool>(1))
{
}

GiftData::~GiftData()
{
	worker->clear_tasks();
	worker.reset();
}

GiftInfo GiftData::FindGift(const std::string &productId)
{
	return Lookup(productId);
}

std::string GiftData::GiftName(const std::string &productId)
{
	return Lookup(productId).name;
}

std::string GiftData::GiftImage(const std::string &productId)
{
	return Lookup(productId).image;
}

void GiftData::InsertGift(const std::string &productId, const GiftInfo &info)
{
	std::lock_guard<std::shared_mutex> lock(mutex);
	catalogue.emplace(productId, info);
}

GiftInfo GiftData::Lookup(const std::string &productId)
{
	{
		/* Once filled, the catalogue is only read: lookups share the lock. */
		std::shared_lock<std::shared_mutex> lock(mutex);
		if (!catalogue.empty())
			return Find(productId);
	}
	// The shared lock must be gone by here: LoadForLookup takes the same mutex exclusively, and a
	// thread still holding its share would block itself.
	LoadForLookup();
	std::shared_lock<std::shared_mutex> lock(mutex);
	return Find(productId);
}

GiftInfo GiftData::Find(const std::string &productId) const
{
	auto it = catalogue.find(productId);
	return it == catalogue.end() ? GiftInfo() : it->second;
}

// Ignores the retry time and a filled catalogue, unlike LoadForLookup: an explicit call loads
// again and adds the ids that are new.
void GiftData::LoadGiftList()
{
	{
		std::lock_guard<std::shared_mutex> lock(mutex);
		if (loading)
			return;
		loading = true;
	}
	RunMarkedLoad();
}

void GiftData::LoadForLookup()
{
	{
		std::lock_guard<std::shared_mutex> lock(mutex);
		// nextLookupLoadMs starts at 0, so the first lookup is not held back.
		if (!catalogue.empty() || loading || clock() < nextLookupLoadMs)
			return;
		loading = true;
	}
	if (!OnInterfaceThread()) {
		RunMarkedLoad();
		return;
	}
	try {
		worker->enqueue([this] { RunMarkedLoad(); });
	} catch (...) {
		/* The catalogue is being destroyed: nothing will load any more. */
		std::lock_guard<std::shared_mutex> lock(mutex);
		// RunMarkedLoad will not run to drop the mark, so it is dropped here.
		loading = false;
	}
}

void GiftData::RunMarkedLoad()
{
	/* The mark falls on every way out, so one failed load never stops the next. */
	struct Finish {
		GiftData *self;
		int64_t startedMs;
		~Finish() { self->FinishLoad(startedMs); }
	} finish{this, clock()};

	const GiftListEntries entries = FetchGiftList();
	// Declared after finish, so this lock is released before ~Finish runs. In the other order
	// FinishLoad would lock a mutex its own thread still holds.
	std::lock_guard<std::shared_mutex> lock(mutex);
	for (const auto &entry : entries)
		catalogue.emplace(entry.first, entry.second);
}

void GiftData::FinishLoad(int64_t startedMs)
{
	std::lock_guard<std::shared_mutex> lock(mutex);
	loading = false;
	if (!catalogue.empty())
		return;
	// The waits run 30, 60, 120, 240, then 300 s, as 480 is capped. A load started at 100000 ms
	// that is the first to leave the catalogue empty sets the next one to 130000 ms.
	retryWaitMs =
	    retryWaitMs ? std::min(retryWaitMs * 2, kLongestRetryWaitMs) : kFirstRetryWaitMs;
	nextLookupLoadMs = startedMs + retryWaitMs;
}

} // namespace GlobalGiftData
