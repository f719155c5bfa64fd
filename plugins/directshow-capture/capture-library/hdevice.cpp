/* The graph of an HDevice: creation, the connection of the device filters to the sinks
 * (with the crossbar in front of analog video), audio buffering, start, and the teardown
 * that stops the graph before anything is released. */
#include "hdevice.hpp"
#include "device-vendor.hpp"
#include "dshow-base.hpp"
#include "log.hpp"

namespace DShow
{

HDevice::~HDevice()
{
	// Start sets active only after a successful Run, so control is known to be valid here, and a
	// device that never got a graph skips the call.
	if (active) {
		control->Stop();
		active = false;
	}

	if (graph)
		RemoveAllFilters(graph);

	// deviceEncoder holds its own reference, so the filter can still be addressed after it has
	// left the graph. The switch-off comes last, after the wait.
	if (deviceEncoder) {
		Wait(encoderWaitMilliseconds);
		EnableIT9910Encoder(deviceEncoder, false);
	}
}

bool HDevice::Usable(const wchar_t *name) const
{
	if (!initialized) {
		Error(L"%ls: context not initialized", name);
		return false;
	}
	if (active) {
		Error(L"%ls: cannot be used while active", name);
		return false;
	}
	return true;
}

bool HDevice::CreateGraph()
{
	if (initialized) {
		Warning(L"Graph already created");
		return false;
	}
	// Whatever a failed earlier attempt left behind is released first. Because initialized is set
	// only on success, a failed call may be repeated.
	control.Clear();
	builder.Clear();
	graph.Clear();
	if (!CreateFilterGraph(graph.Assign(), builder.Assign(), control.Assign()))
		return false;
	initialized = true;
	return true;
}

bool HDevice::ConnectPins(const GUID &category, const GUID &majorType, IBaseFilter *filter,
			  IBaseFilter *capture)
{
	if (!Usable(L"HDevice::ConnectPins"))
		return false;

	// Only video that is not from an encoded device looks for a crossbar here. Finding none is no
	// error: the pins are then connected without one.
	if (majorType == MEDIATYPE_Video && !encodedDevice) {
		ComPtr<IBaseFilter> crossbarFilter;
		ComPtr<IAMCrossbar> crossbar;
		// A crossbar the builder can already reach from the filter is reused. Otherwise one is
		// looked up by the medium of an input pin and added to the graph, since filters must be in
		// the same graph to be connected.
		if (SUCCEEDED(builder->FindInterface(nullptr, nullptr, filter, IID_IAMCrossbar,
						     crossbar.AssignVoid()))) {
			QueryAs(crossbar.Get(), IID_IBaseFilter, crossbarFilter);
		} else {
			ComPtr<IPin> inputPin;
			KSPIN_MEDIUM medium;
			if (GetPinByName(filter, PINDIR_INPUT, nullptr, inputPin.Assign()) &&
			    GetPinMedium(inputPin, medium) &&
			    GetFilterByMedium(KSCATEGORY_CROSSBAR, medium, crossbarFilter.Assign()))
				graph->AddFilter(crossbarFilter, L"Crossbar Filter");
		}
		/* A capture filter that is its own crossbar has nothing to connect. */
		if (crossbarFilter && crossbarFilter.Get() != filter &&
		    !DirectConnectFilters(graph, crossbarFilter, filter)) {
			Warning(L"HDevice::ConnectPins: Failed to connect crossbar");
			return false;
		}
	}

	ComPtr<IPin> filterPin, capturePin;
	if (!GetFilterPin(filter, majorType, category, PINDIR_OUTPUT, filterPin.Assign())) {
		Error(L"HDevice::ConnectPins: Failed to find pin");
		return false;
	}
	if (!GetPinByName(capture, PINDIR_INPUT, nullptr, capturePin.Assign())) {
		Error(L"HDevice::ConnectPins: Failed to find capture pin");
		return false;
	}
	// ConnectDirect puts no other filter in between, and the null type leaves the format to the
	// two pins. A failure is only a warning because ConnectFilters goes on to try RenderFilters.
	HRESULT hr = graph->ConnectDirect(filterPin, capturePin, nullptr);
	if (FAILED(hr)) {
		WarningHR(L"HDevice::ConnectPins: failed to connect pins", hr);
		return false;
	}
	return true;
}

bool HDevice::RenderFilters(const GUID &category, const GUID &majorType, IBaseFilter *filter,
			    IBaseFilter *capture)
{
	if (!Usable(L"HDevice::RenderFilters"))
		return false;
	// Unlike ConnectDirect, RenderStream may insert intermediate filters to make the formats
	// match. The null argument means no compressor in between.
	HRESULT hr = builder->RenderStream(&category, &majorType, filter, nullptr, capture);
	if (FAILED(hr)) {
		WarningHR(L"HDevice::ConnectFilters: RenderStream failed", hr);
		return false;
	}
	return true;
}

void HDevice::SetAudioBuffering(int milliseconds)
{
	ComPtr<IPin> pin;
	ComPtr<IAMStreamConfig> config;
	ComPtr<IAMBufferNegotiation> negotiation;
	// Buffering is a wish, not a condition: a pin without these interfaces keeps its own buffer
	// sizes and connects all the same. The suggestion only counts before the pin is connected, so
	// ConnectFilters makes it before ConnectPins.
	if (!GetFilterPin(audioFilter, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
			  pin.Assign()) ||
	    FAILED(QueryAs(pin.Get(), IID_IAMStreamConfig, config)) ||
	    FAILED(QueryAs(pin.Get(), IID_IAMBufferNegotiation, negotiation)))
		return;

	AM_MEDIA_TYPE *format = nullptr;
	if (FAILED(config->GetFormat(&format)) || !format)
		return;
	if (format->formattype == FORMAT_WaveFormatEx && format->cbFormat == sizeof(WAVEFORMATEX) &&
	    format->pbFormat) {
		const auto *wfex = reinterpret_cast<const WAVEFORMATEX *>(format->pbFormat);
		ALLOCATOR_PROPERTIES props;
		props.cBuffers = -1;
		// 10 ms at 192000 bytes per second gives 10 * 192000 / 1000 = 1920 bytes. The fields set
		// to -1 leave the choice to the filter.
		props.cbBuffer = (LONG)((uint32_t)milliseconds * wfex->nAvgBytesPerSec / 1000u);
		props.cbAlign = -1;
		props.cbPrefix = -1;
		HRESULT hr = negotiation->SuggestAllocatorProperties(&props);
		if (FAILED(hr))
			WarningHR(L"Could not set allocator properties on audio capture pin", hr);
	}
	// GetFormat hands the block over to the caller, so it is freed here whether or not its format
	// was usable.
	DeleteMediaType(format);
}

bool HDevice::ConnectFilters()
{
	if (!Usable(L"ConnectFilters"))
		return false;

	bool ok = true;
	if (videoCapture) {
		// The flag is true for every delivered format but P010, and it is passed on before the
		// pins settle their format.
		SetTonemapper(videoFilter, videoConfig.deliveredFormat != VideoFormat::P010);
		// RenderFilters runs only when the direct connection failed. The audio side below uses the
		// same fallback.
		ok =
		    ConnectPins(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, videoFilter, videoCapture) ||
		    RenderFilters(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, videoFilter, videoCapture);
	}

	if (audioCapture || audioOutput) {
		// A failed video side ends the call before audio is tried. Without a video sink ok is
		// still true, so an audio-only device passes.
		if (!ok)
			return false;
		IBaseFilter *target = audioCapture ? static_cast<IBaseFilter *>(audioCapture.Get())
						   : audioOutput.Get();
		bool streamEngine = audioConfig.useVideoDeviceAudio &&
				    videoConfig.name.find(L"Stream Engine") != std::wstring::npos;
		// The short buffers are suggested only for the capture sink, not for audioOutput, and not
		// when the audio comes from a video device with "Stream Engine" in its name.
		if (audioCapture && !streamEngine)
			SetAudioBuffering(10);
		ok = ConnectPins(PIN_CATEGORY_CAPTURE, MEDIATYPE_Audio, audioFilter, target) ||
		     RenderFilters(PIN_CATEGORY_CAPTURE, MEDIATYPE_Audio, audioFilter, target);
	}

	if (ok)
		LogFilters(graph);
	return ok;
}

Result HDevice::Start()
{
	if (!Usable(L"Start"))
		return Result::Error;

	if (deviceEncoder)
		Wait(encoderWaitMilliseconds);

	HRESULT hr = control->Run();
	// Run may also return S_FALSE while the graph is still changing state; that counts as started,
	// since FAILED is true only for error codes.
	if (FAILED(hr)) {
		if (hr == DSHOW_E_DEVICE_IN_USE) {
			WarningHR(L"Run failed, device already in use", hr);
			return Result::InUse;
		}
		WarningHR(L"Run failed", hr);
		return Result::Error;
	}
	// From here on Usable turns down every configuring call and a second Start. After a failed Run
	// the flag stays false, so Start may be called again.
	active = true;
	return Result::Success;
}

} // namespace DShow
