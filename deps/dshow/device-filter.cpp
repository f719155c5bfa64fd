/* Scripted device filters: their pins with media types, capability ranges
 * (IAMStreamConfig), pin categories (IKsPropertySet), mediums (IKsPin), connection through
 * the pins' own Connect and ReceiveConnection, and streaming while the graph runs.  The
 * devices of a capture card also take samples at their input pins (IMemInputPin) and
 * encode them (card-encoder.h). */
#include "card-encoder.h"
#include "pin-link.h"
#include "streaming.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

using DevicePtr = std::shared_ptr<const dshow_script::Device>;
using dshow_script::StreamConfig;

// Declared early because pins and tear-offs point at the filter; their methods that use it are
// defined after the class.
class DeviceFilter;

/* A pin of a device filter.  Its references are the filter's. */
class DevicePin : public IPin
{
      public:
	// spec_ refers into the Device that the filter holds, so a pin must not outlive the filter's
	// device_.
	DevicePin(DeviceFilter *filter, const dshow_script::Pin &spec)
	    : filter_(filter), spec_(spec)
	{
	}
	~DevicePin()
	{
		// The streamer works with the link's input and allocator, so it has to end before the link
		// is dropped.
		streamer_.stop();
		Disconnect();
		dshow::clear_media_type(format_);
	}

	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;

	HRESULT Connect(IPin *receiver, const AM_MEDIA_TYPE *type) override;
	HRESULT ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
	HRESULT Disconnect() override
	{
		// mutex_ guards link_, the set format and file_. Methods that take it must not call one
		// another, as it is not recursive.
		std::lock_guard<std::mutex> lock(mutex_);
		return link_.drop();
	}
	HRESULT ConnectedTo(IPin **out) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return link_.connected_to(out);
	}
	HRESULT ConnectionMediaType(AM_MEDIA_TYPE *type) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return link_.media_type(type);
	}
	HRESULT QueryPinInfo(PIN_INFO *info) override;
	HRESULT QueryDirection(PIN_DIRECTION *dir) override
	{
		if (!dir)
			return E_POINTER;
		*dir = spec_.direction;
		return S_OK;
	}
	HRESULT QueryId(wchar_t **id) override
	{
		if (!id)
			return E_POINTER;
		*id = dshow::task_string(spec_.name);
		return *id ? S_OK : E_OUTOFMEMORY;
	}
	// Compares major type and subtype and ignores the format block. A pin without scripted types
	// answers S_FALSE to everything here, though it can still be connected by its medium.
	HRESULT QueryAccept(const AM_MEDIA_TYPE *type) override
	{
		if (!type)
			return E_POINTER;
		for (const auto &t : spec_.types) {
			if (t.major == type->majortype && t.subtype == type->subtype)
				return S_OK;
		}
		return S_FALSE;
	}
	HRESULT EnumMediaTypes(IEnumMediaTypes **out) override;
	HRESULT QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }
	HRESULT EndOfStream() override { return S_OK; }
	HRESULT BeginFlush() override { return S_OK; }
	HRESULT EndFlush() override { return S_OK; }
	HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

	/* IAMStreamConfig, through its tear-off. */
	HRESULT SetFormat(AM_MEDIA_TYPE *type)
	{
		if (!type)
			return E_POINTER;
		// A failure from injected ends the call before anything has changed. The other methods
		// that ask it follow the same pattern.
		HRESULT hr = dshow::injected("SetFormat");
		if (FAILED(hr))
			return hr;
		std::lock_guard<std::mutex> lock(mutex_);
		// The old format block is freed before the copy overwrites its pointer. The zeroed initial
		// format_ makes the first call work too.
		dshow::clear_media_type(format_);
		dshow::copy_media_type(format_, *type);
		// The type is stored without being compared with spec_.types; Connect tries it first and
		// falls back to the list if the receiver refuses.
		has_format_ = true;
		return S_OK;
	}
	HRESULT GetFormat(AM_MEDIA_TYPE **type)
	{
		if (!type)
			return E_POINTER;
		*type = nullptr;
		HRESULT hr = dshow::injected("GetFormat");
		if (FAILED(hr))
			return hr;
		// The format that was set wins; without one the first scripted type stands in, and a pin
		// that has neither fails. The caller gets a task-memory copy to free.
		std::lock_guard<std::mutex> lock(mutex_);
		if (has_format_) {
			*type = dshow::task_media_type(format_);
		} else {
			if (spec_.types.empty())
				return E_FAIL;
			AM_MEDIA_TYPE first = dshow::to_media_type(spec_.types[0]);
			*type = dshow::task_media_type(first);
			// The temporary owns memory apart from the copy just made, so it is released here.
			dshow::clear_media_type(first);
		}
		return *type ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT GetNumberOfCapabilities(int *count, int *size)
	{
		if (!count || !size)
			return E_POINTER;
		HRESULT hr = dshow::injected("GetNumberOfCapabilities");
		if (FAILED(hr))
			return hr;
		*count = (int)spec_.types.size();
		*size = caps_size();
		return S_OK;
	}
	HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps)
	{
		if (!type || !caps)
			return E_POINTER;
		*type = nullptr;
		// A negative index is an error, while one past the end answers S_FALSE, the usual sign
		// that a list is finished. With three types, index 2 is the last to succeed.
		if (index < 0)
			return E_INVALIDARG;
		if ((size_t)index >= spec_.types.size())
			return S_FALSE;
		HRESULT hr = dshow::injected("GetStreamCaps");
		if (FAILED(hr))
			return hr;
		const dshow_script::MediaType &t = spec_.types[(size_t)index];
		// A type may be listed without capabilities, as the encoded output of a scripted card is.
		// It still counts in GetNumberOfCapabilities.
		if (!t.caps_given)
			return E_FAIL;
		AM_MEDIA_TYPE mt = dshow::to_media_type(t);
		*type = dshow::task_media_type(mt);
		dshow::clear_media_type(mt);
		if (!*type)
			return E_OUTOFMEMORY;
		// The whole structure is cleared first, so scripted capabilities shorter than it leave
		// zeros at the end. Longer ones are cut at the size reported to the caller.
		memset(caps, 0, (size_t)caps_size());
		memcpy(caps, t.caps.data(), std::min(t.caps.size(), (size_t)caps_size()));
		return S_OK;
	}

	const dshow_script::Pin &spec() const { return spec_; }
	DeviceFilter *filter() const { return filter_; }

	/* Filter state changes. */
	HRESULT prepare();
	// Needs prepare to have run since the filter was last stopped; a pin for which prepare opened
	// no file stays idle.
	void start(bool paced);
	void stop() { streamer_.stop(); }

	/* Output pins of a card: one sample on to the connected input. */
	HRESULT forward(IMediaSample *sample)
	{
		IMemInputPin *input;
		{
			// The reference taken under the lock keeps the input alive during Receive, which runs
			// unlocked: a slow receiver then does not block Disconnect and the other methods of
			// this pin.
			std::lock_guard<std::mutex> lock(mutex_);
			input = link_.input();
			if (!input)
				return VFW_E_NOT_CONNECTED;
			input->AddRef();
		}
		HRESULT hr = input->Receive(sample);
		input->Release();
		return hr;
	}
	/* The connected input and its allocator (borrowed) and the peer pin; null when not
	 * connected. */
	IMemInputPin *input() { return link_.input(); }
	IMemAllocator *allocator() { return link_.allocator(); }
	IPin *peer() { return link_.peer(); }

      private:
	// The first type decides for the whole pin, and a pin without types counts as video. Both the
	// reported size and the copy in GetStreamCaps rely on it.
	int caps_size() const
	{
		bool audio = !spec_.types.empty() && spec_.types[0].major == MEDIATYPE_Audio;
		return audio ? (int)sizeof(AUDIO_STREAM_CONFIG_CAPS)
			     : (int)sizeof(VIDEO_STREAM_CONFIG_CAPS);
	}

	DeviceFilter *filter_;
	const dshow_script::Pin &spec_;
	std::mutex mutex_;
	dshow::PinLink link_;
	// Tells a format that was set from the zeroed initial one.
	bool has_format_ = false;
	AM_MEDIA_TYPE format_ = {};
	// Null unless the last prepare found a connection and a scripted file. It is shared with the
	// streamer.
	std::shared_ptr<dshow::SampleFile> file_;
	dshow::Streamer streamer_;
};

