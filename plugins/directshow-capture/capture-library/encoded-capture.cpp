/* Capture from transport-stream devices: the graph of crossbar, device, optional encoder
 * and MPEG-2 demultiplexer whose pins, mapped to the device's fixed packet ids, deliver the
 * elementary streams to the sinks. */
#include "device-vendor.hpp"
#include "dshow-base.hpp"
#include "dshow-formats.hpp"
#include "hdevice.hpp"
#include "log.hpp"

#include <cstdlib>
#include <functional>

namespace DShow
{

namespace
{

/* The subtype of a wave format tag: {tag-0000-0010-8000-00AA00389B71}. */
GUID WaveSubType(WORD tag)
{
	// Only the first field of the GUID carries the tag: 0x2000 becomes
	// {00002000-0000-0010-8000-00AA00389B71}.
	return GUID(DSHOW_FOURCC_GUID((uint32_t)tag));
}

// Yields a null pointer after logging when the filter lacks the interface, so callers must test
// the result. The context argument is the calling function's name and only appears in the warning.
ComPtr<IMpeg2Demultiplexer> DemuxOf(IBaseFilter *demuxFilter, const wchar_t *context)
{
	ComPtr<IMpeg2Demultiplexer> demux;
	if (FAILED(QueryAs(demuxFilter, IID_IMpeg2Demultiplexer, demux)))
		Warning(L"%ls: Failed to get IMpeg2Demultiplexer from filter", context);
	return demux;
}

/* An output pin called name delivering a temporally compressed type of that major type,
 * subtype and format block (task memory, taken over by mt). */
bool CreateDemuxPin(IMpeg2Demultiplexer *demux, MediaType &mt, const GUID &major,
		    const GUID &subtype, const GUID &formatType, void *block, ULONG size,
		    const wchar_t *name, const wchar_t *failure)
{
	// Clearing first frees whatever block mt held and leaves the fields not set below at zero.
	// Once pbFormat is set, mt owns the block and frees it even when pin creation fails, so
	// callers must neither free it nor pass anything but task memory.
	mt.Clear();
	mt->majortype = major;
	mt->subtype = subtype;
	mt->formattype = formatType;
	mt->bTemporalCompression = TRUE;
	mt->cbFormat = size;
	mt->pbFormat = static_cast<BYTE *>(block);
	ComPtr<IPin> pin;
	// The pin reference is dropped on return. The demultiplexer keeps the pin, and
	// SetupEncodedVideoCapture later finds it again by the name given here.
	HRESULT hr = demux->CreateOutputPin(mt, name, pin.Assign());
	if (FAILED(hr)) {
		WarningHR(failure, hr);
		return false;
	}
	return true;
}

} // namespace

bool CreateDemuxVideoPin(IBaseFilter *demuxFilter, MediaType &mt, long width, long height,
			 long long frameTime, VideoFormat format)
{
	ComPtr<IMpeg2Demultiplexer> demux = DemuxOf(demuxFilter, L"CreateDemuxVideoPin");
	if (!demux)
		return false;
	// The format is checked before anything is allocated or written, so a rejected call leaves mt
	// as it was.
	if (format != VideoFormat::H264) {
		Warning(L"CreateDemuxVideoPin: Invalid video format");
		return false;
	}
	// The block has to come from CoTaskMemAlloc because mt takes it over and later frees it as a
	// media type's format block.
	VIDEOINFOHEADER *vih =
	    static_cast<VIDEOINFOHEADER *>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
	if (!vih)
		return false;
	*vih = VIDEOINFOHEADER{};
	vih->rcSource.right = width;
	vih->rcSource.bottom = height;
	vih->AvgTimePerFrame = frameTime;
	vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	vih->bmiHeader.biWidth = width;
	vih->bmiHeader.biHeight = height;
	vih->bmiHeader.biCompression = DSHOW_FOURCC('H', '2', '6', '4');

	return CreateDemuxPin(demux, mt, MEDIATYPE_Video, VideoFormatToSubType(VideoFormat::H264),
			      FORMAT_VideoInfo, vih, sizeof(VIDEOINFOHEADER), L"Demuxer Video Pin",
			      L"CreateDemuxVideoPin: Failed to create video pin on demuxer");
}

bool CreateDemuxAudioPin(IBaseFilter *demuxFilter, MediaType &mt, DWORD samplesPerSec,
			 WORD bitsPerSample, WORD channels, AudioFormat format)
{
	ComPtr<IMpeg2Demultiplexer> demux = DemuxOf(demuxFilter, L"CreateDemuxAudioPin");
	if (!demux)
		return false;
	// The tag chosen here is used twice, as wFormatTag in the block and as the first field of the
	// subtype, so the two cannot disagree. HDevice::AudioMediaTypeChanged maps the same three tags
	// back to AudioFormat, so a new format has to be added in both places.
	WORD tag;
	switch (format) {
	case AudioFormat::AAC:
		tag = 0x00FF;
		break;
	case AudioFormat::AC3:
		tag = 0x2000;
		break;
	case AudioFormat::MPEGAudio:
		tag = 0x0050;
		break;
	default:
		Warning(L"CreateDemuxAudioPin: Invalid audio format");
		return false;
	}
	WAVEFORMATEX *wfex = static_cast<WAVEFORMATEX *>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
	if (!wfex)
		return false;
	*wfex = WAVEFORMATEX{};
	wfex->wFormatTag = tag;
	wfex->nChannels = channels;
	wfex->nSamplesPerSec = samplesPerSec;
	wfex->wBitsPerSample = bitsPerSample;

	return CreateDemuxPin(demux, mt, MEDIATYPE_Audio, WaveSubType(tag), FORMAT_WaveFormatEx,
			      wfex, sizeof(WAVEFORMATEX), L"Demuxer Audio Pin",
			      L"CreateDemuxAudioPin: Failed to create audio pin on demuxer");
}

HRESULT MapPinToPacketID(IPin *pin, ULONG packetID)
{
	ComPtr<IMPEG2PIDMap> map;
	if (FAILED(QueryAs(pin, IID_IMPEG2PIDMap, map)))
		return E_NOINTERFACE;
	// MapPID takes a count and an array; with a count of 1 the address of the parameter serves as
	// the array.
	return map->MapPID(1, &packetID, MEDIA_ELEMENTARY_STREAM);
}

// Builds the chain crossbar, device, optional encoder, demultiplexer. The crossbar and encoder are
// not named by the config but found through the mediums of the device's pins. The demultiplexer,
// not the device, ends up as videoFilter, so whatever uses the video filter afterwards, including
// audio taken from the video device, works on its output pins.
bool HDevice::SetupEncodedVideoCapture(IBaseFilter *filter, VideoConfig &config,
				       const EncodedDevice &info)
{
	ComPtr<IPin> inputPin, outputPin;
	if (!GetPinByName(filter, PINDIR_INPUT, nullptr, inputPin.Assign())) {
		Warning(L"Encoded Device: Failed to get input pin");
		return false;
	}
	if (!GetPinByName(filter, PINDIR_OUTPUT, nullptr, outputPin.Assign())) {
		Warning(L"Encoded Device: Failed to get output pin");
		return false;
	}
	KSPIN_MEDIUM inMedium, outMedium;
	// The input medium is required because it is the only key to the crossbar. The output medium
	// merely helps to find an encoder, so its absence is remembered instead of failing.
	if (!GetPinMedium(inputPin, inMedium)) {
		Warning(L"Encoded Device: Failed to get input pin medium");
		return false;
	}
	bool hasOutMedium = GetPinMedium(outputPin, outMedium);

	ComPtr<IBaseFilter> crossbar, encoder, demuxer;
	if (!GetFilterByMedium(KSCATEGORY_CROSSBAR, inMedium, crossbar.Assign())) {
		Warning(L"Encoded Device: Failed to get crossbar filter");
		return false;
	}
	// The result is ignored on purpose of the optional encoder: when no filter matches, encoder
	// stays null and the device is connected straight to the demultiplexer.
	if (hasOutMedium)
		GetFilterByMedium(KSCATEGORY_ENCODER, outMedium, encoder.Assign());

	HRESULT hr = CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER,
				      IID_IBaseFilter, demuxer.AssignVoid());
	if (FAILED(hr)) {
		WarningHR(L"Encoded Device: Failed to create demuxer", hr);
		return false;
	}

