// Capture of an endpoint: opening it, delivering its packets to the source, and the
// three ways the work runs (capture thread, work queue items, reconnect thread).
#include "wasapi-source.h"

#include "util/base.h"
#include "util/platform.h"
#include "util/threading.h"
#include "media-io/audio-io.h"
#include "zub-source-audio.h"

#include <string.h>

namespace
{

/* The shared-mode buffer: 5 s in 100-ns units. */
constexpr REFERENCE_TIME buffer_duration = 50000000;

/* Drops its reference when it goes out of scope, unless detached. */
template <class T> struct Ref {
	T *p = nullptr;
	Ref() = default;
	Ref(const Ref &) = delete;
	Ref &operator=(const Ref &) = delete;
	~Ref()
	{
		if (p)
			p->Release();
	}
	// For COM calls that fill a void pointer. Use it only while p is null, since an old reference
	// would be overwritten without being released.
	void **out() { return reinterpret_cast<void **>(&p); }
	// Passes ownership to the caller; the destructor then finds null and releases nothing.
	T *detach()
	{
		T *t = p;
		p = nullptr;
		return t;
	}
};

// GetMixFormat allocates the block and leaves freeing it to the caller; the destructor also covers
// the paths that throw.
struct MixFormat {
	WAVEFORMATEX *wfex = nullptr;
	~MixFormat() { wasapi_mem_free(wfex); }
};

// Channel masks with a named layout are mapped to it, because the channel count alone cannot tell
// layouts of equal size apart. Anything else uses the count itself as the layout value: a stereo
// mask of 0x3 has no case and gives 2.
uint32_t layout_from_format(const WAVEFORMATEX *wfex)
{
	if (wfex->wFormatTag != WAVE_FORMAT_EXTENSIBLE)
		return wfex->nChannels;
	switch (reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(wfex)->dwChannelMask) {
	case 0xB:
		return SPEAKERS_2POINT1;
	case 0x107:
		return SPEAKERS_4POINT0;
	case 0x10F:
		return SPEAKERS_4POINT1;
	case 0x60F:
		return SPEAKERS_5POINT1;
	case 0x63F:
		return SPEAKERS_7POINT1;
	default:
		return wfex->nChannels;
	}
}

} // namespace

// Falls back to the id while no friendly name is known. The id is shared with other threads, so it
// is copied under its lock.
std::string WASAPISource::DeviceLabel()
{
	if (!device_name.empty())
		return device_name;
	std::lock_guard<std::mutex> lock(device_id_mutex);
	return device_id;
}

// Returns a reference that the caller must release, or throws. The default device is looked up by
// role: communications for input, console for output. The id is not used in that case.
IMMDevice *WASAPISource::InitDevice(std::string &id)
{
	IMMDevice *device = nullptr;
	if (is_default_device) {
		HRESULT hr = enumerator->GetDefaultAudioEndpoint(
		    is_input ? eCapture : eRender, is_input ? eCommunications : eConsole, &device);
		if (FAILED(hr))
			throw HRError("Failed GetDefaultAudioEndpoint", hr);
		return device;
	}

	wchar_t *w_id = nullptr;
	// A failed conversion is an error only for a non-empty id; an empty one goes to GetDevice as
	// an empty string.
	if (!os_utf8_to_wcs_ptr(id.c_str(), id.size(), &w_id) && !id.empty())
		throw "Failed to widen device id string";
	HRESULT hr = enumerator->GetDevice(w_id ? w_id : L"", &device);
	// Freed before the result is checked, since the throw would skip it.
	bfree(w_id);
	if (FAILED(hr))
		throw HRError("Failed to enumerate device", hr);
	return device;
}

// Failing to read the name is no error: the empty result makes DeviceLabel use the id instead.
static std::string friendly_name(IMMDevice *device)
{
	Ref<IPropertyStore> store;
	if (FAILED(device->OpenPropertyStore(STGM_READ, &store.p)))
		return std::string();
	PROPVARIANT value;
	PropVariantInit(&value);
	std::string name;
	if (SUCCEEDED(store.p->GetValue(PKEY_Device_FriendlyName, &value)) && value.pwszVal) {
		char *utf8 = nullptr;
		os_wcs_to_utf8_ptr(value.pwszVal, 0, &utf8);
		if (utf8)
			name = utf8;
		bfree(utf8);
	}
	PropVariantClear(&value);
	return name;
}

/* A loopback stream only delivers while something plays; a silent render stream on
 * the same endpoint keeps the endpoint's engine running. */
