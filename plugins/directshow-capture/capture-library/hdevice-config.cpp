/* The video and audio sides of an HDevice: the device filter found by name and path (or
 * the video device's own audio, or its separate audio device), the capture pin's format,
 * the sinks, the renderer of pass-through audio, and the configs kept in step with the
 * negotiated media types. */
#include "closest-format.hpp"
#include "device-vendor.hpp"
#include "dshow-base.hpp"
#include "dshow-enum.hpp"
#include "dshow-formats.hpp"
#include "hdevice.hpp"
#include "log.hpp"
#include "separate-audio.hpp"

#include <cstdlib>

namespace DShow
{

namespace
{

/* The subtype the video sink expects for what the callback is to receive. */
GUID DeliveredSubType(VideoFormat delivered, const GUID &negotiated)
{
	// For the RGB and packed YUV formats listed, the sink expects what the callback asked for,
	// even when the device negotiated something else: MJPEG delivered as XRGB yields RGB32. Other
	// formats, such as NV12 or H264, keep the negotiated subtype.
	switch (delivered) {
	case VideoFormat::XRGB:
		return MEDIASUBTYPE_RGB32;
	case VideoFormat::ARGB:
		return MEDIASUBTYPE_ARGB32;
	case VideoFormat::RGB24:
		return MEDIASUBTYPE_RGB24;
	case VideoFormat::YVYU:
	case VideoFormat::YUY2:
	case VideoFormat::UYVY:
		return VideoFormatToSubType(delivered);
	default:
		return negotiated;
	}
}

// Call this only after GetBitmapInfoHeader has returned a header for the type. That check limits
// the type to the two video info formats and guarantees a block that reaches past AvgTimePerFrame,
// which is why the second cast needs no test.
long long FrameIntervalOf(const AM_MEDIA_TYPE &type)
{
	if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
		return reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->AvgTimePerFrame;
	return reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->AvgTimePerFrame;
}

/* The first FORMAT_VideoInfo type the pin lists. */
bool FirstVideoInfoType(IPin *pin, MediaType &mt)
{
	ComPtr<IEnumMediaTypes> types;
	if (FAILED(pin->EnumMediaTypes(types.Assign())))
		return false;
	AM_MEDIA_TYPE *type = nullptr;
	ULONG fetched = 0;
	while (types->Next(1, &type, &fetched) == S_OK && type) {
		// The answer is saved before DeleteMediaType, since the type cannot be read afterwards.
		// The assignment to mt makes its own copy of the format block.
		bool found = type->formattype == FORMAT_VideoInfo;
		if (found)
			mt = *type;
		DeleteMediaType(type);
		if (found)
			return true;
	}
	return false;
}

} // namespace

bool HDevice::SetVideoConfig(VideoConfig *config)
{
	if (!Usable(L"SetVideoConfig"))
		return false;

	// The old video side is taken down before the new request is looked at, so a null config or a
	// failed lookup leaves it empty. Each filter leaves the graph before its pointer is cleared.
	videoMediaType.Clear();
	if (videoFilter) {
		graph->RemoveFilter(videoFilter);
		videoFilter.Clear();
	}
	if (videoCapture) {
		graph->RemoveFilter(videoCapture);
		videoCapture.Clear();
	}

	if (!config)
		return true;

	if (config->name.empty() && config->path.empty()) {
		Error(L"No video device name or path specified");
		return false;
	}

	ComPtr<IBaseFilter> filter;
	if (!GetDeviceFilter(CLSID_VideoInputDeviceCategory, config->name.c_str(),
			     config->path.c_str(), filter.Assign())) {
		Error(L"Video device '%ls': %ls not found", config->name.c_str(),
		      config->path.c_str());
		return false;
	}
	if (!filter) {
		Error(L"Could not get video filter");
		return false;
	}

	// Records the input's HDR state as it is before the graph runs and drops any pending
	// reactivation from the previous device. A filter without a property set counts as not HDR.
	hdrState = false;
	reactivatePending = false;
	ComPtr<IKsPropertySet> props;
	if (SUCCEEDED(QueryAs(filter.Get(), IID_IKsPropertySet, props)))
		hdrState = IsHDRInput(props);

	// Setup works on the member copy, and the caller's config is written only on success. The
	// member must be the object passed on, because VideoMediaTypeChanged updates videoConfig and
	// SetupVideoCapture expects to see the result in its config parameter.
	videoConfig = *config;
	if (!SetupVideoCapture(filter, videoConfig))
		return false;
	*config = videoConfig;
	return true;
}

bool HDevice::SetupVideoCapture(IBaseFilter *filter, VideoConfig &config)
{
	// A name that selects a record bypasses pin negotiation altogether. IT9910 is included here,
	// unlike in the device lists.
	if (const EncodedDevice *info = EncodedDeviceByName(config.name, true))
		return SetupEncodedVideoCapture(filter, config, *info);
	streamCamRotation = config.name.find(L"StreamCam") != std::wstring::npos;

	ComPtr<IPin> pin;
	if (!GetFilterPin(filter, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
			  pin.Assign())) {
		// Without a capture pin the device may still output a transport stream. "TS Out" is tried
		// only when no pin named "656" exists, not when setup through that pin failed, because
		// named is then already set.
		ComPtr<IPin> named;
		if (GetPinByName(filter, PINDIR_OUTPUT, L"656", named.Assign()) &&
		    SetupEncodedVideoCapture(filter, config, encodedDevice656))
			return true;
		if (!named && GetPinByName(filter, PINDIR_OUTPUT, L"TS Out", named.Assign()) &&
		    SetupEncodedVideoCapture(filter, config, encodedDeviceTSOut))
			return true;
		Error(L"Could not get video pin");
		return false;
	}

	ComPtr<IAMStreamConfig> streamConfig;
	if (FAILED(QueryAs(pin.Get(), IID_IAMStreamConfig, streamConfig))) {
		Error(L"Could not get IAMStreamConfig for device");
		return false;
	}

	// The device's current type supplies size and frame interval. The format is then reset to Any,
	// so the search below starts from those values without being tied to a format.
	if (config.useDefaultFormat) {
		AM_MEDIA_TYPE *current = nullptr;
		HRESULT hr = streamConfig->GetFormat(&current);
		// A pin that does not implement GetFormat falls back to its first listed FORMAT_VideoInfo
		// type. Other failures end the setup, and success with a null type is reported as
		// E_POINTER.
		if (hr == E_NOTIMPL) {
			if (!FirstVideoInfoType(pin, videoMediaType)) {
				Error(L"Couldn't get pin media type");
				return false;
			}
		} else if (FAILED(hr) || !current) {
			ErrorHR(L"Could not get default format for video",
				FAILED(hr) ? hr : E_POINTER);
			return false;
		} else {
			videoMediaType = *current;
			DeleteMediaType(current);
		}
		VideoMediaTypeChanged();
		config.format = VideoFormat::Any;
		config.deliveredFormat = VideoFormat::Any;
	}

	if (!GetClosestVideoMediaType(filter, config, videoMediaType)) {
		Error(L"Could not get closest video media type");
		return false;
	}

	// E_NOTIMPL is tolerated: the pin cannot be told its format, and setup continues with the type
	// found.
	HRESULT hr = streamConfig->SetFormat(videoMediaType);
	if (FAILED(hr) && hr != E_NOTIMPL) {
		ErrorHR(L"Could not set video format", hr);
		return false;
	}

	// Has to run before the sink is described, because DeliveredSubType reads the deliveredFormat
	// that this call may update.
	VideoMediaTypeChanged();

	CapturePinInfo info;
	info.callback = [this](IMediaSample *sample) { Receive(true, sample); };
	info.expectedMajorType = videoMediaType->majortype;
	info.expectedSubType = DeliveredSubType(config.deliveredFormat, videoMediaType->subtype);
	videoCapture = new CaptureFilter(info);
	// The filters are stored and added only after the last step that can fail, so an error above
	// leaves neither of them in the graph.
	videoFilter = filter;

	graph->AddFilter(videoCapture, L"Video Capture Filter");
	graph->AddFilter(videoFilter, L"Video Filter");
	return true;
}

// Copies size, orientation, interval and format from videoMediaType into videoConfig. A type
// without a usable bitmap header leaves the config unchanged.
void HDevice::VideoMediaTypeChanged()
{
	const BITMAPINFOHEADER *bmih = GetBitmapInfoHeader(*videoMediaType.Ptr());
	if (!bmih)
		return;
	Debug(L"Video media type changed");
	VideoConfig &config = videoConfig;
	// Must be taken before format is overwritten. With Any for both, deliveredFormat follows to
	// the negotiated format; with MJPEG requested and XRGB delivered, it stays XRGB.
	bool follow = config.format == config.deliveredFormat;
	config.width = bmih->biWidth;
	config.height = labs(bmih->biHeight);
	config.flipped = bmih->biHeight < 0;
	config.frameInterval = FrameIntervalOf(*videoMediaType.Ptr());
	VideoFormatFromMediaType(videoMediaType, config.format);
	if (follow)
		config.deliveredFormat = config.format;
}

bool HDevice::SetAudioConfig(AudioConfig *config)
{
	if (!Usable(L"SetAudioConfig"))
		return false;

	// audioConfig still describes the previous setup here. If that used the video device's audio,
	// audioFilter is the same filter as videoFilter and must stay in the graph for the video side.
	if (!audioConfig.useVideoDeviceAudio && audioFilter)
		graph->RemoveFilter(audioFilter);
	if (audioCapture)
		graph->RemoveFilter(audioCapture);
	if (audioOutput)
		graph->RemoveFilter(audioOutput);
	audioFilter.Clear();
	audioCapture.Clear();
	audioOutput.Clear();
	audioMediaType.Clear();

	if (!config)
		return true;

	ComPtr<IBaseFilter> filter;
	if (config->useVideoDeviceAudio) {
		// SetVideoConfig therefore has to come first. For transport-stream devices this filter is
		// the demultiplexer, whose audio pin then supplies the sound.
		if (!videoFilter) {
			Error(L"Tried to use video device's built-in audio, but no video device is "
			      L"present");
			return false;
		}
		filter = videoFilter;
	} else if (config->useSeparateAudioFilter) {
		// The search starts from the path of the video device last configured, not from the audio
		// config.
		if (!FindCorrespondingAudioFilter(videoConfig.path.c_str(), filter.Assign())) {
			Error(L"Corresponding audio device for '%ls' not found",
			      videoConfig.path.c_str());
			return false;
		}
	} else {
		if (config->name.empty() && config->path.empty()) {
			Error(L"No audio device name or path specified");
			return false;
		}
		if (!GetDeviceFilter(CLSID_AudioInputDeviceCategory, config->name.c_str(),
				     config->path.c_str(), filter.Assign())) {
			Error(L"Audio device '%ls': %ls not found", config->name.c_str(),
			      config->path.c_str());
			return false;
		}
	}
	if (!filter)
		return false;

	audioConfig = *config;

	// Capture negotiates a format and writes it back to the caller. The renderer modes below
	// create an output filter instead, negotiate nothing here and leave both the caller's config
	// and audioCapture untouched.
	if (config->mode == AudioMode::Capture) {
		if (!SetupExceptionAudioCapture(filter, audioConfig))
			return false;
		*config = audioConfig;
		return true;
	}

	const CLSID &renderer =
	    config->mode == AudioMode::WaveOut ? CLSID_AudioRender : CLSID_DSoundRender;
	HRESULT hr = CoCreateInstance(renderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
				      audioOutput.AssignVoid());
	if (FAILED(hr)) {
		ErrorHR(L"Failed to create audio sound output filter", hr);
		return false;
	}
	audioFilter = filter;
	graph->AddFilter(audioOutput, L"Audio Output Filter");
	// The video device's filter was already added by the video side, so only a filter of the audio
	// side's own is added.
	if (!config->useVideoDeviceAudio)
		graph->AddFilter(audioFilter, L"Audio Filter");
	return true;
}

bool HDevice::SetupExceptionAudioCapture(IBaseFilter *filter, AudioConfig &config)
{
	ComPtr<IPin> pin;
	if (!GetFilterPin(filter, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
			  pin.Assign())) {
		Error(L"Could not get audio pin");
		return false;
	}
	ComPtr<IAMStreamConfig> streamConfig;
	// The result is dropped because the interface is optional: without it the default comes from
	// the pin's type list and no format is set on the pin.
	QueryAs(pin.Get(), IID_IAMStreamConfig, streamConfig);

	if (config.useDefaultFormat) {
		AM_MEDIA_TYPE *current = nullptr;
		if (streamConfig && SUCCEEDED(streamConfig->GetFormat(&current)) && current) {
			const auto *wfex =
			    current->formattype == FORMAT_WaveFormatEx &&
				    current->cbFormat >= sizeof(WAVEFORMATEX)
				? reinterpret_cast<const WAVEFORMATEX *>(current->pbFormat)
				: nullptr;
			// For example, a 48000 Hz stereo 24-bit default turns into a request for 48000 Hz, 2
			// channels, PCM16. Clearing useDefaultFormat is what makes the closest-type search
			// below run for it.
			if (wfex && wfex->wBitsPerSample == 24) {
				/* 24-bit PCM is not taken: the nearest 16-bit type instead. */
				config.sampleRate = (int)wfex->nSamplesPerSec;
				config.channels = wfex->nChannels;
				config.format = AudioFormat::PCM16;
				config.useDefaultFormat = false;
			} else {
				audioMediaType = *current;
			}
			// wfex points into this type's format block, so it may be freed only after the last
			// read above.
			DeleteMediaType(current);
		} else {
			ComPtr<IEnumMediaTypes> types;
			HRESULT hr = pin->EnumMediaTypes(types.Assign());
			if (FAILED(hr)) {
				WarningHR(L"SetupExceptionAudioCapture: pin->EnumMediaTypes failed",
					  hr);
			} else {
				types->Reset();
				AM_MEDIA_TYPE *first = nullptr;
				ULONG fetched = 0;
				if (types->Next(1, &first, &fetched) == S_OK && first) {
					if (first->formattype == FORMAT_WaveFormatEx)
						audioMediaType = *first;
					DeleteMediaType(first);
				}
			}
			// One test covers a failed enumeration, an empty list and a first type of another
			// kind: SetAudioConfig cleared audioMediaType, so its format type is set only if a
			// wave type was copied.
			if (audioMediaType->formattype != FORMAT_WaveFormatEx) {
				Error(L"Could not get default format for audio pin");
				return false;
			}
		}
	}

	if (!config.useDefaultFormat && !GetClosestAudioMediaType(filter, config, audioMediaType)) {
		Error(L"Could not get closest audio media type");
		return false;
	}

	if (streamConfig) {
		HRESULT hr = streamConfig->SetFormat(audioMediaType);
		if (FAILED(hr) && hr != E_NOTIMPL) {
			Error(L"Could not set audio format");
			return false;
		}
	}

	// SetAudioConfig passes audioConfig itself, which makes both assignments self-copies; they
	// matter only for a config that is a separate object, since AudioMediaTypeChanged updates the
	// member.
	audioConfig = config;
	AudioMediaTypeChanged();
	config = audioConfig;

	CapturePinInfo info;
	info.callback = [this](IMediaSample *sample) { Receive(false, sample); };
	info.expectedMajorType = audioMediaType->majortype;
	info.expectedSubType = audioMediaType->subtype;
	audioCapture = new CaptureFilter(info);
	audioFilter = filter;

	graph->AddFilter(audioCapture, L"Audio Capture Filter");
	if (!config.useVideoDeviceAudio)
		graph->AddFilter(audioFilter, L"Audio Filter");
	return true;
}

void HDevice::AudioMediaTypeChanged()
{
	const AM_MEDIA_TYPE &type = *audioMediaType.Ptr();
	// A type without a complete WAVEFORMATEX leaves the config as requested.
	if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof(WAVEFORMATEX) ||
	    !type.pbFormat)
		return;
	Debug(L"Audio media type changed");
	const auto *wfex = reinterpret_cast<const WAVEFORMATEX *>(type.pbFormat);
	AudioConfig &config = audioConfig;
	config.sampleRate = (int)wfex->nSamplesPerSec;
	config.channels = wfex->nChannels;
	// The encoded formats are recognised by tag; all other tags are judged by sample size alone,
	// so 8-bit audio becomes Unknown.
	switch (wfex->wFormatTag) {
	case 0x00FF:
		config.format = AudioFormat::AAC;
		break;
	case 0x2000:
		config.format = AudioFormat::AC3;
		break;
	case 0x0050:
		config.format = AudioFormat::MPEGAudio;
		break;
	default:
		config.format = wfex->wBitsPerSample == 16   ? AudioFormat::PCM16
				: wfex->wBitsPerSample == 32 ? AudioFormat::Float32
							     : AudioFormat::Unknown;
	}
}

} // namespace DShow
