/* Device enumeration, device filter lookup and the capabilities of pins. */
#include "dshow-enum.hpp"
#include "dshow-base.hpp"
#include "dshow-formats.hpp"
#include "dshow-media-type.hpp"
#include "log.hpp"

#include <algorithm>
#include <mutex>
#include <string>

namespace DShow
{

namespace
{

// Walks the system's capture devices and the capabilities of a pin, handing each item to a plain
// function with a void pointer for its state. EnumDevices drives the callbacks FindDeckLinkVideo
// and FindFilter, and GetDeviceFilter uses the latter to pick one device. EnumPinCaps drives
// VideoCapsCallback and AudioCapsCallback, which turn raw capability blocks into VideoInfo and
// AudioInfo entries. The mutex guards deckLinkVideoPresent, which an audio enumeration resets and
// refills before it reads it.
std::recursive_mutex enumMutex;
bool deckLinkVideoPresent = false;

/* Largest capability count and block size the library accepts from a device. */
constexpr int maxCaps = 4096;

/* Frame interval assumed for types offered without capabilities (59.94 fps). */
constexpr long long defaultInterval = 166833;

// Runs in the nested video pass of an audio enumeration. The first match settles the question, so
// false ends that pass early.
bool FindDeckLinkVideo(void *, IBaseFilter *, const wchar_t *name, const wchar_t *)
{
	if (wcsstr(name, L"Decklink")) {
		deckLinkVideoPresent = true;
		return false;
	}
	return true;
}

// The state FindFilter works on: name must not be null, and an empty one matches any device, while
// path may be null.
struct FilterSearch {
	const wchar_t *name;
	const wchar_t *path;
	ComPtr<IBaseFilter> filter;
};

bool FindFilter(void *param, IBaseFilter *filter, const wchar_t *name, const wchar_t *path)
{
	auto *search = static_cast<FilterSearch *>(param);
	// A different name keeps the enumeration going without touching the filter found so far.
	if (*search->name && wcscmp(name, search->name) != 0)
		return true;
	// Each name match replaces the previous one, and only an equal path stops the search. With two
	// devices called "Cam" at paths A and B, asking for path A stops at the first, while asking
	// for path C ends with the second. The ComPtr takes its own reference because the filter is
	// only borrowed for the call.
	search->filter = filter;
	return !(path && search->path && wcscmp(path, search->path) == 0);
}

bool VideoCapsCallback(void *param, const AM_MEDIA_TYPE &type, const BYTE *capsBlock)
{
	auto &caps = *static_cast<std::vector<VideoInfo> *>(param);
	VideoInfo info;
	// Returning true skips just this type; the remaining capabilities are still visited.
	if (type.formattype != FORMAT_VideoInfo || !VideoFormatFromMediaType(&type, info.format))
		return true;
	const BITMAPINFOHEADER *bmi = GetBitmapInfoHeader(type);
	if (!bmi)
		return true;
	if (capsBlock) {
		const auto *vscc = reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS *>(capsBlock);
		info.minWidth = vscc->MinOutputSize.cx;
		info.maxWidth = vscc->MaxOutputSize.cx;
		info.minHeight = vscc->MinOutputSize.cy;
		info.maxHeight = vscc->MaxOutputSize.cy;
		// One zero among the four limits discards them all in favour of the bitmap's size: a range
		// of 0x0 to 1920x1080 with a 1280x720 bitmap becomes exactly 1280x720.
		if (!info.minWidth || !info.maxWidth || !info.minHeight || !info.maxHeight) {
			info.minWidth = info.maxWidth = bmi->biWidth;
			info.minHeight = info.maxHeight = bmi->biHeight;
		}
		// Steps of 0 or 1 both become 1, so the stored granularity is at least 1; a step of 8
		// stays 8.
		info.granularityX = vscc->OutputGranularityX > 1 ? vscc->OutputGranularityX : 1;
		info.granularityY = vscc->OutputGranularityY > 1 ? vscc->OutputGranularityY : 1;
		info.minInterval = vscc->MinFrameInterval;
		info.maxInterval = vscc->MaxFrameInterval;
	} else {
		info.minWidth = info.maxWidth = bmi->biWidth;
		info.minHeight = info.maxHeight = bmi->biHeight;
		info.minInterval = info.maxInterval = defaultInterval;
	}
	caps.push_back(info);
	return true;
}

bool AudioCapsCallback(void *param, const AM_MEDIA_TYPE &type, const BYTE *capsBlock)
{
	auto &caps = *static_cast<std::vector<AudioInfo> *>(param);
	// Unlike the video callback, this one needs a capability block, so a pin that offers only
	// plain media types adds no audio entries.
	if (type.formattype != FORMAT_WaveFormatEx || !type.pbFormat ||
	    type.cbFormat < sizeof(WAVEFORMATEX) || !capsBlock)
		return true;
	const auto *wfx = reinterpret_cast<const WAVEFORMATEX *>(type.pbFormat);
	const auto *ascc = reinterpret_cast<const AUDIO_STREAM_CONFIG_CAPS *>(capsBlock);
	AudioInfo info;
	info.minChannels = (int)ascc->MinimumChannels;
	info.maxChannels = (int)ascc->MaximumChannels;
	info.channelsGranularity = (int)ascc->ChannelsGranularity;
	info.minSampleRate = (int)ascc->MinimumSampleFrequency;
	info.maxSampleRate = (int)ascc->MaximumSampleFrequency;
	info.sampleRateGranularity = (int)ascc->SampleFrequencyGranularity;
	// Only the bit depth decides: 16 gives PCM16, 32 gives Float32, and 24, for example, gives
	// Any.
	info.format = wfx->wBitsPerSample == 16   ? AudioFormat::PCM16
		      : wfx->wBitsPerSample == 32 ? AudioFormat::Float32
						  : AudioFormat::Any;
	caps.push_back(info);
	return true;
}

} // namespace

bool EnumDevices(const GUID &category, EnumDeviceCallback callback, void *param)
{
	// Recursive because the audio case calls this function again on the same thread while the lock
	// is held; a plain mutex would hang there.
	std::lock_guard<std::recursive_mutex> lock(enumMutex);
	const bool audio = category == CLSID_AudioInputDeviceCategory;
	// The flag must be fresh before the audio loop reads it. The nested call has the video
	// category, so the recursion ends after one level. If that call fails, the flag stays false
	// and DeckLink audio inputs are left out.
	if (audio) {
		deckLinkVideoPresent = false;
		EnumDevices(CLSID_VideoInputDeviceCategory, FindDeckLinkVideo, nullptr);
	}

	ComPtr<ICreateDevEnum> deviceEnum;
	ComPtr<IEnumMoniker> enumMoniker;
	HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
				      IID_ICreateDevEnum, deviceEnum.AssignVoid());
	if (FAILED(hr)) {
		WarningHR(L"EnumAudioDevices: Could not create ICreateDeviceEnum", hr);
		return false;
	}
	hr = deviceEnum->CreateClassEnumerator(category, enumMoniker.Assign(), 0);
	if (FAILED(hr)) {
		WarningHR(L"EnumAudioDevices: CreateClassEnumerator failed", hr);
		return false;
	}

