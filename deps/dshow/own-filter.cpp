/* The base of the stand-in's own filters: pins with connection, delivery through an
 * allocator of their own, states and pin enumeration. */
#include "own-filter.h"

namespace dshow
{

namespace
{

// Implements pins and filters that share one reference count and pass samples between connected
// peers. An output pin connects through its PinLink; Pause commits the link's allocator, deliver
// copies bytes into one of its buffers and calls Receive on the peer's input, and an input pin
// hands the sample to its filter's receive. Stop decommits before it changes the state. Each pin's
// lock guards its link, the filter's lock guards state, graph, name and pin list, and pins() hands
// out referenced pointers so that callers work on pins without the filter's lock.
struct OwnPinList {
	std::shared_ptr<std::vector<OwnPin *>> pins;
	size_t size() const { return pins->size(); }
	IPin *item(size_t i) const
	{
		(*pins)[i]->AddRef();
		return (*pins)[i];
	}
};
using EnumOwnPins = ListEnumerator<IEnumPins, IID_IEnumPins, IPin, OwnPinList>;

// Holds one type at most: a GUID_NULL major type counts as empty, which is how an input pin's
// enumerator yields nothing. Copies of the list share the type, while item gives the caller a
// task-memory copy to free.
struct OwnTypeList {
	std::shared_ptr<AM_MEDIA_TYPE> type;
	size_t size() const { return type->majortype == GUID_NULL ? 0 : 1; }
	AM_MEDIA_TYPE *item(size_t) const { return task_media_type(*type); }
};
using EnumOwnTypes =
    ListEnumerator<IEnumMediaTypes, IID_IEnumMediaTypes, AM_MEDIA_TYPE, OwnTypeList>;

} // namespace

OwnPin::OwnPin(OwnFilter *filter, std::wstring name, PIN_DIRECTION dir, const AM_MEDIA_TYPE &type)
    : filter_(filter), name_(std::move(name)), dir_(dir)
{
	copy_media_type(type_, type);
}

OwnPin::~OwnPin()
{
	// Decommits while link_ still has its allocator; link_'s own destructor drops the connection
	// only after this body has run.
	withdraw();
	clear_media_type(type_);
}

HRESULT OwnPin::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	*out = nullptr;
	// IUnknown is answered with the IPin base, so a pin has one identity pointer. The query_more
	// path returns before the AddRef below, so an override must reference what it hands out.
	if (iid == IID_IUnknown || iid == IID_IPin)
		*out = static_cast<IPin *>(this);
	else if (iid == IID_IMemInputPin && dir_ == PINDIR_INPUT)
		*out = static_cast<IMemInputPin *>(this);
	else
		return query_more(iid, out);
	AddRef();
	return S_OK;
}

ULONG OwnPin::AddRef()
{
	// Counting on the filter means that a client holding just a pin keeps the filter, and thereby
	// the pin it owns, alive.
	return filter_->AddRef();
}

ULONG OwnPin::Release()
{
	return filter_->Release();
}

HRESULT OwnPin::Connect(IPin *receiver, const AM_MEDIA_TYPE *type)
{
	if (!receiver)
		return E_POINTER;
	if (dir_ != PINDIR_OUTPUT)
		return E_UNEXPECTED;
	if (filter_->state() != State_Stopped)
		return VFW_E_NOT_STOPPED;
	HRESULT hr = injected("Connect");
	if (FAILED(hr))
		return hr;
	// The lock is held while the receiver's ReceiveConnection runs, so the receiver must not call
	// back into this pin's locking methods, such as ConnectedTo: the mutex is not recursive.
	std::lock_guard<std::mutex> lock(mutex_);
	return link_.connect(this, receiver, type ? *type : type_);
}

HRESULT OwnPin::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type)
{
	if (!connector || !type)
		return E_POINTER;
	if (dir_ != PINDIR_INPUT)
		return E_UNEXPECTED;
	// A refusal is S_FALSE, which is a success code, so SUCCEEDED would let a wrong major type
	// through.
	if (QueryAccept(type) != S_OK)
		return VFW_E_TYPE_NOT_ACCEPTED;
	std::lock_guard<std::mutex> lock(mutex_);
	return link_.accept(connector, *type);
}

