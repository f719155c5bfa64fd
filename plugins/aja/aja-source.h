/* The capture source "aja_source": one instance per source, its capture thread paced by the
 * input's vertical interrupts, the wire-format detection and the type's callbacks. */
#pragma once

#include "aja-settings.h"

#include "zub-properties.h"
#include "zub-source.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace aja
{

/* A page-aligned host buffer for card DMA. */
class PageBuffer
{
      public:
	PageBuffer() = default;
	~PageBuffer() { Free(); }
	PageBuffer(const PageBuffer &) = delete;
	PageBuffer &operator=(const PageBuffer &) = delete;
	/* Frees the old bytes and allocates size zeroed ones; false (and empty) on failure. */
	bool Allocate(size_t size);
	void Free();
	uint8_t *Data() const { return mData; }
	ULWord *Words() const { return reinterpret_cast<ULWord *>(mData); }
	size_t Size() const { return mSize; }

      private:
	uint8_t *mData = nullptr;
	size_t mSize = 0;
};

/* Set once any source has configured its route; cleared when a source changes card.
 * Written by the updates of several sources on several threads. */
std::atomic<bool> &RouteConfigured();

class AJASource
{
      public:
	static constexpr size_t kAudioBufferSize = 0x64400;

	explicit AJASource(zub_source_t *source);
	~AJASource();

	/* Creates the capture thread's slot when absent; with start, sets the running flag
	 * and starts the thread unless it runs. */
	void LaunchCaptureThread(bool start);
	/* Clears the running flag and joins the thread (without limit). */
	void EndCaptureThread();
	bool CaptureRunning();

	/* Reads what arrives on the selection's inputs: video format, pixel format and the
	 * SDI payload identifiers.  False without input sources. */
	bool ReadWireFormats(NTV2DeviceID id, IOSelection io, NTV2VideoFormat &videoFormat,
			     NTV2FrameBufferFormat &pixelFormat, std::vector<VpidInfo> &vpids);
	/* Hands the core a frame of the pattern (8: black) in the formats. */
	void GenerateTestPattern(NTV2VideoFormat videoFormat, NTV2FrameBufferFormat pixelFormat,
				 NTV2TestPatternSelect pattern);

	zub_source_t *mSource;
	std::string mSourceName;
	std::string mCardID;
	uint16_t mCardIndex = 0;
	CNTV2Card *mCard = nullptr;
	SourceSettings mSourceProps;
	NTV2XptConnections mCrosspoints;
	PageBuffer mVideoBuffer, mAudioBuffer;

      private:
	void CaptureThread(std::string name);
	void ResetVideoBuffer(NTV2VideoFormat videoFormat, NTV2FrameBufferFormat pixelFormat);
	/* timestamp: when the card had the frame (os_gettime_ns). */
	void OutputFrame(const uint8_t *data, NTV2VideoFormat frameFormat,
			 NTV2VideoFormat colourFormat, NTV2FrameBufferFormat pixelFormat,
			 uint64_t timestamp);

	std::mutex mMutex; /* guards mRunning */
	bool mRunning = false;
	bool mThreadCreated = false;
	std::thread mThread;
	std::vector<uint8_t> mTestPattern;
};

/* The type's callbacks (registered in aja-records.cpp). */
void *aja_source_create(zub_data_t *settings, zub_source_t *source);
void aja_source_destroy(void *data);
void aja_source_update(void *data, zub_data_t *settings);
zub_properties_t *aja_source_get_properties(void *data);
void aja_source_show(void *data);
void aja_source_hide(void *data);
void aja_source_activate(void *data);
void aja_source_deactivate(void *data);
void aja_source_save(void *data, zub_data_t *settings);
bool aja_source_device_changed(void *data, zub_properties_t *props, zub_property_t *list,
			       zub_data_t *settings);
bool aja_io_selection_changed(void *data, zub_properties_t *props, zub_property_t *list,
			      zub_data_t *settings);
/* Fills the device list with every card that can capture (no T-TAP Pro). */
void FillInputDevices(zub_property_t *list);

} // namespace aja
