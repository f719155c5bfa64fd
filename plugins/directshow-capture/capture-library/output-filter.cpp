/* The output source filter: its pin (media type, connection with allocator negotiation,
 * stream configuration, pin category, sending frames), the pin and media type enumerators
 * and the misc-flags object. */
#include "output-filter.hpp"
#include "dshow-formats.hpp"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

namespace DShow
{

namespace
{

const wchar_t *const filterName = L"Output Filter";
const wchar_t *const pinId = L"Output Pin";

/* At most this many planes are copied into one sample. */
constexpr size_t maxPlanes = 8;

// GetNumberOfCapabilities reports this size to callers, and GetStreamCaps writes that many bytes
// into their buffer.
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "the capability block is 128 bytes");
static_assert(sizeof(VIDEOINFOHEADER) == 88, "the video format block is 88 bytes");

/* The one media type the pin offers for format at width x height and interval. */
void BuildMediaType(MediaType &mt, VideoFormat format, int width, int height,
		    long long interval)
{
	const int bits = VideoFormatBitsPerPixel(format);
	// Bytes of one whole frame: 1920 x 1080 at 12 bits per pixel gives 1920 * 12 * 1080 / 8 =
	// 3110400.
	const int size = width * bits * height / 8;

	mt.Clear();
	// The format block of a media type is freed with CoTaskMemFree by whoever owns the type, so it
	// has to come from task memory.
	auto *vih = static_cast<VIDEOINFOHEADER *>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
	if (!vih)
		return;
	memset(vih, 0, sizeof(*vih));
	vih->rcSource = {0, 0, width, height};
	vih->rcTarget = vih->rcSource;
	// The interval is in units of 100 ns, 10000000 to the second. 3110400 bytes every 400000 units
	// are 77760000 bytes or 622080000 bits per second. An interval of 0 gives a rate of 0 instead
	// of a division by zero.
	vih->dwBitRate = interval ? (DWORD)((long long)size * 10000000LL / interval * 8) : 0;
	vih->AvgTimePerFrame = interval;
	BITMAPINFOHEADER &bmih = vih->bmiHeader;
	bmih.biSize = sizeof(BITMAPINFOHEADER);
	bmih.biWidth = width;
	bmih.biHeight = height;
	bmih.biPlanes = (WORD)VideoFormatPlanes(format);
	bmih.biBitCount = (WORD)bits;
	bmih.biCompression = VideoFormatToFourCC(format);
	bmih.biSizeImage = (DWORD)size;

	mt->majortype = MEDIATYPE_Video;
	mt->subtype = VideoFormatToSubType(format);
	mt->bFixedSizeSamples = TRUE;
	mt->bTemporalCompression = FALSE;
	mt->lSampleSize = (ULONG)size;
	mt->formattype = FORMAT_VideoInfo;
	mt->cbFormat = sizeof(VIDEOINFOHEADER);
	mt->pbFormat = reinterpret_cast<BYTE *>(vih);
}

/* A new task-memory copy of type; null when memory runs out. */
AM_MEDIA_TYPE *TaskCopy(const AM_MEDIA_TYPE *type)
{
	auto *copy = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
	if (!copy)
		return nullptr;
	memset(copy, 0, sizeof(*copy));
	// When memory for the contents runs out, the outer block is freed too, so the caller gets null
	// and not half a copy. A copy that succeeds belongs to the caller.
	if (CopyMediaType(copy, type) == E_OUTOFMEMORY) {
		CoTaskMemFree(copy);
		return nullptr;
	}
	return copy;
}

} // namespace

/* ---- OutputPin ------------------------------------------------------------------------- */

OutputPin::OutputPin(OutputFilter *filter_, VideoFormat format, int width, int height,
		     long long frameInterval)
    : curVideoFormat(format),
      curCX(width),
      curCY(height),
      curInterval(frameInterval),
      filter(filter_)
{
	// The type is kept twice: mediaTypes is the list shown by the enumerator and GetStreamCaps, mt
	// the current type used for connecting. SetFormat replaces only mt.
	MediaType offered;
	BuildMediaType(offered, format, width, height, frameInterval);
	mediaTypes.push_back(offered);
	mt = offered;
}