void WASAPISource::PrimeRenderStream(IMMDevice *device)
{
	Ref<IAudioClient> render_client;
	HRESULT hr = device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, render_client.out());
	if (FAILED(hr))
		throw HRError("Failed to activate client context", hr);
	MixFormat mix;
	hr = render_client.p->GetMixFormat(&mix.wfex);
	if (FAILED(hr))
		throw HRError("Failed to get mix format", hr);
	hr = render_client.p->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, buffer_duration, 0, mix.wfex,
					 nullptr);
	if (FAILED(hr))
		throw HRError("Failed to initialize audio client", hr);
	UINT32 frames = 0;
	hr = render_client.p->GetBufferSize(&frames);
	if (FAILED(hr))
		throw HRError("Failed to get buffer size", hr);
	Ref<IAudioRenderClient> render;
	hr = render_client.p->GetService(IID_IAudioRenderClient, render.out());
	if (FAILED(hr))
		throw HRError("Failed to get render client", hr);
	BYTE *buffer = nullptr;
	hr = render.p->GetBuffer(frames, &buffer);
	if (FAILED(hr))
		throw HRError("Failed to get buffer", hr);
	// The size in bytes is frames times the block size: 5 s of 48 kHz float stereo is 240000
	// frames of 8 bytes, or 1920000 bytes.
	memset(buffer, 0, (size_t)frames * mix.wfex->nBlockAlign);
	render.p->ReleaseBuffer(frames, 0);
}

// Opens the endpoint and starts the stream, throwing on failure. The new objects stay in local
// Refs until the client runs, so an early throw releases them and leaves the client and capture
// members as they were.
void WASAPISource::Initialize()
{
	std::string id;
	{
		// Only the copy is made under the lock, so the slow device calls below do not block a
		// thread that wants the id.
		std::lock_guard<std::mutex> lock(device_id_mutex);
		id = device_id;
	}
	Ref<IMMDevice> device;
	device.p = InitDevice(id);
	device_name = friendly_name(device.p);

	// Drops a wake-up left by an earlier stream before the new client gets the event.
	wasapi_event_reset(receive_signal);

	Ref<IAudioClient> new_client;
	HRESULT hr = device.p->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, new_client.out());
	if (FAILED(hr))
		throw HRError("Failed to activate client context", hr);
	{
		MixFormat mix;
		hr = new_client.p->GetMixFormat(&mix.wfex);
		if (FAILED(hr))
			throw HRError("Failed to get mix format", hr);
		speakers = layout_from_format(mix.wfex);
		format = AUDIO_FORMAT_FLOAT;
		sample_rate = mix.wfex->nSamplesPerSec;
		// SetEventHandle below needs a client initialised with the event flag, and the loopback
		// flag is what allows capture from a render endpoint.
		DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
		if (!is_input)
			flags |= AUDCLNT_STREAMFLAGS_LOOPBACK;
		hr = new_client.p->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, buffer_duration, 0,
					      mix.wfex, nullptr);
		if (FAILED(hr))
			throw HRError("Failed to initialize audio client", hr);
	}

	if (!is_input)
		PrimeRenderStream(device.p);

	Ref<IAudioCaptureClient> new_capture;
	hr = new_client.p->GetService(IID_IAudioCaptureClient, new_capture.out());
	if (FAILED(hr))
		throw HRError("Failed to create capture context", hr);
	// Must come before Start, which fails on an event-driven client that has no handle.
	hr = new_client.p->SetEventHandle(receive_signal);
	if (FAILED(hr))
		throw HRError("Failed to set event handle", hr);
	hr = new_client.p->Start();
	if (FAILED(hr))
		throw HRError("Failed to start capture client", hr);

	StopClients();
	client = new_client.detach();
	capture = new_capture.detach();

	// Queued only after the members are set, because SampleReady can run on another thread as soon
	// as receive_signal fires.
	if (rtwq_supported) {
		hr = rtwq_put_waiting(receive_signal, 0, sample_ready_result, nullptr);
		if (SUCCEEDED(hr))
			hr = rtwq_put_waiting(restart_signal, 0, restart_result, nullptr);
		if (FAILED(hr)) {
			StopClients();
			throw HRError("RtwqPutWaitingWorkItem failed", hr);
		}
	}

	blog(LOG_INFO, "WASAPI: Device '%s' [%u Hz] initialized", device_name.c_str(), sample_rate);
}

