/* Device discovery: the list of attached devices and the change callbacks. */
#include "decklink-discovery.h"
#include "decklink-types.h"

#include "util/base.h"

#include <algorithm>

// Keeps the list of attached devices in step with the driver's notifications and tells the
// registered callbacks of each change. After StartSearch, an arriving device is read, listed and
// then announced; a removed one is announced first and dropped afterwards. The list holds one
// reference per device, and FindDeviceByHash hands out a further one that its caller must release.
// A recursive mutex guards list and callbacks and stays held while callbacks run, so a callback
// can still look up devices on the same thread.
DeckLinkDeviceDiscovery *deviceEnum = nullptr;

DeckLinkDeviceDiscovery::DeckLinkDeviceDiscovery()
{
	if (decklink_create_instance(CLSID_CDeckLinkDiscovery, IID_IDeckLinkDiscovery,
				     (void **)&discovery) != S_OK) {
		// A null discovery makes StartSearch fail and leaves the destructor nothing to do; the
		// device list then simply stays empty.
		discovery = nullptr;
		blog(LOG_INFO, "No blackmagic support");
	}
}

DeckLinkDeviceDiscovery::~DeckLinkDeviceDiscovery()
{
	if (discovery) {
		// Notifications are uninstalled before the list is emptied, so that none works on a list
		// being torn down.
		if (initialized)
			discovery->UninstallDeviceNotifications();
		for (DeckLinkDevice *device : devices)
			device->Release();
		devices.clear();
		discovery->Release();
	}
}

HRESULT DeckLinkDeviceDiscovery::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	if (iid == IID_IUnknown || iid == IID_IDeckLinkDeviceNotificationCallback) {
		*out = static_cast<IDeckLinkDeviceNotificationCallback *>(this);
		AddRef();
		return S_OK;
	}
	*out = nullptr;
	return E_NOINTERFACE;
}

ULONG DeckLinkDeviceDiscovery::AddRef()
{
	return ++refCount;
}

ULONG DeckLinkDeviceDiscovery::Release()
{
	const ULONG left = --refCount;
	if (left == 0)
		delete this;
	return left;
}

bool DeckLinkDeviceDiscovery::StartSearch()
{
	if (initialized)
		return false;
	const HRESULT result = discovery ? discovery->InstallDeviceNotifications(this) : E_FAIL;
	// A failed install leaves this false, so StartSearch can be tried again.
	initialized = result == S_OK;
	if (!initialized)
		blog(LOG_DEBUG, "Failed to start search for DeckLink devices");
	return initialized;
}

HRESULT DeckLinkDeviceDiscovery::DeckLinkDeviceArrived(IDeckLink *device)
{
	auto *newDev = new DeckLinkDevice(device);
	// Reading happens before the lock is taken, so slow driver queries do not hold up lookups. A
	// device whose names cannot be read is dropped, yet the driver is still told S_OK.
	if (!newDev->ReadAttributes()) {
		newDev->Release();
		return S_OK;
	}

	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	devices.push_back(newDev);
	// The loop walks the vector itself, so a callback must not add or remove registrations.
	for (const ChangeCallback &cb : callbacks)
		cb.callback(cb.param, newDev, true);
	return S_OK;
}

HRESULT DeckLinkDeviceDiscovery::DeckLinkDeviceRemoved(IDeckLink *device)
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	for (size_t i = 0; i < devices.size(); i++) {
		// The match is on the driver's pointer, not on the hash. The callbacks run before Release,
		// while the list's reference still keeps the device alive.
		if (devices[i]->GetDevice() == device) {
			for (const ChangeCallback &cb : callbacks)
				cb.callback(cb.param, devices[i], false);
			devices[i]->Release();
			devices.erase(devices.begin() + i);
			break;
		}
	}
	return S_OK;
}

void DeckLinkDeviceDiscovery::AddChangeCallback(DeviceChangeCallback callback, void *param)
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	const ChangeCallback cb = {callback, param};
	if (std::find(callbacks.begin(), callbacks.end(), cb) == callbacks.end())
		callbacks.push_back(cb);
}

void DeckLinkDeviceDiscovery::RemoveChangeCallback(DeviceChangeCallback callback, void *param)
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	const ChangeCallback cb = {callback, param};
	auto it = std::find(callbacks.begin(), callbacks.end(), cb);
	if (it != callbacks.end())
		callbacks.erase(it);
}

DeckLinkDevice *DeckLinkDeviceDiscovery::FindDeviceByHash(const char *hash)
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	for (DeckLinkDevice *device : devices) {
		// A null hash matches nothing. The reference is added under the lock, so a removal on
		// another thread cannot destroy the device before the caller has it.
		if (hash && device->DeviceHash() == hash) {
			device->AddRef();
			return device;
		}
	}
	return nullptr;
}

void DeckLinkDeviceDiscovery::FillDeviceList(zub_property_t *list)
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	for (DeckLinkDevice *device : devices)
		zub_property_list_add_string(list, device->DisplayName().c_str(),
					     device->DeviceHash().c_str());
}