/* An interface of a pin handed out as an object of its own; it holds the pin. */
template <class I, IID ID> class PinTearOff : public ComObject<I, ID>
{
      public:
	// The pin passes its references to the filter, so a tear-off keeps the whole filter alive, not
	// just the pin.
	explicit PinTearOff(DevicePin *pin) : pin_(pin) { pin_->AddRef(); }
	~PinTearOff() override { pin_->Release(); }

      protected:
	DevicePin *pin_;
};

// Exists even for a pin scripted as not_implemented: the interface is then handed out but each
// method answers E_NOTIMPL. For an absent one QueryInterface refuses instead.
class StreamConfigTearOff : public PinTearOff<IAMStreamConfig, IID_IAMStreamConfig>
{
      public:
	using PinTearOff::PinTearOff;
	HRESULT SetFormat(AM_MEDIA_TYPE *type) override
	{
		return notimpl() ? E_NOTIMPL : pin_->SetFormat(type);
	}
	HRESULT GetFormat(AM_MEDIA_TYPE **type) override
	{
		return notimpl() ? E_NOTIMPL : pin_->GetFormat(type);
	}
	HRESULT GetNumberOfCapabilities(int *count, int *size) override
	{
		return notimpl() ? E_NOTIMPL : pin_->GetNumberOfCapabilities(count, size);
	}
	HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps) override
	{
		return notimpl() ? E_NOTIMPL : pin_->GetStreamCaps(index, type, caps);
	}

      private:
	bool notimpl() const { return pin_->spec().stream_config == StreamConfig::not_implemented; }
};