HRESULT OwnPin::Disconnect()
{
	// Releases this side only; the peer keeps its reference until its own Disconnect.
	std::lock_guard<std::mutex> lock(mutex_);
	return link_.drop();
}

HRESULT OwnPin::ConnectedTo(IPin **out)
{
	std::lock_guard<std::mutex> lock(mutex_);
	return link_.connected_to(out);
}

HRESULT OwnPin::ConnectionMediaType(AM_MEDIA_TYPE *type)
{
	std::lock_guard<std::mutex> lock(mutex_);
	return link_.media_type(type);
}

HRESULT OwnPin::QueryPinInfo(PIN_INFO *info)
{
	if (!info)
		return E_POINTER;
	info->pFilter = filter_;
	filter_->AddRef();
	info->dir = dir_;
	copy_name(info->achName, MAX_PIN_NAME, name_);
	return S_OK;
}

HRESULT OwnPin::QueryDirection(PIN_DIRECTION *dir)
{
	if (!dir)
		return E_POINTER;
	*dir = dir_;
	return S_OK;
}

HRESULT OwnPin::QueryId(wchar_t **id)
{
	if (!id)
		return E_POINTER;
	*id = task_string(name_);
	return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT OwnPin::QueryAccept(const AM_MEDIA_TYPE *type)
{
	if (!type)
		return E_POINTER;
	return type_.majortype == GUID_NULL || type->majortype == type_.majortype ? S_OK : S_FALSE;
}

HRESULT OwnPin::EnumMediaTypes(IEnumMediaTypes **out)
{
	if (!out)
		return E_POINTER;
	auto type = std::shared_ptr<AM_MEDIA_TYPE>(new AM_MEDIA_TYPE{}, [](AM_MEDIA_TYPE *t) {
		clear_media_type(*t);
		delete t;
	});
	if (dir_ == PINDIR_OUTPUT)
		copy_media_type(*type, type_);
	*out = new EnumOwnTypes(OwnTypeList{type});
	return S_OK;
}

HRESULT OwnPin::EndOfStream()
{
	if (dir_ == PINDIR_INPUT)
		filter_->end_of_stream(this);
	return S_OK;
}

HRESULT OwnPin::Receive(IMediaSample *sample)
{
	if (!sample)
		return E_POINTER;
	// state() gives the filter's lock back before receive runs, so a Stop can still land while a
	// sample is being handled.
	if (filter_->state() == State_Stopped)
		return VFW_E_NOT_COMMITTED;
	return filter_->receive(this, sample);
}

HRESULT OwnPin::ReceiveMultiple(IMediaSample **samples, LONG count, LONG *processed)
{
	LONG n = 0;
	// Ends at the first sample that fails: with count 3 and a failing second sample, processed
	// becomes 1 and the result is S_FALSE, without the sample's own error code.
	while (n < count && SUCCEEDED(Receive(samples[n])))
		n++;
	if (processed)
		*processed = n;
	return n == count ? S_OK : S_FALSE;
}

HRESULT OwnPin::deliver(const uint8_t *data, size_t size, const REFERENCE_TIME *start)
{
	IMemInputPin *input;
	IMemAllocator *allocator;
	{
		// Both objects are referenced under the lock, which is then given up before GetBuffer and
		// Receive, since these can block. Withdraw needs the same lock to decommit, and a
		// Disconnect meanwhile cannot free what is in use here.
		std::lock_guard<std::mutex> lock(mutex_);
		input = link_.input();
		allocator = link_.allocator();
		if (!input || !allocator)
			return VFW_E_NOT_CONNECTED;
		input->AddRef();
		allocator->AddRef();
	}
	IMediaSample *sample = nullptr;
	HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
	if (SUCCEEDED(hr)) {
		BYTE *dst = nullptr;
		sample->GetPointer(&dst);
		// Longer data is cut, not refused: 376 bytes into a 188-byte buffer deliver the first 188.
		size = std::min(size, (size_t)sample->GetSize());
		memcpy(dst, data, size);
		sample->SetActualDataLength((LONG)size);
		REFERENCE_TIME stop = start ? *start + 1 : 0;
		sample->SetTime(const_cast<REFERENCE_TIME *>(start), start ? &stop : nullptr);
		hr = input->Receive(sample);
		sample->Release();
	}
	input->Release();
	allocator->Release();
	return hr;
}

void OwnPin::prepare(size_t buffer_size)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!link_.allocator())
		return;
	// Asks for eight buffers, and commits only if the allocator took the properties. An
	// unconnected pin has no allocator and returned above.
	ALLOCATOR_PROPERTIES want = {8, (LONG)buffer_size, 1, 0}, got;
	if (SUCCEEDED(link_.allocator()->SetProperties(&want, &got)))
		link_.allocator()->Commit();
}

