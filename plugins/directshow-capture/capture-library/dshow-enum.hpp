/* Device enumeration of the capture library: the devices of a category with their
 * filters, names and paths; one device filter by name and path; the media types and
 * capability blocks of a pin and the capability ranges made from them.
 *
 * Every enumeration holds one library-wide recursive lock for its whole run (the audio
 * enumeration runs a nested video enumeration on the same thread), so enumerations from
 * several threads take turns.  COM must be set up on the calling thread. */
#pragma once

#include "dshow-com.hpp"
#include "dshowcapture.hpp"

#include <vector>

namespace DShow
{

/* The class id of the Elgato capture filter, added to the video list when it exists. */
static const CLSID CLSID_ElgatoVideoCaptureFilter = {
    0x39F50F4C, 0x99E1, 0x464A, {0xB6, 0xF9, 0xD6, 0x05, 0xB4, 0xFB, 0x59, 0x18}};

/* Called per device with its filter (borrowed for the call), friendly name and device
 * path (null when it has none); false stops the enumeration. */
typedef bool (*EnumDeviceCallback)(void *param, IBaseFilter *filter, const wchar_t *deviceName,
				   const wchar_t *devicePath);

/* Runs callback over the devices of category in the system enumerator's order (audio:
 * a DeckLink audio input only while a DeckLink video device exists; video: the Elgato
 * filter last when the enumeration ran to its end and the class can be made).  False with
 * a warning when the enumerator cannot be made; true otherwise, also when the callback
 * stopped it. */
bool EnumDevices(const GUID &category, EnumDeviceCallback callback, void *param);

/* The filter of the device of category called name (any name when empty) whose path is
 * path; when no path matches, the last device with that name.  False when the enumeration
 * failed or no device has that name. */
bool GetDeviceFilter(const GUID &category, const wchar_t *name, const wchar_t *path,
		     IBaseFilter **filter);

/* Called per media type of a pin with its capability block (null when the pin gives
 * none); false stops.  The type is freed after the call. */
typedef bool (*EnumCapsCallback)(void *param, const AM_MEDIA_TYPE &type, const BYTE *caps);

/* Runs callback over the pin's capabilities (IAMStreamConfig), or over its media types
 * without blocks when the pin does not implement capabilities.  False when the pin has no
 * IAMStreamConfig, the count fails, or the count or block size is beyond 4096. */
bool EnumPinCaps(IPin *pin, EnumCapsCallback callback, void *param);

/* The capability ranges of a video or audio pin, appended to caps. */
bool EnumVideoCaps(IPin *pin, std::vector<VideoInfo> &caps);
bool EnumAudioCaps(IPin *pin, std::vector<AudioInfo> &caps);

} // namespace DShow