	// CreateClassEnumerator succeeds with S_FALSE and no enumerator for an empty category, so a
	// plain success check would lead to a null pointer here.
	if (hr == S_OK) {
		ComPtr<IMoniker> moniker;
		ULONG fetched = 0;
		while (enumMoniker->Next(1, moniker.Assign(), &fetched) == S_OK && moniker) {
			ComPtr<IPropertyBag> bag;
			// A device that fails to open its properties, give a name or create its filter is
			// skipped, so it does not hide those after it.
			if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
							  bag.AssignVoid())))
				continue;
			std::wstring name, path;
			if (!ReadPropertyString(bag, L"FriendlyName", name))
				continue;
			// Tested before BindToObject, so no filter is created for an input that is dropped
			// anyway.
			if (audio && !deckLinkVideoPresent &&
			    name.find(L"Decklink") != std::wstring::npos)
				continue;
			bool hasPath = ReadPropertyString(bag, L"DevicePath", path);
			ComPtr<IBaseFilter> filter;
			if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
							 filter.AssignVoid())))
				continue;
			// A stop returns at once and so also skips the Elgato step below.
			if (!callback(param, filter, name.c_str(),
				      hasPath ? path.c_str() : nullptr))
				return true;
		}
	}

	if (category == CLSID_VideoInputDeviceCategory) {
		ComPtr<IBaseFilter> elgato;
		if (SUCCEEDED(CoCreateInstance(CLSID_ElgatoVideoCaptureFilter, nullptr,
					       CLSCTX_INPROC_SERVER, IID_IBaseFilter,
					       elgato.AssignVoid())))
			callback(param, elgato, L"Elgato Game Capture HD", L"__elgato");
	}
	return true;
}

