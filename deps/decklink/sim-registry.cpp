/* The simulated driver's registry: on/off, injected failures, the plugged cards, the
 * discoveries with their notification threads, the iterator and API information, class
 * creation and the test controls that read or change a card's slot. */
#include "sim-internal.h"

#include "util/base.h"

#include <cstdlib>
#include <deque>
#include <map>

namespace dlsim
{
namespace
{

// Keeps the process-wide list of simulated cards and serves both the driver's entry points and the
// test controls from it. Plugging puts a new card object in a slot and queues an event on every
// installed discovery, whose thread calls the client back; an iterator instead copies the list as
// it stands when made. The registry mutex covers the list, the failures and the event queues,
// while a slot's own mutex covers its signal, stepping and recorded state. Helpers that lock the
// registry themselves, such as injected and slot_of, must be called before that mutex is taken.
class Discovery;

struct Registry {
	std::mutex mutex;
	// Shared by two kinds of waiter, discovery threads waiting for events and decklink_sim_settle
	// waiting for idle, so it is signalled with notify_all.
	std::condition_variable cond;
	int enabled = -1; /* -1: not decided yet, then from TAVI_DECKLINK_SIM */
	bool announced = false;
	std::map<std::string, HRESULT> failures;
	// A slot's index is its card number; slots are not erased, so numbers stay valid after an
	// unplug.
	std::vector<std::shared_ptr<Slot>> slots;
	std::vector<Discovery *> discoveries;
};

Registry &reg()
{
	// Never deleted, so the mutex and condition stay usable by threads or static destructors that
	// run late at exit.
	static Registry *r = new Registry;
	return *r;
}

bool enabled_locked(Registry &r)
{
	if (r.enabled < 0) {
		const char *env = getenv("TAVI_DECKLINK_SIM");
		// Unset, empty and "0" mean off; any other text, even "no", means on. The answer is
		// stored, so later changes to the variable have no effect.
		r.enabled = env && *env && std::string(env) != "0";
	}
	return r.enabled == 1;
}

/* A discovery reports arrivals and removals in order on its own thread. */
class Discovery : public ComObject<IDeckLinkDiscovery, IID_IDeckLinkDiscovery>
{
      public:
	~Discovery() override { UninstallDeviceNotifications(); }

	HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback *callback) override
	{
		// Asked before the lock below, because injected takes the same non-recursive mutex.
		HRESULT fail = injected("InstallDeviceNotifications");
		if (fail != S_OK)
			return fail;
		if (!callback)
			return E_POINTER;
		Registry &r = reg();
		std::lock_guard<std::mutex> lock(r.mutex);
		if (callback_)
			return E_FAIL;
		callback_ = callback;
		callback_->AddRef();
		stop_ = false;
		// Cards already plugged are queued as arrivals under the same lock that adds this
		// discovery to the list, so a card plugged at the same moment is reported once, either
		// from here or through post.
		for (auto &slot : r.slots) {
			if (slot->plugged) {
				slot->card->AddRef();
				events_.push_back({slot->card, true});
			}
		}
		r.discoveries.push_back(this);
		thread_ = std::thread([this] { run(); });
		return S_OK;
	}

	HRESULT UninstallDeviceNotifications() override
	{
		Registry &r = reg();
		std::unique_lock<std::mutex> lock(r.mutex);
		if (!callback_)
			return S_OK;
		stop_ = true;
		r.cond.notify_all();
		// run needs the mutex to wake and leave, so joining with it held would deadlock.
		lock.unlock();
		if (thread_.joinable())
			thread_.join();
		lock.lock();
		// Events that were not delivered, including any posted during the join, still own a card
		// reference each.
		for (auto &event : events_)
			event.card->Release();
		events_.clear();
		for (size_t i = 0; i < r.discoveries.size(); i++) {
			if (r.discoveries[i] == this) {
				r.discoveries.erase(r.discoveries.begin() + i);
				break;
			}
		}
		// The client's Release may run its own code, so it is called only after the lock is
		// dropped.
		IDeckLinkDeviceNotificationCallback *callback = callback_;
		callback_ = nullptr;
		lock.unlock();
		callback->Release();
		return S_OK;
	}

	/* Under the registry lock: one more event to report (takes a card reference). */
	void post(Card *card, bool arrived)
	{
		card->AddRef();
		events_.push_back({card, arrived});
	}
	// Needs the registry lock. An empty queue is not enough: the last event may be popped while
	// its callback is still running, which busy_ shows.
	bool idle() const { return events_.empty() && !busy_; }

