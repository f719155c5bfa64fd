/* The capture library's own renderer filter: CaptureFilter has one input pin, CapturePin,
 * that accepts one media type and hands every sample it receives to a callback,
 * synchronously, on the upstream filter's streaming thread.  The upstream output pin
 * supplies the allocator.  The graph treats the filter as a renderer
 * (AM_FILTER_MISC_FLAGS_IS_RENDERER through MiscFlagsHandler).
 *
 * Reference counts are interlocked and start at 0 for CaptureFilter, CapturePin and
 * MiscFlagsHandler (the creator takes the first reference, e.g. with ComPtr) and at 1 for
 * the enumerators.  State changes come from the graph's control thread; the pin reads the
 * state only in Connect and ReceiveConnection. */
#pragma once

#include "dshow-com.hpp"
#include "single-pin-com.hpp"
#include "dshow-media-type.hpp"

#include <atomic>
#include <functional>

namespace DShow
{

/* What a CaptureFilter is built from: the sample callback (required; called on the
 * streaming thread with a sample borrowed for the call) and the media type it accepts. */
struct CapturePinInfo {
	std::function<void(IMediaSample *sample)> callback;
	GUID expectedMajorType = GUID_NULL;
	GUID expectedSubType = GUID_NULL;
};

class CaptureFilter;

class CapturePin : public IPin, public IMemInputPin, private ComLiveCount
{
	friend class CaptureEnumMediaTypes;

      public:
	/* filter: the owner (not referenced: it owns the pin). */
	CapturePin(CaptureFilter *filter, const CapturePinInfo &info);
	virtual ~CapturePin();

	/* IUnknown, shared by both interfaces. */
	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;

	/* IPin. */
	HRESULT Connect(IPin *pin, const AM_MEDIA_TYPE *type) override;
	HRESULT ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
	HRESULT Disconnect() override;
	HRESULT ConnectedTo(IPin **out) override;
	HRESULT ConnectionMediaType(AM_MEDIA_TYPE *type) override;
	HRESULT QueryPinInfo(PIN_INFO *info) override;
	HRESULT QueryDirection(PIN_DIRECTION *dir) override;
	HRESULT QueryId(wchar_t **id) override;
	HRESULT QueryAccept(const AM_MEDIA_TYPE *type) override;
	HRESULT EnumMediaTypes(IEnumMediaTypes **out) override;
	HRESULT QueryInternalConnections(IPin **pins, ULONG *count) override;
	HRESULT EndOfStream() override;
	HRESULT BeginFlush() override;
	HRESULT EndFlush() override;
	HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

	/* IMemInputPin. */
	HRESULT GetAllocator(IMemAllocator **out) override;
	HRESULT NotifyAllocator(IMemAllocator *allocator, BOOL readOnly) override;
	HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES *props) override;
	HRESULT Receive(IMediaSample *sample) override;
	HRESULT ReceiveMultiple(IMediaSample **samples, LONG count, LONG *processed) override;
	HRESULT ReceiveCanBlock() override;

      private:
	/* Whether Connect may take type (see the source for the rule). */
	bool IsValidMediaType(const AM_MEDIA_TYPE *type) const;

	std::atomic<ULONG> refCount{0};
	CapturePinInfo captureInfo;
	ComPtr<IPin> connectedPin;
	CaptureFilter *filter;
	MediaType connectedMediaType;
	std::atomic<bool> flushing{false};
};

class CaptureFilter : public IBaseFilter, private ComLiveCount
{
      public:
	explicit CaptureFilter(const CapturePinInfo &info);
	virtual ~CaptureFilter();

	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;

	HRESULT GetClassID(CLSID *id) override;

	HRESULT Stop() override;
	HRESULT Pause() override;
	HRESULT Run(REFERENCE_TIME start) override;
	HRESULT GetState(DWORD timeout, FILTER_STATE *state) override;
	HRESULT SetSyncSource(IReferenceClock *clock) override;
	HRESULT GetSyncSource(IReferenceClock **clock) override;

	HRESULT EnumPins(IEnumPins **out) override;
	HRESULT FindPin(const wchar_t *id, IPin **out) override;
	HRESULT QueryFilterInfo(FILTER_INFO *info) override;
	HRESULT JoinFilterGraph(IFilterGraph *graph, const wchar_t *name) override;
	HRESULT QueryVendorInfo(wchar_t **info) override;

	/* The pin and the state, for the pin and the enumerators. */
	IPin *GetPin() const { return pin; }
	FILTER_STATE GetState() const { return state.load(); }

      private:
	std::atomic<ULONG> refCount{0};
	std::atomic<FILTER_STATE> state{State_Stopped};
	ComPtr<IFilterGraph> graph;
	ComPtr<CapturePin> pin;
	ComPtr<IAMFilterMiscFlags> miscFlags;
};

using CaptureEnumPins = SinglePinEnum<CaptureFilter>;

class CaptureEnumMediaTypes : public IEnumMediaTypes, private ComLiveCount
{
      public:
	explicit CaptureEnumMediaTypes(CapturePin *pin);
	virtual ~CaptureEnumMediaTypes();

	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;

	HRESULT Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) override;
	HRESULT Skip(ULONG count) override;
	HRESULT Reset() override;
	HRESULT Clone(IEnumMediaTypes **out) override;

      private:
	std::atomic<ULONG> refCount{1};
	ComPtr<CapturePin> pin;
	UINT curMT = 0;
};

/* Answers IAMFilterMiscFlags for CaptureFilter: a renderer. */
using MiscFlagsHandler = FixedMiscFlags<AM_FILTER_MISC_FLAGS_IS_RENDERER>;

} // namespace DShow
