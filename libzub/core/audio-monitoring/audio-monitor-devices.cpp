// The playback devices a monitor can use: their enumeration for the host, and the
// comparison of device ids with "default" resolved to the default playback device.
#include "audio-monitor-internal.h"

#include "util/base.h"
#include "util/text-convert.h"

#include <string.h>
#include <string>

namespace
{

/* The id of the default playback device (console role); empty when it cannot be read. */
std::string default_render_id()
{
	std::string out;
	IMMDeviceEnumerator *enumerator = nullptr;
	// Nothing has been acquired yet, so returning the empty string leaves nothing to release.
	if (FAILED(wasapi_create_device_enumerator(&enumerator)))
		return out;
	IMMDevice *device = nullptr;
	if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device))) {
		wchar_t *id = nullptr;
		if (SUCCEEDED(device->GetId(&id))) {
			char utf8[512];
			os_wcs_to_utf8(id, 0, utf8, sizeof(utf8));
			out = utf8;
			// The id is allocated by GetId and belongs to the caller; it is freed once the UTF-8
			// copy exists.
			wasapi_mem_free(id);
		}
		device->Release();
	}
	enumerator->Release();
	return out;
}

} // namespace

bool audio_monitor_devices_match(const char *id1, const char *id2)
{
	if (!id1 || !id2)
		return false;
	// Only the exact word is looked up; other ids are compared as they are, including case.
	std::string a = strcmp(id1, "default") == 0 ? default_render_id() : id1;
	std::string b = strcmp(id2, "default") == 0 ? default_render_id() : id2;
	return a == b;
}

void zub_enum_audio_monitoring_devices(bool (*callback)(void *param, const char *name,
							const char *id),
				       void *param)
{
	if (!callback)
		return;
	IMMDeviceEnumerator *enumerator = nullptr;
	IMMDeviceCollection *collection = nullptr;
	UINT count = 0;
	if (FAILED(wasapi_create_device_enumerator(&enumerator)))
		return;
	// A failure skips the loop but still reaches the releases at the end.
	if (FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &collection)) ||
	    FAILED(collection->GetCount(&count)))
		count = 0;

	for (UINT i = 0; i < count; i++) {
		IMMDevice *device = nullptr;
		IPropertyStore *store = nullptr;
		wchar_t *w_id = nullptr;
		PROPVARIANT name;
		// Must precede the calls that can fail, as PropVariantClear runs on every path.
		PropVariantInit(&name);
		bool keep_going = true;

		// Stops at the first failing step; that device is left out and the enumeration goes on.
		if (SUCCEEDED(collection->Item(i, &device)) && SUCCEEDED(device->GetId(&w_id)) &&
		    SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store)) &&
		    SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &name)) && name.pwszVal) {
			// Both strings live only during the callback, which has to copy what it keeps.
			char utf8_name[512];
			char utf8_id[512];
			os_wcs_to_utf8(name.pwszVal, 0, utf8_name, sizeof(utf8_name));
			os_wcs_to_utf8(w_id, 0, utf8_id, sizeof(utf8_id));
			keep_going = callback(param, utf8_name, utf8_id);
		}

		PropVariantClear(&name);
		wasapi_mem_free(w_id);
		if (store)
			store->Release();
		if (device)
			device->Release();
		// Tested after the cleanup, so a callback that ends the enumeration leaves nothing of this
		// device behind.
		if (!keep_going)
			break;
	}

	if (collection)
		collection->Release();
	enumerator->Release();
}