      private:
	struct Event {
		Card *card;
		bool arrived;
	};

	void run()
	{
		Registry &r = reg();
		std::unique_lock<std::mutex> lock(r.mutex);
		for (;;) {
			r.cond.wait(lock, [this] { return stop_ || !events_.empty(); });
			if (stop_)
				return;
			Event event = events_.front();
			events_.pop_front();
			busy_ = true;
			// The callback runs unlocked so that it may call back into the driver. callback_ stays
			// valid meanwhile, because uninstalling joins this thread before clearing it.
			lock.unlock();
			if (event.arrived)
				callback_->DeckLinkDeviceArrived(event.card);
			else
				callback_->DeckLinkDeviceRemoved(event.card);
			event.card->Release();
			lock.lock();
			busy_ = false;
			r.cond.notify_all();
		}
	}

	IDeckLinkDeviceNotificationCallback *callback_ = nullptr;
	std::deque<Event> events_;
	bool stop_ = false;
	bool busy_ = false;
	std::thread thread_;
};

/* Walks the cards plugged when it was made; also answers the API information. */
class Iterator : public IDeckLinkIterator, public IDeckLinkAPIInformation
{
      public:
	Iterator()
	{
		Registry &r = reg();
		std::lock_guard<std::mutex> lock(r.mutex);
		for (auto &slot : r.slots) {
			if (slot->plugged) {
				// The iterator owns a reference per card, so cards unplugged during the walk
				// remain usable.
				slot->card->AddRef();
				cards_.push_back(slot->card);
			}
		}
	}
	virtual ~Iterator()
	{
		for (Card *card : cards_)
			card->Release();
	}
	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		// There are two interface bases, so IUnknown is answered through the same one each time,
		// keeping the object's identity pointer constant.
		if (iid == IID_IUnknown || iid == IID_IDeckLinkIterator)
			*out = static_cast<IDeckLinkIterator *>(this);
		else if (iid == IID_IDeckLinkAPIInformation)
			*out = static_cast<IDeckLinkAPIInformation *>(this);
		else {
			*out = nullptr;
			return E_NOINTERFACE;
		}
		AddRef();
		return S_OK;
	}
	ULONG AddRef() override { return ++refs_; }
	ULONG Release() override
	{
		ULONG left = --refs_;
		if (!left)
			delete this;
		return left;
	}
	// Each returned card carries a new reference for the caller; the end of the list gives S_FALSE
	// and a null device.
	HRESULT Next(IDeckLink **device) override
	{
		if (!device)
			return E_POINTER;
		if (next_ >= cards_.size()) {
			*device = nullptr;
			return S_FALSE;
		}
		*device = cards_[next_++];
		(*device)->AddRef();
		return S_OK;
	}
	HRESULT GetString(dl_code_t id, wchar_t **value) override
	{
		if (!value)
			return E_POINTER;
		if (id != kInfoAPIVersion)
			return E_INVALIDARG;
		*value = make_string("11.6 (simulated)");
		return S_OK;
	}

      private:
	std::atomic<ULONG> refs_{1};
	std::vector<Card *> cards_;
	size_t next_ = 0;
};

// Null for a number that was never handed out. The shared pointer lets callers use the slot after
// the registry lock is gone.
std::shared_ptr<Slot> slot_of(int card)
{
	Registry &r = reg();
	std::lock_guard<std::mutex> lock(r.mutex);
	if (card < 0 || (size_t)card >= r.slots.size())
		return nullptr;
	return r.slots[card];
}

/* Under the registry lock: a new card object for the slot, reported to every discovery. */
void plug_locked(Registry &r, const std::shared_ptr<Slot> &slot)
{
	Card *card = new Card(slot);
	// The slot holds this pointer as the registry's reference until decklink_sim_unplug releases
	// it; each post below adds a reference of its own.
	slot->card = card;
	slot->plugged = true;
	for (Discovery *d : r.discoveries)
		d->post(card, true);
	r.cond.notify_all();
}

} // namespace

// An entry is not used up by a call: it keeps failing until decklink_sim_fail sets S_OK or a reset
// clears it.
HRESULT injected(const char *call)
{
	Registry &r = reg();
	std::lock_guard<std::mutex> lock(r.mutex);
	auto it = r.failures.find(call);
	return it == r.failures.end() ? S_OK : it->second;
}

