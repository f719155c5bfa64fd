// The audio client of the audio endpoint stand-in with its capture and render clients:
// packets queued by a back end, buffers handed to one.
#include "wasapi-internal.h"

#include "util/base.h"
#include "util/platform.h"

#include <stdlib.h>
#include <string.h>

namespace
{

using namespace wasapi;

/* Holds a reference to its audio client; every call goes to it. */
class CaptureClient : public ComObject<IAudioCaptureClient, IID_IAudioCaptureClient>
{
      public:
	// The reference keeps the audio client alive for as long as this service object exists, even
	// after the caller has released the client itself.
	explicit CaptureClient(AudioClient *client) : client_(client) { client_->AddRef(); }
	~CaptureClient() override { client_->Release(); }
	HRESULT GetBuffer(BYTE **data, UINT32 *frames, DWORD *flags, UINT64 *device_pos,
			  UINT64 *qpc_pos) override
	{
		return client_->get_packet(data, frames, flags, device_pos, qpc_pos);
	}
	HRESULT ReleaseBuffer(UINT32 frames) override { return client_->release_packet(frames); }
	HRESULT GetNextPacketSize(UINT32 *frames) override
	{
		return client_->next_packet_size(frames);
	}

      private:
	AudioClient *client_;
};

// The playback counterpart of CaptureClient: it also holds a reference to its audio client and
// keeps no buffer state of its own, so two of them on one client share a single outstanding
// buffer.
class RenderClient : public ComObject<IAudioRenderClient, IID_IAudioRenderClient>
{
      public:
	explicit RenderClient(AudioClient *client) : client_(client) { client_->AddRef(); }
	~RenderClient() override { client_->Release(); }
	HRESULT GetBuffer(UINT32 frames, BYTE **data) override
	{
		return client_->render_buffer(frames, data);
	}
	HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) override
	{
		return client_->render_release(frames, flags);
	}

      private:
	AudioClient *client_;
};

} // namespace

