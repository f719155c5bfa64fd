/* The process-wide list of attached DeckLink devices, kept from the driver's arrival and
 * removal notifications, and the callbacks that follow it. */
#pragma once

#include "decklink-device.h"

#include "zub-properties.h"

#include <mutex>
#include <vector>

/* Called with the discovery's lock held, on the notification thread: added is true on
 * arrival, false on removal.  A callback that takes a lock of its own takes it second. */
typedef void (*DeviceChangeCallback)(void *param, DeckLinkDevice *device, bool added);

class DeckLinkDeviceDiscovery : public IDeckLinkDeviceNotificationCallback
{
      public:
	/* Creates the driver's discovery object; logs "No blackmagic support" without one. */
	DeckLinkDeviceDiscovery();
	virtual ~DeckLinkDeviceDiscovery();

	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;
	HRESULT DeckLinkDeviceArrived(IDeckLink *device) override;
	HRESULT DeckLinkDeviceRemoved(IDeckLink *device) override;

	/* Installs the notifications once; false when already started or when it fails. */
	bool StartSearch();
	/* Registers a pair once; removal removes the first equal pair. */
	void AddChangeCallback(DeviceChangeCallback callback, void *param);
	void RemoveChangeCallback(DeviceChangeCallback callback, void *param);
	/* The first device whose hash equals hash exactly, with a new reference; or null. */
	DeckLinkDevice *FindDeviceByHash(const char *hash);
	/* Adds display name -> hash for each device, in list order. */
	void FillDeviceList(zub_property_t *list);

      private:
	struct ChangeCallback {
		DeviceChangeCallback callback;
		void *param;
		bool operator==(const ChangeCallback &o) const
		{
			return callback == o.callback && param == o.param;
		}
	};

	IDeckLinkDiscovery *discovery = nullptr;
	std::atomic<ULONG> refCount{1};
	bool initialized = false;
	std::recursive_mutex deviceMutex;
	std::vector<DeckLinkDevice *> devices;
	std::vector<ChangeCallback> callbacks;
};
