/* The capture-card encoder device: the encoder list, the card's graph with its settings,
 * and the pairing of the frames sent with the packets that come back. */
#include "hvideo-encoder.hpp"
#include "dshow-base.hpp"
#include "dshow-enum.hpp"
#include "log.hpp"

namespace DShow
{

namespace
{

/* The card's settings property set. */
const GUID avermediaEncoderSet = {
    0x1BD55918, 0xBAF5, 0x4781, {0x8D, 0x76, 0xE0, 0xA0, 0xA5, 0xE1, 0xD2, 0xB8}};

/* The first media type a pin offers; false with a warning. */
bool GetPinFirstMediaType(IPin *pin, MediaType &type)
{
	// Used by SetupEncoder to learn the encoder's output format before any pin is connected.
	ComPtr<IEnumMediaTypes> types;
	if (FAILED(pin->EnumMediaTypes(types.Assign())) || !types) {
		Warning(L"Failed to get pin media type enum");
		return false;
	}
	AM_MEDIA_TYPE *first = nullptr;
	ULONG fetched = 0;
	// Next returns S_FALSE when the pin offers no type, so only S_OK counts as success.
	if (types->Next(1, &first, &fetched) != S_OK || !first) {
		Warning(L"Failed to get pin media type");
		return false;
	}
	type = *first;
	// A media type returned by Next belongs to the caller and has to be freed here.
	DeleteMediaType(first);
	return true;
}

// param is the vector passed by EnumEncoders. Only names containing C985 or C353 are added; a null
// name becomes empty and so never matches, a null path is stored as empty.
bool EnumEncoderCallback(void *param, IBaseFilter *, const wchar_t *name, const wchar_t *path)
{
	auto *encoders = static_cast<std::vector<DeviceId> *>(param);
	const std::wstring deviceName = name ? name : L"";
	if (deviceName.find(L"C985") != std::wstring::npos ||
	    deviceName.find(L"C353") != std::wstring::npos)
		encoders->push_back({deviceName, path ? path : L""});
	return true;
}

} // namespace

/* ---- HVideoEncoder --------------------------------------------------------------------- */

HVideoEncoder::HVideoEncoder()
{
	initialized = CreateFilterGraph(graph.Assign(), builder.Assign(), control.Assign());
}

HVideoEncoder::~HVideoEncoder()
{
	// Without a complete graph there is nothing to stop or to take apart.
	if (!initialized)
		return;
	// The graph is stopped before its filters are removed, because the capture filter's callback
	// uses this object.
	if (active)
		control->Stop();
	RemoveAllFilters(graph);
}

// The order of the steps matters: the stored settings feed SetupEncoder and SetupCrossbar,
// SetupEncoder creates the filters that the later steps use, and the graph runs only once
// everything is connected. A failure leaves active false, so Encode refuses frames.
bool HVideoEncoder::SetConfig(VideoEncoderConfig &config)
{
	if (config.name.empty() && config.path.empty()) {
		Warning(L"No video encoder name or path specified");
		return false;
	}
	ComPtr<IBaseFilter> filter;
	if (!GetDeviceFilter(KSCATEGORY_ENCODER, config.name.c_str(), config.path.c_str(),
			     filter.Assign())) {
		Warning(L"Video encoder '%ls': %ls not found", config.name.c_str(),
			config.path.c_str());
		return false;
	}
	if (!filter) {
		Warning(L"Could not get encoder filter");
		return false;
	}

	encoderName = config.name;
	encoderPath = config.path;
	fpsNumerator = config.fpsNumerator;
	fpsDenominator = config.fpsDenominator;
	bitrate = config.bitrate;
	keyframeInterval = config.keyframeInterval;
	width = config.width;
	height = config.height;

	if (!SetupEncoder(filter)) {
		Warning(L"Failed to set up encoder");
		return false;
	}
	if (!SetupCrossbar()) {
		Warning(L"Failed to set up crossbar");
		return false;
	}
	// The settings go to the device filter found by SetupEncoder, not to the encoder filter.
	if (!SetAvermediaEncoderConfig(device, config)) {
		Warning(L"Failed to set Avermedia encoder settings");
		return false;
	}
	if (!ConnectEncoderFilters()) {
		Warning(L"Failed to connect encoder filters");
		return false;
	}

	LogFilters(graph);
	HRESULT hr = control->Run();
	if (FAILED(hr)) {
		WarningHR(L"Run failed", hr);
		return false;
	}
	active = true;
	return true;
}

// Starts from the encoder filter and finds the card's device filter through the medium of the
// encoder's input pin. The members and the graph are touched only after every lookup has
// succeeded.
bool HVideoEncoder::SetupEncoder(IBaseFilter *filter)
{
	ComPtr<IPin> inputPin, outputPin, yuvPin;
	if (!GetPinByName(filter, PINDIR_INPUT, nullptr, inputPin.Assign())) {
		Warning(L"Could not get encoder input pin");
		return false;
	}
	if (!GetPinByName(filter, PINDIR_OUTPUT, nullptr, outputPin.Assign())) {
		Warning(L"Could not get encoder output pin");
		return false;
	}
	KSPIN_MEDIUM medium;
	if (!GetPinMedium(inputPin, medium)) {
		Warning(L"Could not get input pin medium");
		return false;
	}
	ComPtr<IBaseFilter> deviceFilter;
	if (!GetFilterByMedium(CLSID_VideoInputDeviceCategory, medium, deviceFilter.Assign())) {
		Warning(L"Could not get device filter from medium");
		return false;
	}
	if (!GetPinByName(deviceFilter, PINDIR_INPUT, L"YUV In", yuvPin.Assign())) {
		Warning(L"Could not device YUV pin");
		return false;
	}
	MediaType yuvType, encodedType;
	if (!GetPinFirstMediaType(yuvPin, yuvType)) {
		Warning(L"Could not get YUV pin media type");
		return false;
	}
	if (!GetPinFirstMediaType(outputPin, encodedType)) {
		Warning(L"Could not get encoder output pin media type");
		return false;
	}

	// The capture filter is told to expect the major type and subtype that the encoder's output
	// pin offers first.
	CapturePinInfo info;
	info.callback = [this](IMediaSample *sample) { ReceivePacket(sample); };
	info.expectedMajorType = encodedType->majortype;
	info.expectedSubType = encodedType->subtype;
	capture = new CaptureFilter(info);

	// From here on VideoEncoder sees this context as used: its SetConfig replaces the context, and
	// its Encode passes frames on to it.
	encoder = filter;
	device = deviceFilter;
	/* A configuration without a frame rate must not divide by zero. */
	const long long interval =
	    fpsNumerator ? (long long)fpsDenominator * 10000000LL / fpsNumerator : 0;
	// The interval is in units of 100 ns, rounded down: 30000/1001 frames per second gives 1001 *
	// 10000000 / 30000 = 333666. The product exceeds 32 bits, hence the 64-bit cast.
	output = new OutputFilter(VideoFormat::YV12, width, height, interval);

	// ConnectDirect works only between filters of the same graph, so all four are added before the
	// connecting steps.
	graph->AddFilter(output, nullptr);
	graph->AddFilter(device, L"Device Filter");
	graph->AddFilter(encoder, L"Encoder Filter");
	graph->AddFilter(capture, nullptr);
	return true;
}

bool HVideoEncoder::SetupCrossbar()
{
	// Encoders with this name run without a crossbar; for others a missing one fails the
	// configuration.
	if (encoderName.find(L"C353") != std::wstring::npos)
		return true;

	ComPtr<IPin> analogPin;
	if (!GetPinByName(device, PINDIR_INPUT, L"Analog Video In", analogPin.Assign())) {
		Warning(L"Failed to get Analog Video In pin");
		return false;
	}
	KSPIN_MEDIUM medium;
	if (!GetPinMedium(analogPin, medium)) {
		Warning(L"Failed to get Analog Video In pin medium");
		return false;
	}
	ComPtr<IBaseFilter> crossbar;
	// The crossbar is the filter whose medium matches the device's analog input.
	if (!GetFilterByMedium(KSCATEGORY_CROSSBAR, medium, crossbar.Assign())) {
		Warning(L"Failed to get crossbar filter");
		return false;
	}
	graph->AddFilter(crossbar, L"Crossbar Filter");
	if (!DirectConnectFilters(graph, crossbar, device)) {
		Warning(L"Failed to connect crossbar to device");
		return false;
	}
	return true;
}

bool SetAvermediaEncoderConfig(IBaseFilter *filter, VideoEncoderConfig &config)
{
	ComPtr<IKsPropertySet> props;
	if (FAILED(QueryAs(filter, IID_IKsPropertySet, props))) {
		Warning(L"Could not get IKsPropertySet for encoder");
		return false;
	}
	// The rate is sent as a whole number with the fraction cut off, so 30000/1001 becomes 29; a
	// zero denominator gives 0.
	const DWORD fps = config.fpsDenominator ? (DWORD)((double)config.fpsNumerator /
							  (double)config.fpsDenominator)
						: 0;
	// The first value of a block selects the setting and the next one or two carry it; all blocks
	// go to the same property id, 0.
	const struct {
		DWORD block[4];
		const wchar_t *failure;
	} sets[] = {
	    {{0, fps, 0, 0}, L"Failed to set Avermedia encoder FPS"},
	    {{1, (DWORD)config.bitrate, 0, 0}, L"Failed to set Avermedia encoder bitrate"},
	    {{2, (DWORD)config.width, (DWORD)config.height, 0},
	     L"Failed to set Avermedia encoder current res"},
	    {{3, (DWORD)config.width, (DWORD)config.height, 0},
	     L"Failed to set Avermedia encoder res"},
	    {{4, (DWORD)config.keyframeInterval, 0, 0}, L"Failed to set Avermedia encoder GOP"},
	};
	for (const auto &set : sets) {
		// Set takes writable pointers, so the constant entry is copied; the same 16 bytes serve as
		// instance and as property data. The first failure ends the loop, with earlier settings
		// already sent.
		DWORD block[4] = {set.block[0], set.block[1], set.block[2], set.block[3]};
		HRESULT hr = props->Set(avermediaEncoderSet, 0, block, sizeof(block), block,
					sizeof(block));
		if (FAILED(hr)) {
			WarningHR(set.failure, hr);
			return false;
		}
	}
	return true;
}

// Builds the chain from upstream to downstream: output filter, device, encoder, capture filter.
bool HVideoEncoder::ConnectEncoderFilters()
{
	ComPtr<IPin> yuvPin, virtualOut, encoderIn, encoderOut;
	if (!GetPinByName(device, PINDIR_INPUT, L"YUV In", yuvPin.Assign())) {
		Warning(L"Failed to get YUV In pin");
		return false;
	}
	if (!GetPinByName(device, PINDIR_OUTPUT, L"Virtual Video Out", virtualOut.Assign())) {
		Warning(L"Failed to get Virtual Video Out pin");
		return false;
	}
	if (!GetPinByName(encoder, PINDIR_INPUT, L"Virtual Video In", encoderIn.Assign())) {
		Warning(L"Failed to get encoder input pin");
		return false;
	}
	if (!GetPinByName(encoder, PINDIR_OUTPUT, nullptr, encoderOut.Assign())) {
		Warning(L"Failed to get encoder output pin");
		return false;
	}

	// The result is not checked here: a missing pin stays null and is reported as E_POINTER by the
	// loop below.
	ComPtr<IPin> capturePin;
	GetPinByName(capture, PINDIR_INPUT, nullptr, capturePin.Assign());
	const struct {
		IPin *from, *to;
		const wchar_t *failure;
	} links[] = {
	    {output->GetPin(), yuvPin, L"Failed to connect output to device"},
	    {virtualOut, encoderIn, L"Failed to connect device to encoder"},
	    {encoderOut, capturePin, L"Failed to connect encoder to capture"},
	};
	for (const auto &link : links) {
		// ConnectDirect inserts no filters in between; the null media type leaves the format to
		// the two pins.
		HRESULT hr = link.to ? graph->ConnectDirect(link.from, link.to, nullptr) : E_POINTER;
		if (FAILED(hr)) {
			WarningHR(link.failure, hr);
			return false;
		}
	}
	return true;
}

// The callback that SetupEncoder gives to the capture filter. The bytes are copied because the
// sample's buffer goes back to its allocator for reuse; empty samples are dropped and so use up no
// timestamp.
void HVideoEncoder::ReceivePacket(IMediaSample *sample)
{
	BYTE *data = nullptr;
	if (FAILED(sample->GetPointer(&data)) || !data)
		return;
	const LONG size = sample->GetActualDataLength();
	if (size <= 0)
		return;
	std::lock_guard<std::mutex> lock(packetMutex);
	packets.emplace_back(data, data + size);
}

// Returns true with newPacket false when the frame was taken but no packet is waiting. At most one
// packet is handed out per call.
bool HVideoEncoder::Encode(unsigned char *data[], size_t size[], long long startTime,
			   long long stopTime, EncoderPacket &packet, bool &newPacket)
{
	newPacket = false;
	if (!active)
		return false;

	// The frame is sent before packetMutex is taken: delivery downstream runs on this thread, and
	// a packet arriving within the call would make ReceivePacket lock the same mutex.
	output->GetPin()->Send(data, size, startTime, stopTime);
	timestamps.push_back(startTime);

	std::lock_guard<std::mutex> lock(packetMutex);
	// Packets carry no time of their own here and are paired by order. If the first packet shows
	// up on the third call, after start times 0, 333666 and 667332, it gets 0.
	if (!packets.empty()) {
		curPacket = std::move(packets.front());
		packets.pop_front();
		// The queue cannot be empty here, since each call adds one time before it removes at most
		// one.
		const long long time = timestamps.front();
		timestamps.pop_front();
		// The pointer refers to curPacket, so it holds only until a later call hands out the next
		// packet or the encoder is destroyed.
		packet.data = curPacket.data();
		packet.size = curPacket.size();
		packet.pts = time;
		packet.dts = time;
		newPacket = true;
	}
	return true;
}

/* ---- VideoEncoder ---------------------------------------------------------------------- */

VideoEncoder::VideoEncoder() : context(new HVideoEncoder) {}

VideoEncoder::~VideoEncoder()
{
	delete context;
}

bool VideoEncoder::SetConfig(VideoEncoderConfig &config)
{
	/* A context that got as far as adding filters is replaced too: configuring its graph
	 * again would leave the first attempt's filters in it. */
	if (context->active || context->encoder) {
		// The old graph is stopped and emptied before a new one is created; packet data handed out
		// earlier becomes invalid.
		delete context;
		context = new HVideoEncoder;
	}
	return context->SetConfig(config);
}

bool VideoEncoder::Encode(unsigned char *data[], size_t size[], long long startTime,
			  long long stopTime, EncoderPacket &packet, bool &newPacket)
{
	// Before a filter has been set up there is no output to send to. A context whose later setup
	// steps failed passes this test and is refused by its own active check.
	if (!context->encoder) {
		newPacket = false;
		return false;
	}
	return context->Encode(data, size, startTime, stopTime, packet, newPacket);
}

bool VideoEncoder::EnumEncoders(std::vector<DeviceId> &encoders)
{
	// Clearing first keeps repeated calls from listing a card twice.
	encoders.clear();
	return EnumDevices(KSCATEGORY_ENCODER, EnumEncoderCallback, &encoders);
}

} // namespace DShow