	// The audio type is needed only while the pin is created, so it stays local; the video type
	// goes into the member because the sink's expected types are read from it below.
	MediaType audioType;
	if (!CreateDemuxVideoPin(demuxer, videoMediaType, info.width, info.height,
				 info.frameInterval, info.videoFormat) ||
	    !CreateDemuxAudioPin(demuxer, audioType, info.sampleRate, 16, 2, info.audioFormat))
		return false;

	// Nothing is negotiated with the device: the record's fixed values replace the request. A
	// record height of -480 would give height 480 with flipped set, while 480 gives height 480
	// unflipped.
	config.width = info.width;
	config.height = labs(info.height);
	config.flipped = info.height < 0;
	config.frameInterval = info.frameInterval;
	config.format = info.videoFormat;
	config.deliveredFormat = info.videoFormat;

	CapturePinInfo pinInfo;
	// The first argument tells Receive which side a sample belongs to; the audio sink passes
	// false.
	pinInfo.callback = [this](IMediaSample *sample) { Receive(true, sample); };
	pinInfo.expectedMajorType = videoMediaType->majortype;
	pinInfo.expectedSubType = videoMediaType->subtype;
	videoCapture = new CaptureFilter(pinInfo);
	videoFilter = demuxer;

	// The encoder is switched on before it joins the graph and is connected. A device of this name
	// without a matching encoder filter skips the step.
	if (encoder && config.name.find(L"IT9910") != std::wstring::npos) {
		deviceEncoder = encoder;
		if (!EnableIT9910Encoder(deviceEncoder, true))
			return false;
	}

