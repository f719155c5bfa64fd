/* The simulated driver's small objects: display modes and their iterator, frames made for
 * playout, input frames with their ancillary packets, and audio packets. */
#include "sim-internal.h"

#include <cstdlib>
#include <cstring>

namespace dlsim
{
namespace
{

// Keeps its own copy of the mode, so it stays valid after the iterator that made it is released.
class Mode : public ComObject<IDeckLinkDisplayMode>
{
      public:
	explicit Mode(const DeckLinkSimMode &mode) : m_(mode) {}
	HRESULT GetName(wchar_t **name) override
	{
		if (!name)
			return E_POINTER;
		*name = make_string(m_.name);
		return S_OK;
	}
	dl_code_t GetDisplayMode() override { return m_.code; }
	long GetWidth() override { return m_.width; }
	long GetHeight() override { return m_.height; }
	HRESULT GetFrameRate(dl_time_t *duration, dl_scale_t *scale) override
	{
		if (!duration || !scale)
			return E_POINTER;
		*duration = m_.duration;
		*scale = m_.scale;
		return S_OK;
	}
	uint32_t GetFlags() override { return m_.flags; }

      private:
	DeckLinkSimMode m_;
};

// Walks a copy of the mode list in order. Each real entry becomes a new mode object that the
// caller has to release.
class ModeIterator : public ComObject<IDeckLinkDisplayModeIterator>
{
      public:
	explicit ModeIterator(const std::vector<DeckLinkSimMode> &modes) : modes_(modes) {}
	HRESULT Next(IDeckLinkDisplayMode **mode) override
	{
		if (!mode)
			return E_POINTER;
		*mode = nullptr;
		// The end is S_FALSE with a null mode, whereas a null entry in the middle is S_OK with a
		// null mode. Callers must use the result to find the end and test the pointer separately.
		if (next_ >= modes_.size())
			return S_FALSE;
		// The position moves on for a null entry too, so the next call reaches the mode after it.
		const DeckLinkSimMode &m = modes_[next_++];
		if (!m.null_entry)
			*mode = make_mode(m);
		return S_OK;
	}

      private:
	std::vector<DeckLinkSimMode> modes_;
	size_t next_ = 0;
};

/* A picture with its own buffer; the base of playout and input frames. */
template <class I, IID... IDS> class Frame : public ComObject<I, IDS...>
{
      public:
	// Takes a shared reference to the pixels instead of copying them. For input frames the
	// stream's buffer pool holds another reference, and the frame's share keeps the buffer from
	// being reused while the frame lives.
	Frame(long width, long height, long row_bytes, dl_code_t format, uint32_t flags,
	      Picture bytes)
	    : width_(width), height_(height), row_bytes_(row_bytes), format_(format), flags_(flags),
	      bytes_(std::move(bytes))
	{
	}
	long GetWidth() override { return width_; }
	long GetHeight() override { return height_; }
	long GetRowBytes() override { return row_bytes_; }
	dl_code_t GetPixelFormat() override { return format_; }
	uint32_t GetFlags() override { return flags_; }
	HRESULT GetBytes(void **buffer) override
	{
		if (!buffer)
			return E_POINTER;
		*buffer = bytes_->data();
		return S_OK;
	}
	// No frame carries a timecode: the pointer is cleared and S_FALSE says there is none, which
	// the FAILED macro does not treat as an error.
	HRESULT GetTimecode(uint32_t, IUnknown **timecode) override
	{
		if (timecode)
			*timecode = nullptr;
		return S_FALSE;
	}
	// Packets of an input frame are reached by querying it for
	// IID_IDeckLinkVideoFrameAncillaryPackets, not through this call.
	HRESULT GetAncillaryData(IUnknown **ancillary) override
	{
		if (ancillary)
			*ancillary = nullptr;
		return E_NOINTERFACE;
	}

      protected:
	long width_, height_, row_bytes_;
	dl_code_t format_;
	uint32_t flags_;
	Picture bytes_;
};

// Flags are stored and can be read back. Timecodes, user bits and ancillary data are accepted and
// dropped, so GetTimecode still reports none after a successful set.
class MutableFrame : public Frame<IDeckLinkMutableVideoFrame>
{
      public:
	using Frame::Frame;
	HRESULT SetFlags(uint32_t flags) override
	{
		flags_ = flags;
		return S_OK;
	}
	HRESULT SetTimecode(uint32_t, IUnknown *) override { return S_OK; }
	HRESULT SetTimecodeFromComponents(uint32_t, uint8_t, uint8_t, uint8_t, uint8_t,
					  uint32_t) override
	{
		return S_OK;
	}
	HRESULT SetAncillaryData(IUnknown *) override { return S_OK; }
	HRESULT SetTimecodeUserBits(uint32_t, uint32_t) override { return S_OK; }
};

// Holds a copy of one packet. The pointer from GetBytes leads into that copy and is good as long
// as the packet is referenced.
class AncillaryPacket : public ComObject<IDeckLinkAncillaryPacket>
{
      public:
	explicit AncillaryPacket(const DeckLinkSimAncillary &packet) : p_(packet) {}
	HRESULT GetBytes(dl_code_t format, const void **data, uint32_t *size) override
	{
		if (format != kAncillaryFormat8Bit)
			return E_INVALIDARG;
		// Either output may be null, so a caller can ask for the size alone.
		if (data)
			*data = p_.bytes.data();
		if (size)
			*size = (uint32_t)p_.bytes.size();
		return S_OK;
	}
	uint8_t GetDID() override { return p_.did; }
	uint8_t GetSDID() override { return p_.sdid; }