// Answers a single property, the pin category, and only for reading.
class PropertySetTearOff : public PinTearOff<IKsPropertySet, IID_IKsPropertySet>
{
      public:
	using PinTearOff::PinTearOff;
	HRESULT Set(REFGUID, DWORD, void *, DWORD, void *, DWORD) override { return E_NOTIMPL; }
	HRESULT Get(REFGUID set, DWORD id, void *, DWORD, void *data, DWORD size,
		    DWORD *returned) override
	{
		HRESULT hr = dshow::injected("PropertyGet");
		if (FAILED(hr))
			return hr;
		if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY)
			return E_NOTIMPL;
		if (!data)
			return E_POINTER;
		// A larger buffer is fine; returned tells how much of it was filled.
		if (size < sizeof(GUID))
			return E_INVALIDARG;
		memcpy(data, &pin_->spec().category, sizeof(GUID));
		if (returned)
			*returned = sizeof(GUID);
		return S_OK;
	}
	// The value 1 is the flag for a property that can be read; other properties report 0 along
	// with E_NOTIMPL.
	HRESULT QuerySupported(REFGUID set, DWORD id, DWORD *support) override
	{
		if (!support)
			return E_POINTER;
		*support = set == AMPROPSETID_Pin && id == AMPROPERTY_PIN_CATEGORY ? 1 : 0;
		return *support ? S_OK : E_NOTIMPL;
	}
};

class KsPinTearOff : public PinTearOff<IKsPin, IID_IKsPin>
{
      public:
	using PinTearOff::PinTearOff;
	HRESULT KsQueryMediums(KSMULTIPLE_ITEM **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		HRESULT hr = dshow::injected("KsQueryMediums");
		if (FAILED(hr))
			return hr;
		const auto &mediums = pin_->spec().mediums;
		// Header and array share one block, which the caller frees as a whole. With 32-bit ULONG
		// one medium takes 8 + 24 = 32 bytes, and Size includes the header.
		size_t size = sizeof(KSMULTIPLE_ITEM) + mediums.size() * sizeof(KSPIN_MEDIUM);
		auto *item = static_cast<KSMULTIPLE_ITEM *>(CoTaskMemAlloc(size));
		if (!item)
			return E_OUTOFMEMORY;
		item->Size = (ULONG)size;
		item->Count = (ULONG)mediums.size();
		if (!mediums.empty())
			memcpy(item + 1, mediums.data(), mediums.size() * sizeof(KSPIN_MEDIUM));
		*out = item;
		return S_OK;
	}
};

/* A card's input pins take samples; the filter decides what happens to them. */
class CardInputTearOff : public PinTearOff<IMemInputPin, IID_IMemInputPin>
{
      public:
	using PinTearOff::PinTearOff;
	// The pin has no allocator to offer, so the connecting output must bring one; NotifyAllocator
	// then agrees to whatever it is told.
	HRESULT GetAllocator(IMemAllocator **) override { return VFW_E_NO_ALLOCATOR; }
	HRESULT NotifyAllocator(IMemAllocator *, BOOL) override { return S_OK; }
	HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
	HRESULT Receive(IMediaSample *sample) override;
	HRESULT ReceiveMultiple(IMediaSample **samples, LONG count, LONG *processed) override
	{
		// Stops at the first refused sample. If the second of three fails, processed is 1 and the
		// result S_FALSE; the caller does not see the error itself.
		LONG n = 0;
		while (n < count && SUCCEEDED(Receive(samples[n])))
			n++;
		if (processed)
			*processed = n;
		return n == count ? S_OK : S_FALSE;
	}
	HRESULT ReceiveCanBlock() override { return S_FALSE; }
};

// Suggestions are recorded for the script's user and change nothing in the allocator set up by
// prepare.
class BufferNegotiationTearOff : public PinTearOff<IAMBufferNegotiation, IID_IAMBufferNegotiation>
{
      public:
	using PinTearOff::PinTearOff;
	HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES *props) override;
	HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
};

/* An interface of a device filter handed out as an object of its own; it holds the
 * filter. */
template <class I, IID ID> class FilterTearOff : public ComObject<I, ID>
{
      public:
	// Defined further down, since taking the reference needs the complete DeviceFilter.
	explicit FilterTearOff(DeviceFilter *filter);
	~FilterTearOff() override;
	/* Its own interface; every other one is the filter's (as on one object). */
	HRESULT QueryInterface(REFIID iid, void **out) override;

      protected:
	DeviceFilter *filter_;
};

/* The vendor property sets of a device filter: the HDMI InfoFrame halves to read, every
 * Set recorded (and answered by the sets the device knows). */
class FilterPropertySet : public FilterTearOff<IKsPropertySet, IID_IKsPropertySet>
{
      public:
	using FilterTearOff::FilterTearOff;
	HRESULT Set(REFGUID set, DWORD id, void *instance, DWORD instance_size, void *data,
		    DWORD data_size) override;
	HRESULT Get(REFGUID set, DWORD id, void *instance, DWORD instance_size, void *data,
		    DWORD data_size, DWORD *returned) override;
	HRESULT QuerySupported(REFGUID, DWORD, DWORD *support) override
	{
		if (!support)
			return E_POINTER;
		*support = 0;
		return E_NOTIMPL;
	}
};

class Crossbar : public FilterTearOff<IAMCrossbar, IID_IAMCrossbar>
{
      public:
	using FilterTearOff::FilterTearOff;
	HRESULT get_PinCounts(LONG *outputs, LONG *inputs) override;
};

// Offers the roll for reading and nothing else; QueryInterface creates it just for devices with
// scripted rolls.
class CameraControl : public FilterTearOff<IAMCameraControl, IID_IAMCameraControl>
{
      public:
	using FilterTearOff::FilterTearOff;
	HRESULT GetRange(LONG, LONG *, LONG *, LONG *, LONG *, LONG *) override
	{
		return E_NOTIMPL;
	}
	HRESULT Set(LONG, LONG, LONG) override { return E_NOTIMPL; }
	HRESULT Get(LONG property, LONG *value, LONG *flags) override;
};