	// Filters must be in the graph before their pins can be connected, so all of them are added
	// ahead of the first connection.
	graph->AddFilter(crossbar, L"Crossbar");
	graph->AddFilter(filter, L"Device");
	graph->AddFilter(demuxer, L"Demuxer");
	graph->AddFilter(videoCapture, L"Capture Filter");
	if (encoder)
		graph->AddFilter(encoder, L"Encoder");

	// Connections run from upstream to downstream, and the first failure ends the chain. Every
	// later step tests success, so only the step that actually failed is logged.
	bool success = DirectConnectFilters(graph, crossbar, filter);
	if (!success) {
		Warning(L"Encoded Device: Failed to connect crossbar to device");
	} else if (encoder) {
		success = DirectConnectFilters(graph, filter, encoder);
		if (!success)
			Warning(L"Encoded Device: Failed to connect device to encoder");
		else if (!(success = DirectConnectFilters(graph, encoder, demuxer)))
			Warning(L"Encoded Device: Failed to connect encoder to demuxer");
	} else if (!(success = DirectConnectFilters(graph, filter, demuxer))) {
		Warning(L"Encoded Device: Failed to connect device to demuxer");
	}

	// The names must match those given in CreateDemuxVideoPin and CreateDemuxAudioPin exactly.
	ComPtr<IPin> videoPin, audioPin;
	if (success &&
	    !GetPinByName(demuxer, PINDIR_OUTPUT, L"Demuxer Video Pin", videoPin.Assign())) {
		Warning(L"Encoded Device: Could not get video pin from demuxer");
		success = false;
	}
	if (success &&
	    !GetPinByName(demuxer, PINDIR_OUTPUT, L"Demuxer Audio Pin", audioPin.Assign())) {
		Warning(L"Encoded Device: Could not get audio pin from demuxer");
		success = false;
	}
	// The demultiplexer routes packets by id, so each pin needs its mapping to receive a stream.
	// For the C875 record, id 0x44 goes to the video pin and 0x45 to the audio pin.
	if (success && FAILED(hr = MapPinToPacketID(videoPin, info.videoPacketID))) {
		WarningHR(L"Encoded Device: Failed to map demuxer video pin packet ID", hr);
		success = false;
	}
	if (success && FAILED(hr = MapPinToPacketID(audioPin, info.audioPacketID))) {
		WarningHR(L"Encoded Device: Failed to map demuxer audio pin packet ID", hr);
		success = false;
	}
	encodedDevice = success;
	return success;
}

} // namespace DShow
