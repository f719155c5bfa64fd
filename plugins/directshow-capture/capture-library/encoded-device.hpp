/* Fixed descriptions of the capture devices whose stream is an MPEG-2 transport stream:
 * the format, size, rate and packet ids of their elementary streams. */
#pragma once

#include "dshowcapture.hpp"

#include <string>

namespace DShow
{

struct EncodedDevice {
	VideoFormat videoFormat;
	ULONG videoPacketID;
	long width;
	long height; /* negative: flipped */
	long long frameInterval;
	AudioFormat audioFormat;
	ULONG audioPacketID;
	DWORD sampleRate;
};

/* Devices named "C875", "Prif Streambox" or "C835". */
extern const EncodedDevice encodedDeviceC875;
/* Devices named "IT9910". */
extern const EncodedDevice encodedDeviceIT9910;
/* "Hauppauge HD PVR Capture". */
extern const EncodedDevice encodedDeviceHDPVR;
/* Devices without a video capture pin but an output pin named "656". */
extern const EncodedDevice encodedDevice656;
/* Devices without a video capture pin but an output pin named "TS Out". */
extern const EncodedDevice encodedDeviceTSOut;

/* The record a device name selects (case-sensitive substrings, in the order above), or
 * null.  withIT9910 false leaves the IT9910 record out, as the device lists do. */
const EncodedDevice *EncodedDeviceByName(const std::wstring &name, bool withIT9910);

} // namespace DShow
