// The two source type records of the module and their callbacks: names, creation and
// destruction, settings, defaults and the property list with the endpoint choice.
#include "wasapi-records.h"
#include "wasapi-source.h"

#include "util/base.h"
#include "util/text-convert.h"

namespace
{

/* Icons the host shows for the two types. */
constexpr uint32_t icon_audio_input = 4;
constexpr uint32_t icon_audio_output = 5;

const char *wasapi_input_get_name(void *)
{
	return module_text("AudioInput");
}

const char *wasapi_output_get_name(void *)
{
	return module_text("AudioOutput");
}

// The constructor throws a text for failed events, threads or notifier and an HRError for failed
// COM steps, hence the two handlers. Either way the error is logged and the create callback
// returns null instead of letting that exception reach the host.
void *CreateWASAPISource(zub_data_t *settings, zub_source_t *source, bool input)
{
	try {
		return new WASAPISource(settings, source, input);
	} catch (const char *error) {
		blog(LOG_ERROR, "[CreateWASAPISource] %s", error);
	} catch (const HRError &error) {
		blog(LOG_ERROR, "[CreateWASAPISource] %s: %lX", error.str,
		     (unsigned long)(uint32_t)error.hr);
	}
	return nullptr;
}

void *wasapi_input_create(zub_data_t *settings, zub_source_t *source)
{
	return CreateWASAPISource(settings, source, true);
}

void *wasapi_output_create(zub_data_t *settings, zub_source_t *source)
{
	return CreateWASAPISource(settings, source, false);
}

void wasapi_destroy(void *data)
{
	// data must be the pointer that create returned; the cast restores its type so that the
	// destructor, which stops capture, runs.
	delete static_cast<WASAPISource *>(data);
}

void wasapi_update(void *data, zub_data_t *settings)
{
	static_cast<WASAPISource *>(data)->Update(settings);
}

// Input and output defaults differ only in device timing: false here, true for output. The id
// "default" is the value UpdateSettings recognises as following the system default.
void wasapi_input_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_string(settings, "device_id", "default");
	zub_data_set_default_bool(settings, "use_device_timing", false);
}

void wasapi_output_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_string(settings, "device_id", "default");
	zub_data_set_default_bool(settings, "use_device_timing", true);
}

// Needs no instance, only the direction, and lists the endpoints afresh on each call, so the
// choice reflects what is active at that moment.
zub_properties_t *get_properties(bool input)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *device =
	    zub_properties_add_list(props, "device_id", module_text("Device"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);

	std::vector<AudioDeviceInfo> devices;
	GetWASAPIAudioDevices(devices, input);
	// The default entry is offered only when an active endpoint exists: three endpoints give four
	// items, none gives an empty list.
	if (!devices.empty())
		zub_property_list_add_string(device, module_text("Default"), "default");
	for (const AudioDeviceInfo &d : devices)
		zub_property_list_add_string(device, d.name.c_str(), d.id.c_str());

	zub_properties_add_bool(props, "use_device_timing", module_text("UseDeviceTiming"));
	return props;
}

zub_properties_t *wasapi_input_get_properties(void *)
{
	return get_properties(true);
}

zub_properties_t *wasapi_output_get_properties(void *)
{
	return get_properties(false);
}

struct zub_source_info make_info(bool input)
{
	// Zeroed first, so a callback that is not assigned below stays null.
	struct zub_source_info info = {};
	info.id = input ? "wasapi_input_capture" : "wasapi_output_capture";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_AUDIO | ZUB_SOURCE_DO_NOT_DUPLICATE;
	// Loopback captures what the endpoint plays, so monitoring this source there would feed its
	// own sound back into the capture.
	if (!input)
		info.output_flags |= ZUB_SOURCE_DO_NOT_SELF_MONITOR;
	info.get_name = input ? wasapi_input_get_name : wasapi_output_get_name;
	info.create = input ? wasapi_input_create : wasapi_output_create;
	info.destroy = wasapi_destroy;
	info.get_defaults = input ? wasapi_input_get_defaults : wasapi_output_get_defaults;
	info.get_properties = input ? wasapi_input_get_properties : wasapi_output_get_properties;
	info.update = wasapi_update;
	info.icon_type = input ? icon_audio_input : icon_audio_output;
	return info;
}

} // namespace

const struct zub_source_info wasapi_input_capture = make_info(true);
const struct zub_source_info wasapi_output_capture = make_info(false);

void GetWASAPIAudioDevices(std::vector<AudioDeviceInfo> &devices, bool input)
{
	// Cleared before anything can fail, so a caller's old entries do not survive a failed listing.
	devices.clear();
	IMMDeviceEnumerator *enumerator = nullptr;
	IMMDeviceCollection *collection = nullptr;
	// The throws below stay inside this function: the catch logs them and control falls through to
	// the releases at the end. Both pointers start null so that those releases can tell what was
	// obtained.
	try {
		HRESULT hr = wasapi_create_device_enumerator(&enumerator);
		if (FAILED(hr))
			throw HRError("Failed to create enumerator", hr);
		hr = enumerator->EnumAudioEndpoints(input ? eCapture : eRender, DEVICE_STATE_ACTIVE,
						    &collection);
		if (FAILED(hr))
			throw HRError("Failed to enumerate devices", hr);
		UINT count = 0;
		hr = collection->GetCount(&count);
		if (FAILED(hr))
			throw HRError("Failed to get device count", hr);

		// One unreadable endpoint does not end the listing: with a count of 4 and Item failing for
		// index 1, entries 0, 2 and 3 are kept in that order. Every path that got a device must
		// release it.
		for (UINT i = 0; i < count; i++) {
			IMMDevice *device = nullptr;
			if (FAILED(collection->Item(i, &device)))
				continue;
			wchar_t *w_id = nullptr;
			// The id is what the setting stores, so an endpoint without one could not be chosen
			// and is left out.
			if (FAILED(device->GetId(&w_id)) || !w_id || !*w_id) {
				wasapi_mem_free(w_id);
				device->Release();
				continue;
			}
			AudioDeviceInfo info;
			char *utf8 = nullptr;
			// The id arrives as wide text while settings hold UTF-8. The two buffers have
			// different owners, so each goes back through its own free function.
			os_wcs_to_utf8_ptr(w_id, 0, &utf8);
			info.id = utf8 ? utf8 : "";
			bfree(utf8);
			wasapi_mem_free(w_id);

			IPropertyStore *store = nullptr;
			// The friendly name is optional: if the store or the value cannot be read, the name
			// stays empty and the endpoint is still listed.
			if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store))) {
				PROPVARIANT name;
				// Initialised before GetValue so that PropVariantClear is valid even when the read
				// fails.
				PropVariantInit(&name);
				if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &name)) &&
				    name.pwszVal) {
					utf8 = nullptr;
					os_wcs_to_utf8_ptr(name.pwszVal, 0, &utf8);
					info.name = utf8 ? utf8 : "";
					bfree(utf8);
				}
				PropVariantClear(&name);
				store->Release();
			}
			device->Release();
			devices.push_back(info);
		}
	} catch (const HRError &error) {
		blog(LOG_WARNING, "[GetWASAPIAudioDevices] %s: %lX", error.str,
		     (unsigned long)(uint32_t)error.hr);
	}
	if (collection)
		collection->Release();
	if (enumerator)
		enumerator->Release();
}
