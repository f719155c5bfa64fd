// The real-time work queue of the audio endpoint stand-in: one shared queue with one
// worker thread that runs work items at once or when their event is set, and the
// module look-up through which callers find its entry points.
#include "wasapi-internal.h"

#include "util/base.h"
#include "util/threading.h"

#include <string.h>
#include <strings.h>
#include <thread>

namespace
{

using namespace wasapi;

// Runs queued callbacks on a single worker thread and hands out the queue's functions by name.
// After start-up a caller looks up the functions, locks the queue, wraps a callback and its state
// in an AsyncResult and puts it, with or without an event. Items sit in one deque under
// event_mutex(), where worker_main takes the first that is ready. The first lock starts the
// worker; the last unlock joins it and releases the items that never ran.
class AsyncResult : public ComObject<IRtwqAsyncResult, IID_IUnknown>
{
      public:
	AsyncResult(IRtwqAsyncCallback *callback, IUnknown *state)
	    : callback_(callback), state_(state)
	{
		if (callback_)
			callback_->AddRef();
		if (state_)
			state_->AddRef();
	}
	~AsyncResult() override
	{
		if (callback_)
			callback_->Release();
		if (state_)
			state_->Release();
	}
	HRESULT GetState(IUnknown **state) override
	{
		if (!state)
			return E_POINTER;
		*state = state_;
		// The caller gets its own reference. Without a state it gets null and E_POINTER.
		if (state_)
			state_->AddRef();
		return state_ ? S_OK : E_POINTER;
	}
	IRtwqAsyncCallback *callback() const { return callback_; }