      private:
	DeckLinkSimAncillary p_;
};

// Hands out the packets in the order of the signal's list, each as a new object the caller
// releases. It has its own copy of the list and so does not depend on the frame it came from.
class AncillaryIterator : public ComObject<IDeckLinkAncillaryPacketIterator>
{
      public:
	explicit AncillaryIterator(const std::vector<DeckLinkSimAncillary> &packets)
	    : packets_(packets)
	{
	}
	HRESULT Next(IDeckLinkAncillaryPacket **packet) override
	{
		if (!packet)
			return E_POINTER;
		if (next_ >= packets_.size()) {
			*packet = nullptr;
			return S_FALSE;
		}
		*packet = new AncillaryPacket(packets_[next_++]);
		return S_OK;
	}

      private:
	std::vector<DeckLinkSimAncillary> packets_;
	size_t next_ = 0;
};

// An input frame that also offers its ancillary packets. The two bases each bring their own
// IUnknown, so reference counting and queries have to be tied together by hand.
class InputFrame : public Frame<IDeckLinkVideoInputFrame>,
		   public IDeckLinkVideoFrameAncillaryPackets
{
      public:
	InputFrame(long width, long height, long row_bytes, dl_code_t format, Picture bytes,
		   dl_time_t time, dl_time_t duration, dl_scale_t scale,
		   const std::vector<DeckLinkSimAncillary> &ancillary)
	    : Frame(width, height, row_bytes, format, 0, std::move(bytes)), time_(time),
	      duration_(duration), scale_(scale), ancillary_(ancillary)
	{
	}
	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		// Frame's own list of interfaces does not hold this one, so it is answered here with a
		// pointer to the second base and a counted reference.
		if (out && iid == IID_IDeckLinkVideoFrameAncillaryPackets) {
			Frame::AddRef();
			*out = static_cast<IDeckLinkVideoFrameAncillaryPackets *>(this);
			return S_OK;
		}
		return Frame::QueryInterface(iid, out);
	}
	// Overrides AddRef for both bases, and Release below does the same. One count therefore serves
	// both interfaces, and a reference taken through one pointer may be dropped through the other.
	ULONG AddRef() override { return Frame::AddRef(); }
	ULONG Release() override { return Frame::Release(); }
	// Converts from the mode's time scale to the one asked for, truncating. Frame 10 of a
	// 1001/60000 mode has time 10010; at a scale of 1000000000 that is 166833333. The product is
	// formed in 128 bits because large scales and long streams could exceed 64.
	HRESULT GetStreamTime(dl_time_t *time, dl_time_t *duration, dl_scale_t scale) override
	{
		if (!time || !duration || scale <= 0)
			return E_POINTER;
		*time = (dl_time_t)((__int128)time_ * scale / scale_);
		*duration = (dl_time_t)((__int128)duration_ * scale / scale_);
		return S_OK;
	}
	HRESULT GetPacketIterator(IDeckLinkAncillaryPacketIterator **iterator) override
	{
		if (!iterator)
			return E_POINTER;
		*iterator = new AncillaryIterator(ancillary_);
		return S_OK;
	}