void announce()
{
	Registry &r = reg();
	std::lock_guard<std::mutex> lock(r.mutex);
	if (r.announced)
		return;
	r.announced = true;
	blog(LOG_INFO, "decklink stand-in: the cards are simulated; no DeckLink driver or "
		       "hardware is used");
}

wchar_t *make_string(const std::string &text)
{
	// Allocated with malloc to match the free in decklink_free_string. Multibyte text never yields
	// more wide characters than it has bytes, so size plus one leaves room for the terminator.
	wchar_t *out = static_cast<wchar_t *>(malloc((text.size() + 1) * sizeof(wchar_t)));
	size_t n = mbstowcs(out, text.c_str(), text.size() + 1);
	// Text that is invalid in the current C locale becomes an empty string.
	if (n == (size_t)-1)
		n = 0;
	out[n] = 0;
	return out;
}

} // namespace dlsim

using namespace dlsim;

HRESULT decklink_create_instance(dl_clsid_t clsid, REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	*out = nullptr;
	{
		// The lock lives only in this block, since announce and the constructors below lock the
		// registry again.
		Registry &r = reg();
		std::lock_guard<std::mutex> lock(r.mutex);
		if (!enabled_locked(r))
			return DL_E_CLASSNOTREG;
	}
	announce();
	IUnknown *object = nullptr;
	if (clsid == CLSID_CDeckLinkIterator) {
		object = static_cast<IDeckLinkIterator *>(new Iterator);
	} else if (clsid == CLSID_CDeckLinkDiscovery) {
		object = new Discovery;
	} else if (clsid == CLSID_CDeckLinkVideoConversion) {
		HRESULT fail = injected("CreateVideoConversion");
		if (fail != S_OK)
			return fail;
		object = make_conversion();
	} else {
		return DL_E_CLASSNOTREG;
	}
	// On success the caller's reference comes from QueryInterface and the creation reference is
	// dropped; for an unsupported interface that drop destroys the object.
	HRESULT hr = object->QueryInterface(iid, out);
	object->Release();
	return hr;
}

void decklink_free_string(wchar_t *str)
{
	free(str);
}

void decklink_sim_enable(bool on)
{
	Registry &r = reg();
	std::lock_guard<std::mutex> lock(r.mutex);
	r.enabled = on ? 1 : 0;
}

// Slots stay in the list, so the next new card gets a fresh number, and the enabled state is left
// alone. The numbers are gathered first because unplugging takes the registry mutex itself.
void decklink_sim_reset(void)
{
	Registry &r = reg();
	std::unique_lock<std::mutex> lock(r.mutex);
	std::vector<int> plugged;
	for (auto &slot : r.slots)
		if (slot->plugged)
			plugged.push_back(slot->number);
	r.failures.clear();
	lock.unlock();
	for (int card : plugged)
		decklink_sim_unplug(card);
	decklink_sim_settle();
}

void decklink_sim_fail(const char *call, HRESULT result)
{
	Registry &r = reg();
	std::lock_guard<std::mutex> lock(r.mutex);
	if (result == S_OK)
		r.failures.erase(call);
	else
		r.failures[call] = result;
}

// Returns once every discovery is idle, at once when there are none, or silently after 20 seconds.
void decklink_sim_settle(void)
{
	Registry &r = reg();
	std::unique_lock<std::mutex> lock(r.mutex);
	r.cond.wait_for(lock, std::chrono::seconds(20), [&r] {
		for (Discovery *d : r.discoveries)
			if (!d->idle())
				return false;
		return true;
	});
}

int decklink_sim_plug(const DeckLinkSimDevice &device)
{
	Registry &r = reg();
	std::lock_guard<std::mutex> lock(r.mutex);
	auto slot = std::make_shared<Slot>();
	slot->number = (int)r.slots.size();
	slot->desc = device;
	r.slots.push_back(slot);
	plug_locked(r, slot);
	return slot->number;
}

// Builds a new card object on the old slot, so description, signal and recorded state carry over.
// False for an unknown or still plugged card.
bool decklink_sim_replug(int card)
{
	auto slot = slot_of(card);
	Registry &r = reg();
	std::lock_guard<std::mutex> lock(r.mutex);
	if (!slot || slot->plugged)
		return false;
	plug_locked(r, slot);
	return true;
}

