/* Fixed descriptions of the capture devices whose stream is an MPEG-2 transport stream:
 * the format, size, rate and packet ids of their elementary streams. */
#pragma once

#include "dshow-com.hpp"
#include "dshow-media-type.hpp"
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

/* An output pin "Demuxer Video Pin" of the MPEG-2 demultiplexer delivering video of that
 * size, interval and format (only H264); its media type into mt.  False with a warning. */
bool CreateDemuxVideoPin(IBaseFilter *demuxFilter, MediaType &mt, long width, long height,
			 long long frameTime, VideoFormat format);
/* An output pin "Demuxer Audio Pin" delivering audio of that rate, bits and channels in
 * format (AAC, AC3 or MPEGAudio); its media type into mt.  False with a warning. */
bool CreateDemuxAudioPin(IBaseFilter *demuxFilter, MediaType &mt, DWORD samplesPerSec,
			 WORD bitsPerSample, WORD channels, AudioFormat format);
/* Maps one packet id, as an elementary stream, to a demultiplexer output pin;
 * E_NOINTERFACE when the pin is no demultiplexer pin, else the map's result. */
HRESULT MapPinToPacketID(IPin *pin, ULONG packetID);

} // namespace DShow