void OwnPin::withdraw()
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (link_.allocator())
		link_.allocator()->Decommit();
}

OwnFilter::~OwnFilter() = default;

HRESULT OwnFilter::GetClassID(CLSID *id)
{
	if (!id)
		return E_POINTER;
	*id = clsid_;
	return S_OK;
}

HRESULT OwnFilter::Stop()
{
	// Input pins are visited too, but only connect sets an allocator, so withdraw does nothing on
	// them. Each Release gives back the reference that pins() took.
	for (OwnPin *pin : pins()) {
		pin->withdraw();
		pin->Release();
	}
	std::lock_guard<std::mutex> lock(mutex_);
	state_ = State_Stopped;
	return S_OK;
}

HRESULT OwnFilter::Pause()
{
	// Allocators are prepared before state_ leaves Stopped, so whoever sees Paused finds that step
	// done.
	for (OwnPin *pin : pins()) {
		if (pin->direction() == PINDIR_OUTPUT)
			pin->prepare(buffer_size());
		pin->Release();
	}
	std::lock_guard<std::mutex> lock(mutex_);
	state_ = State_Paused;
	return S_OK;
}

HRESULT OwnFilter::Run(REFERENCE_TIME)
{
	if (state() == State_Stopped)
		Pause();
	std::lock_guard<std::mutex> lock(mutex_);
	state_ = State_Running;
	return S_OK;
}

HRESULT OwnFilter::GetState(DWORD, FILTER_STATE *state)
{
	if (!state)
		return E_POINTER;
	*state = this->state();
	return S_OK;
}

HRESULT OwnFilter::GetSyncSource(IReferenceClock **clock)
{
	if (!clock)
		return E_POINTER;
	*clock = nullptr;
	return S_OK;
}

HRESULT OwnFilter::EnumPins(IEnumPins **out)
{
	if (!out)
		return E_POINTER;
	// The vector keeps the references from pins() until the last copy of the list goes, so an open
	// enumerator keeps the filter alive.
	auto list = std::shared_ptr<std::vector<OwnPin *>>(new std::vector<OwnPin *>(pins()),
							   [](std::vector<OwnPin *> *v) {
								   for (OwnPin *p : *v)
									   p->Release();
								   delete v;
							   });
	*out = new EnumOwnPins(OwnPinList{list});
	return S_OK;
}

HRESULT OwnFilter::FindPin(const wchar_t *id, IPin **out)
{
	if (!id || !out)
		return E_POINTER;
	*out = nullptr;
	for (OwnPin *pin : pins()) {
		// The first match passes its reference on to the caller; other pins, later ones of the
		// same name included, are released.
		if (!*out && pin->name() == id)
			*out = pin;
		else
			pin->Release();
	}
	return *out ? S_OK : VFW_E_NOT_FOUND;
}

HRESULT OwnFilter::QueryFilterInfo(FILTER_INFO *info)
{
	if (!info)
		return E_POINTER;
	std::lock_guard<std::mutex> lock(mutex_);
	copy_name(info->achName, MAX_FILTER_NAME, name_);
	info->pGraph = graph_;
	if (graph_)
		graph_->AddRef();
	return S_OK;
}

HRESULT OwnFilter::JoinFilterGraph(IFilterGraph *graph, const wchar_t *name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Kept without a reference, since a graph holds its filters and a counted pointer back would
	// form a cycle. The graph has to join with null before it goes away.
	graph_ = graph;
	name_ = name ? name : L"";
	return S_OK;
}

FILTER_STATE OwnFilter::state()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return state_;
}

std::vector<OwnPin *> OwnFilter::pins()
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::vector<OwnPin *> out;
	for (auto &pin : pins_) {
		pin->AddRef();
		out.push_back(pin.get());
	}
	return out;
}

void OwnFilter::add_pin(OwnPin *pin)
{
	std::lock_guard<std::mutex> lock(mutex_);
	pins_.emplace_back(pin);
}

} // namespace dshow
