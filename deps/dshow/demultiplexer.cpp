/* The MPEG-2 demultiplexer: output pins made on request, each mapped to packet ids of a
 * transport stream arriving at its input pin.  Every payload of a mapped packet goes out as
 * one sample, so an elementary-stream frame arrives in pieces as from a capture card; the
 * piece where a PES packet starts carries its presentation time (100 ns), the others no
 * time. */
#include "own-filter.h"

#include <map>

namespace
{

using dshow::OwnPin;

// A transport stream packet has this fixed length and begins with the sync byte 0x47.
constexpr size_t packet_size = 188;

class DemuxPin : public OwnPin
{
      public:
	using OwnPin::OwnPin;

      protected:
	// Its body follows Demultiplexer, because the cast of filter_ needs the complete class.
	HRESULT query_more(REFIID iid, void **out) override;
};

// Keeps no mappings itself: they live in the demultiplexer's routes_, so maps obtained separately
// for one pin act on the same table and mappings outlast the object that made them.
class PidMap : public ComObject<IMPEG2PIDMap, IID_IMPEG2PIDMap>
{
      public:
	PidMap(class Demultiplexer *demux, DemuxPin *pin);
	~PidMap() override;
	HRESULT MapPID(ULONG count, ULONG *pids, MEDIA_SAMPLE_CONTENT content) override;
	HRESULT UnmapPID(ULONG count, ULONG *pids) override;

      private:
	Demultiplexer *demux_;
	DemuxPin *pin_;
};

// Samples enter at receive, are cut into packets, and leave through the pin that routes_ names for
// the packet id. Both bases bring in IUnknown, so AddRef and Release are sent to OwnFilter's
// single count.
class Demultiplexer : public dshow::OwnFilter, public IMpeg2Demultiplexer
{
      public:
	Demultiplexer() : OwnFilter(CLSID_MPEG2Demultiplexer)
	{
		AM_MEDIA_TYPE in = {};
		in.majortype = MEDIATYPE_Stream;
		in.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
		add_pin(new OwnPin(this, L"MPEG-2 Stream", PINDIR_INPUT, in));
	}

	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (out && iid == IID_IMpeg2Demultiplexer) {
			AddRef();
			*out = static_cast<IMpeg2Demultiplexer *>(this);
			return S_OK;
		}
		return OwnFilter::QueryInterface(iid, out);
	}
	ULONG AddRef() override { return OwnFilter::AddRef(); }
	ULONG Release() override { return OwnFilter::Release(); }

	HRESULT CreateOutputPin(AM_MEDIA_TYPE *type, const wchar_t *name, IPin **pin) override
	{
		if (!type || !name || !pin)
			return E_POINTER;
		*pin = nullptr;
		HRESULT hr = dshow::injected("CreateOutputPin");
		if (FAILED(hr))
			return hr;
		// Pin names must be unique. A successful search hands back a reference, which has to be
		// dropped before refusing.
		IPin *existing = nullptr;
		if (SUCCEEDED(FindPin(name, &existing))) {
			existing->Release();
			return E_INVALIDARG;
		}
		auto *p = new DemuxPin(this, name, PINDIR_OUTPUT, *type);
		add_pin(p);
		// The pointer returned to the caller carries this reference of its own.
		p->AddRef();
		*pin = p;
		return S_OK;
	}
	HRESULT SetOutputPinMediaType(const wchar_t *, AM_MEDIA_TYPE *) override
	{
		return E_NOTIMPL;
	}
	HRESULT DeleteOutputPin(const wchar_t *) override { return E_NOTIMPL; }

	// An id has one route. Mapping it again replaces the pin and clears started, so the new pin
	// waits for the next PES start.
	void map(DemuxPin *pin, ULONG pid)
	{
		std::lock_guard<std::mutex> lock(map_mutex_);
		routes_[pid] = Route{pin, false};
	}
	void unmap(ULONG pid)
	{
		std::lock_guard<std::mutex> lock(map_mutex_);
		routes_.erase(pid);
	}

	HRESULT receive(OwnPin *, IMediaSample *sample) override
	{
		BYTE *data = nullptr;
		// A sample without readable data counts as consumed and leaves pending_ as it was.
		LONG length = sample->GetActualDataLength();
		if (FAILED(sample->GetPointer(&data)) || !data || length <= 0)
			return S_OK;
		/* Packets may straddle samples: the rest waits for the next one. */
		pending_.insert(pending_.end(), data, data + length);
		size_t pos = 0;
		// With 400 aligned bytes two packets are taken, pos ends at 376 and 24 bytes stay for the
		// next sample.
		while (pos + packet_size <= pending_.size()) {
			// Out of step, the search moves one byte at a time until a sync byte turns up.
			if (pending_[pos] != 0x47) {
				pos++;
				continue;
			}
			packet(&pending_[pos]);
			pos += packet_size;
		}
		// Erased once after the loop, since removing bytes inside it would invalidate pos. At most
		// 187 bytes remain.
		pending_.erase(pending_.begin(), pending_.begin() + (ptrdiff_t)pos);
		return S_OK;
	}

