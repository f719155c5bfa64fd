// Building and tearing down a capture object: settings, events, threads, the endpoint
// notification client and the work queue set-up; and the notification and work queue
// callback objects.
#include "wasapi-source.h"

#include "util/base.h"
#include "util/platform.h"

#include <strings.h>

// Builds, updates and tears down a capture object and passes system callbacks on to it.
// Construction makes the events first, then the reconnect thread, the endpoint notifier and either
// the work queue or a capture thread, and only then sets capture going. Later changes of the
// device id or the system default do not touch the endpoint here; they set restart_signal and
// leave the reopening to the capture side. Work queue items come in through callback members whose
// Invoke calls StartCapture, SampleReady or Restart. Release frees what was built, both for the
// destructor and for a failed constructor.
std::atomic<uint32_t> WASAPISource::retry_ms{3000};

// When a constructor throws, the destructor does not run, so the outer catch calls Release itself
// and then rethrows the same exception. Release depends on the null member initialisers to tell
// what had been built.
WASAPISource::WASAPISource(zub_data_t *settings, zub_source_t *source_, bool input)
    : source(source_), is_input(input)
{
	try {
		UpdateSettings(settings);

		// A manual-reset event (true) stays set until it is reset, so later waits see it too; an
		// auto-reset one (false) is used up by the wait it wakes. The events exist before any
		// thread that coordinates through them.
		const struct {
			HANDLE *event;
			bool manual;
			const char *failure;
		} events[] = {
		    {&idle_signal, true, "Could not create idle signal"},
		    {&stop_signal, true, "Could not create stop signal"},
		    {&receive_signal, false, "Could not create receive signal"},
		    {&restart_signal, true, "Could not create restart signal"},
		    {&exit_signal, true, "Could not create exit signal"},
		    {&init_signal, false, "Could not create init signal"},
		    {&reconnect_signal, false, "Could not create reconnect signal"},
		};
		for (const auto &e : events) {
			*e.event = wasapi_event_create(e.manual, false);
			if (!*e.event)
				throw e.failure;
		}

		try {
			reconnect_thread = std::thread(&WASAPISource::ReconnectThread, this);
		} catch (const std::system_error &) {
			throw "Failed to create reconnect thread";
		}

		notify = new (std::nothrow) WASAPINotify(this);
		if (!notify)
			throw "Could not create WASAPINotify";
		// The notifier's count starts at 0, so this takes the source's own reference, which
		// Release gives back.
		notify->AddRef();

		HRESULT hr = wasapi_create_device_enumerator(&enumerator);
		if (FAILED(hr))
			throw HRError("Failed to create enumerator", hr);
		hr = enumerator->RegisterEndpointNotificationCallback(notify);
		if (FAILED(hr))
			throw HRError("Failed to register endpoint callback", hr);

		SetupWorkQueue();

		if (!rtwq_supported) {
			try {
				capture_thread = std::thread(&WASAPISource::CaptureThread, this);
			} catch (const std::system_error &) {
				// Release does not unregister the notifier, so this path has to, or notifications
				// could still reach a source whose construction failed.
				enumerator->UnregisterEndpointNotificationCallback(notify);
				throw "Failed to create capture thread";
			}
		}

		// Capture may begin on another thread as soon as this runs, so it stays the last step,
		// after everything capture uses is in place.
		if (rtwq_supported)
			rtwq_put(start_capture.queue_id, 0, start_capture_result);
		else
			wasapi_event_set(init_signal);
	} catch (...) {
		Release();
		throw;
	}
}

