/* The transport-stream device records and their name triggers. */
#include "encoded-device.hpp"

namespace DShow
{

namespace
{

// In units of 100 ns: 10,000,000 / 166833 is about 59.94 frames per second.
constexpr long long encodedInterval = 166833;

// The records differ only in packet ids and audio format; H264, 720x480 unflipped and 48000 Hz are
// shared.
constexpr EncodedDevice Record(ULONG videoPID, AudioFormat audio, ULONG audioPID)
{
	return EncodedDevice{VideoFormat::H264, videoPID, 720,      480,
			     encodedInterval,   audio,    audioPID, 48000};
}

} // namespace

const EncodedDevice encodedDeviceC875 = Record(0x44, AudioFormat::AAC, 0x45);
const EncodedDevice encodedDeviceIT9910 = Record(0x7D1, AudioFormat::AAC, 0x7D2);
const EncodedDevice encodedDeviceHDPVR = Record(0x1011, AudioFormat::AC3, 0x1100);
const EncodedDevice encodedDevice656 = Record(0x1011, AudioFormat::AAC, 0x1100);
const EncodedDevice encodedDeviceTSOut = Record(0x1011, AudioFormat::AAC, 0x010F);

// The first match wins. The result points to a constant with static lifetime, so callers never
// free it. An IT9910 name gives null when withIT9910 is false, unless another trigger matches.
const EncodedDevice *EncodedDeviceByName(const std::wstring &name, bool withIT9910)
{
	auto has = [&name](const wchar_t *part) { return name.find(part) != std::wstring::npos; };
	if (has(L"C875") || has(L"Prif Streambox") || has(L"C835"))
		return &encodedDeviceC875;
	if (withIT9910 && has(L"IT9910"))
		return &encodedDeviceIT9910;
	if (has(L"Hauppauge HD PVR Capture"))
		return &encodedDeviceHDPVR;
	return nullptr;
}

} // namespace DShow
