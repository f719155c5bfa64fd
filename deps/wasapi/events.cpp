// Event handles of the audio endpoint stand-in and the small calls around them: waits on
// several events, memory, COM apartment and multimedia class no-ops, wide texts.
#include "wasapi-internal.h"

#include "util/base.h"
#include "util/text-convert.h"

#include <chrono>
#include <stdlib.h>

// What a HANDLE points to. All events share one mutex and one condition variable, so waiting for
// several of them is a scan under a single lock. A manual event stays set until it is reset; any
// other is cleared by the first wait that takes it.
struct wasapi_event {
	bool manual;
	bool set;
};

namespace wasapi
{

std::mutex &event_mutex()
{
	static std::mutex m;
	return m;
}

std::condition_variable &event_cond()
{
	static std::condition_variable c;
	return c;
}

// Expects the event mutex held and a handle that is not null. Testing and clearing under one lock
// means that only one waiter gets an automatic event.
bool event_consume_locked(HANDLE event)
{
	if (!event->set)
		return false;
	if (!event->manual)
		event->set = false;
	return true;
}

std::wstring widen(const std::string &s)
{
	// The first call only measures and the second writes. The size passed then is n + 1 because
	// the terminator lands in the string's own final slot.
	size_t n = os_utf8_to_wcs(s.c_str(), s.size(), nullptr, 0);
	std::wstring w(n, L'\0');
	if (n)
		os_utf8_to_wcs(s.c_str(), s.size(), &w[0], n + 1);
	return w;
}

std::string narrow(const wchar_t *s)
{
	if (!s)
		return std::string();
	size_t len = wcslen(s);
	size_t n = os_wcs_to_utf8(s, len, nullptr, 0);
	std::string out(n, '\0');
	if (n)
		os_wcs_to_utf8(s, len, &out[0], n + 1);
	return out;
}

// The copy comes from malloc and belongs to the caller, who frees it with wasapi_mem_free or
// PropVariantClear.
wchar_t *dup_wide(const std::string &s)
{
	std::wstring w = widen(s);
	wchar_t *out = static_cast<wchar_t *>(malloc((w.size() + 1) * sizeof(wchar_t)));
	if (out)
		wcscpy(out, w.c_str());
	return out;
}

} // namespace wasapi

using namespace wasapi;

HANDLE wasapi_event_create(bool manual_reset, bool initial)
{
	return new (std::nothrow) wasapi_event{manual_reset, initial};
}

// Cancels the work still queued on the event before deleting it. No thread may be waiting on the
// handle, since waiters use the pointer directly.
void wasapi_event_close(HANDLE event)
{
	if (!event)
		return;
	std::vector<IRtwqAsyncResult *> drop;
	{
		std::lock_guard<std::mutex> lock(event_mutex());
		rtwq_cancel_locked(event, drop);
	}
	// Released outside the lock, because a last Release runs a destructor that should not find the
	// event mutex held.
	for (IRtwqAsyncResult *r : drop)
		r->Release();
	delete event;
}

void wasapi_event_set(HANDLE event)
{
	if (!event)
		return;
	std::lock_guard<std::mutex> lock(event_mutex());
	event->set = true;
	// Waiters on different events share the condition, so waking just one could pick a thread that
	// waits for something else.
	event_cond().notify_all();
}

void wasapi_event_reset(HANDLE event)
{
	if (!event)
		return;
	std::lock_guard<std::mutex> lock(event_mutex());
	event->set = false;
}

bool wasapi_event_try(HANDLE event)
{
	if (!event)
		return false;
	std::lock_guard<std::mutex> lock(event_mutex());
	return event_consume_locked(event);
}

// Returns the lowest index that is set and takes only that event: with 0 and 2 set it returns 0,
// and 2 stays set for the next call. Null entries are skipped.
DWORD wasapi_wait_any(const HANDLE *events, DWORD count, DWORD timeout_ms)
{
	// A fixed end time keeps wake-ups meant for other events from stretching the timeout.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	std::unique_lock<std::mutex> lock(event_mutex());
	for (;;) {
		for (DWORD i = 0; i < count; i++) {
			if (events[i] && event_consume_locked(events[i]))
				return i;
		}
		if (timeout_ms == WASAPI_INFINITE) {
			event_cond().wait(lock);
		} else if (event_cond().wait_until(lock, deadline) == std::cv_status::timeout) {
			// An event can be set between the timeout and getting the lock back, so there is one
			// last look before giving up.
			for (DWORD i = 0; i < count; i++) {
				if (events[i] && event_consume_locked(events[i]))
					return i;
			}
			return WASAPI_WAIT_TIMEOUT;
		}
	}
}

void wasapi_mem_free(void *ptr)
{
	free(ptr);
}

HRESULT wasapi_co_initialize_mta(void)
{
	return S_OK;
}

void wasapi_co_uninitialize(void) {}

void *wasapi_av_set_mm_thread_characteristics(const wchar_t *task, DWORD *index)
{
	// Only its address matters: a handle that is not null and needs no freeing.
	static thread_local int token;
	if (index)
		*index = 0;
	blog(LOG_DEBUG, "wasapi stand-in: multimedia class '%s' asked for; scheduling unchanged",
	     narrow(task).c_str());
	return &token;
}

bool wasapi_av_revert_mm_thread_characteristics(void *handle)
{
	return handle != nullptr;
}

void PropVariantInit(PROPVARIANT *pv)
{
	pv->vt = VT_EMPTY;
	pv->pwszVal = nullptr;
}

// Frees the text whatever vt says, so the value must have been through PropVariantInit first.
// Clearing twice is harmless because the pointer is null afterwards.
void PropVariantClear(PROPVARIANT *pv)
{
	if (!pv)
		return;
	free(pv->pwszVal);
	PropVariantInit(pv);
}