OutputPin::~OutputPin()
{
	// The sample is a buffer of the allocator, so it is given back before the allocator is
	// released.
	sample.Clear();
	allocator.Clear();
	connectedPin.Clear();
}

HRESULT OutputPin::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	// IUnknown is answered through the IPin base each time: COM requires the same IUnknown pointer
	// on every query, and the pin has several interface bases.
	if (iid == IID_IUnknown || iid == IID_IPin) {
		AddRef();
		*out = static_cast<IPin *>(this);
		return S_OK;
	}
	if (iid == IID_IAMStreamConfig) {
		AddRef();
		*out = static_cast<IAMStreamConfig *>(this);
		return S_OK;
	}
	if (iid == IID_IKsPropertySet) {
		AddRef();
		*out = static_cast<IKsPropertySet *>(this);
		return S_OK;
	}
	*out = nullptr;
	return E_NOINTERFACE;
}

ULONG OutputPin::AddRef()
{
	return ++refCount;
}

ULONG OutputPin::Release()
{
	// The count is kept in a local because the members are gone once delete has run.
	ULONG left = --refCount;
	if (!left)
		delete this;
	return left;
}

HRESULT OutputPin::Connect(IPin *pin, const AM_MEDIA_TYPE *)
{
	if (filter->GetState() == State_Running)
		return VFW_E_NOT_STOPPED;
	if (connectedPin)
		return VFW_E_ALREADY_CONNECTED;
	if (!pin)
		return E_POINTER;
	/* The pin offers one type only: the argument is not negotiated. */
	if (pin->ReceiveConnection(this, mt) != S_OK || !AllocateBuffers(pin))
		return E_FAIL;
	// Set only after the other pin has accepted the type and the allocator is agreed on, so a
	// failed attempt leaves this pin unconnected and Connect may be tried again.
	connectedPin = pin;
	return S_OK;
}

HRESULT OutputPin::ReceiveConnection(IPin *, const AM_MEDIA_TYPE *)
{
	return S_OK;
}

HRESULT OutputPin::Disconnect()
{
	if (!connectedPin)
		return S_FALSE;
	if (allocator) {
		// Decommitting makes further GetBuffer calls fail and wakes one that is waiting. The next
		// connection negotiates an allocator of its own.
		allocator->Decommit();
		allocator.Clear();
	}
	connectedPin.Clear();
	return S_OK;
}

HRESULT OutputPin::ConnectedTo(IPin **out)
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

HRESULT OutputPin::ConnectionMediaType(AM_MEDIA_TYPE *type)
{
	if (!connectedPin)
		return VFW_E_NOT_CONNECTED;
	return CopyMediaType(type, mt);
}

HRESULT OutputPin::QueryPinInfo(PIN_INFO *info)
{
	if (!info)
		return E_POINTER;
	// The filter pointer handed out carries a reference, which the caller has to release.
	info->pFilter = filter;
	filter->AddRef();
	const wchar_t *name = mt->majortype == MEDIATYPE_Video ? L"Video Output" : L"Audio Output";
	// wcsncpy writes no terminator when the name fills the space, so the last element is set by
	// hand.
	wcsncpy(info->achName, name, MAX_PIN_NAME - 1);
	info->achName[MAX_PIN_NAME - 1] = 0;
	info->dir = PINDIR_OUTPUT;
	return S_OK;
}

HRESULT OutputPin::QueryDirection(PIN_DIRECTION *dir)
{
	if (!dir)
		return E_POINTER;
	*dir = PINDIR_OUTPUT;
	return S_OK;
}