void decklink_sim_unplug(int number)
{
	auto slot = slot_of(number);
	if (!slot)
		return;
	Registry &r = reg();
	std::unique_lock<std::mutex> lock(r.mutex);
	if (!slot->plugged)
		return;
	Card *card = slot->card;
	// Cleared before the lock is dropped, so a second unplug returns early and new iterators skip
	// the card.
	slot->plugged = false;
	slot->card = nullptr;
	lock.unlock();
	// Runs unlocked, as it has to stop the input's stream; the reference taken over from the slot
	// keeps the card alive. Removal is posted only afterwards.
	card->pull();
	lock.lock();
	for (Discovery *d : r.discoveries)
		d->post(card, false);
	r.cond.notify_all();
	lock.unlock();
	card->Release();
}

void decklink_sim_set_signal(int card, const DeckLinkSimSignal &signal)
{
	auto slot = slot_of(card);
	if (!slot)
		return;
	std::lock_guard<std::mutex> lock(slot->mutex);
	slot->signal = signal;
	// Goes up on every call, even for an equal signal, so a reader can compare numbers to notice a
	// change.
	slot->signal_generation++;
}

void decklink_sim_set_stepped(int card, bool stepped)
{
	auto slot = slot_of(card);
	if (!slot)
		return;
	std::lock_guard<std::mutex> lock(slot->mutex);
	slot->stepped = stepped;
	slot->cond.notify_all();
}

bool decklink_sim_step(int card, int n)
{
	auto slot = slot_of(card);
	if (!slot || n <= 0)
		return false;
	std::unique_lock<std::mutex> lock(slot->mutex);
	if (!slot->input.streaming)
		return false;
	// With 10 frames delivered and n = 3 the target is 13. Waiting releases the slot mutex so the
	// input can advance; a stopped stream or 20 seconds without reaching 13 gives false.
	const uint64_t target = slot->input.frames + (uint64_t)n;
	slot->tokens += (uint64_t)n;
	slot->cond.notify_all();
	slot->cond.wait_for(lock, std::chrono::seconds(20),
			    [&] { return slot->input.frames >= target || !slot->input.streaming; });
	return slot->input.frames >= target;
}

// Size 0 returns the starting constant without reading data. Each byte is mixed in before the
// multiplication, which wraps at 64 bits, so byte order affects the result.
uint64_t decklink_sim_hash(const void *data, size_t size)
{
	const uint8_t *p = static_cast<const uint8_t *>(data);
	uint64_t h = 1469598103934665603ull;
	for (size_t i = 0; i < size; i++) {
		h ^= p[i];
		h *= 1099511628211ull;
	}
	return h;
}

DeckLinkSimInputState decklink_sim_input_state(int card)
{
	auto slot = slot_of(card);
	if (!slot)
		return {};
	std::lock_guard<std::mutex> lock(slot->mutex);
	return slot->input;
}

DeckLinkSimOutputState decklink_sim_output_state(int card)
{
	auto slot = slot_of(card);
	if (!slot)
		return {};
	std::lock_guard<std::mutex> lock(slot->mutex);
	return slot->output;
}

// The array reference accepts only four-character literals plus terminator. Frame rate is scale
// divided by duration: 60000 / 1001 is about 59.94.
static DeckLinkSimMode mode(const char *name, const char (&code)[5], long w, long h,
			    dl_time_t duration, dl_scale_t scale, uint32_t flags)
{
	DeckLinkSimMode m;
	m.name = name;
	m.code = dl_fourcc(code);
	m.width = w;
	m.height = h;
	m.duration = duration;
	m.scale = scale;
	m.flags = flags;
	return m;
}

DeckLinkSimMode decklink_sim_mode_1080p5994()
{
	return mode("1080p59.94", "Hp59", 1920, 1080, 1001, 60000, kModeFlagColorspaceRec709);
}
DeckLinkSimMode decklink_sim_mode_1080p50()
{
	return mode("1080p50", "Hp50", 1920, 1080, 1000, 50000, kModeFlagColorspaceRec709);
}
DeckLinkSimMode decklink_sim_mode_1080p60()
{
	return mode("1080p60", "Hp60", 1920, 1080, 1000, 60000, kModeFlagColorspaceRec709);
}
DeckLinkSimMode decklink_sim_mode_720p60()
{
	return mode("720p60", "hp60", 1280, 720, 1000, 60000, kModeFlagColorspaceRec709);
}
DeckLinkSimMode decklink_sim_mode_ntsc()
{
	return mode("NTSC", "ntsc", 720, 486, 1001, 30000, kModeFlagColorspaceRec601);
}