      private:
	IRtwqAsyncCallback *callback_;
	IUnknown *state_;
};

struct Item {
	// Carries the reference taken in put(); whoever removes the item must release it or pass it
	// on.
	IRtwqAsyncResult *result;
	HANDLE event; /* null: run at once */
};

/* All guarded by event_mutex(). */
int loaded;
int locks;
bool stopping;
std::deque<Item> items;
std::thread worker;
std::mutex lock_mutex; /* serialises lock and unlock (thread start and join) */

constexpr DWORD shared_queue_id = 1;

void worker_main()
{
	os_set_thread_name("wasapi stand-in: work queue");
	std::unique_lock<std::mutex> lock(event_mutex());
	for (;;) {
		if (stopping)
			break;
		bool found = false;
		Item item = {};
		// Scans in the order of putting, but an item whose event is not set does not hold up later
		// ones.
		for (auto it = items.begin(); it != items.end(); ++it) {
			if (!it->event || event_consume_locked(it->event)) {
				item = *it;
				items.erase(it);
				found = true;
				break;
			}
		}
		if (!found) {
			// Waiting gives up event_mutex(). Each wake-up leads to a full rescan, so a wake-up
			// without a ready item does no harm.
			event_cond().wait(lock);
			continue;
		}
		// The callback runs unlocked because it may put further items, which takes the same mutex.
		lock.unlock();
		// The cast requires that results come from RtwqCreateAsyncResult.
		IRtwqAsyncCallback *cb = static_cast<AsyncResult *>(item.result)->callback();
		if (cb)
			cb->Invoke(item.result);
		item.result->Release();
		lock.lock();
	}
}

HRESULT put(HANDLE event, IRtwqAsyncResult *result)
{
	if (!result)
		return E_POINTER;
	std::lock_guard<std::mutex> lock(event_mutex());
	if (!locks)
		return E_FAIL;
	// The queue's own reference lets the caller release its result right after putting it.
	result->AddRef();
	items.push_back({result, event});
	event_cond().notify_all();
	return S_OK;
}

HRESULT RtwqLockSharedWorkQueue(const wchar_t *cls, LONG base_priority, DWORD *task_id,
				DWORD *queue)
{
	UNUSED_PARAMETER(base_priority);
	if (!cls || !queue)
		return E_POINTER;
	// Both lock and unlock take lock_mutex before event_mutex(); keep that order to avoid a
	// deadlock.
	std::lock_guard<std::mutex> serial(lock_mutex);
	std::lock_guard<std::mutex> lock(event_mutex());
	if (!loaded)
		return E_FAIL;
	if (locks++ == 0) {
		stopping = false;
		worker = std::thread(worker_main);
	}
	if (task_id)
		*task_id = 0;
	*queue = shared_queue_id;
	return S_OK;
}

HRESULT RtwqUnlockWorkQueue(DWORD queue)
{
	if (queue != shared_queue_id)
		return E_INVALIDARG;
	std::lock_guard<std::mutex> serial(lock_mutex);
	std::deque<Item> drop;
	{
		std::lock_guard<std::mutex> lock(event_mutex());
		if (!locks)
			return E_INVALIDARG;
		// Only the last unlock goes on: from 2 locks the count drops to 1 and the worker keeps
		// running.
		if (--locks)
			return S_OK;
		stopping = true;
		// Taken out under the lock but released after it, so that destructors run by Release do
		// not hold event_mutex().
		drop.swap(items);
		event_cond().notify_all();
	}
	// The worker needs event_mutex() to see stopping, so it must be free here. The last unlock
	// cannot come from a callback, since a thread cannot join itself.
	worker.join();
	for (Item &i : drop)
		i.result->Release();
	return S_OK;
}

HRESULT RtwqCreateAsyncResult(IUnknown *object, IRtwqAsyncCallback *callback, IUnknown *state,
			      IRtwqAsyncResult **out)
{
	UNUSED_PARAMETER(object);
	if (!out)
		return E_POINTER;
	*out = new (std::nothrow) AsyncResult(callback, state);
	return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT RtwqPutWorkItem(DWORD queue, LONG priority, IRtwqAsyncResult *result)
{
	UNUSED_PARAMETER(priority);
	if (queue != shared_queue_id)
		return E_INVALIDARG;
	return put(nullptr, result);
}

HRESULT RtwqPutWaitingWorkItem(HANDLE event, LONG priority, IRtwqAsyncResult *result,
			       RTWQWORKITEM_KEY *key)
{
	UNUSED_PARAMETER(priority);
	if (!event)
		return E_INVALIDARG;
	// No item is found by key here; a waiting item is withdrawn through its event.
	if (key)
		*key = 0;
	return put(event, result);
}

// Only its address matters, as the module handle.
int module_token;

} // namespace

namespace wasapi
{

// The caller holds event_mutex(). The items' references move into drop, for the caller to release.
void rtwq_cancel_locked(HANDLE event, std::vector<IRtwqAsyncResult *> &drop)
{
	for (auto it = items.begin(); it != items.end();) {
		if (it->event == event) {
			drop.push_back(it->result);
			it = items.erase(it);
		} else {
			++it;
		}
	}
}

} // namespace wasapi

void wasapi_rtwq_startup(void)
{
	std::lock_guard<std::mutex> lock(event_mutex());
	if (loaded++ == 0)
		blog(LOG_INFO, "wasapi stand-in: work queue library loaded (one shared worker "
			       "thread, not the Windows work queue)");
}

void wasapi_rtwq_shutdown(void)
{
	std::lock_guard<std::mutex> lock(event_mutex());
	// A surplus shutdown leaves the count at 0.
	if (loaded)
		loaded--;
}

void *wasapi_get_loaded_module(const char *name)
{
	if (!name || strcasecmp(name, "RTWorkQ.dll") != 0)
		return nullptr;
	std::lock_guard<std::mutex> lock(event_mutex());
	return loaded ? &module_token : nullptr;
}

void *wasapi_get_proc_address(void *module, const char *name)
{
	if (module != &module_token || !name)
		return nullptr;
	static const struct {
		const char *name;
		void *proc;
	} procs[] = {
	    {"RtwqUnlockWorkQueue", reinterpret_cast<void *>(&RtwqUnlockWorkQueue)},
	    {"RtwqLockSharedWorkQueue", reinterpret_cast<void *>(&RtwqLockSharedWorkQueue)},
	    {"RtwqCreateAsyncResult", reinterpret_cast<void *>(&RtwqCreateAsyncResult)},
	    {"RtwqPutWorkItem", reinterpret_cast<void *>(&RtwqPutWorkItem)},
	    {"RtwqPutWaitingWorkItem", reinterpret_cast<void *>(&RtwqPutWaitingWorkItem)},
	};
	// Names must match in case, unlike the module name. The caller casts the pointer to the
	// matching PFN_ type.
	for (const auto &p : procs) {
		if (strcmp(p.name, name) == 0)
			return p.proc;
	}
	return nullptr;
}
