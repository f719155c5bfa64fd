// Endpoint objects of the audio endpoint stand-in: the device enumerator, devices,
// device collections, property stores and the hub of notification clients.
#include "wasapi-internal.h"

#include "util/base.h"

#include <stdlib.h>

namespace
{

using namespace wasapi;

// Answers property queries for one device from its name alone. MMDevice creates a store on each
// request and hands its single reference to the caller.
class PropertyStore : public ComObject<IPropertyStore, IID_IUnknown>
{
      public:
	explicit PropertyStore(const std::string &name) : name_(name) {}
	HRESULT GetValue(PROPERTYKEY key, PROPVARIANT *value) override
	{
		if (!value)
			return E_POINTER;
		// Any key other than the friendly name yields an empty value and S_OK, so callers must
		// look at vt before using the text.
		PropVariantInit(value);
		if (key != PKEY_Device_FriendlyName)
			return S_OK;
		value->pwszVal = dup_wide(name_);
		if (!value->pwszVal)
			return E_OUTOFMEMORY;
		// The type is set only once the copy exists, so a failed allocation leaves an empty value
		// behind. PropVariantClear frees the text.
		value->vt = VT_LPWSTR;
		return S_OK;
	}

      private:
	std::string name_;
};

// One endpoint as described when it was looked up. It holds its own Device, so it stays usable
// after the collection or enumerator it came from is gone.
class MMDevice : public ComObject<IMMDevice, IID_IUnknown>
{
      public:
	explicit MMDevice(const Device &device) : device_(device) {}
	HRESULT Activate(REFIID iid, DWORD cls_context, void *params, void **out) override
	{
		UNUSED_PARAMETER(cls_context);
		UNUSED_PARAMETER(params);
		if (!out)
			return E_POINTER;
		*out = nullptr;
		if (iid != IID_IAudioClient)
			return E_NOINTERFACE;
		HRESULT hr = script_fail("activate");
		if (FAILED(hr))
			return hr;
		// A scripted device may have been removed since this object was made, so its presence is
		// checked again at activation.
		if (device_.scripted && !script_device_present(device_.id))
			return AUDCLNT_E_DEVICE_INVALIDATED;
		*out = static_cast<IAudioClient *>(new (std::nothrow) AudioClient(device_));
		return *out ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT OpenPropertyStore(DWORD access, IPropertyStore **out) override
	{
		UNUSED_PARAMETER(access);
		if (!out)
			return E_POINTER;
		*out = new (std::nothrow) PropertyStore(device_.name);
		return *out ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT GetId(wchar_t **id) override
	{
		if (!id)
			return E_POINTER;
		*id = dup_wide(device_.id);
		return *id ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT GetState(DWORD *state) override
	{
		if (!state)
			return E_POINTER;
		*state = DEVICE_STATE_ACTIVE;
		return S_OK;
	}

      private:
	Device device_;
};

// A snapshot of the endpoints taken by EnumAudioEndpoints; devices that come or go later do not
// change its count or order.
class Collection : public ComObject<IMMDeviceCollection, IID_IUnknown>
{
      public:
	explicit Collection(std::vector<Device> devices) : devices_(std::move(devices)) {}
	HRESULT GetCount(UINT *count) override
	{
		if (!count)
			return E_POINTER;
		*count = (UINT)devices_.size();
		return S_OK;
	}
	// Builds a new MMDevice on every call, so asking twice for the same index gives two separate
	// objects, each to be released.
	HRESULT Item(UINT index, IMMDevice **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		if (index >= devices_.size())
			return E_INVALIDARG;
		*out = new (std::nothrow) MMDevice(devices_[index]);
		return *out ? S_OK : E_OUTOFMEMORY;
	}

      private:
	std::vector<Device> devices_;
};

// The entry point to devices and notifications. The choice between the script and PulseAudio is
// made at creation and passed along with every lookup and registration, so one enumerator does not
// mix the two.
class Enumerator : public ComObject<IMMDeviceEnumerator, IID_IUnknown>
{
      public:
	explicit Enumerator(bool scripted) : scripted_(scripted) {}
	HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD state_mask,
				   IMMDeviceCollection **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		std::vector<Device> devices;
		// The devices listed here count as active, so a mask without that bit succeeds with an
		// empty collection instead of failing.
		if (state_mask & DEVICE_STATE_ACTIVE) {
			HRESULT hr = backend_list(scripted_, flow, devices);
			if (FAILED(hr))
				return hr;
		}
		*out = new (std::nothrow) Collection(std::move(devices));
		return *out ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		Device d;
		HRESULT hr = backend_default(scripted_, flow, role, d);
		if (FAILED(hr))
			return hr;
		*out = new (std::nothrow) MMDevice(d);
		return *out ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT GetDevice(const wchar_t *id, IMMDevice **out) override
	{
		if (!out || !id)
			return E_POINTER;
		*out = nullptr;
		Device d;
		// Ids are kept as UTF-8 inside and are wide only at the interface; GetId does the opposite
		// conversion.
		HRESULT hr = backend_find(scripted_, narrow(id), d);
		if (FAILED(hr))
			return hr;
		*out = new (std::nothrow) MMDevice(d);
		return *out ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient *client) override
	{
		if (!client)
			return E_POINTER;
		HRESULT hr = script_fail("register");
		if (FAILED(hr))
			return hr;
		notify_register(client, scripted_);
		return S_OK;
	}
	HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient *client) override
	{
		if (!client)
			return E_POINTER;
		return notify_unregister(client) ? S_OK : E_NOTFOUND;
	}

      private:
	bool scripted_;
};

// One registration. It holds a reference to the client, taken in notify_register and given back in
// notify_unregister.
struct Listener {
	IMMNotificationClient *client;
	bool scripted;
};

// Guards listeners. It is recursive because notify_default holds it during the callbacks, and a
// callback may register or unregister on the same thread, which would deadlock on a plain mutex.
std::recursive_mutex hub_mutex;
std::vector<Listener> listeners;

} // namespace

namespace wasapi
{

void notify_register(IMMNotificationClient *client, bool scripted)
{
	bool first_pulse = false;
	{
		std::lock_guard<std::recursive_mutex> lock(hub_mutex);
		client->AddRef();
		listeners.push_back({client, scripted});
		if (!scripted) {
			size_t n = 0;
			for (const Listener &l : listeners)
				n += !l.scripted;
			// The new listener is already counted, so 1 means it is the first that needs
			// PulseAudio watched. Two scripted listeners and this one still give 1.
			first_pulse = n == 1;
		}
	}
	if (first_pulse)
		pulse_watch(true);
}

// Removes one registration, so a client registered twice needs two calls. Returns false for an
// unknown client.
bool notify_unregister(IMMNotificationClient *client)
{
	bool last_pulse = false;
	bool found = false;
	{
		std::lock_guard<std::recursive_mutex> lock(hub_mutex);
		for (auto it = listeners.begin(); it != listeners.end(); ++it) {
			if (it->client != client)
				continue;
			bool scripted = it->scripted;
			listeners.erase(it);
			found = true;
			if (!scripted) {
				last_pulse = true;
				// Stays true only if each remaining listener is scripted, or none remain; then
				// nobody needs the PulseAudio watch any longer.
				for (const Listener &l : listeners)
					last_pulse &= l.scripted;
			}
			// erase has made the iterator invalid, so the loop must not go on.
			break;
		}
	}
	if (last_pulse)
		pulse_watch(false);
	// Drops the registration's reference after the lock block, as this may be the last one and
	// destroy the client.
	if (found)
		client->Release();
	return found;
}

void notify_default(bool scripted, EDataFlow flow, ERole role, const wchar_t *id)
{
	std::lock_guard<std::recursive_mutex> lock(hub_mutex);
	// Callbacks may change listeners, which would break a loop running over it directly, so the
	// loop runs over a copy. Since the lock is held throughout, an unregister on another thread
	// waits until this round is over.
	std::vector<Listener> copy = listeners;
	for (const Listener &l : copy) {
		// Listeners hear only about changes from the back end their enumerator was created for.
		if (l.scripted == scripted)
			l.client->OnDefaultDeviceChanged(flow, role, id);
	}
}

} // namespace wasapi

HRESULT wasapi_create_device_enumerator(IMMDeviceEnumerator **out)
{
	if (!out)
		return E_POINTER;
	*out = nullptr;
	HRESULT hr = script_fail("enumerator");
	if (FAILED(hr))
		return hr;
	// Decided anew for each enumerator, while the notice below is logged once per process.
	bool scripted = backend_scripted();
	static std::once_flag logged;
	std::call_once(logged, [] {
		blog(LOG_INFO, "wasapi stand-in: audio endpoints come from PulseAudio or a test "
			       "script; this is not Windows audio");
	});
	*out = new (std::nothrow) Enumerator(scripted);
	return *out ? S_OK : E_OUTOFMEMORY;
}