HRESULT OutputPin::QueryId(wchar_t **id)
{
	if (!id)
		return E_POINTER;
	// The terminator is counted in: 11 characters of 2 bytes make 22. The caller frees the copy
	// with CoTaskMemFree, and OutputFilter::FindPin accepts the same text to get back to this pin.
	size_t bytes = (wcslen(pinId) + 1) * sizeof(wchar_t);
	*id = static_cast<wchar_t *>(CoTaskMemAlloc(bytes));
	if (!*id)
		return E_OUTOFMEMORY;
	memcpy(*id, pinId, bytes);
	return S_OK;
}

HRESULT OutputPin::QueryAccept(const AM_MEDIA_TYPE *)
{
	return S_OK;
}

HRESULT OutputPin::EnumMediaTypes(IEnumMediaTypes **out)
{
	if (!out)
		return E_POINTER;
	*out = new (std::nothrow) OutputEnumMediaTypes(this);
	return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutputPin::QueryInternalConnections(IPin **, ULONG *)
{
	return E_NOTIMPL;
}

HRESULT OutputPin::EndOfStream()
{
	return S_OK;
}

HRESULT OutputPin::BeginFlush()
{
	flushing = true;
	return S_OK;
}

HRESULT OutputPin::EndFlush()
{
	flushing = false;
	return S_OK;
}

HRESULT OutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
	return S_OK;
}

HRESULT OutputPin::SetFormat(AM_MEDIA_TYPE *type)
{
	if (!type)
		return VFW_E_INVALIDMEDIATYPE;
	// Only the stored type changes here; an existing connection and its allocator stay as they
	// are. The next Connect offers the new type and sizes its buffers from it.
	mt = *type;
	VideoFormatFromMediaType(mt, curVideoFormat);
	const BITMAPINFOHEADER *bmih = GetBitmapInfoHeader(mt);
	// AvgTimePerFrame is read through VIDEOINFOHEADER, so the format must be of that kind. With
	// another kind the size and interval keep their former values.
	if (bmih && mt->formattype == FORMAT_VideoInfo) {
		const auto *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt->pbFormat);
		curCX = bmih->biWidth;
		curCY = bmih->biHeight;
		curInterval = vih->AvgTimePerFrame;
	}
	return S_OK;
}

HRESULT OutputPin::GetFormat(AM_MEDIA_TYPE **type)
{
	if (!type)
		return E_POINTER;
	*type = TaskCopy(mt);
	return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutputPin::GetNumberOfCapabilities(int *count, int *size)
{
	if (!count || !size)
		return E_POINTER;
	*count = (int)mediaTypes.size();
	*size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
	return S_OK;
}

HRESULT OutputPin::GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps)
{
	if (!type || !caps)
		return E_POINTER;
	if (index < 0)
		return E_INVALIDARG;
	// The constructor puts one type into the list, so size() - 1 does not wrap around. An index
	// past the end gives S_FALSE, which tells a caller counting upwards to stop; a negative one is
	// an error.
	if ((size_t)index > mediaTypes.size() - 1)
		return S_FALSE;

	const MediaType &offered = mediaTypes[(size_t)index];
	*type = TaskCopy(offered);
	if (!*type)
		return E_OUTOFMEMORY;

	const auto *vih = reinterpret_cast<const VIDEOINFOHEADER *>(offered->pbFormat);
	const SIZE size = {vih->bmiHeader.biWidth, vih->bmiHeader.biHeight};
	VIDEO_STREAM_CONFIG_CAPS vscc = {};
	vscc.guid = FORMAT_VideoInfo;
	vscc.VideoStandard = 0;
	// Smallest and largest values are the same throughout, since each listed type stands for one
	// fixed size, interval and bit rate. A cropping step of the full size leaves no room for
	// cropping.
	vscc.InputSize = size;
	vscc.MinCroppingSize = size;
	vscc.MaxCroppingSize = size;
	vscc.CropGranularityX = size.cx;
	vscc.CropGranularityY = size.cy;
	vscc.MinOutputSize = size;
	vscc.MaxOutputSize = size;
	vscc.MinFrameInterval = vih->AvgTimePerFrame;
	vscc.MaxFrameInterval = vih->AvgTimePerFrame;
	vscc.MinBitsPerSecond = (LONG)vih->dwBitRate;
	vscc.MaxBitsPerSecond = (LONG)vih->dwBitRate;
	memcpy(caps, &vscc, sizeof(vscc));
	return S_OK;
}