// Failure here is not fatal: rtwq_supported ends up false and the constructor starts a capture
// thread instead. Async results created before the failure stay in their members until Release.
void WASAPISource::SetupWorkQueue()
{
	void *module = wasapi_get_loaded_module("RTWorkQ.dll");
	struct win_version_info ver = {};
	get_win_ver(&ver);
	// Accepts 10.0 from build 15063 on and anything newer: 10.0.14393 fails, 10.0.19045 passes,
	// and 10.1 passes whatever its build.
	bool recent = ver.major > 10 || (ver.major == 10 && ver.minor > 0) ||
		      (ver.major == 10 && ver.minor == 0 && ver.build >= 15063);
	rtwq_supported = module && recent;
	if (!rtwq_supported)
		return;

	rtwq_unlock = reinterpret_cast<PFN_RtwqUnlockWorkQueue>(
	    wasapi_get_proc_address(module, "RtwqUnlockWorkQueue"));
	rtwq_lock_shared = reinterpret_cast<PFN_RtwqLockSharedWorkQueue>(
	    wasapi_get_proc_address(module, "RtwqLockSharedWorkQueue"));
	rtwq_create_result = reinterpret_cast<PFN_RtwqCreateAsyncResult>(
	    wasapi_get_proc_address(module, "RtwqCreateAsyncResult"));
	rtwq_put = reinterpret_cast<PFN_RtwqPutWorkItem>(
	    wasapi_get_proc_address(module, "RtwqPutWorkItem"));
	rtwq_put_waiting = reinterpret_cast<PFN_RtwqPutWaitingWorkItem>(
	    wasapi_get_proc_address(module, "RtwqPutWaitingWorkItem"));

	try {
		if (!rtwq_unlock || !rtwq_lock_shared || !rtwq_create_result || !rtwq_put ||
		    !rtwq_put_waiting)
			throw HRError("Could not find the work queue functions", E_NOINTERFACE);

		HRESULT hr =
		    rtwq_create_result(nullptr, &start_capture, nullptr, &start_capture_result);
		if (FAILED(hr))
			throw HRError("Could not create startCaptureAsyncResult", hr);
		hr = rtwq_create_result(nullptr, &sample_ready, nullptr, &sample_ready_result);
		if (FAILED(hr))
			throw HRError("Could not create sampleReadyAsyncResult", hr);
		hr = rtwq_create_result(nullptr, &restart, nullptr, &restart_result);
		if (FAILED(hr))
			throw HRError("Could not create restartAsyncResult", hr);

		DWORD task_id = 0;
		DWORD queue_id = 0;
		hr = rtwq_lock_shared(L"Capture", 0, &task_id, &queue_id);
		if (FAILED(hr))
			throw HRError("RtwqLockSharedWorkQueue failed", hr);
		// Locking is the last step that can fail, so queue_locked is never set when the fallback
		// is taken. The callbacks need the id because their GetParameters reports it.
		queue_locked = true;
		start_capture.queue_id = queue_id;
		sample_ready.queue_id = queue_id;
		restart.queue_id = queue_id;
	} catch (const HRError &err) {
		blog(LOG_ERROR, "RTWQ setup failed: %s (0x%08X)", err.str, (unsigned)err.hr);
		rtwq_supported = false;
	}
}

void WASAPISource::UpdateSettings(zub_data_t *settings)
{
	const char *id = zub_data_get_string(settings, "device_id");
	bool timing = zub_data_get_bool(settings, "use_device_timing");
	{
		// The mutex is needed for the text only; the two flags below are atomics.
		std::lock_guard<std::mutex> lock(device_id_mutex);
		device_id = id;
	}
	use_device_timing = timing;
	is_default_device = strcasecmp(id, "default") == 0;

	blog(LOG_INFO,
	     "[wasapi-audio: '%s'] update settings:\n"
	     "\tdevice id: %s\n"
	     "\tuse device timing: %d",
	     zub_source_get_name(source), id, (int)timing);
}

void WASAPISource::Update(zub_data_t *settings)
{
	bool changed;
	{
		// The comparison must come before UpdateSettings overwrites the stored id, and the lock
		// must end before that call, which takes the same non-recursive mutex. A change of device
		// timing alone causes no restart.
		std::lock_guard<std::mutex> lock(device_id_mutex);
		changed = device_id != zub_data_get_string(settings, "device_id");
	}
	UpdateSettings(settings);
	if (changed)
		wasapi_event_set(restart_signal);
}

WASAPISource::~WASAPISource()
{
	// Unregistered first, so that default-device notices stop asking for restarts during teardown.
	enumerator->UnregisterEndpointNotificationCallback(notify);

	wasapi_event_set(stop_signal);
	// Set after stop_signal, so that whatever this wakes finds the stop request already there.
	if (rtwq_supported)
		wasapi_event_set(receive_signal);

	// Waits without a time limit for the capture side to report idle. Only then is the reconnect
	// thread told to exit and the queue unlocked or the capture thread joined.
	wasapi_wait_any(&idle_signal, 1, WASAPI_INFINITE);
	wasapi_event_set(exit_signal);
	reconnect_thread.join();

	if (rtwq_supported) {
		rtwq_unlock(start_capture.queue_id);
		// Keeps Release from unlocking the queue a second time.
		queue_locked = false;
	} else {
		capture_thread.join();
	}
	/* The device name belongs to the capture side, which is done only now. */
	blog(LOG_INFO, "WASAPI: Device '%s' Terminated", device_name.c_str());
	Release();
}

