/* The separate audio device that belongs to a video capture device (capture cards whose
 * sound is a device of its own): found by instance id, by the parent of a wave input
 * device, and by friendly names. */
#pragma once

#include "dshow-com.hpp"

#include <string>

namespace DShow
{

/* The audio filter of the video device at videoPath; tries the audio input category and
 * the capture category, first requiring matching names, then without.  False when the
 * device's vendor keeps no separate audio device or none is found. */
bool FindCorrespondingAudioFilter(const wchar_t *videoPath, IBaseFilter **filter);

/* Whether an upper-case instance id belongs to a vendor whose cards have a separate audio
 * device (USB vendors 0FD9, 3842, 0B05; PCI vendor 1CD7; subsystem vendor 1CFA). */
bool IsSeparateAudioVendor(const std::wstring &instanceId);

/* Whether a video and an audio device name are the same device's once the words "video",
 * "hdmi", "audio" and their kind are taken out (not case-sensitive). */
bool MatchFriendlyNames(const wchar_t *videoName, const wchar_t *audioName);

} // namespace DShow
