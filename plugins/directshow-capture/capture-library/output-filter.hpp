/* The capture library's own source filter: OutputFilter has one output pin, OutputPin,
 * that offers exactly one uncompressed video media type (format, size, frame interval) and
 * pushes the raw frames handed to Send into the downstream filter through an allocator
 * negotiated on Connect.  The graph treats the filter as a source
 * (AM_FILTER_MISC_FLAGS_IS_SOURCE through SourceMiscFlags).
 *
 * Reference counts are interlocked and start at 0 for OutputFilter, OutputPin and
 * SourceMiscFlags (the creator takes the first reference, e.g. with ComPtr) and at 1 for
 * the enumerators.  Send runs on the caller's thread (the encoder device's caller) and
 * Receive downstream runs on it; state changes come from the graph's control thread.
 * Only the reference counts are interlocked: the owner must not send while it changes
 * the graph's state. */
#pragma once

#include "capture-filter.hpp"
#include "dshowcapture.hpp"

#include <vector>

namespace DShow
{

class OutputFilter;

class OutputPin : public IPin, public IAMStreamConfig, public IKsPropertySet, private ComLiveCount
{
	friend class OutputEnumMediaTypes;

      public:
	/* filter: the owner (not referenced: it owns the pin). */
	OutputPin(OutputFilter *filter, VideoFormat format, int width, int height,
		  long long frameInterval);
	virtual ~OutputPin();

	/* IUnknown, shared by the three interfaces. */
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

	/* IAMStreamConfig. */
	HRESULT SetFormat(AM_MEDIA_TYPE *type) override;
	HRESULT GetFormat(AM_MEDIA_TYPE **type) override;
	HRESULT GetNumberOfCapabilities(int *count, int *size) override;
	HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps) override;

	/* IKsPropertySet: the pin category (capture), read only. */
	HRESULT Set(REFGUID set, DWORD id, void *instance, DWORD instanceSize, void *data,
		    DWORD dataSize) override;
	HRESULT Get(REFGUID set, DWORD id, void *instance, DWORD instanceSize, void *data,
		    DWORD dataSize, DWORD *returned) override;
	HRESULT QuerySupported(REFGUID set, DWORD id, DWORD *support) override;

	/* Copies the planes (in order, up to the first of size 0, at most eight, never
	 * beyond the buffer) into one sample stamped (start, stop) in 100 ns and delivers it
	 * downstream.  Without a connection, an allocator or a free buffer the frame is
	 * dropped silently. */
	void Send(unsigned char *data[], size_t size[], long long startTime, long long stopTime);

	/* For the filter's state changes. */
	bool IsConnected() const { return connectedPin.Get() != nullptr; }
	IPin *GetConnectedPin() const { return connectedPin; }
	IMemAllocator *GetAllocator() const { return allocator; }

      private:
	/* Negotiates the downstream pin's allocator and its buffers (committed at Pause). */
	bool AllocateBuffers(IPin *target);
	/* A buffer of the allocator, emptied and ready; false when none. */
	bool ReallocSample();

	std::atomic<ULONG> refCount{0};
	std::vector<MediaType> mediaTypes;
	MediaType mt;
	VideoFormat curVideoFormat;
	int curCX, curCY;
	long long curInterval;
	ComPtr<IPin> connectedPin;
	OutputFilter *filter;
	std::atomic<bool> flushing{false};
	ComPtr<IMemAllocator> allocator;
	size_t bufSize = 0;
	ComPtr<IMediaSample> sample;
};

class OutputFilter : public IBaseFilter, private ComLiveCount
{
      public:
	OutputFilter(VideoFormat format, int width, int height, long long frameInterval);
	virtual ~OutputFilter();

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

	/* The filter's name in QueryFilterInfo, "Output Filter". */
	virtual const wchar_t *FilterName() const;

	OutputPin *GetPin() const { return pin; }
	FILTER_STATE GetState() const { return state.load(); }

      private:
	std::atomic<ULONG> refCount{0};
	std::atomic<FILTER_STATE> state{State_Stopped};
	IFilterGraph *graph = nullptr;
	ComPtr<OutputPin> pin;
	ComPtr<IAMFilterMiscFlags> miscFlags;
	ComPtr<IReferenceClock> clock;
};

using OutputEnumPins = SinglePinEnum<OutputFilter>;

class OutputEnumMediaTypes : public IEnumMediaTypes, private ComLiveCount
{
      public:
	explicit OutputEnumMediaTypes(OutputPin *pin);
	virtual ~OutputEnumMediaTypes();

	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;

	HRESULT Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) override;
	HRESULT Skip(ULONG count) override;
	HRESULT Reset() override;
	HRESULT Clone(IEnumMediaTypes **out) override;

      private:
	std::atomic<ULONG> refCount{1};
	ComPtr<OutputPin> pin;
	UINT curMT = 0;
};

/* Answers IAMFilterMiscFlags for OutputFilter: a source. */
using SourceMiscFlags = FixedMiscFlags<AM_FILTER_MISC_FLAGS_IS_SOURCE>;

} // namespace DShow