/* Ends any thread still running (only after a failed construction), then frees. */
void WASAPISource::Release()
{
	if (capture_thread.joinable()) {
		wasapi_event_set(stop_signal);
		wasapi_event_set(exit_signal);
		capture_thread.join();
	}
	// After a normal destruction both threads are already joined and these blocks do nothing. The
	// joins must precede the closing of the events, which the threads use.
	if (reconnect_thread.joinable()) {
		wasapi_event_set(exit_signal);
		reconnect_thread.join();
	}
	if (queue_locked) {
		rtwq_unlock(start_capture.queue_id);
		queue_locked = false;
	}

	for (HANDLE *e : {&idle_signal, &stop_signal, &receive_signal, &restart_signal,
			  &exit_signal, &init_signal, &reconnect_signal}) {
		wasapi_event_close(*e);
		*e = nullptr;
	}
	for (IRtwqAsyncResult **r :
	     {&start_capture_result, &sample_ready_result, &restart_result}) {
		if (*r)
			(*r)->Release();
		*r = nullptr;
	}
	StopClients();
	if (enumerator)
		enumerator->Release();
	enumerator = nullptr;
	if (notify)
		notify->Release();
	notify = nullptr;
}

// Stops the stream before letting go of its interfaces. The pointers are nulled, so a second call,
// or one before any endpoint was opened, does nothing.
void WASAPISource::StopClients()
{
	if (client)
		client->Stop();
	if (capture)
		capture->Release();
	capture = nullptr;
	if (client)
		client->Release();
	client = nullptr;
}

void WASAPISource::OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t *id)
{
	if (!is_default_device)
		return;
	// Windows announces a new default separately for each role; reacting to a single role avoids
	// several restarts for one change.
	EDataFlow want_flow = is_input ? eCapture : eRender;
	ERole want_role = is_input ? eCommunications : eConsole;
	if (flow != want_flow || role != want_role)
		return;

	// Repeated notices are dropped by comparing with the last id. From an empty default_id,
	// notices A, A, B request two restarts; a null id, meaning no default is left, requests one
	// and clears the text.
	if (id) {
		if (default_id == id)
			return;
		default_id = id;
	} else {
		if (default_id.empty())
			return;
		default_id.clear();
	}

	blog(LOG_INFO, "WASAPI: Default %s device changed", is_input ? "input" : "output");
	wasapi_event_set(restart_signal);
}

HRESULT ARtwqAsyncCallback::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	if (iid != IID_IUnknown && iid != IID_IRtwqAsyncCallback) {
		*out = nullptr;
		return E_NOINTERFACE;
	}
	*out = static_cast<IRtwqAsyncCallback *>(this);
	// A successful query hands out a reference, as COM requires, which the caller must release.
	AddRef();
	return S_OK;
}

ULONG ARtwqAsyncCallback::AddRef()
{
	return ++refs;
}

ULONG ARtwqAsyncCallback::Release()
{
	return --refs;
}

// Tells the work queue library where to run Invoke; queue_id is 0 until SetupWorkQueue has locked
// the shared queue.
HRESULT ARtwqAsyncCallback::GetParameters(DWORD *flags, DWORD *queue)
{
	*flags = 0;
	*queue = queue_id;
	return S_OK;
}

HRESULT WASAPISource::CallbackStartCapture::Invoke(IRtwqAsyncResult *)
{
	source->StartCapture();
	return S_OK;
}

HRESULT WASAPISource::CallbackSampleReady::Invoke(IRtwqAsyncResult *)
{
	source->SampleReady();
	return S_OK;
}

HRESULT WASAPISource::CallbackRestart::Invoke(IRtwqAsyncResult *)
{
	source->Restart();
	return S_OK;
}

HRESULT WASAPINotify::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	if (iid != IID_IUnknown && iid != IID_IMMNotificationClient) {
		*out = nullptr;
		return E_NOINTERFACE;
	}
	*out = static_cast<IMMNotificationClient *>(this);
	AddRef();
	return S_OK;
}

ULONG WASAPINotify::AddRef()
{
	return ++refs;
}

ULONG WASAPINotify::Release()
{
	// The count is copied first because the object's members are gone after the delete.
	ULONG left = --refs;
	if (!left)
		delete this;
	return left;
}

HRESULT WASAPINotify::OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t *id)
{
	source->OnDefaultDeviceChanged(flow, role, id);
	return S_OK;
}
