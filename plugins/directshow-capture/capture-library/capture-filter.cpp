/* The capture sink filter: its input pin, pin and media type enumerators and the
 * misc-flags object. */
#include "capture-filter.hpp"

#include <cstring>
#include <cwchar>
#include <new>

namespace DShow
{

namespace
{

const wchar_t *const filterName = L"Capture Filter";
const wchar_t *const pinId = L"Capture Pin";

} // namespace

/* ---- CapturePin ------------------------------------------------------------------------ */

CapturePin::CapturePin(CaptureFilter *filter_, const CapturePinInfo &info)
    : captureInfo(info), filter(filter_)
{
	// Gives the type enumerator a major type to report before anything has connected.
	connectedMediaType->majortype = info.expectedMajorType;
}

CapturePin::~CapturePin() = default;

HRESULT CapturePin::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	// The pin implements two interfaces, each with its own base subobject. The cast picks the
	// right address before it becomes a void pointer, so the branches cannot be merged.
	if (iid == IID_IUnknown || iid == IID_IPin) {
		AddRef();
		*out = static_cast<IPin *>(this);
		return S_OK;
	}
	if (iid == IID_IMemInputPin) {
		AddRef();
		*out = static_cast<IMemInputPin *>(this);
		return S_OK;
	}
	*out = nullptr;
	return E_NOINTERFACE;
}

ULONG CapturePin::AddRef()
{
	return ++refCount;
}

ULONG CapturePin::Release()
{
	// Kept in a local, as the object may be gone by the return.
	ULONG left = --refCount;
	if (!left)
		delete this;
	return left;
}

// Judges a proposed type and stores nothing; the link itself is recorded in ReceiveConnection.
HRESULT CapturePin::Connect(IPin *, const AM_MEDIA_TYPE *type)
{
	if (filter->GetState() == State_Running)
		return VFW_E_NOT_STOPPED;
	if (connectedPin)
		return VFW_E_ALREADY_CONNECTED;
	// No type means that the caller leaves the choice open.
	if (!type)
		return S_OK;
	// GUID_NULL is a wildcard major type and passes; a concrete one must be the expected type.
	if (type->majortype != GUID_NULL && type->majortype != captureInfo.expectedMajorType)
		return S_FALSE;
	if (type->majortype == captureInfo.expectedMajorType && !IsValidMediaType(type))
		return S_FALSE;
	return S_OK;
}

// Records the upstream pin and the agreed type. The filter must be fully stopped, and an existing
// connection has to be ended by Disconnect first.
HRESULT CapturePin::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type)
{
	if (filter->GetState() != State_Stopped)
		return VFW_E_NOT_STOPPED;
	if (!connector || !type)
		return E_POINTER;
	if (connectedPin)
		return VFW_E_ALREADY_CONNECTED;
	// Compared with S_OK because a refusal comes back as S_FALSE, which SUCCEEDED would let
	// through. The pin is not yet marked connected here, so QueryAccept does not store the type
	// itself.
	if (QueryAccept(type) != S_OK)
		return VFW_E_TYPE_NOT_ACCEPTED;
	connectedPin = connector;
	connectedMediaType = *type;
	return S_OK;
}

HRESULT CapturePin::Disconnect()
{
	if (!connectedPin)
		return S_FALSE;
	// Only the link is cleared. The last media type remains and is still what the enumerator
	// reports.
	connectedPin.Clear();
	return S_OK;
}

HRESULT CapturePin::ConnectedTo(IPin **out)
{
	if (!out)
		return E_POINTER;
	if (!connectedPin) {
		*out = nullptr;
		return VFW_E_NOT_CONNECTED;
	}
	connectedPin.CopyTo(out);
	return S_OK;
}

HRESULT CapturePin::ConnectionMediaType(AM_MEDIA_TYPE *type)
{
	if (!connectedPin)
		return VFW_E_NOT_CONNECTED;
	return CopyMediaType(type, connectedMediaType);
}

