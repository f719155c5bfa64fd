/* Shared pieces of the audio endpoint stand-in: the reference-counted object base, the
 * endpoint description, the audio client that both back ends feed, the back end calls
 * and the one lock and condition that every event wait uses. */
#pragma once

#include "wasapi-standin.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wasapi
{

/* One lock and condition for every event, so that a wait can watch several events and
 * the work queue's worker can watch waiting items. */
std::mutex &event_mutex();
std::condition_variable &event_cond();
/* With event_mutex held: whether the event is set, clearing it when automatic. */
bool event_consume_locked(HANDLE event);
/* With event_mutex held: drops waiting work items on event; their results are appended
 * to drop for release after the lock. */
void rtwq_cancel_locked(HANDLE event, std::vector<IRtwqAsyncResult *> &drop);

struct Device {
	EDataFlow flow = eRender;
	std::string id;
	std::string name;
	uint32_t rate = 48000;
	uint32_t channels = 2;
	uint32_t mask = 0x3;
	bool scripted = false;
};

std::wstring widen(const std::string &s);
std::string narrow(const wchar_t *s);
wchar_t *dup_wide(const std::string &s);

/* Back ends: the endpoints of a flow in listing order, the default of a flow and role,
 * and an endpoint by id.  Failures give an HRESULT. */
HRESULT backend_list(bool scripted, EDataFlow flow, std::vector<Device> &out);
HRESULT backend_default(bool scripted, EDataFlow flow, ERole role, Device &out);
HRESULT backend_find(bool scripted, const std::string &id, Device &out);
bool backend_scripted();
HRESULT pulse_list(EDataFlow flow, std::vector<Device> &out);
HRESULT pulse_default(EDataFlow flow, Device &out);
/* Starts or stops watching PulseAudio's default endpoints for the notification clients. */
void pulse_watch(bool on);

/* Notification clients of every enumerator, tagged with the back end they listen to.
 * Dispatch runs under the hub's lock, so that unregistering waits for a running call. */
void notify_register(IMMNotificationClient *client, bool scripted);
bool notify_unregister(IMMNotificationClient *client);
void notify_default(bool scripted, EDataFlow flow, ERole role, const wchar_t *id);

/* S_OK, or the failure a test injected for the step. */
HRESULT script_fail(const char *step);

class PulseStream;

struct Packet {
	std::vector<float> samples;
	uint32_t frames;
	uint64_t device_pos;
	uint64_t qpc_pos;
	DWORD flags;
};

/* One shared-mode stream on an endpoint.  Capture streams (capture endpoints, or render
 * endpoints with the loopback flag) queue packets from their back end; render streams
 * hand released buffers to it. */
class AudioClient : public ComObject<IAudioClient, IID_IAudioClient>
{
      public:
	explicit AudioClient(const Device &device);
	~AudioClient() override;

	HRESULT Initialize(int share_mode, DWORD flags, REFERENCE_TIME duration,
			   REFERENCE_TIME period, const WAVEFORMATEX *format,
			   const void *session) override;
	HRESULT GetBufferSize(UINT32 *frames) override;
	HRESULT GetCurrentPadding(UINT32 *frames) override;
	HRESULT GetMixFormat(WAVEFORMATEX **format) override;
	HRESULT Start() override;
	HRESULT Stop() override;
	HRESULT SetEventHandle(HANDLE event) override;
	HRESULT GetService(REFIID iid, void **out) override;

	/* Back end side: queue a packet (started capture streams only) and set the event. */
	void deliver(const float *samples, uint32_t frames, uint64_t qpc_pos, DWORD flags);
	/* Back end side: the endpoint is gone; every later call fails. */
	void invalidate();

	const Device &device() const { return device_; }
	bool is_capture() const { return capture_; }
	bool is_started() const { return started_; }

	/* Capture client side. */
	HRESULT next_packet_size(UINT32 *frames);
	HRESULT get_packet(BYTE **data, UINT32 *frames, DWORD *flags, UINT64 *device_pos,
			   UINT64 *qpc_pos);
	HRESULT release_packet(UINT32 frames);
	/* Render client side. */
	HRESULT render_buffer(UINT32 frames, BYTE **data);
	HRESULT render_release(UINT32 frames, DWORD flags);

      private:
	Device device_;
	std::mutex mutex_;
	bool initialized_ = false;
	std::atomic<bool> started_{false};
	bool capture_ = false;
	std::atomic<bool> invalidated_{false};
	uint32_t buffer_frames_ = 0;
	HANDLE event_ = nullptr;
	std::deque<Packet> packets_;
	uint64_t device_pos_ = 0;
	bool packet_out_ = false;
	std::vector<float> render_;
	bool render_out_ = false;
	uint32_t render_requested_ = 0;
	/* Released before the start: written when the stream starts. */
	std::vector<float> prefill_;
	std::unique_ptr<PulseStream> pulse_;
};

/* Scripted back end hooks for audio clients. */
void script_client_add(AudioClient *client);
void script_client_remove(AudioClient *client);
bool script_device_present(const std::string &id);
uint32_t script_padding(const std::string &id);
void script_rendered(const std::string &id, const float *samples, uint32_t frames,
		     uint32_t channels, bool silent);

/* PulseAudio stream of one audio client. */
class PulseStream
{
      public:
	virtual ~PulseStream() = default;
	/* Render streams: write frames of interleaved floats; false when the stream broke. */
	virtual bool write(const float *samples, uint32_t frames) = 0;
	/* Render streams: frames queued ahead of the device. */
	virtual bool queued(uint32_t *frames) = 0;
};
/* Opens a record stream (for capture endpoints the source, for loopback the sink's
 * monitor) feeding client, or a playback stream; null when PulseAudio refuses. */
std::unique_ptr<PulseStream> pulse_open(AudioClient *client, const Device &device, bool capture);

} // namespace wasapi