class PropertyPages : public FilterTearOff<ISpecifyPropertyPages, IID_ISpecifyPropertyPages>
{
      public:
	using FilterTearOff::FilterTearOff;
	HRESULT GetPages(CAUUID *pages) override;
};

// Owns the pins, carries the reference count for them and drives their streaming. mutex_
// serialises state changes and is taken before a pin's own mutex, an order that new code must
// keep. Optional interfaces are separate objects made on request, chosen by what the script gives
// the device.
class DeviceFilter : public ComObject<IBaseFilter, IID_IPersist, IID_IMediaFilter, IID_IBaseFilter>
{
      public:
	explicit DeviceFilter(DevicePtr device) : device_(std::move(device))
	{
		// Each pin keeps a reference to its element of the constant device list, and unique_ptr
		// keeps the pin's address stable while pins_ grows.
		for (const auto &pin : device_->pins)
			pins_.push_back(std::make_unique<DevicePin>(this, pin));
		// card_ exists for the encoder alone; card_receive and Run tell the encoder from other
		// devices by it.
		if (device_->card == dshow_script::CardRole::encoder)
			card_ = std::make_unique<dshow::CardEncoder>(device_->card_delay);
	}
	~DeviceFilter() override
	{
		// The encoder's thread delivers through the output pin's connection, so it ends before the
		// pins go. The loop then stops each streamer before the first pin is destroyed.
		if (card_)
			card_->stop();
		for (auto &pin : pins_)
			pin->stop();
	}

	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		// A new tear-off already has the reference meant for the caller, so none is added.
		// Interfaces the script does not enable fall through to the base class, which knows the
		// filter's own ones.
		if (iid == IID_IKsPropertySet && device_->property_set)
			*out = static_cast<IKsPropertySet *>(new FilterPropertySet(this));
		else if (iid == IID_IAMCrossbar && device_->crossbar)
			*out = static_cast<IAMCrossbar *>(new Crossbar(this));
		else if (iid == IID_IAMCameraControl && !device_->roll.empty())
			*out = static_cast<IAMCameraControl *>(new CameraControl(this));
		else if (iid == IID_ISpecifyPropertyPages)
			*out = static_cast<ISpecifyPropertyPages *>(new PropertyPages(this));
		else
			return ComObject::QueryInterface(iid, out);
		return S_OK;
	}

	HRESULT GetClassID(CLSID *id) override
	{
		if (!id)
			return E_POINTER;
		*id = device_->clsid;
		return S_OK;
	}
	HRESULT Stop() override
	{
		// The lock is held while the threads end. Code that runs on those threads must therefore
		// not wait for this filter's mutex_, for example through state().
		std::lock_guard<std::mutex> lock(mutex_);
		if (card_)
			card_->stop();
		for (auto &pin : pins_)
			pin->stop();
		state_ = State_Stopped;
		return S_OK;
	}
	HRESULT Pause() override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return pause_locked();
	}
	HRESULT Run(REFERENCE_TIME) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		HRESULT hr = dshow::injected("Run");
		if (FAILED(hr))
			return hr;
		// Refused before the state changes, so a busy device stays stopped or paused as it was.
		if (device_->in_use)
			return DSHOW_E_DEVICE_IN_USE;
		if (state_ == State_Running)
			return S_OK;
		// A graph may run a stopped filter directly; the pause step is still needed because it
		// opens the files. Pause itself would lock mutex_ a second time.
		if (state_ == State_Stopped) {
			hr = pause_locked();
			if (FAILED(hr))
				return hr;
		}
		// Started after the pins are prepared and before the state becomes running. If it fails,
		// the filter stays paused.
		if (card_) {
			hr = start_card();
			if (FAILED(hr))
				return hr;
		}
		bool paced = !dshow::current_script()->unpaced;
		for (auto &pin : pins_)
			pin->start(paced);
		state_ = State_Running;
		return S_OK;
	}
	// The timeout is not needed, since a state change is complete when its call returns.
	HRESULT GetState(DWORD, FILTER_STATE *state) override
	{
		if (!state)
			return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		*state = state_;
		return S_OK;
	}
	HRESULT SetSyncSource(IReferenceClock *) override { return S_OK; }
	HRESULT GetSyncSource(IReferenceClock **clock) override
	{
		if (!clock)
			return E_POINTER;
		*clock = nullptr;
		return S_OK;
	}
	HRESULT EnumPins(IEnumPins **out) override;
	// The id is the pin's name, the same string QueryId gives. The reference added for the caller
	// counts on the filter.
	HRESULT FindPin(const wchar_t *id, IPin **out) override
	{
		if (!id || !out)
			return E_POINTER;
		for (auto &pin : pins_) {
			if (pin->spec().name == id) {
				pin->AddRef();
				*out = pin.get();
				return S_OK;
			}
		}
		*out = nullptr;
		return VFW_E_NOT_FOUND;
	}
	HRESULT QueryFilterInfo(FILTER_INFO *info) override
	{
		if (!info)
			return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		dshow::copy_name(info->achName, MAX_FILTER_NAME, name_);
		// The caller owns the graph reference added below and has to release it.
		info->pGraph = graph_;
		if (graph_)
			graph_->AddRef();
		return S_OK;
	}
	HRESULT JoinFilterGraph(IFilterGraph *graph, const wchar_t *name) override
	{
		/* Like a platform filter, it does not hold its graph: the graph holds it. */
		std::lock_guard<std::mutex> lock(mutex_);
		// Leaving a graph comes here with a null graph, which clears the pointer; a null name
		// becomes an empty one.
		graph_ = graph;
		name_ = name ? name : L"";
		return S_OK;
	}
	/* The scripted device's path, which tells devices of one name apart. */
	HRESULT QueryVendorInfo(wchar_t **info) override
	{
		if (!info)
			return E_POINTER;
		*info = dshow::task_string(device_->path);
		return *info ? S_OK : E_OUTOFMEMORY;
	}

	// Takes mutex_, so code that already holds it must read state_ directly.
	FILTER_STATE state()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return state_;
	}
	std::vector<std::unique_ptr<DevicePin>> &pins() { return pins_; }
	const dshow_script::Device &device() const { return *device_; }
	/* The roll of the next IAMCameraControl::Get. */
	LONG next_roll() { return device_->roll[rolls_++ % device_->roll.size()]; }

	/* A sample at a card's input pin: the front end hands it on at its output, the
	 * encoder encodes it.  The caller's thread. */
	HRESULT card_receive(IMediaSample *sample);
	/* The front end's settings blocks (set through card_property_set), by their index. */
	void set_card_block(const uint8_t *block);
	// False for an index out of range or a block not yet set; the output is then left untouched.
	bool card_block(uint32_t index, uint8_t *block);

      private:
	/* The encoder reads the settings of the front end it is wired to and starts. */
	HRESULT start_card();

	// The caller holds mutex_. Coming from stopped, the pins open their files, and an error leaves
	// the state stopped; coming from running, the streamers just end and the files stay open for
	// the next Run.
	HRESULT pause_locked()
	{
		if (state_ == State_Stopped) {
			for (auto &pin : pins_) {
				HRESULT hr = pin->prepare();
				if (FAILED(hr))
					return hr;
			}
		}
		for (auto &pin : pins_)
			pin->stop();
		state_ = State_Paused;
		return S_OK;
	}

	// Declared before pins_ and so destroyed after them, as the pins refer into it.
	DevicePtr device_;
	std::vector<std::unique_ptr<DevicePin>> pins_;
	std::mutex mutex_;
	FILTER_STATE state_ = State_Stopped;
	IFilterGraph *graph_ = nullptr;
	std::wstring name_;
	// Atomic because Get takes no lock. The index wraps: with three rolls, four reads give the
	// first, second, third and first again.
	std::atomic<size_t> rolls_{0};
	std::unique_ptr<dshow::CardEncoder> card_;
	// Separate from mutex_, so an encoder that is starting can read the front end's blocks without
	// waiting for a state change there.
	std::mutex blocks_mutex_;
	// Sixteen bytes each: the block's own index, then three 32-bit values.
	uint8_t blocks_[5][16] = {};
	bool block_set_[5] = {};
};

