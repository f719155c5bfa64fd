/* The capture object behind both wasapi-audio source types: it opens a capture endpoint
 * or the loopback of a playback endpoint (or the system default, following it when it
 * changes), pushes every packet to its source and reopens the endpoint after failures.
 *
 * Threads: the core's threads construct, update and destroy it; capture runs on its
 * capture thread, or as work items of the shared "Capture" work queue when that library
 * is loaded; a reconnect thread schedules reopen attempts; default-device notifications
 * arrive on the notification thread.  They coordinate only through the seven events and
 * the atomic flags, except for the device id text, which a mutex guards. */
#pragma once

#include "wasapi-standin.h"
#include "zub.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/* A failing endpoint or work queue step: its message and HRESULT. */
struct HRError {
	const char *str;
	HRESULT hr;
	HRError(const char *s, HRESULT h) : str(s), hr(h) {}
};

/* One entry of the device list in the properties. */
struct AudioDeviceInfo {
	std::string name;
	std::string id;
};

/* The active endpoints of one direction in listing order; failures are logged and keep
 * the entries gathered so far. */
void GetWASAPIAudioDevices(std::vector<AudioDeviceInfo> &devices, bool input);

class WASAPISource;

/* Work queue callbacks live inside their WASAPISource: Release never deletes them. */
class ARtwqAsyncCallback : public IRtwqAsyncCallback
{
      public:
	explicit ARtwqAsyncCallback(WASAPISource *source) : source(source) {}
	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;
	HRESULT GetParameters(DWORD *flags, DWORD *queue) override;

	std::atomic<ULONG> refs{1};
	WASAPISource *source;
	DWORD queue_id = 0;
};

/* Follows the default endpoint; deleted by its last Release. */
class WASAPINotify : public IMMNotificationClient
{
      public:
	explicit WASAPINotify(WASAPISource *source) : source(source) {}
	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;
	HRESULT OnDeviceStateChanged(const wchar_t *, DWORD) override { return S_OK; }
	HRESULT OnDeviceAdded(const wchar_t *) override { return S_OK; }
	HRESULT OnDeviceRemoved(const wchar_t *) override { return S_OK; }
	HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t *id) override;
	HRESULT OnPropertyValueChanged(const wchar_t *, PROPERTYKEY) override { return S_OK; }

      private:
	virtual ~WASAPINotify() = default;
	std::atomic<ULONG> refs{0};
	WASAPISource *source;
};

class WASAPISource
{
      public:
	/* Throws a text (const char *) or an HRError when it cannot be built. */
	WASAPISource(zub_data_t *settings, zub_source_t *source, bool input);
	/* Stops capture, waits for both threads and releases everything. */
	~WASAPISource();

	/* Applies new settings; a changed device id (exact comparison) restarts capture. */
	void Update(zub_data_t *settings);
	void OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t *id);

	/* Work queue entry points. */
	void StartCapture();
	void SampleReady();
	void Restart();

	/* Waits between reopen attempts after a failure, in ms (3000 by default); tests make
	 * it short.  Process-wide. */
	static std::atomic<uint32_t> retry_ms;

      private:
	class CallbackStartCapture : public ARtwqAsyncCallback
	{
	      public:
		using ARtwqAsyncCallback::ARtwqAsyncCallback;
		HRESULT Invoke(IRtwqAsyncResult *) override;
	};
	class CallbackSampleReady : public ARtwqAsyncCallback
	{
	      public:
		using ARtwqAsyncCallback::ARtwqAsyncCallback;
		HRESULT Invoke(IRtwqAsyncResult *) override;
	};
	class CallbackRestart : public ARtwqAsyncCallback
	{
	      public:
		using ARtwqAsyncCallback::ARtwqAsyncCallback;
		HRESULT Invoke(IRtwqAsyncResult *) override;
	};

	void UpdateSettings(zub_data_t *settings);
	void SetupWorkQueue();
	bool TryInitialize();
	void Initialize();
	IMMDevice *InitDevice(std::string &device_id);
	void InitClient(IMMDevice *device);
	void PrimeRenderStream(IMMDevice *device);
	void InitCapture();
	bool ProcessCaptureData();
	void StopClients();
	std::string DeviceLabel();
	void CaptureThread();
	void ReconnectThread();
	void Release();

	IMMNotificationClient *notify = nullptr;
	IMMDeviceEnumerator *enumerator = nullptr;
	IAudioClient *client = nullptr;
	IAudioCaptureClient *capture = nullptr;
	zub_source_t *source;
	std::wstring default_id;
	std::string device_id;
	std::mutex device_id_mutex;
	std::string device_name;

	PFN_RtwqUnlockWorkQueue rtwq_unlock = nullptr;
	PFN_RtwqLockSharedWorkQueue rtwq_lock_shared = nullptr;
	PFN_RtwqCreateAsyncResult rtwq_create_result = nullptr;
	PFN_RtwqPutWorkItem rtwq_put = nullptr;
	PFN_RtwqPutWaitingWorkItem rtwq_put_waiting = nullptr;
	bool rtwq_supported = false;
	bool queue_locked = false;
	const bool is_input;
	std::atomic<bool> use_device_timing{false};
	std::atomic<bool> is_default_device{false};
	bool previously_failed = false;

	std::thread reconnect_thread;
	CallbackStartCapture start_capture{this};
	IRtwqAsyncResult *start_capture_result = nullptr;
	CallbackSampleReady sample_ready{this};
	IRtwqAsyncResult *sample_ready_result = nullptr;
	CallbackRestart restart{this};
	IRtwqAsyncResult *restart_result = nullptr;
	std::thread capture_thread;

	HANDLE idle_signal = nullptr;
	HANDLE stop_signal = nullptr;
	HANDLE receive_signal = nullptr;
	HANDLE restart_signal = nullptr;
	HANDLE exit_signal = nullptr;
	HANDLE init_signal = nullptr;
	HANDLE reconnect_signal = nullptr;

	std::atomic<uint32_t> reconnect_duration{0};
	uint32_t speakers = 0;
	uint32_t format = 0;
	uint32_t sample_rate = 0;
};
