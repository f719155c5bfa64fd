/* The video and audio device lists with their capability ranges. */
#include "dshow-base.hpp"
#include "dshow-enum.hpp"
#include "encoded-device.hpp"
#include "separate-audio.hpp"

namespace DShow
{

namespace
{

/* The one range of a transport-stream device. */
void AddFixedRecord(std::vector<VideoDevice> &devices, const EncodedDevice &record,
		    const wchar_t *name, const wchar_t *path)
{
	VideoDevice device;
	device.name = name;
	// The path may be null, which a std::wstring cannot be assigned from.
	device.path = path ? path : L"";
	device.audioAttached = true;
	device.separateAudioFilter = false;
	VideoInfo info;
	info.minWidth = info.maxWidth = (int)record.width;
	info.minHeight = info.maxHeight = (int)record.height;
	// Minimum and maximum are equal throughout, so the device offers exactly one size and one
	// interval.
	info.granularityX = info.granularityY = 1;
	info.minInterval = info.maxInterval = record.frameInterval;
	info.format = record.videoFormat;
	device.caps.push_back(info);
	devices.push_back(std::move(device));
}

// Tries the known encoded devices by name, then a regular capture pin, then two known pin names.
// It returns true on every path, so a device that cannot be used is left out without ending the
// enumeration.
bool EnumVideoDevice(void *param, IBaseFilter *filter, const wchar_t *name, const wchar_t *path)
{
	auto &devices = *static_cast<std::vector<VideoDevice> *>(param);
	// The name is checked before any pin, so a known device gets its fixed record whatever its
	// pins report.
	if (const EncodedDevice *record = EncodedDeviceByName(name, false)) {
		AddFixedRecord(devices, *record, name, path);
		return true;
	}

	ComPtr<IPin> pin;
	if (!GetFilterPin(filter, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
			  pin.Assign())) {
		// Without a video capture pin, an output pin named 656 or TS Out still identifies an
		// encoded device. A filter with neither is not listed.
		if (GetPinByName(filter, PINDIR_OUTPUT, L"656", pin.Assign()))
			AddFixedRecord(devices, encodedDevice656, name, path);
		else if (GetPinByName(filter, PINDIR_OUTPUT, L"TS Out", pin.Assign()))
			AddFixedRecord(devices, encodedDeviceTSOut, name, path);
		return true;
	}

	VideoDevice device;
	if (!EnumVideoCaps(pin, device.caps))
		return true;

	ComPtr<IPin> audioPin;
	// Audio on the same filter takes precedence. Only when there is none is a separate filter
	// looked up by device path, and separateAudioFilter records that second case.
	device.audioAttached = GetFilterPin(filter, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE,
					    PINDIR_OUTPUT, audioPin.Assign());
	if (!device.audioAttached) {
		// Only the existence of the filter matters here; the reference is dropped at the end of
		// the block.
		ComPtr<IBaseFilter> audioFilter;
		bool found = FindCorrespondingAudioFilter(path, audioFilter.Assign());
		device.audioAttached = found;
		device.separateAudioFilter = found;
	}
	device.name = name;
	device.path = path ? path : L"";
	devices.push_back(std::move(device));
	return true;
}

// Lists a device only if it has an audio capture pin with readable caps; like EnumVideoDevice it
// returns true for the others, so the enumeration goes on.
bool EnumAudioDevice(void *param, IBaseFilter *filter, const wchar_t *name, const wchar_t *path)
{
	auto &devices = *static_cast<std::vector<AudioDevice> *>(param);
	ComPtr<IPin> pin;
	if (!GetFilterPin(filter, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
			  pin.Assign()))
		return true;
	AudioDevice device;
	if (!EnumAudioCaps(pin, device.caps))
		return true;
	device.name = name;
	device.path = path ? path : L"";
	devices.push_back(std::move(device));
	return true;
}

} // namespace

bool Device::EnumVideoDevices(std::vector<VideoDevice> &devices)
{
	// Clearing first keeps results of an earlier call out of the list, since the callback only
	// appends.
	devices.clear();
	return EnumDevices(CLSID_VideoInputDeviceCategory, EnumVideoDevice, &devices);
}

bool Device::EnumAudioDevices(std::vector<AudioDevice> &devices)
{
	devices.clear();
	// The vector travels as a void pointer, so its type must match the cast in EnumAudioDevice.
	return EnumDevices(CLSID_AudioInputDeviceCategory, EnumAudioDevice, &devices);
}

} // namespace DShow