namespace wasapi
{

AudioClient::AudioClient(const Device &device) : device_(device) {}

AudioClient::~AudioClient()
{
	// The stream was opened with a pointer to this client, so it goes first, while the other
	// members still exist.
	pulse_.reset();
	// Mirrors Initialize, which adds only scripted clients and only once they are initialized.
	if (device_.scripted && initialized_)
		script_client_remove(this);
}

// Accepts shared mode with exactly the device's channel count and rate at 32 bits per sample, the
// values GetMixFormat reports; nothing is converted. It succeeds once per client.
HRESULT AudioClient::Initialize(int share_mode, DWORD flags, REFERENCE_TIME duration,
				REFERENCE_TIME period, const WAVEFORMATEX *format,
				const void *session)
{
	UNUSED_PARAMETER(period);
	UNUSED_PARAMETER(session);
	if (!format)
		return E_POINTER;
	if (share_mode != AUDCLNT_SHAREMODE_SHARED || format->nChannels != device_.channels ||
	    format->nSamplesPerSec != device_.rate || format->wBitsPerSample != 32)
		return E_INVALIDARG;
	bool loopback = (flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0;
	// Loopback records what an output plays, so it makes sense on a render endpoint only.
	if (loopback && device_.flow != eRender)
		return E_INVALIDARG;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (initialized_)
			return AUDCLNT_E_ALREADY_INITIALIZED;
	}
	// Called without mutex_ held, which is why the check above has a lock block of its own.
	HRESULT hr = script_fail("initialize");
	if (FAILED(hr))
		return hr;
	if (device_.scripted && !script_device_present(device_.id))
		return AUDCLNT_E_DEVICE_INVALIDATED;

	{
		std::lock_guard<std::mutex> lock(mutex_);
		// A loopback client sits on a render device but behaves as a capture client from here on,
		// in GetService and GetCurrentPadding too.
		capture_ = device_.flow == eCapture || loopback;
		// The duration counts units of 100 ns, ten million to a second. 10 ms is 100000, and at
		// 48000 Hz that gives 100000 * 48000 / 10000000 = 480 frames. The product already exceeds
		// 32 bits, hence the cast.
		buffer_frames_ = (uint32_t)((uint64_t)duration * device_.rate / 10000000ULL);
		initialized_ = true;
	}
	/* The script's lock is taken before a client's, never inside it. */
	if (device_.scripted)
		script_client_add(this);
	return S_OK;
}

HRESULT AudioClient::GetBufferSize(UINT32 *frames)
{
	if (!frames)
		return E_POINTER;
	HRESULT hr = script_fail("buffer_size");
	if (FAILED(hr))
		return hr;
	std::lock_guard<std::mutex> lock(mutex_);
	if (!initialized_)
		return AUDCLNT_E_NOT_INITIALIZED;
	*frames = buffer_frames_;
	return S_OK;
}

// For capture this is the size of the oldest waiting packet, for playback the frames still queued
// in the back end.
HRESULT AudioClient::GetCurrentPadding(UINT32 *frames)
{
	if (!frames)
		return E_POINTER;
	*frames = 0;
	HRESULT hr = script_fail("padding");
	if (FAILED(hr))
		return hr;
	if (invalidated_)
		return AUDCLNT_E_DEVICE_INVALIDATED;
	uint32_t buffer_frames;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!initialized_)
			return AUDCLNT_E_NOT_INITIALIZED;
		if (capture_) {
			*frames = packets_.empty() ? 0 : packets_.front().frames;
			return S_OK;
		}
		// Copied so that the lock can be dropped before the back end is asked for its queue.
		buffer_frames = buffer_frames_;
	}
	if (device_.scripted) {
		*frames = script_padding(device_.id);
	} else if (pulse_) {
		if (!pulse_->queued(frames)) {
			invalidated_ = true;
			return AUDCLNT_E_DEVICE_INVALIDATED;
		}
	}
	// Callers subtract the padding from the buffer size to learn how much fits. With 600 frames
	// queued and a buffer of 480 the unsigned result would wrap, so 480 is reported.
	if (*frames > buffer_frames)
		*frames = buffer_frames;
	return S_OK;
}

HRESULT AudioClient::GetMixFormat(WAVEFORMATEX **format)
{
	if (!format)
		return E_POINTER;
	*format = nullptr;
	HRESULT hr = script_fail("mix_format");
	if (FAILED(hr))
		return hr;
	// The larger structure is allocated in both cases, zeroed, so cbSize stays 0 for the plain
	// format. The caller gets a pointer to its start and frees the whole block with
	// wasapi_mem_free.
	auto *f = static_cast<WAVEFORMATEXTENSIBLE *>(calloc(1, sizeof(WAVEFORMATEXTENSIBLE)));
	if (!f)
		return E_OUTOFMEMORY;
	f->Format.nChannels = (uint16_t)device_.channels;
	f->Format.nSamplesPerSec = device_.rate;
	f->Format.wBitsPerSample = 32;
	// A frame holds one 4-byte sample per channel: stereo gives 8 bytes, and at 48000 Hz 384000
	// bytes per second.
	f->Format.nBlockAlign = (uint16_t)(device_.channels * 4);
	f->Format.nAvgBytesPerSec = device_.rate * f->Format.nBlockAlign;
	if (device_.mask) {
		f->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
		// cbSize counts only the bytes that follow the basic WAVEFORMATEX.
		f->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
		f->wValidBitsPerSample = 32;
		f->dwChannelMask = device_.mask;
		f->SubFormat = WAVE_FORMAT_IEEE_FLOAT;
	} else {
		f->Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
	}
	*format = &f->Format;
	return S_OK;
}