      private:
	struct Route {
		DemuxPin *pin;
		bool started; /* a PES start was seen: pieces before it belong to no frame */
	};

	void packet(const uint8_t *p)
	{
		bool unit_start = p[1] & 0x40;
		// The id is 13 bits wide: bytes 0x41 0x00 give unit_start and id 0x100.
		ULONG pid = ((ULONG)(p[1] & 0x1F) << 8) | p[2];
		int adaptation = (p[3] >> 4) & 3;
		size_t offset = 4;
		// The value 2 means an adaptation field without payload, and 0 is reserved.
		if (adaptation == 2 || adaptation == 0)
			return;
		// The length byte does not count itself: p[4] = 7 puts the payload at 4 + 1 + 7 = 12 and
		// leaves 176 bytes.
		if (adaptation == 3)
			offset += 1 + (size_t)p[4];
		if (offset >= packet_size)
			return;
		DemuxPin *pin;
		{
			// The lock covers the lookup alone. Delivery runs downstream code, which would
			// otherwise hold up map and unmap, or deadlock if it called them.
			std::lock_guard<std::mutex> lock(map_mutex_);
			auto it = routes_.find(pid);
			if (it == routes_.end())
				return;
			if (unit_start)
				it->second.started = true;
			if (!it->second.started)
				return;
			pin = it->second.pin;
		}
		const uint8_t *payload = p + offset;
		size_t size = packet_size - offset;
		if (!unit_start) {
			pin->deliver(payload, size, nullptr);
			return;
		}
		/* A PES header: start code, stream id, length, flags, header length. */
		if (size < 9 || payload[0] || payload[1] || payload[2] != 1)
			return;
		// Nine fixed bytes, then as many optional ones as the ninth says: 5 for a lone time stamp
		// makes 14.
		size_t header = 9 + (size_t)payload[8];
		if (header > size)
			return;
		bool has_pts = payload[7] & 0x80;
		REFERENCE_TIME start = 0;
		if (has_pts) {
			// The 33-bit time is spread over five bytes with marker bits between. Bytes 21 00 05
			// BF 21 (hex) give 65536 + 24448 + 16 = 90000.
			const uint8_t *t = payload + 9;
			int64_t pts = ((int64_t)(t[0] & 0x0E) << 29) | ((int64_t)t[1] << 22) |
				      ((int64_t)(t[2] & 0xFE) << 14) | ((int64_t)t[3] << 7) |
				      (t[4] >> 1);
			// From 90 kHz ticks to 100 ns units: 90000 becomes 10000000, one second.
			start = pts * 1000 / 9;
		}
		if (header < size)
			pin->deliver(payload + header, size - header, has_pts ? &start : nullptr);
	}

	std::mutex map_mutex_;
	std::map<ULONG, Route> routes_;
	// Touched by receive alone and not covered by map_mutex_.
	std::vector<uint8_t> pending_;
};

HRESULT DemuxPin::query_more(REFIID iid, void **out)
{
	if (iid != IID_IMPEG2PIDMap)
		return E_NOINTERFACE;
	*out = static_cast<IMPEG2PIDMap *>(new PidMap(static_cast<Demultiplexer *>(filter_), this));
	return S_OK;
}

PidMap::PidMap(Demultiplexer *demux, DemuxPin *pin) : demux_(demux), pin_(pin)
{
	pin_->AddRef();
}

PidMap::~PidMap()
{
	pin_->Release();
}

HRESULT PidMap::MapPID(ULONG count, ULONG *pids, MEDIA_SAMPLE_CONTENT content)
{
	if (!pids)
		return E_POINTER;
	HRESULT hr = dshow::injected("MapPID");
	if (FAILED(hr))
		return hr;
	if (content != MEDIA_ELEMENTARY_STREAM)
		return E_NOTIMPL;
	// Ids take effect one by one, so those ahead of an invalid id stay mapped and recorded when
	// the call fails.
	for (ULONG i = 0; i < count; i++) {
		if (pids[i] > 0x1FFF)
			return E_INVALIDARG;
		demux_->map(pin_, pids[i]);
		dshow::record_pid_mapping({pin_->name(), pids[i], content});
	}
	return S_OK;
}

HRESULT PidMap::UnmapPID(ULONG count, ULONG *pids)
{
	if (!pids)
		return E_POINTER;
	// Goes by id alone, whichever pin it is routed to; an id without a route is no error.
	for (ULONG i = 0; i < count; i++)
		demux_->unmap(pids[i]);
	return S_OK;
}

} // namespace

namespace dshow
{

HRESULT create_demultiplexer(REFIID iid, void **out)
{
	// The new object starts with the creator's reference. QueryInterface adds the caller's, and
	// Release then drops the first, which destroys the object if the interface was refused.
	auto *demux = new Demultiplexer;
	HRESULT hr = demux->QueryInterface(iid, out);
	demux->Release();
	return hr;
}

} // namespace dshow