HRESULT DeviceFilter::card_receive(IMediaSample *sample)
{
	if (!sample)
		return E_POINTER;
	// state() releases the lock before the sample moves on, so encoding and delivery do not hold
	// up other callers.
	if (state() == State_Stopped)
		return VFW_E_NOT_COMMITTED;
	if (card_)
		return card_->encode(sample);
	// The first output pin gets the sample, and its result goes back to whoever delivered it.
	for (auto &pin : pins_)
		if (pin->spec().direction == PINDIR_OUTPUT)
			return pin->forward(sample);
	return VFW_E_NOT_CONNECTED;
}

void DeviceFilter::set_card_block(const uint8_t *block)
{
	uint32_t index;
	// Copied rather than read through a cast, as the caller's buffer need not be aligned for a
	// 32-bit value.
	memcpy(&index, block, 4);
	// An index above 4 is dropped without an error; the property call still succeeds and is
	// recorded.
	if (index >= 5)
		return;
	std::lock_guard<std::mutex> lock(blocks_mutex_);
	// The index word is stored along with the values, so reading a block returns exactly what was
	// set. A later block of the same index replaces it.
	memcpy(blocks_[index], block, 16);
	block_set_[index] = true;
}

bool DeviceFilter::card_block(uint32_t index, uint8_t *block)
{
	std::lock_guard<std::mutex> lock(blocks_mutex_);
	if (index >= 5 || !block_set_[index])
		return false;
	memcpy(block, blocks_[index], 16);
	return true;
}