// Turns the exceptions of Initialize into a result. Only the first of a run of failures logs its
// cause, so retrying an absent device does not fill the log; a success arms the message again.
bool WASAPISource::TryInitialize()
{
	bool success = false;
	try {
		Initialize();
		success = true;
	} catch (const HRError &error) {
		if (!previously_failed)
			blog(LOG_WARNING, "[WASAPISource::TryInitialize]:[%s] %s: %lX",
			     DeviceLabel().c_str(), error.str, (unsigned long)(uint32_t)error.hr);
	} catch (const char *error) {
		if (!previously_failed)
			blog(LOG_WARNING, "[WASAPISource::TryInitialize]:[%s] %s",
			     DeviceLabel().c_str(), error);
	}
	previously_failed = !success;
	return success;
}

// Delivers packets until none is waiting and then returns true. False means that the stream is
// gone and must be reopened; callers respond by stopping the clients and asking for a reconnect.
bool WASAPISource::ProcessCaptureData()
{
	if (!capture)
		return false;
	for (;;) {
		UINT32 size = 0;
		HRESULT hr = capture->GetNextPacketSize(&size);
		if (FAILED(hr)) {
			// An invalidated device is the normal result of unplugging it, so it gets no warning
			// of its own.
			if (hr != AUDCLNT_E_DEVICE_INVALIDATED)
				blog(
				    LOG_WARNING,
				    "[WASAPISource::ProcessCaptureData] capture->GetNextPacketSize "
				    "failed: %lX",
				    (unsigned long)(uint32_t)hr);
			return false;
		}
		if (!size)
			return true;

		BYTE *buffer = nullptr;
		UINT32 frames = 0;
		DWORD flags = 0;
		UINT64 pos = 0;
		UINT64 qpc = 0;
		hr = capture->GetBuffer(&buffer, &frames, &flags, &pos, &qpc);
		if (FAILED(hr)) {
			if (hr != AUDCLNT_E_DEVICE_INVALIDATED)
				blog(
				    LOG_WARNING,
				    "[WASAPISource::ProcessCaptureData] capture->GetBuffer failed: "
				    "%lX",
				    (unsigned long)(uint32_t)hr);
			return false;
		}

		zub_source_audio data = {};
		data.data[0] = buffer;
		data.frames = frames;
		data.speakers = (enum speaker_layout)speakers;
		data.format = (enum audio_format)format;
		data.samples_per_sec = sample_rate;
		// The device position time comes in 100-ns units, hence the factor 100. Otherwise the
		// start of the packet is estimated as now minus its length: 480 frames at 48000 Hz go back
		// 10000000 ns.
		if (use_device_timing)
			data.timestamp = qpc * 100;
		else
			data.timestamp = os_gettime_ns() - (uint64_t)((unsigned __int128)frames *
								      1000000000ULL / sample_rate);
		zub_source_output_audio(source, &data);
		// The buffer belongs to the packet until this call, so it must follow the output call that
		// reads it.
		capture->ReleaseBuffer(frames);
	}
}

// Alternates between two states: waiting for init_signal without a stream, and reading packets
// with one. The inner loop ends on exit, stop, restart or failure; the clients are then stopped,
// and either idle_signal or reconnect_signal tells the other side why.
void WASAPISource::CaptureThread()
{
	os_set_thread_name("wasapi-audio: capture thread");
	HRESULT hr = wasapi_co_initialize_mta();
	bool com = SUCCEEDED(hr);
	if (!com)
		blog(LOG_ERROR, "[WASAPISource::CaptureThread] CoInitializeEx failed: 0x%08X",
		     (unsigned)hr);
	DWORD task_index = 0;
	void *avrt = wasapi_av_set_mm_thread_characteristics(L"Audio", &task_index);

	// The position in these arrays is the wait result tested below, so the order matters: 2 is
	// init_signal in the first and receive_signal in the second.
	const HANDLE inactive[] = {exit_signal, stop_signal, init_signal};
	const HANDLE active[] = {exit_signal, stop_signal, receive_signal, restart_signal};

	bool exit = false;
	while (!exit) {
		const HANDLE *sigs = inactive;
		DWORD count = 3;
		bool stop = false;
		bool idle = false;

		while (!stop) {
			// Output capture also polls every 10 ms, so its packets are read even when the event
			// stays silent.
			DWORD timeout = sigs == active && !is_input ? 10 : WASAPI_INFINITE;
			DWORD ret = wasapi_wait_any(sigs, count, timeout);
			if (ret == 0) {
				exit = stop = idle = true;
			} else if (ret == 1) {
				stop = idle = true;
			} else if (ret == 2 || ret == WASAPI_WAIT_TIMEOUT) {
				// A time-out occurs only in the active state, as the other one waits without
				// limit, so it is handled like a packet signal.
				if (sigs == inactive) {
					if (TryInitialize()) {
						sigs = active;
						count = 4;
					} else {
						std::string id;
						{
							std::lock_guard<std::mutex> lock(
							    device_id_mutex);
							id = device_id;
						}
						blog(LOG_INFO,
						     "WASAPI: Device '%s' failed to start",
						     id.c_str());
						reconnect_duration = retry_ms.load();
						stop = true;
					}
				} else if (!ProcessCaptureData()) {
					blog(LOG_INFO, "Device '%s' invalidated.  Retrying",
					     device_name.c_str());
					reconnect_duration = retry_ms.load();
					stop = true;
				}
			} else {
				// A zero delay makes the reconnect thread reopen at once; the reset keeps the next
				// stream from seeing the same request.
				reconnect_duration = 0;
				wasapi_event_reset(restart_signal);
				stop = true;
			}
		}

		// Comes before either signal is set, so whoever waits for one finds the stream already
		// stopped.
		StopClients();
		if (idle) {
			wasapi_event_set(idle_signal);
		} else {
			blog(LOG_INFO, "Device '%s' invalidated.  Retrying", device_name.c_str());
			wasapi_event_set(reconnect_signal);
		}
	}

	wasapi_av_revert_mm_thread_characteristics(avrt);
	// Only a successful COM initialisation may be balanced by an uninitialise.
	if (com)
		wasapi_co_uninitialize();
}

