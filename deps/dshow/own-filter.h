/* The base of the stand-in's own filters (the MPEG-2 demultiplexer and the audio
 * renderers): a filter with named pins, states, graph membership and pin enumeration;
 * output pins deliver through an allocator of their own, input pins take samples through
 * IMemInputPin and hand them to the filter. */
#pragma once

#include "pin-link.h"

#include <mutex>

namespace dshow
{

class OwnFilter;

/* A pin of an own filter; its references are the filter's. */
class OwnPin : public IPin, public IMemInputPin
{
      public:
	/* Output pins: type is what they deliver.  Input pins: type's major type (GUID_NULL:
	 * any) is what they take. */
	OwnPin(OwnFilter *filter, std::wstring name, PIN_DIRECTION dir, const AM_MEDIA_TYPE &type);
	virtual ~OwnPin();

	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;

	HRESULT Connect(IPin *receiver, const AM_MEDIA_TYPE *type) override;
	HRESULT ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
	HRESULT Disconnect() override;
	HRESULT ConnectedTo(IPin **out) override;
	HRESULT ConnectionMediaType(AM_MEDIA_TYPE *type) override;
	HRESULT QueryPinInfo(PIN_INFO *info) override;
	HRESULT QueryDirection(PIN_DIRECTION *dir) override;
	HRESULT QueryId(wchar_t **id) override;
	HRESULT QueryAccept(const AM_MEDIA_TYPE *type) override;
	HRESULT EnumMediaTypes(IEnumMediaTypes **out) override;
	HRESULT QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }
	HRESULT EndOfStream() override;
	HRESULT BeginFlush() override { return S_OK; }
	HRESULT EndFlush() override { return S_OK; }
	HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

	HRESULT GetAllocator(IMemAllocator **) override { return VFW_E_NO_ALLOCATOR; }
	HRESULT NotifyAllocator(IMemAllocator *, BOOL) override { return S_OK; }
	HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) override { return E_NOTIMPL; }
	HRESULT Receive(IMediaSample *sample) override;
	HRESULT ReceiveMultiple(IMediaSample **samples, LONG count, LONG *processed) override;
	HRESULT ReceiveCanBlock() override { return S_FALSE; }

	const std::wstring &name() const { return name_; }
	PIN_DIRECTION direction() const { return dir_; }

	/* Output pins: one sample of size bytes (at most the buffer size given to prepare),
	 * timed when start is given, to the connected input.  Streaming thread. */
	HRESULT deliver(const uint8_t *data, size_t size, const REFERENCE_TIME *start);
	/* Output pins: buffers of buffer_size bytes ready (pause) or withdrawn (stop). */
	void prepare(size_t buffer_size);
	void withdraw();

      protected:
	/* More interfaces of a pin kind (IMPEG2PIDMap). */
	virtual HRESULT query_more(REFIID, void **) { return E_NOINTERFACE; }

	OwnFilter *filter_;

      private:
	std::wstring name_;
	PIN_DIRECTION dir_;
	AM_MEDIA_TYPE type_ = {};
	std::mutex mutex_;
	PinLink link_;
};

class OwnFilter : public ComObject<IBaseFilter, IID_IPersist, IID_IMediaFilter, IID_IBaseFilter>
{
      public:
	explicit OwnFilter(const CLSID &clsid) : clsid_(clsid) {}
	~OwnFilter() override;

	HRESULT GetClassID(CLSID *id) override;
	HRESULT Stop() override;
	HRESULT Pause() override;
	HRESULT Run(REFERENCE_TIME start) override;
	HRESULT GetState(DWORD timeout_ms, FILTER_STATE *state) override;
	HRESULT SetSyncSource(IReferenceClock *) override { return S_OK; }
	HRESULT GetSyncSource(IReferenceClock **clock) override;
	HRESULT EnumPins(IEnumPins **out) override;
	HRESULT FindPin(const wchar_t *id, IPin **out) override;
	HRESULT QueryFilterInfo(FILTER_INFO *info) override;
	HRESULT JoinFilterGraph(IFilterGraph *graph, const wchar_t *name) override;
	HRESULT QueryVendorInfo(wchar_t **) override { return E_NOTIMPL; }

	/* A sample arrived at input pin (streaming thread of the upstream filter). */
	virtual HRESULT receive(OwnPin *input, IMediaSample *sample) = 0;
	/* The upstream filter's stream ended at input. */
	virtual void end_of_stream(OwnPin *) {}

	FILTER_STATE state();
	/* Pins in creation order, each with one reference. */
	std::vector<OwnPin *> pins();

      protected:
	/* Takes the pin (the filter owns it from now on). */
	void add_pin(OwnPin *pin);
	/* The size of an output pin's buffers (made at pause). */
	virtual size_t buffer_size() const { return 188; }

      private:
	CLSID clsid_;
	std::mutex mutex_;
	std::vector<std::unique_ptr<OwnPin>> pins_;
	FILTER_STATE state_ = State_Stopped;
	IFilterGraph *graph_ = nullptr;
	std::wstring name_;
};

} // namespace dshow