HRESULT OutputPin::Set(REFGUID, DWORD, void *, DWORD, void *, DWORD)
{
	return E_NOTIMPL;
}

HRESULT OutputPin::Get(REFGUID set, DWORD id, void *, DWORD, void *data, DWORD dataSize,
		       DWORD *returned)
{
	// Graph builders ask for this property to learn a pin's category; the answer below makes them
	// treat the pin as a capture pin.
	if (set != AMPROPSETID_Pin)
		return E_PROP_SET_UNSUPPORTED;
	if (id != AMPROPERTY_PIN_CATEGORY)
		return E_PROP_ID_UNSUPPORTED;
	if (!data && !returned)
		return E_POINTER;
	// A caller may pass no buffer just to learn the size, and that succeeds. With a buffer that is
	// too small the size is still reported, but the call fails.
	if (returned) {
		*returned = sizeof(GUID);
		if (!data)
			return S_OK;
	}
	if (dataSize < sizeof(GUID))
		return E_UNEXPECTED;
	memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
	return S_OK;
}

HRESULT OutputPin::QuerySupported(REFGUID set, DWORD id, DWORD *support)
{
	if (set != AMPROPSETID_Pin)
		return E_PROP_SET_UNSUPPORTED;
	if (id != AMPROPERTY_PIN_CATEGORY)
		return E_PROP_ID_UNSUPPORTED;
	// The category can only be read; Set is not implemented.
	if (support)
		*support = KSPROPERTY_SUPPORT_GET;
	return S_OK;
}

bool OutputPin::AllocateBuffers(IPin *target)
{
	ComPtr<IMemInputPin> memInput;
	if (FAILED(QueryAs(target, IID_IMemInputPin, memInput)))
		return false;

	// An allocator left from an earlier attempt or connection is given up before a new one is
	// negotiated.
	if (allocator) {
		allocator->Decommit();
		allocator.Clear();
	}
	HRESULT hr = memInput->GetAllocator(allocator.Assign());
	// The receiving pin's own allocator is preferred. The standard memory allocator is created
	// only when the pin says it has none; any other error ends the attempt.
	if (hr == VFW_E_NO_ALLOCATOR)
		hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
				      IID_IMemAllocator, allocator.AssignVoid());
	if (FAILED(hr) || !allocator)
		return false;

	const BITMAPINFOHEADER *bmih = GetBitmapInfoHeader(mt);
	if (!bmih)
		return false;
	// Taken from the current type, which SetFormat may have changed since construction. Send never
	// copies more than this many bytes into a sample.
	bufSize = (size_t)bmih->biWidth * bmih->biBitCount * bmih->biHeight / 8;

	ALLOCATOR_PROPERTIES props = {};
	hr = memInput->GetAllocatorRequirements(&props);
	// Stating requirements is optional for a receiver. One that does not implement it gets 4
	// buffers aligned to 32 bytes without a prefix; the size 0 is filled in just below.
	if (hr == E_NOTIMPL)
		props = {4, 0, 32, 0};
	else if (FAILED(hr))
		return false;
	// The receiver's wishes for count, alignment and prefix are kept, but its buffer size is
	// replaced by the size of one frame.
	props.cbBuffer = (LONG)bufSize;

	ALLOCATOR_PROPERTIES actual = {};
	if (FAILED(allocator->SetProperties(&props, &actual)))
		return false;
	/* Committed when the filter pauses. */
	return SUCCEEDED(memInput->NotifyAllocator(allocator, FALSE));
}

bool OutputPin::ReallocSample()
{
	// The old sample goes back first, so that its buffer can be handed out again. GetBuffer waits
	// while all buffers are in use and fails while the allocator is not committed, so nothing can
	// be sent before OutputFilter::Pause has run.
	sample.Clear();
	if (FAILED(allocator->GetBuffer(sample.Assign(), nullptr, nullptr, 0)) || !sample)
		return false;
	sample->SetActualDataLength((LONG)bufSize);
	sample->SetDiscontinuity(FALSE);
	sample->SetPreroll(FALSE);
	return true;
}