// Called by Run with mutex_ held. The way to the settings leads from the input pin to its peer, on
// to the filter that owns it and to that filter's property set.
HRESULT DeviceFilter::start_card()
{
	DevicePin *in = nullptr, *out = nullptr;
	// Keeps the last pin of each direction; a card's encoder has one of each.
	for (auto &pin : pins_)
		(pin->spec().direction == PINDIR_INPUT ? in : out) = pin.get();
	// Both sides must be wired: the settings come from upstream and the packets go downstream.
	if (!in || !out || !in->peer() || !out->input())
		return VFW_E_NOT_CONNECTED;
	PIN_INFO info = {};
	if (FAILED(in->peer()->QueryPinInfo(&info)) || !info.pFilter)
		return VFW_E_NOT_CONNECTED;
	IKsPropertySet *props = nullptr;
	// props stays null when the interface is refused, so the pointer is tested instead of the
	// result. The filter reference from QueryPinInfo is no longer needed after this.
	info.pFilter->QueryInterface(IID_IKsPropertySet, (void **)&props);
	info.pFilter->Release();
	if (!props)
		return E_NOINTERFACE;
	/* Each block: index, then up to three values. */
	uint32_t words[5][4] = {};
	for (uint32_t i = 0; i < 5; i++) {
		uint32_t instance[4] = {i, 0, 0, 0};
		DWORD returned = 0;
		// The result is not tested: a block that was not set leaves its row zero, and the
		// encoder's start then judges the zero setting.
		props->Get(dshow_script::card_property_set, 0, instance, 16, words[i], 16,
			   &returned);
	}
	props->Release();
	dshow::CardSettings settings;
	// Word 0 of a row repeats the index, so values begin at word 1. Block 3 holds two of them: {3,
	// 1280, 720} gives width 1280 and height 720.
	settings.fps = (int)words[0][1];
	settings.bitrate = (int)words[1][1];
	settings.width = (int)words[3][1];
	settings.height = (int)words[3][2];
	settings.keyframe_interval = (int)words[4][1];
	return card_->start(settings, out->input(), out->allocator());
}

template <class I, IID ID>
FilterTearOff<I, ID>::FilterTearOff(DeviceFilter *filter) : filter_(filter)
{
	filter_->AddRef();
}

template <class I, IID ID> FilterTearOff<I, ID>::~FilterTearOff()
{
	filter_->Release();
}

template <class I, IID ID> HRESULT FilterTearOff<I, ID>::QueryInterface(REFIID iid, void **out)
{
	// IUnknown is answered by the tear-off itself, so its identity differs from the filter's.
	// Asking it for IBaseFilter leads to the filter.
	if (iid == ID || iid == IID_IUnknown)
		return ComObject<I, ID>::QueryInterface(iid, out);
	return filter_->QueryInterface(iid, out);
}

HRESULT FilterPropertySet::Set(REFGUID set, DWORD id, void *instance, DWORD instance_size,
			       void *data, DWORD data_size)
{
	// A null pointer with a size of zero is accepted and recorded as an empty vector. These
	// pointer errors are the one case that leaves no record.
	if ((instance_size && !instance) || (data_size && !data))
		return E_POINTER;
	const dshow_script::Device &device = filter_->device();
	HRESULT hr = dshow::injected("PropertySet");
	if (SUCCEEDED(hr)) {
		// Unsupported until the set is found in the device's list; an injected failure skips the
		// search and keeps its own code.
		hr = E_PROP_SET_UNSUPPORTED;
		for (const GUID &known : device.vendor_sets)
			if (known == set)
				hr = S_OK;
	}
	const auto *in = static_cast<const uint8_t *>(instance);
	const auto *d = static_cast<const uint8_t *>(data);
	// A block shorter than 16 bytes is not stored, because set_card_block reads that many; the
	// call still succeeds.
	if (SUCCEEDED(hr) && set == dshow_script::card_property_set &&
	    device.card == dshow_script::CardRole::front_end && data_size >= 16)
		filter_->set_card_block(d);
	// Refused calls are recorded too, with the result the caller sees.
	dshow::record_property_set({device.path, set, id,
				    std::vector<uint8_t>(in, in + instance_size),
				    std::vector<uint8_t>(d, d + data_size), hr});
	return hr;
}

HRESULT FilterPropertySet::Get(REFGUID set, DWORD id, void *instance, DWORD instance_size,
			       void *data, DWORD data_size, DWORD *returned)
{
	/* The HDMI InfoFrame set: properties 720 and 721 are its two 16-byte halves. */
	static const GUID info_frame_set = {
	    0xD1E5209F, 0x68FD, 0x4529, {0xBE, 0xE0, 0x5E, 0x7A, 0x1F, 0x47, 0x92, 0x24}};
	HRESULT hr = dshow::injected("PropertyGet");
	if (FAILED(hr))
		return hr;
	// In the card's set the block is chosen by the index at the start of instance, and id plays no
	// part. This is how start_card reads the settings back.
	if (set == dshow_script::card_property_set &&
	    filter_->device().card == dshow_script::CardRole::front_end) {
		uint32_t index = 0;
		if (!instance || instance_size < 4 || !data || data_size < 16)
			return E_POINTER;
		memcpy(&index, instance, 4);
		if (!filter_->card_block(index, static_cast<uint8_t *>(data)))
			return E_PROP_ID_UNSUPPORTED;
		if (returned)
			*returned = 16;
		return S_OK;
	}
	std::vector<uint8_t> frame = dshow::info_frame_of(filter_->device());
	// A device without a scripted frame looks the same as one that does not know the set.
	if (set != info_frame_set || frame.empty())
		return E_PROP_SET_UNSUPPORTED;
	if (id != 720 && id != 721)
		return E_PROP_ID_UNSUPPORTED;
	if (!data)
		return E_POINTER;
	if (data_size < 16)
		return E_INVALIDARG;
	// Padding to 32 bytes makes both halves readable. From a 20-byte frame, property 721 returns
	// bytes 16 to 19 and twelve zeros.
	frame.resize(32);
	memcpy(data, frame.data() + (id == 720 ? 0 : 16), 16);
	if (returned)
		*returned = 16;
	return S_OK;
}

