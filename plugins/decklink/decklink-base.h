/* The common part of the capture source and the playout output: at most one device
 * instance, the discovery it finds devices in, the activation lock and count, and the
 * video and audio settings the instance reads when it starts. */
#pragma once

#include "decklink-discovery.h"

#include <atomic>
#include <mutex>

class DeckLinkDeviceInstance;

class DecklinkBase
{
      public:
	explicit DecklinkBase(DeckLinkDeviceDiscovery *discovery_) : discovery(discovery_) {}
	virtual ~DecklinkBase();
	DecklinkBase(const DecklinkBase &) = delete;
	DecklinkBase &operator=(const DecklinkBase &) = delete;

	/* Capture form; the base refuses. */
	virtual bool Activate(DeckLinkDevice *device, long long modeId, int videoConnection,
			      int audioConnection);
	/* Playout form; the base refuses. */
	virtual bool Activate(DeckLinkDevice *device, long long modeId);
	virtual void Deactivate() = 0;

	/* The current instance (not counted; valid under the owner's lock or while nothing
	 * else activates), or null. */
	DeckLinkDeviceInstance *GetInstance() const { return instance; }
	/* The instance's device, or null without an instance. */
	DeckLinkDevice *Device() const;

	int GetPixelFormat() const { return pixelFormat; }
	void SetPixelFormat(int format) { pixelFormat = format; }
	int GetColorSpace() const { return colorSpace; }
	void SetColorSpace(int space) { colorSpace = space; }
	int GetColorRange() const { return colorRange; }
	void SetColorRange(int range) { colorRange = range; }
	int GetChannelFormat() const { return channelFormat; }
	void SetChannelFormat(int format) { channelFormat = format; }

      protected:
	/* Drops the instance's reference (under the lock). */
	void ReleaseInstance();
	/* Stops what the instance runs: its capture or its output (under the lock). */
	virtual void EndInstance() = 0;
	/* Stops and releases the instance and lowers the activation count (under the lock);
	 * deactivation and destruction end this way. */
	void DropInstance();

	DeckLinkDeviceInstance *instance = nullptr;
	DeckLinkDeviceDiscovery *discovery;
	std::recursive_mutex deviceMutex;
	std::atomic<int> activateRefs{0};
	int pixelFormat = (int)kPixel8BitYUV;
	int colorSpace = 0;
	int colorRange = 0;
	int channelFormat = 2;
};