      private:
	dl_time_t time_, duration_;
	dl_scale_t scale_;
	std::vector<DeckLinkSimAncillary> ancillary_;
};

class AudioPacket : public ComObject<IDeckLinkAudioInputPacket>
{
      public:
	AudioPacket(std::vector<int16_t> &&samples, uint32_t channels, int64_t time_ns)
	    : samples_(std::move(samples)), channels_(channels), time_ns_(time_ns)
	{
	}
	// Samples are interleaved, so 1600 values in two channels are 800 sample frames. The stream
	// makes no packet when the channel count is 0, which keeps the division valid.
	long GetSampleFrameCount() override { return (long)(samples_.size() / channels_); }
	HRESULT GetBytes(void **buffer) override
	{
		if (!buffer)
			return E_POINTER;
		*buffer = samples_.data();
		return S_OK;
	}
	// The time is kept in nanoseconds and truncated to the requested scale: 16666666 ns is 16666
	// at a scale of 1000000.
	HRESULT GetPacketTime(dl_time_t *time, dl_scale_t scale) override
	{
		if (!time || scale <= 0)
			return E_POINTER;
		*time = (dl_time_t)((__int128)time_ns_ * scale / 1000000000);
		return S_OK;
	}

      private:
	std::vector<int16_t> samples_;
	uint32_t channels_;
	int64_t time_ns_;
};

} // namespace

IDeckLinkDisplayMode *make_mode(const DeckLinkSimMode &mode)
{
	return new Mode(mode);
}

IDeckLinkDisplayModeIterator *make_mode_iterator(const std::vector<DeckLinkSimMode> &modes)
{
	return new ModeIterator(modes);
}

IDeckLinkMutableVideoFrame *make_frame(long width, long height, long row_bytes, dl_code_t format,
				       uint32_t flags)
{
	// Both factors are widened before multiplying, so the size does not overflow where long has 32
	// bits. The vector starts out zeroed.
	auto bytes = std::make_shared<std::vector<uint8_t>>((size_t)row_bytes * (size_t)height);
	return new MutableFrame(width, height, row_bytes, format, flags, std::move(bytes));
}

// The picture reference is moved in, so the pixels are not copied; the packet list is copied and
// stays as it was when the frame was made.
IDeckLinkVideoInputFrame *make_input_frame(long width, long height, long row_bytes,
					   dl_code_t format, Picture bytes, dl_time_t time,
					   dl_time_t duration, dl_scale_t scale,
					   const std::vector<DeckLinkSimAncillary> &ancillary)
{
	return new InputFrame(width, height, row_bytes, format, std::move(bytes), time, duration,
			      scale, ancillary);
}

// Takes over the sample vector, leaving the caller's one moved from. The channel count must be the
// one the samples were interleaved with.
IDeckLinkAudioInputPacket *make_audio_packet(std::vector<int16_t> &&samples, uint32_t channels,
					     int64_t time_ns)
{
	return new AudioPacket(std::move(samples), channels, time_ns);
}

} // namespace dlsim