// Counted from the scripted pins. The crossbar of a scripted card has one output and no input,
// giving 1 and 0.
HRESULT Crossbar::get_PinCounts(LONG *outputs, LONG *inputs)
{
	if (!outputs || !inputs)
		return E_POINTER;
	*outputs = *inputs = 0;
	for (const auto &pin : filter_->device().pins)
		(pin.direction == PINDIR_OUTPUT ? *outputs : *inputs) += 1;
	return S_OK;
}

HRESULT CameraControl::Get(LONG property, LONG *value, LONG *flags)
{
	if (!value || !flags)
		return E_POINTER;
	// Checked before the roll is taken, so asking for another property does not use one up.
	if (property != CameraControl_Roll)
		return E_PROP_ID_UNSUPPORTED;
	*value = filter_->next_roll();
	*flags = 0;
	return S_OK;
}

HRESULT PropertyPages::GetPages(CAUUID *pages)
{
	if (!pages)
		return E_POINTER;
	ULONG count = filter_->device().property_pages;
	// Emptied first, so a device without pages succeeds with an empty list and a failed allocation
	// leaves nothing to free.
	pages->cElems = 0;
	pages->pElems = nullptr;
	if (!count)
		return S_OK;
	pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(count * sizeof(GUID)));
	if (!pages->pElems)
		return E_OUTOFMEMORY;
	// Page ids are numbered from 0x100: three pages get 0x100, 0x101 and 0x102.
	for (ULONG i = 0; i < count; i++)
		pages->pElems[i] = GUID(DSHOW_OWN_GUID(0x100 + i));
	// Set last, when the array is filled. The caller frees it with CoTaskMemFree.
	pages->cElems = count;
	return S_OK;
}

HRESULT BufferNegotiationTearOff::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES *props)
{
	if (!props)
		return E_POINTER;
	HRESULT hr = dshow::injected("SuggestAllocatorProperties");
	if (FAILED(hr))
		return hr;
	// Recorded with the device's path as well as the pin name, since pins of different devices may
	// share a name.
	const dshow_script::Device &device = pin_->filter()->device();
	dshow::record_buffer_suggestion({device.path, pin_->spec().name, *props});
	return S_OK;
}

/* A device filter's pins. */
struct PinList {
	// Holding the filter keeps its pins valid for as long as the enumerator lives.
	std::shared_ptr<DeviceFilter> filter;
	size_t size() const { return filter->pins().size(); }
	IPin *item(size_t i) const
	{
		IPin *pin = filter->pins()[i].get();
		// The reference goes to whoever receives the pin from the enumerator.
		pin->AddRef();
		return pin;
	}
};
using EnumPins = dshow::ListEnumerator<IEnumPins, IID_IEnumPins, IPin, PinList>;

/* A device pin's media types, each a new task-memory copy. */
struct TypeList {
	// This reference counts on the filter as well, which keeps both the pin and its scripted types
	// in place.
	std::shared_ptr<DevicePin> pin;
	size_t size() const { return pin->spec().types.size(); }
	AM_MEDIA_TYPE *item(size_t i) const
	{
		AM_MEDIA_TYPE mt = dshow::to_media_type(pin->spec().types[i]);
		AM_MEDIA_TYPE *copy = dshow::task_media_type(mt);
		// The copy handed out is independent, so the temporary is freed on each call, even if
		// copying failed.
		dshow::clear_media_type(mt);
		return copy;
	}
};
using EnumTypes =
    dshow::ListEnumerator<IEnumMediaTypes, IID_IEnumMediaTypes, AM_MEDIA_TYPE, TypeList>;

// IUnknown and IPin are the pin itself; the others are new tear-offs that start with the caller's
// reference. Each depends on the pin's direction or script, so a refusal here is how a client
// learns that the device lacks a feature.
HRESULT DevicePin::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	*out = nullptr;
	if (iid == IID_IUnknown || iid == IID_IPin) {
		AddRef();
		*out = static_cast<IPin *>(this);
		return S_OK;
	}
	if (iid == IID_IAMStreamConfig && spec_.stream_config != StreamConfig::absent &&
	    spec_.direction == PINDIR_OUTPUT) {
		*out = static_cast<IAMStreamConfig *>(new StreamConfigTearOff(this));
		return S_OK;
	}
	if (iid == IID_IKsPropertySet && spec_.property_set) {
		*out = static_cast<IKsPropertySet *>(new PropertySetTearOff(this));
		return S_OK;
	}
	if (iid == IID_IKsPin && !spec_.mediums.empty()) {
		*out = static_cast<IKsPin *>(new KsPinTearOff(this));
		return S_OK;
	}
	// Input pins of ordinary devices do not take samples; those of a card do, and the filter
	// decides where they go.
	if (iid == IID_IMemInputPin && spec_.direction == PINDIR_INPUT &&
	    filter_->device().card != dshow_script::CardRole::none) {
		*out = static_cast<IMemInputPin *>(new CardInputTearOff(this));
		return S_OK;
	}
	if (iid == IID_IAMBufferNegotiation && spec_.direction == PINDIR_OUTPUT) {
		*out = static_cast<IAMBufferNegotiation *>(new BufferNegotiationTearOff(this));
		return S_OK;
	}
	return E_NOINTERFACE;
}