void OutputPin::Send(unsigned char *data[], size_t size[], long long startTime,
		     long long stopTime)
{
	ComPtr<IMemInputPin> memInput;
	if (!connectedPin || !allocator ||
	    FAILED(QueryAs(connectedPin.Get(), IID_IMemInputPin, memInput)))
		return;
	if (!ReallocSample())
		return;
	BYTE *dst = nullptr;
	if (FAILED(sample->GetPointer(&dst)) || !dst) {
		sample.Clear();
		return;
	}

	size_t pos = 0;
	// The planes are packed one after another up to the first size of 0. With bufSize 3110400 and
	// planes of 2073600 and 1036800 bytes the buffer is full after two, but size[2] is still read
	// before the position is compared. A caller with fewer than eight planes must therefore end
	// size with a 0.
	for (size_t i = 0; i < maxPlanes && size[i] && pos < bufSize; i++) {
		// A plane that does not fit is cut at the end of the buffer.
		size_t n = std::min(size[i], bufSize - pos);
		memcpy(dst + pos, data[i], n);
		pos += n;
	}

	// The setters take pointers to non-const values, hence the copies. Media time and presentation
	// time carry the same pair.
	int64_t start = startTime, stop = stopTime;
	sample->SetMediaTime(&start, &stop);
	sample->SetTime(&start, &stop);
	memInput->Receive(sample);
	// Dropping the reference lets the buffer return to the allocator as soon as the receiver has
	// let go of it too.
	sample.Clear();
}

/* ---- OutputFilter ---------------------------------------------------------------------- */

OutputFilter::OutputFilter(VideoFormat format, int width, int height, long long frameInterval)
    : pin(new OutputPin(this, format, width, height, frameInterval)),
      miscFlags(new SourceMiscFlags)
{
}

OutputFilter::~OutputFilter()
{
	clock.Clear();
	miscFlags.Clear();
	pin.Clear();
}

HRESULT OutputFilter::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter ||
	    iid == IID_IBaseFilter) {
		AddRef();
		*out = static_cast<IBaseFilter *>(this);
		return S_OK;
	}
	if (iid == IID_IAMFilterMiscFlags) {
		// The flags live in an object with its own count, so the reference is taken there and not
		// on the filter.
		miscFlags->AddRef();
		*out = miscFlags.Get();
		return S_OK;
	}
	*out = nullptr;
	return E_NOINTERFACE;
}

ULONG OutputFilter::AddRef()
{
	return ++refCount;
}

ULONG OutputFilter::Release()
{
	ULONG left = --refCount;
	if (!left)
		delete this;
	return left;
}

HRESULT OutputFilter::GetClassID(CLSID *)
{
	return E_NOTIMPL;
}

HRESULT OutputFilter::Stop()
{
	// A flush makes the filters downstream discard what they have queued and releases calls
	// blocked there. It is sent only when leaving the paused or running state, so a repeated Stop
	// does not flush again.
	if (state != State_Stopped && pin->IsConnected()) {
		pin->GetConnectedPin()->BeginFlush();
		pin->GetConnectedPin()->EndFlush();
	}
	state = State_Stopped;
	return S_OK;
}

HRESULT OutputFilter::Pause()
{
	// The graph takes a filter from stopped through paused to running, so this is the one point
	// where the buffers have to be committed; going back from running to paused finds them
	// committed already.
	if (pin->GetAllocator() && state == State_Stopped)
		pin->GetAllocator()->Commit();
	state = State_Paused;
	return S_OK;
}

HRESULT OutputFilter::Run(REFERENCE_TIME)
{
	state = State_Running;
	return S_OK;
}