HRESULT CapturePin::QueryPinInfo(PIN_INFO *info)
{
	if (!info)
		return E_POINTER;
	// The caller receives a counted pointer and must release pFilter.
	info->pFilter = filter;
	filter->AddRef();
	const wchar_t *name =
	    captureInfo.expectedMajorType == MEDIATYPE_Video ? L"Video Capture" : L"Audio Capture";
	wcsncpy(info->achName, name, MAX_PIN_NAME - 1);
	// wcsncpy writes no terminator when the text fills the buffer, so one is set by hand.
	info->achName[MAX_PIN_NAME - 1] = 0;
	info->dir = PINDIR_INPUT;
	return S_OK;
}

HRESULT CapturePin::QueryDirection(PIN_DIRECTION *dir)
{
	if (!dir)
		return E_POINTER;
	*dir = PINDIR_INPUT;
	return S_OK;
}

HRESULT CapturePin::QueryId(wchar_t **id)
{
	if (!id)
		return E_POINTER;
	// Includes the terminator: 11 characters plus one make 12, or 24 bytes with the 2-byte wchar_t
	// of Windows. The caller frees the copy with CoTaskMemFree.
	size_t bytes = (wcslen(pinId) + 1) * sizeof(wchar_t);
	*id = static_cast<wchar_t *>(CoTaskMemAlloc(bytes));
	if (!*id)
		return E_OUTOFMEMORY;
	memcpy(*id, pinId, bytes);
	return S_OK;
}

// Tests a type against what this pin was made for and, once connected, also adopts it. A type
// without a format block passes on its major type alone; with a block, the subtype must match too.
HRESULT CapturePin::QueryAccept(const AM_MEDIA_TYPE *type)
{
	if (!type)
		return E_POINTER;
	if (type->majortype != captureInfo.expectedMajorType)
		return S_FALSE;
	if (type->cbFormat && type->pbFormat) {
		if (type->subtype != captureInfo.expectedSubType)
			return S_FALSE;
		if (type->majortype == MEDIATYPE_Video) {
			const BITMAPINFOHEADER *bmih = GetBitmapInfoHeader(*type);
			// Only zero is refused. A negative height is valid, since it marks a top-down picture.
			if (!bmih || !bmih->biHeight || !bmih->biWidth)
				return S_FALSE;
		}
	}
	// This is how a format change in mid-stream takes effect: the upstream pin asks again while
	// connected, and acceptance replaces the stored type. The query is therefore not free of side
	// effects.
	if (connectedPin)
		connectedMediaType = *type;
	return S_OK;
}

HRESULT CapturePin::EnumMediaTypes(IEnumMediaTypes **out)
{
	if (!out)
		return E_POINTER;
	*out = new (std::nothrow) CaptureEnumMediaTypes(this);
	return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CapturePin::QueryInternalConnections(IPin **, ULONG *)
{
	return E_NOTIMPL;
}

HRESULT CapturePin::EndOfStream()
{
	return S_OK;
}

HRESULT CapturePin::BeginFlush()
{
	// Until EndFlush, Receive and ReceiveMultiple turn samples away with S_FALSE.
	flushing = true;
	return S_OK;
}

HRESULT CapturePin::EndFlush()
{
	flushing = false;
	return S_OK;
}

HRESULT CapturePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
	return S_OK;
}

HRESULT CapturePin::GetAllocator(IMemAllocator **)
{
	// The pin offers no allocator of its own, so the upstream side has to bring one;
	// NotifyAllocator then accepts whichever was chosen.
	return VFW_E_NO_ALLOCATOR;
}

HRESULT CapturePin::NotifyAllocator(IMemAllocator *, BOOL)
{
	return S_OK;
}

HRESULT CapturePin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *)
{
	return E_NOTIMPL;
}