HRESULT AudioClient::Start()
{
	HRESULT hr = script_fail("start");
	if (FAILED(hr))
		return hr;
	if (invalidated_)
		return AUDCLNT_E_DEVICE_INVALIDATED;
	std::vector<float> prefill;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!initialized_)
			return AUDCLNT_E_NOT_INITIALIZED;
		if (started_)
			return AUDCLNT_E_NOT_STOPPED;
		// Takes the blocks released before the start out under the lock, so they are played once
		// and written below without holding it.
		prefill.swap(prefill_);
	}
	// The stream is opened on the first start and Stop leaves it open, so a later start uses it
	// again.
	if (!device_.scripted && !pulse_) {
		pulse_ = pulse_open(this, device_, capture_);
		if (!pulse_)
			return AUDCLNT_E_DEVICE_INVALIDATED;
	}
	started_ = true;
	// The vector counts single samples: 960 of them in stereo are 480 frames.
	uint32_t frames = (uint32_t)(prefill.size() / device_.channels);
	if (frames) {
		if (device_.scripted)
			script_rendered(device_.id, prefill.data(), frames, device_.channels,
					false);
		else if (!pulse_->write(prefill.data(), frames))
			invalidated_ = true;
	}
	return S_OK;
}

// Only clears the flag. Packets already queued can still be read, deliver drops new ones, and
// blocks released from now on are kept for the next Start.
HRESULT AudioClient::Stop()
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!initialized_)
		return AUDCLNT_E_NOT_INITIALIZED;
	started_ = false;
	return S_OK;
}

HRESULT AudioClient::SetEventHandle(HANDLE event)
{
	if (!event)
		return E_INVALIDARG;
	std::lock_guard<std::mutex> lock(mutex_);
	if (!initialized_)
		return AUDCLNT_E_NOT_INITIALIZED;
	// Only the handle is stored, so the caller must keep the event open for as long as deliver or
	// invalidate may signal it.
	event_ = event;
	return S_OK;
}

HRESULT AudioClient::GetService(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	*out = nullptr;
	HRESULT hr = script_fail("service");
	if (FAILED(hr))
		return hr;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!initialized_)
			return AUDCLNT_E_NOT_INITIALIZED;
	}
	// The direction fixed in Initialize decides which service exists; asking for the other one
	// gives E_NOINTERFACE. A loopback client offers capture.
	if (iid == IID_IAudioCaptureClient && capture_)
		*out = static_cast<IAudioCaptureClient *>(new CaptureClient(this));
	else if (iid == IID_IAudioRenderClient && !capture_)
		*out = static_cast<IAudioRenderClient *>(new RenderClient(this));
	else
		return E_NOINTERFACE;
	return S_OK;
}

// Called by a back end with captured audio. The samples are copied, so its buffer is free again on
// return. Packets that arrive while the client is stopped, invalidated or rendering are dropped.
void AudioClient::deliver(const float *samples, uint32_t frames, uint64_t qpc_pos, DWORD flags)
{
	HANDLE event;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!started_ || !capture_ || invalidated_)
			return;
		Packet p;
		p.samples.assign(samples, samples + (size_t)frames * device_.channels);
		p.frames = frames;
		// The position counts the frames queued before this packet: after a first packet of 480
		// frames the second one starts at 480.
		p.device_pos = device_pos_;
		p.qpc_pos = qpc_pos;
		p.flags = flags;
		device_pos_ += frames;
		packets_.push_back(std::move(p));
		event = event_;
	}
	// Signalled after the lock is released, so the woken reader does not run straight into it.
	// Without an event handle this does nothing.
	wasapi_event_set(event);
}

// Marks the device as gone. None of the client's methods clears the flag again, so the owner has
// to activate a new client.
void AudioClient::invalidate()
{
	HANDLE event;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		invalidated_ = true;
		event = event_;
	}
	/* The waiting side wakes up and finds out on its next call. */
	wasapi_event_set(event);
}

HRESULT AudioClient::next_packet_size(UINT32 *frames)
{
	if (!frames)
		return E_POINTER;
	*frames = 0;
	if (invalidated_)
		return AUDCLNT_E_DEVICE_INVALIDATED;
	std::lock_guard<std::mutex> lock(mutex_);
	if (!packets_.empty())
		*frames = packets_.front().frames;
	return S_OK;
}