// The work queue's counterpart to the init_signal branch of CaptureThread. Success needs no
// further step, as Initialize has queued the waits. A pending stop is answered with idle_signal
// instead of opening the device.
void WASAPISource::StartCapture()
{
	if (wasapi_event_try(stop_signal)) {
		wasapi_event_set(idle_signal);
		return;
	}
	if (!TryInitialize()) {
		std::string id;
		{
			std::lock_guard<std::mutex> lock(device_id_mutex);
			id = device_id;
		}
		blog(LOG_INFO, "WASAPI: Device '%s' failed to start", id.c_str());
		reconnect_duration = retry_ms.load();
		wasapi_event_set(reconnect_signal);
	}
}

// Handles one wake-up on the work queue. A queued wait fires once, so it must be put back each
// time or no further packets would be read.
void WASAPISource::SampleReady()
{
	bool stop = false;
	bool reconnect = false;

	if (!ProcessCaptureData()) {
		stop = reconnect = true;
		reconnect_duration = retry_ms.load();
	}
	if (wasapi_event_try(restart_signal)) {
		reconnect_duration = 0;
		// Reset before the wait is queued again, or the new wait would fire at once for the same
		// request.
		wasapi_event_reset(restart_signal);
		rtwq_put_waiting(restart_signal, 0, restart_result, nullptr);
		stop = reconnect = true;
	}
	// Checked last so that a stop cancels a reconnect chosen above.
	if (wasapi_event_try(stop_signal)) {
		stop = true;
		reconnect = false;
	}

	if (!stop) {
		if (SUCCEEDED(rtwq_put_waiting(receive_signal, 0, sample_ready_result, nullptr)))
			return;
		blog(LOG_ERROR, "Could not requeue sample receive work");
		stop = reconnect = true;
		reconnect_duration = retry_ms.load();
	}

	StopClients();
	if (reconnect) {
		blog(LOG_INFO, "Device '%s' invalidated.  Retrying", device_name.c_str());
		wasapi_event_set(reconnect_signal);
	} else {
		wasapi_event_set(idle_signal);
	}
}

void WASAPISource::Restart()
{
	// Only wakes SampleReady, which finds restart_signal set and tears the stream down itself, so
	// packet reading and teardown stay in one work item.
	wasapi_event_set(receive_signal);
}

// Asks for a new start each time reconnect_signal is set, until exit_signal ends it. The device
// itself is opened by the work queue or the capture thread, not here.
void WASAPISource::ReconnectThread()
{
	os_set_thread_name("wasapi-audio: reconnect thread");
	const HANDLE sigs[] = {exit_signal, reconnect_signal};
	for (;;) {
		if (wasapi_wait_any(sigs, 2, WASAPI_INFINITE) == 0)
			return;
		uint32_t delay = reconnect_duration;
		// Waiting on stop_signal lets a stop cut the delay short. The start is requested even
		// then, and the starting side sees the stop and reports idle.
		if (delay)
			wasapi_wait_any(&stop_signal, 1, delay);
		if (rtwq_supported)
			rtwq_put(start_capture.queue_id, 0, start_capture_result);
		else
			wasapi_event_set(init_signal);
	}
}