// Hands the sample straight to the callback on the thread that delivers it, so a slow callback
// holds up the upstream filter. The filter's run state is not consulted, only the flushing flag.
HRESULT CapturePin::Receive(IMediaSample *sample)
{
	if (flushing)
		return S_FALSE;
	if (sample)
		captureInfo.callback(sample);
	return S_OK;
}

HRESULT CapturePin::ReceiveMultiple(IMediaSample **samples, LONG count, LONG *processed)
{
	// Tested once for the whole batch; a flush that begins during the loop does not cut it short.
	if (flushing)
		return S_FALSE;
	for (LONG i = 0; i < count; i++) {
		if (samples[i])
			captureInfo.callback(samples[i]);
	}
	// Null entries are skipped but still counted as processed.
	if (processed)
		*processed = count;
	return S_OK;
}

HRESULT CapturePin::ReceiveCanBlock()
{
	// S_FALSE tells the upstream filter that Receive does not block.
	return S_FALSE;
}

/* A type without a format block is taken; one with a block must be the expected major
 * type and subtype, and a video block must describe a picture of some size. */
bool CapturePin::IsValidMediaType(const AM_MEDIA_TYPE *type) const
{
	if (!type->pbFormat || !type->cbFormat)
		return true;
	if (type->subtype != captureInfo.expectedSubType ||
	    type->majortype != captureInfo.expectedMajorType)
		return false;
	if (captureInfo.expectedMajorType == MEDIATYPE_Video) {
		const BITMAPINFOHEADER *bmih = GetBitmapInfoHeader(*type);
		if (!bmih || !bmih->biHeight || !bmih->biWidth)
			return false;
	}
	return true;
}

/* ---- CaptureFilter --------------------------------------------------------------------- */

CaptureFilter::CaptureFilter(const CapturePinInfo &info)
    : pin(new CapturePin(this, info)), miscFlags(new MiscFlagsHandler)
{
}

CaptureFilter::~CaptureFilter()
{
	// The helper objects are let go before the graph reference.
	miscFlags.Clear();
	pin.Clear();
	graph.Clear();
}

HRESULT CaptureFilter::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	// These interfaces form a single inheritance chain up to IBaseFilter, so one pointer serves
	// for each of them.
	if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter ||
	    iid == IID_IBaseFilter) {
		AddRef();
		*out = static_cast<IBaseFilter *>(this);
		return S_OK;
	}
	// The flags live in a separate object with its own count, so the reference is taken on that
	// object and not on the filter.
	if (iid == IID_IAMFilterMiscFlags) {
		miscFlags->AddRef();
		*out = miscFlags.Get();
		return S_OK;
	}
	*out = nullptr;
	return E_NOINTERFACE;
}

ULONG CaptureFilter::AddRef()
{
	return ++refCount;
}

ULONG CaptureFilter::Release()
{
	ULONG left = --refCount;
	if (!left)
		delete this;
	return left;
}

HRESULT CaptureFilter::GetClassID(CLSID *)
{
	return E_NOTIMPL;
}

// The state changes are plain assignments, as the filter has no thread or queue of its own to
// start or drain. The pin reads the state to decide whether a connection is allowed.
HRESULT CaptureFilter::Stop()
{
	state = State_Stopped;
	return S_OK;
}

HRESULT CaptureFilter::Pause()
{
	state = State_Paused;
	return S_OK;
}

HRESULT CaptureFilter::Run(REFERENCE_TIME)
{
	state = State_Running;
	return S_OK;
}

// The timeout is ignored because a transition is complete as soon as Stop, Pause or Run returns.
HRESULT CaptureFilter::GetState(DWORD, FILTER_STATE *pState)
{
	if (!pState)
		return E_POINTER;
	*pState = state;
	return S_OK;
}

// The clock is accepted but not kept, since samples are passed on as they come; GetSyncSource
// therefore reports none.
HRESULT CaptureFilter::SetSyncSource(IReferenceClock *)
{
	return S_OK;
}

