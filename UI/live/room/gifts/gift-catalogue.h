/* GlobalGiftData::GiftData: the program's one gift catalogue, product id to gift name,
 * picture URL and value, loaded from the live service's "/zub/pay/lists".
 *
 * The catalogue is only ever added to: the first entry stored for an id stays.  A lookup
 * finds it empty and loads it first (at most one load runs at a time; a lookup during a
 * load answers with the catalogue as it is).  A lookup on the interface thread never
 * waits for the network: it queues the load on the catalogue's own worker and answers at
 * once.  After a load that left the catalogue empty (failed, or a reply without
 * products), lookups start the next load no sooner than 30 s after that load started, the
 * wait doubling after each such load up to 5 minutes.  Every member may be called from
 * any thread. */
#pragma once

#include "gift-info.h"
#include "singleton.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

class ThreadPool;

namespace GlobalGiftData
{

class GiftData : public Singleton<GiftData>
{
      public:
	/* Milliseconds of a monotonic clock. */
	using Clock = std::function<int64_t()>;

	static constexpr int64_t kFirstRetryWaitMs = 30 * 1000;
	static constexpr int64_t kLongestRetryWaitMs = 5 * 60 * 1000;

	/* An empty catalogue; clock times the retries (empty: CLOCK_MONOTONIC).  The process
	 * uses Singleton<GiftData>::get_instance(); tests may make their own. */
	explicit GiftData(Clock clock = {});
	/* Drops a load queued but not started; waits for one that runs. */
	~GiftData() override;

	/* The entry of productId; an unknown id gives empty texts and price -1 and is not
	 * added. */
	GiftInfo FindGift(const std::string &productId);
	/* The entry's name, or empty text for an unknown id. */
	std::string GiftName(const std::string &productId);
	/* The entry's picture URL, or empty text for an unknown id. */
	std::string GiftImage(const std::string &productId);

	/* Loads the catalogue on the calling thread (one HTTPS request of at most 3 s) with
	 * the session store's session, account and room ids, and adds every product of the
	 * reply; returns at once when a load runs already.  A failed request or a reply that
	 * is not {"ec":0,"data":{...}} adds nothing. */
	void LoadGiftList();

	/* Stores info under productId unless the id is present already. */
	void InsertGift(const std::string &productId, const GiftInfo &info);

      private:
	GiftInfo Lookup(const std::string &productId);
	/* The entry or the unknown one; the caller holds the lock. */
	GiftInfo Find(const std::string &productId) const;
	/* Starts the load a lookup may need: on this thread, or on the worker when this is
	 * the interface thread. */
	void LoadForLookup();
	/* Runs one load whose mark the caller set. */
	void RunMarkedLoad();
	void FinishLoad(int64_t startedMs);

	Clock clock;
	std::shared_mutex mutex;
	bool loading = false;
	std::map<std::string, GiftInfo> catalogue;
	int64_t retryWaitMs = 0;      /* 0 until a load left the catalogue empty */
	int64_t nextLookupLoadMs = 0; /* lookups load again from then on */
	/* Last, so it is stopped before the members its task uses are destroyed. */
	std::unique_ptr<ThreadPool> worker;
};

} // namespace GlobalGiftData