HRESULT OutputFilter::GetState(DWORD, FILTER_STATE *pState)
{
	if (!pState)
		return E_POINTER;
	*pState = state;
	return S_OK;
}

HRESULT OutputFilter::SetSyncSource(IReferenceClock *newClock)
{
	if (newClock != clock.Get())
		clock = newClock;
	return S_OK;
}

HRESULT OutputFilter::GetSyncSource(IReferenceClock **out)
{
	if (!out)
		return E_POINTER;
	clock.CopyTo(out);
	return S_OK;
}

HRESULT OutputFilter::EnumPins(IEnumPins **out)
{
	if (!out)
		return E_POINTER;
	*out = new (std::nothrow) OutputEnumPins(this, nullptr);
	return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutputFilter::FindPin(const wchar_t *id, IPin **out)
{
	if (!id || !out)
		return E_POINTER;
	// The filter has a single pin, so only the id that OutputPin::QueryId returns is known.
	if (wcscmp(id, pinId) != 0) {
		*out = nullptr;
		return VFW_E_NOT_FOUND;
	}
	pin->AddRef();
	*out = static_cast<IPin *>(pin.Get());
	return S_OK;
}

HRESULT OutputFilter::QueryFilterInfo(FILTER_INFO *info)
{
	if (!info)
		return E_POINTER;
	wcsncpy(info->achName, FilterName(), MAX_FILTER_NAME - 1);
	info->achName[MAX_FILTER_NAME - 1] = 0;
	// The graph pointer handed out carries a reference for the caller to release. It is null while
	// the filter belongs to no graph.
	info->pGraph = graph;
	if (graph)
		graph->AddRef();
	return S_OK;
}

HRESULT OutputFilter::JoinFilterGraph(IFilterGraph *newGraph, const wchar_t *)
{
	/* The graph holds the filter: a reference back would keep both alive. */
	graph = newGraph;
	return S_OK;
}

HRESULT OutputFilter::QueryVendorInfo(wchar_t **)
{
	return E_NOTIMPL;
}

const wchar_t *OutputFilter::FilterName() const
{
	return filterName;
}

/* ---- OutputEnumMediaTypes -------------------------------------------------------------- */

OutputEnumMediaTypes::OutputEnumMediaTypes(OutputPin *pin_) : pin(pin_) {}

OutputEnumMediaTypes::~OutputEnumMediaTypes() = default;

HRESULT OutputEnumMediaTypes::QueryInterface(REFIID iid, void **out)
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

ULONG OutputEnumMediaTypes::AddRef()
{
	return ++refCount;
}

ULONG OutputEnumMediaTypes::Release()
{
	ULONG left = --refCount;
	if (!left)
		delete this;
	return left;
}

HRESULT OutputEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched)
{
	UINT nFetched = 0;
	// Stops at count, at the end of the list or when memory runs out, and only a full count gives
	// S_OK. Asked for 3 with one type listed, it returns 1 and S_FALSE, and the next call returns
	// 0. The copies belong to the caller.
	while (nFetched < count && curMT < pin->mediaTypes.size()) {
		AM_MEDIA_TYPE *type = TaskCopy(pin->mediaTypes[curMT]);
		if (!type)
			break;
		types[nFetched++] = type;
		curMT++;
	}
	if (fetched)
		*fetched = nFetched;
	return nFetched == count ? S_OK : S_FALSE;
}

HRESULT OutputEnumMediaTypes::Skip(ULONG count)
{
	// Landing exactly on the end is still a success: with one type, Skip(1) gives S_OK and Skip(2)
	// S_FALSE. The position may pass the end, where Next finds nothing until Reset.
	curMT += count;
	return curMT > pin->mediaTypes.size() ? S_FALSE : S_OK;
}

HRESULT OutputEnumMediaTypes::Reset()
{
	curMT = 0;
	return S_OK;
}

HRESULT OutputEnumMediaTypes::Clone(IEnumMediaTypes **out)
{
	if (!out)
		return E_POINTER;
	*out = new (std::nothrow) OutputEnumMediaTypes(pin);
	return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace DShow