bool GetDeviceFilter(const GUID &category, const wchar_t *name, const wchar_t *path,
		     IBaseFilter **filter)
{
	// The null name becomes an empty string because FindFilter dereferences it.
	FilterSearch search = {name ? name : L"", path, nullptr};
	if (!filter || !EnumDevices(category, FindFilter, &search) || !search.filter)
		return false;
	// Passes the reference held by search to the caller, who must release it. On failure *filter
	// is left as it was.
	search.filter.Detach(filter);
	return true;
}

bool EnumPinCaps(IPin *pin, EnumCapsCallback callback, void *param)
{
	ComPtr<IAMStreamConfig> config;
	if (FAILED(QueryAs(pin, IID_IAMStreamConfig, config)))
		return false;

	int count = 0, size = 0;
	HRESULT hr = config->GetNumberOfCapabilities(&count, &size);
	// Without capability support the pin's media types are listed instead, with a null block.
	// Failing to list them still counts as success, with no callbacks made.
	if (hr == E_NOTIMPL) {
		ComPtr<IEnumMediaTypes> types;
		if (FAILED(pin->EnumMediaTypes(types.Assign())))
			return true;
		AM_MEDIA_TYPE *type = nullptr;
		ULONG fetched = 0;
		while (types->Next(1, &type, &fetched) == S_OK && type) {
			// The answer is kept aside so that the type is freed before the loop can break.
			bool go_on = callback(param, *type, nullptr);
			DeleteMediaType(type);
			if (!go_on)
				break;
		}
		return true;
	}
	if (FAILED(hr))
		return false;
	/* Both numbers come from the driver. */
	if (count < 0 || count > maxCaps || size < 0 || size > maxCaps)
		return false;

	/* The callbacks read whole capability records, whatever size the driver gave. */
	size_t room = std::max(
	    {(size_t)size, sizeof(VIDEO_STREAM_CONFIG_CAPS), sizeof(AUDIO_STREAM_CONFIG_CAPS)});
	// One buffer serves all capabilities, so a callback must copy what it needs before it returns.
	std::vector<BYTE> caps(room);
	for (int i = 0; i < count; i++) {
		AM_MEDIA_TYPE *type = nullptr;
		// A capability that cannot be read is skipped and the rest are still tried.
		if (FAILED(config->GetStreamCaps(i, &type, caps.data())) || !type)
			continue;
		bool go_on = callback(param, *type, caps.data());
		DeleteMediaType(type);
		if (!go_on)
			break;
	}
	return true;
}

bool EnumVideoCaps(IPin *pin, std::vector<VideoInfo> &caps)
{
	// The callback never stops early, so each usable entry is appended after whatever caps already
	// holds. A false result means that no callback ran and caps is unchanged.
	return EnumPinCaps(pin, VideoCapsCallback, &caps);
}

bool EnumAudioCaps(IPin *pin, std::vector<AudioInfo> &caps)
{
	return EnumPinCaps(pin, AudioCapsCallback, &caps);
}

} // namespace DShow
