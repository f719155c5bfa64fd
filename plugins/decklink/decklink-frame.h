/* A picture buffer the driver can convert into: owned by the capture instance and
 * deleted directly, never through Release. */
#pragma once

#include "decklink-api.h"

#include <vector>

/* Presents a block of memory to the driver as a video frame: size, row bytes and pixel format are
   fixed at construction, and the pixels are written through the pointer from GetBytes. Timecodes
   and ancillary data are not kept. AddRef and Release do not count, so the owner must keep the
   frame alive for as long as the driver uses it. */
class ZUBVideoFrame : public IDeckLinkMutableVideoFrame
{
      public:
	/* Row bytes are width x 2 for '2vuy' and width x 4 for 'BGRA'. */
	ZUBVideoFrame(long width, long height, dl_code_t pixelFormat);
	virtual ~ZUBVideoFrame() = default;

	HRESULT QueryInterface(REFIID, void **out) override
	{
		if (out)
			*out = nullptr;
		return E_NOINTERFACE;
	}
	ULONG AddRef() override { return 1; }
	ULONG Release() override { return 1; }
	long GetWidth() override { return width; }
	long GetHeight() override { return height; }
	long GetRowBytes() override { return rowBytes; }
	dl_code_t GetPixelFormat() override { return pixelFormat; }
	uint32_t GetFlags() override { return flags; }
	HRESULT GetBytes(void **buffer) override
	{
		*buffer = data.data();
		return S_OK;
	}
	HRESULT GetTimecode(uint32_t, IUnknown **) override { return E_NOINTERFACE; }
	HRESULT GetAncillaryData(IUnknown **) override { return E_NOINTERFACE; }
	HRESULT SetFlags(uint32_t newFlags) override
	{
		flags = newFlags;
		return S_OK;
	}
	/* The setters for timecode and ancillary data report success but discard their values, while
	   the getters above answer E_NOINTERFACE. */
	HRESULT SetTimecode(uint32_t, IUnknown *) override { return S_OK; }
	HRESULT SetTimecodeFromComponents(uint32_t, uint8_t, uint8_t, uint8_t, uint8_t,
					  uint32_t) override
	{
		return S_OK;
	}
	HRESULT SetAncillaryData(IUnknown *) override { return S_OK; }
	HRESULT SetTimecodeUserBits(uint32_t, uint32_t) override { return S_OK; }

      private:
	uint32_t flags = 0;
	dl_code_t pixelFormat;
	long width;
	long height;
	/* Must stay declared before data: members are initialised in declaration order, and the
	   buffer's size is computed from rowBytes. */
	long rowBytes;
	std::vector<uint8_t> data;
};

/* A 1920 x 1080 frame has rows of 3840 bytes and 4,147,200 bytes in all as '2vuy'; as 'BGRA' both
   figures double. */
inline ZUBVideoFrame::ZUBVideoFrame(long width_, long height_, dl_code_t pixelFormat_)
    : pixelFormat(pixelFormat_), width(width_), height(height_),
      rowBytes(width_ * (pixelFormat_ == kPixel8BitBGRA ? 4 : 2)),
      data((size_t)rowBytes * (size_t)height_)
{
}