// Lends out the oldest packet without removing it: data points into the queue and stays valid
// until release_packet pops it. One packet can be out at a time.
HRESULT AudioClient::get_packet(BYTE **data, UINT32 *frames, DWORD *flags, UINT64 *device_pos,
				UINT64 *qpc_pos)
{
	if (!data || !frames || !flags)
		return E_POINTER;
	if (invalidated_)
		return AUDCLNT_E_DEVICE_INVALIDATED;
	std::lock_guard<std::mutex> lock(mutex_);
	if (packet_out_)
		return AUDCLNT_E_OUT_OF_ORDER;
	// No packet is marked as out here, so S_FALSE must not be followed by a release.
	if (packets_.empty()) {
		*data = nullptr;
		*frames = 0;
		return S_FALSE;
	}
	Packet &p = packets_.front();
	*data = reinterpret_cast<BYTE *>(p.samples.data());
	*frames = p.frames;
	*flags = p.flags;
	if (device_pos)
		*device_pos = p.device_pos;
	if (qpc_pos)
		*qpc_pos = p.qpc_pos;
	packet_out_ = true;
	return S_OK;
}

HRESULT AudioClient::release_packet(UINT32 frames)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A packet is given back whole: releasing 240 frames of a 480-frame packet is refused, and the
	// packet stays out.
	if (!packet_out_ || packets_.empty() || frames != packets_.front().frames)
		return AUDCLNT_E_OUT_OF_ORDER;
	packets_.pop_front();
	packet_out_ = false;
	return S_OK;
}

HRESULT AudioClient::render_buffer(UINT32 frames, BYTE **data)
{
	if (!data)
		return E_POINTER;
	*data = nullptr;
	HRESULT hr = script_fail("render_buffer");
	if (FAILED(hr))
		return hr;
	if (invalidated_)
		return AUDCLNT_E_DEVICE_INVALIDATED;
	std::lock_guard<std::mutex> lock(mutex_);
	if (render_out_)
		return AUDCLNT_E_OUT_OF_ORDER;
	if (frames > buffer_frames_)
		return AUDCLNT_E_BUFFER_TOO_LARGE;
	// The block starts as silence, so samples the caller leaves unwritten play as zeros.
	render_.assign((size_t)frames * device_.channels, 0.0f);
	render_out_ = true;
	// Upper limit for the matching render_release, which may return fewer frames but not more.
	render_requested_ = frames;
	*data = reinterpret_cast<BYTE *>(render_.data());
	return S_OK;
}

HRESULT AudioClient::render_release(UINT32 frames, DWORD flags)
{
	HRESULT hr = script_fail("render_release");
	if (FAILED(hr))
		return hr;
	std::vector<float> block;
	bool scripted_silent = false;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!render_out_ || frames > render_requested_)
			return AUDCLNT_E_OUT_OF_ORDER;
		render_out_ = false;
		// Cuts off the part that was not filled: with 480 stereo frames requested and 100
		// released, 960 samples shrink to 200.
		render_.resize((size_t)frames * device_.channels);
		bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
		// With the silent flag the caller need not have written anything, so whatever is in the
		// block is replaced.
		if (silent)
			std::fill(render_.begin(), render_.end(), 0.0f);
		// Before Start there is nothing to play to, so blocks are collected in order and Start
		// sends them as one.
		if (!started_) {
			prefill_.insert(prefill_.end(), render_.begin(), render_.end());
			return S_OK;
		}
		scripted_silent = silent;
		// Moves the block out so that it is handed on without mutex_, as the lock order requires
		// for the script.
		block.swap(render_);
	}
	if (device_.scripted) {
		script_rendered(device_.id, block.data(), frames, device_.channels,
				scripted_silent);
		return S_OK;
	}
	if (invalidated_)
		return AUDCLNT_E_DEVICE_INVALIDATED;
	if (pulse_ && !pulse_->write(block.data(), frames)) {
		invalidated_ = true;
		return AUDCLNT_E_DEVICE_INVALIDATED;
	}
	return S_OK;
}

} // namespace wasapi