// Filter and pins share one count: a client that holds a pin keeps the filter alive, and releasing
// a pin does not delete it alone.
ULONG DevicePin::AddRef()
{
	return filter_->AddRef();
}

ULONG DevicePin::Release()
{
	return filter_->Release();
}

HRESULT DevicePin::QueryPinInfo(PIN_INFO *info)
{
	if (!info)
		return E_POINTER;
	info->pFilter = filter_;
	// The caller has to release pFilter, as start_card does.
	filter_->AddRef();
	info->dir = spec_.direction;
	dshow::copy_name(info->achName, MAX_PIN_NAME, spec_.name);
	return S_OK;
}

HRESULT CardInputTearOff::Receive(IMediaSample *sample)
{
	return pin_->filter()->card_receive(sample);
}

HRESULT DeviceFilter::EnumPins(IEnumPins **out)
{
	if (!out)
		return E_POINTER;
	*out = new ::EnumPins(PinList{dshow::hold(this)});
	return S_OK;
}

HRESULT DevicePin::EnumMediaTypes(IEnumMediaTypes **out)
{
	if (!out)
		return E_POINTER;
	*out = nullptr;
	HRESULT hr = dshow::injected("EnumMediaTypes");
	if (FAILED(hr))
		return hr;
	*out = new EnumTypes(TypeList{dshow::hold(this)});
	return S_OK;
}

HRESULT DevicePin::Connect(IPin *receiver, const AM_MEDIA_TYPE *type)
{
	if (!receiver)
		return E_POINTER;
	if (spec_.direction != PINDIR_OUTPUT)
		return E_UNEXPECTED;
	// Asked before mutex_ is taken: a state change holds the filter's lock when it takes the
	// pin's, and the reverse order here could deadlock.
	if (filter_->state() != State_Stopped)
		return VFW_E_NOT_STOPPED;
	HRESULT hr = dshow::injected("Connect");
	if (FAILED(hr))
		return hr;
	std::lock_guard<std::mutex> lock(mutex_);
	if (link_.peer())
		return VFW_E_ALREADY_CONNECTED;
	// A type named by the caller is tried alone, without falling back to the set format or the
	// list, and the link's own result is returned.
	if (type)
		return link_.connect(this, receiver, *type);
	// Anything but S_OK counts as a refusal here, and the scripted types are tried next.
	if (has_format_ && link_.connect(this, receiver, format_) == S_OK)
		return S_OK;
	/* A hardware pin without media types (crossbar, analog front end) connects by its
	 * medium alone. */
	if (spec_.types.empty())
		return link_.connect(this, receiver, AM_MEDIA_TYPE{}) == S_OK
			   ? S_OK
			   : VFW_E_NO_ACCEPTABLE_TYPES;
	for (const auto &t : spec_.types) {
		AM_MEDIA_TYPE mt = dshow::to_media_type(t);
		hr = link_.connect(this, receiver, mt);
		// Freed before the result is looked at, so accepted and refused types are both released.
		dshow::clear_media_type(mt);
		// The first type the receiver accepts wins, so the order in the script is the order of
		// preference.
		if (hr == S_OK)
			return S_OK;
	}
	return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT DevicePin::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type)
{
	if (!connector || !type)
		return E_POINTER;
	if (spec_.direction != PINDIR_INPUT)
		return E_UNEXPECTED;
	// The type is not compared with the scripted ones here; link_.accept gives the answer.
	std::lock_guard<std::mutex> lock(mutex_);
	return link_.accept(connector, *type);
}

// Runs on the way from stopped to paused, before start. A pin with nothing to stream reports
// success, so it does not stop the rest of the filter from pausing.
HRESULT DevicePin::prepare()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Dropped first, so a pin that has been disconnected since the last run does not go on with
	// the old file.
	file_.reset();
	if (!link_.input() || !link_.allocator() || spec_.source.file.empty())
		return S_OK;
	file_ = std::make_shared<dshow::SampleFile>(spec_.source, link_.type());
	if (!file_->count())
		return S_OK;
	// Four buffers, each as large as the largest sample of the file, with alignment 1 and no
	// prefix. If the samples measure 900, 4000 and 1200 bytes, each buffer is asked to hold 4000.
	ALLOCATOR_PROPERTIES want = {4, (LONG)file_->largest(), 1, 0}, got;
	HRESULT hr = link_.allocator()->SetProperties(&want, &got);
	if (SUCCEEDED(hr))
		hr = link_.allocator()->Commit();
	return hr;
}

void DevicePin::start(bool paced)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// No file, or one without samples, means this pin does not stream; start is called on each pin
	// of the filter, inputs included.
	if (!file_ || !file_->count())
		return;
	// Going from paused back to running does not pass through prepare again, so the commit is
	// repeated here. Committing an allocator that is already committed does no harm.
	link_.allocator()->Commit();
	streamer_.start(file_, spec_.source, link_.peer(), link_.input(), link_.allocator(), paced);
}

} // namespace

namespace dshow
{

HRESULT create_device_filter(std::shared_ptr<const dshow_script::Device> device, REFIID iid,
			     void **out)
{
	// The creator's reference is given up after the query, so the caller's interface alone keeps
	// the filter. If the query fails, Release destroys it.
	auto *filter = new DeviceFilter(std::move(device));
	HRESULT hr = filter->QueryInterface(iid, out);
	filter->Release();
	return hr;
}

} // namespace dshow