HRESULT CaptureFilter::GetSyncSource(IReferenceClock **clock)
{
	if (!clock)
		return E_POINTER;
	*clock = nullptr;
	return S_OK;
}

HRESULT CaptureFilter::EnumPins(IEnumPins **out)
{
	if (!out)
		return E_POINTER;
	*out = new (std::nothrow) CaptureEnumPins(this, nullptr);
	return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CaptureFilter::FindPin(const wchar_t *id, IPin **out)
{
	if (!id || !out)
		return E_POINTER;
	// There is a single pin, and its id is the same text that QueryId hands out.
	if (wcscmp(id, pinId) != 0) {
		*out = nullptr;
		return VFW_E_NOT_FOUND;
	}
	// The reference is for the caller, who releases the pin.
	pin->AddRef();
	*out = static_cast<IPin *>(pin.Get());
	return S_OK;
}

HRESULT CaptureFilter::QueryFilterInfo(FILTER_INFO *info)
{
	if (!info)
		return E_POINTER;
	wcsncpy(info->achName, filterName, MAX_FILTER_NAME - 1);
	// Terminated by hand for the same reason as the pin's name.
	info->achName[MAX_FILTER_NAME - 1] = 0;
	graph.CopyTo(&info->pGraph);
	return S_OK;
}

HRESULT CaptureFilter::JoinFilterGraph(IFilterGraph *newGraph, const wchar_t *)
{
	/* Referenced before the old one is let go, so the same graph again stays. */
	graph = newGraph;
	return S_OK;
}

HRESULT CaptureFilter::QueryVendorInfo(wchar_t **)
{
	return E_NOTIMPL;
}

/* ---- CaptureEnumMediaTypes ------------------------------------------------------------- */

CaptureEnumMediaTypes::CaptureEnumMediaTypes(CapturePin *pin_) : pin(pin_) {}

CaptureEnumMediaTypes::~CaptureEnumMediaTypes() = default;

HRESULT CaptureEnumMediaTypes::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes) {
		AddRef();
		*out = static_cast<IEnumMediaTypes *>(this);
		return S_OK;
	}
	*out = nullptr;
	return E_NOINTERFACE;
}

ULONG CaptureEnumMediaTypes::AddRef()
{
	return ++refCount;
}

ULONG CaptureEnumMediaTypes::Release()
{
	ULONG left = --refCount;
	if (!left)
		delete this;
	return left;
}

// The list has exactly one entry, the pin's current media type, so at most one is returned however
// many are asked for.
HRESULT CaptureEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched)
{
	UINT nFetched = 0;
	// A count of 0 must not touch the types array or advance the position.
	if (curMT == 0 && count > 0) {
		auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
		if (type) {
			// Zeroed so that the copy does not start from stray pointers. The caller owns the
			// structure and its format block.
			memset(type, 0, sizeof(*type));
			CopyMediaType(type, pin->connectedMediaType);
			types[0] = type;
			nFetched = 1;
			curMT++;
		}
	}
	if (fetched)
		*fetched = nFetched;
	// S_OK only when the full count was delivered: asking for 1 at the start gives S_OK, asking
	// for 3 gives one type with S_FALSE, and a failed allocation also ends in S_FALSE.
	return nFetched == count ? S_OK : S_FALSE;
}

HRESULT CaptureEnumMediaTypes::Skip(ULONG count)
{
	curMT += count;
	// Passing the single entry is still fine, going beyond it is not: from the start, skipping 1
	// gives S_OK and skipping 2 gives S_FALSE.
	return curMT > 1 ? S_FALSE : S_OK;
}

HRESULT CaptureEnumMediaTypes::Reset()
{
	curMT = 0;
	return S_OK;
}

HRESULT CaptureEnumMediaTypes::Clone(IEnumMediaTypes **out)
{
	if (!out)
		return E_POINTER;
	*out = new (std::nothrow) CaptureEnumMediaTypes(pin);
	return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace DShow
