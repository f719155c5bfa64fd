/* The search for the separate audio device of a video capture device. */
#include "separate-audio.hpp"
#include "dshow-base.hpp"

#include <cwctype>

namespace DShow
{

namespace
{

// Length in characters, not bytes, of the buffers for instance ids, parent ids and friendly names.
constexpr size_t idLength = 512;

// The position is checked first because compare throws when pos lies past the end; a text with too
// few characters left simply compares unequal.
bool StartsWith(const std::wstring &text, size_t pos, const wchar_t *part)
{
	return pos <= text.size() && text.compare(pos, wcslen(part), part) == 0;
}

// The search goes on from the cut, so a match that the erasure forms with characters before it
// stays in the text.
void RemoveAll(std::wstring &text, const wchar_t *part)
{
	size_t n = wcslen(part);
	for (size_t pos = text.find(part); pos != std::wstring::npos; pos = text.find(part, pos))
		text.erase(pos, n);
}

std::wstring Lower(const wchar_t *text)
{
	std::wstring out = text ? text : L"";
	for (wchar_t &c : out)
		c = (wchar_t)towlower((wint_t)c);
	return out;
}

bool InstanceId(const wchar_t *path, std::wstring &id)
{
	wchar_t buffer[idLength];
	if (FAILED(DevicePathToInstanceId(path, buffer, idLength)))
		return false;
	id = buffer;
	return true;
}

bool ParentId(const std::wstring &id, std::wstring &parent)
{
	wchar_t buffer[idLength];
	if (FAILED(GetParentDeviceId(id.c_str(), buffer, idLength)))
		return false;
	parent = buffer;
	return true;
}

/* Whether a device without a path is the wave input of the video device's parent. */
bool WaveInSharesParent(IPropertyBag *bag, const std::wstring &videoId)
{
	// VariantClear below needs a valid type even when Read finds no such property.
	VARIANT value;
	VariantInit(&value);
	bool isInt = SUCCEEDED(bag->Read(L"WaveInId", &value, nullptr)) && value.vt == VT_I4;
	LONG waveInId = value.lVal;
	VariantClear(&value);
	if (!isInt)
		return false;
	/* DRV_QUERYDEVICEINTERFACE fills a 1024-byte buffer. */
	wchar_t path[1024 / sizeof(wchar_t)] = {};
	// For this query waveInMessage takes a device id in place of an open handle, and the buffer
	// size in bytes.
	if (waveInMessage((HWAVEIN)(uintptr_t)waveInId, DRV_QUERYDEVICEINTERFACE, (DWORD_PTR)path,
			  sizeof(path)) != MMSYSERR_NOERROR)
		return false;
	path[sizeof(path) / sizeof(wchar_t) - 1] = 0;
	std::wstring waveId, waveParent, videoParent;
	// The instance ids are not compared with each other but one level up, by parent; a failed
	// lookup counts as no match.
	return InstanceId(path, waveId) && ParentId(waveId, waveParent) &&
	       ParentId(videoId, videoParent) && waveParent == videoParent;
}

bool FindAudioFilter(const GUID &category, const wchar_t *videoPath, bool matchNames,
		     IBaseFilter **filter)
{
	std::wstring videoId;
	if (!InstanceId(videoPath, videoId) || !IsSeparateAudioVendor(videoId))
		return false;
	wchar_t videoName[idLength];
	// videoName is filled only when names must match, and the loop reads it only in that case.
	if (matchNames && FAILED(GetFriendlyNameByPath(CLSID_VideoInputDeviceCategory, videoPath,
						       videoName, idLength)))
		return false;

	ComPtr<ICreateDevEnum> deviceEnum;
	ComPtr<IEnumMoniker> enumMoniker;
	// For an empty category CreateClassEnumerator returns S_FALSE, a success code without an
	// enumerator, so the result is compared with S_OK.
	if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
				    IID_ICreateDevEnum, deviceEnum.AssignVoid())) ||
	    deviceEnum->CreateClassEnumerator(category, enumMoniker.Assign(), 0) != S_OK)
		return false;

	ComPtr<IMoniker> moniker;
	ULONG fetched = 0;
	while (enumMoniker->Next(1, moniker.Assign(), &fetched) == S_OK && moniker) {
		ComPtr<IPropertyBag> bag;
		if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
						  bag.AssignVoid())))
			continue;
		std::wstring path, name, id;
		bool candidate;
		// The video device can be listed in the searched category under its own instance id; the
		// path comparison keeps it from being taken as its own audio device.
		if (ReadPropertyString(bag, L"DevicePath", path))
			candidate =
			    path != videoPath && InstanceId(path.c_str(), id) && id == videoId;
		else
			candidate = WaveInSharesParent(bag, videoId);
		if (candidate && matchNames)
			candidate = ReadPropertyString(bag, L"FriendlyName", name) &&
				    MatchFriendlyNames(videoName, name.c_str());
		// A candidate that cannot be bound does not end the search. On success the caller owns the
		// reference in filter.
		if (candidate &&
		    SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
						    reinterpret_cast<void **>(filter))))
			return true;
	}
	return false;
}

} // namespace

bool FindCorrespondingAudioFilter(const wchar_t *videoPath, IBaseFilter **filter)
{
	if (!videoPath || !filter)
		return false;
	// Both categories are tried with names first, so a name match in the capture category wins
	// over a nameless match among the audio inputs.
	return FindAudioFilter(CLSID_AudioInputDeviceCategory, videoPath, true, filter) ||
	       FindAudioFilter(KSCATEGORY_CAPTURE, videoPath, true, filter) ||
	       FindAudioFilter(CLSID_AudioInputDeviceCategory, videoPath, false, filter) ||
	       FindAudioFilter(KSCATEGORY_CAPTURE, videoPath, false, filter);
}

bool IsSeparateAudioVendor(const std::wstring &id)
{
	// Both bus prefixes are eight characters long, so the vendor digits start at position 8. The
	// comparison is case-sensitive.
	if (StartsWith(id, 0, L"USB\\VID_")) {
		for (const wchar_t *vendor : {L"0FD9", L"3842", L"0B05"})
			if (StartsWith(id, 8, vendor))
				return true;
	}
	if (StartsWith(id, 0, L"PCI\\VEN_") && StartsWith(id, 8, L"1CD7"))
		return true;
	size_t subsys = id.find(L"SUBSYS_");
	/* The subsystem vendor is the last four of the eight digits after "SUBSYS_"; an id
	 * that ends sooner has none. */
	return subsys != std::wstring::npos && subsys + 7 + 8 <= id.size() &&
	       StartsWith(id, subsys + 7 + 4, L"1CFA");
}

bool MatchFriendlyNames(const wchar_t *videoName, const wchar_t *audioName)
{
	std::wstring video = Lower(videoName);
	std::wstring audio = Lower(audioName);
	// Longer forms go first so that no brackets or spaces are left behind: "Card (Video) 01" and
	// "Card (Audio) 01" both become "card 01". Removing "video" first would leave "card () 01".
	for (const wchar_t *part :
	     {L"(video) ", L"(video)", L"video ", L"video", L"hdmi", L" / multiview"})
		RemoveAll(video, part);
	for (const wchar_t *part : {L"(audio) ", L"(audio)", L"audio ", L"audio"})
		RemoveAll(audio, part);
	return video == audio;
}

} // namespace DShow
