/* The recogniser's audio input over a buffer of converted audio. */
#include "caption-stream.h"

#include "captions-handler.h"

#include <algorithm>
#include <cstring>

// Hands audio from the thread that converts it to a recogniser that reads it as a COM stream.
// push_pcm appends bytes and Read takes them from the front, both under one mutex, with a
// condition variable to wake a waiting Read. read_pos and write_pos count the bytes taken and
// appended since creation and are never set back. stop ends the waiting for good. The object
// starts with one reference and deletes itself when the last is released.
CaptionStream::CaptionStream(DWORD samplerate, captions_handler *handler_) : handler(handler_)
{
	event = wasapi_event_create(false, false);
	circular_buffer_init(&buf);
	format.wFormatTag = 1; /* PCM */
	format.nChannels = 1;
	format.nSamplesPerSec = samplerate;
	format.nAvgBytesPerSec = samplerate * sizeof(uint16_t);
	format.nBlockAlign = 2;
	format.wBitsPerSample = 16;
	format.cbSize = sizeof(format);
}

CaptionStream::~CaptionStream()
{
	circular_buffer_free(&buf);
	wasapi_event_close(event);
}

void CaptionStream::push_pcm(const int16_t *data, size_t frames)
{
	std::lock_guard<std::mutex> lock(m);
	size_t size = frames * sizeof(int16_t);
	circular_buffer_push_back(&buf, data, size);
	write_pos += size;
	// wait_size is zero while nobody reads, so a push then wakes no one. If Read wants 3200 bytes
	// and pushes bring 960 each, the first three leave 2880 and stay quiet; the fourth makes 3840
	// and notifies, and 640 remain after the read.
	if (wait_size && buf.size >= wait_size)
		cv.notify_one();
}

void CaptionStream::stop()
{
	{
		// The flag changes under the lock so that a reader cannot test it, miss the change and
		// then wait for a notification that has already been sent.
		std::lock_guard<std::mutex> lock(m);
		circular_buffer_free(&buf);
		stopped = true;
	}
	cv.notify_one();
}

HRESULT CaptionStream::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	if (iid != IID_IUnknown && iid != IID_IStream && iid != IID_ISpStreamFormat &&
	    iid != IID_ISpAudio) {
		*out = nullptr;
		return E_NOINTERFACE;
	}
	// The caller gets a reference of its own, to be given back with Release. One pointer serves
	// all four interfaces because ISpAudio derives from the others in a single line.
	AddRef();
	*out = static_cast<ISpAudio *>(this);
	return S_OK;
}

ULONG CaptionStream::AddRef()
{
	return ++refs;
}

ULONG CaptionStream::Release()
{
	// The decremented value is kept in a local: once the object is deleted, or another thread
	// releases its reference, refs must not be read again.
	ULONG left = --refs;
	if (!left)
		delete this;
	return left;
}

/* One lock from noting the buffered size to taking the bytes: a push or a stop that came
 * between giving the lock up and waiting would otherwise be missed, and the reader would
 * wait for audio that is already there or will never come. */
HRESULT CaptionStream::Read(void *buffer, ULONG n, ULONG *read)
{
	if (!buffer)
		return STG_E_INVALIDPOINTER;
	std::unique_lock<std::mutex> lock(m);
	wait_size = n;
	// The predicate is checked before waiting and after each wake-up, so spurious wake-ups do no
	// harm. Once stopped, a request for 3200 bytes with 1000 buffered returns those 1000 and
	// S_FALSE.
	cv.wait(lock, [&] { return buf.size >= n || stopped; });
	ULONG k = (ULONG)std::min<size_t>(buf.size, n);
	if (k)
		circular_buffer_pop_front(&buf, buffer, k);
	if (read)
		*read = k;
	read_pos += k;
	// Tells push_pcm that no reader is waiting any more.
	wait_size = 0;
	return k < n ? S_FALSE : S_OK;
}

HRESULT CaptionStream::Write(const void *, ULONG, ULONG *)
{
	return STG_E_INVALIDFUNCTION;
}

HRESULT CaptionStream::Seek(int64_t move, DWORD origin, UINT64 *position)
{
	if (!position)
		return E_POINTER;
	// Callers can thus ask for the position but not change it, since bytes already read have left
	// the buffer.
	if (move != 0 || origin != STREAM_SEEK_CUR)
		return E_NOTIMPL;
	std::lock_guard<std::mutex> lock(m);
	*position = read_pos;
	return S_OK;
}

HRESULT CaptionStream::SetSize(UINT64)
{
	return STG_E_INVALIDFUNCTION;
}

HRESULT CaptionStream::CopyTo(IStream *target, UINT64 n, UINT64 *read, UINT64 *written)
{
	if (!target)
		return STG_E_INVALIDPOINTER;
	// The lock is held during the target's Write, so the target must not call back into this
	// stream.
	std::lock_guard<std::mutex> lock(m);
	// The minimum is taken in 64 bits before narrowing, so a huge n meaning "everything" becomes
	// the buffered size.
	size_t k = (size_t)std::min<UINT64>(n, buf.size);
	scratch.resize(k);
	// Peeks instead of popping: the copied bytes stay available to Read and read_pos does not
	// move.
	if (k)
		circular_buffer_peek_front(&buf, scratch.data(), k);
	ULONG wrote = 0;
	HRESULT hr = target->Write(scratch.data(), (ULONG)k, &wrote);
	if (read)
		*read = k;
	if (written)
		*written = wrote;
	return hr;
}

HRESULT CaptionStream::Commit(DWORD)
{
	return S_OK;
}

HRESULT CaptionStream::Revert()
{
	return S_OK;
}

HRESULT CaptionStream::LockRegion(UINT64, UINT64, DWORD)
{
	return STG_E_INVALIDFUNCTION;
}

HRESULT CaptionStream::UnlockRegion(UINT64, UINT64, DWORD)
{
	return STG_E_INVALIDFUNCTION;
}

HRESULT CaptionStream::Stat(STATSTG *stat, DWORD flag)
{
	if (!stat)
		return E_POINTER;
	std::lock_guard<std::mutex> lock(m);
	memset(stat, 0, sizeof(*stat));
	stat->type = STGTY_STREAM;
	stat->cbSize = buf.size;
	// The name is allocated with CoTaskMemAlloc because the caller frees it, by COM's rule. sizeof
	// counts the terminator: 15 characters, 30 bytes on Windows. If the allocation fails the name
	// stays null and the call still succeeds.
	if (flag == STATFLAG_DEFAULT) {
		static const wchar_t name[] = L"Caption stream";
		stat->pwcsName = static_cast<wchar_t *>(CoTaskMemAlloc(sizeof(name)));
		if (stat->pwcsName)
			memcpy(stat->pwcsName, name, sizeof(name));
	}
	return S_OK;
}

HRESULT CaptionStream::Clone(IStream **out)
{
	if (out)
		*out = nullptr;
	return E_NOTIMPL;
}

// The caller must hold the lock, as the name says, and gets memory it has to free with
// CoTaskMemFree, or null when the allocation fails.
WAVEFORMATEX *CaptionStream::format_copy_locked() const
{
	auto *copy = static_cast<WAVEFORMATEX *>(CoTaskMemAlloc(sizeof(format)));
	if (copy)
		memcpy(copy, &format, sizeof(format));
	return copy;
}

HRESULT CaptionStream::GetFormat(GUID_FORMAT *format_id, WAVEFORMATEX **out)
{
	if (!format_id || !out)
		return E_POINTER;
	std::lock_guard<std::mutex> lock(m);
	*out = format.wFormatTag == 0 ? nullptr : format_copy_locked();
	return S_OK;
}

HRESULT CaptionStream::SetState(SPAUDIOSTATE state_, ULONGLONG)
{
	return store(state, state_);
}

/* The format is taken under the stream's lock, but the resampler is reset outside it:
 * the audio thread holds the resampler's lock while it appends under the stream's. */
HRESULT CaptionStream::SetFormat(GUID_FORMAT format_id, const WAVEFORMATEX *new_format)
{
	if (!new_format)
		return E_INVALIDARG;
	// Other format identifiers are accepted without changing anything.
	if (format_id != SPDFID_WaveFormatEx)
		return S_OK;
	{
		std::lock_guard<std::mutex> lock(m);
		format = *new_format;
	}
	if (!handler->reset_resampler(AUDIO_FORMAT_16BIT, new_format->nSamplesPerSec))
		return E_FAIL;
	std::lock_guard<std::mutex> lock(m);
	// Room for a twentieth of a second: at 16000 Hz with 2-byte blocks, 16000 / 20 * 2 = 1600
	// bytes. The buffer is enlarged when smaller but never shrunk here.
	size_t twentieth = format.nSamplesPerSec / 20 * format.nBlockAlign;
	if (buf.capacity < twentieth)
		circular_buffer_reserve(&buf, twentieth);
	return S_OK;
}

HRESULT CaptionStream::GetStatus(SPAUDIOSTATUS *status)
{
	if (!status)
		return E_POINTER;
	std::lock_guard<std::mutex> lock(m);
	memset(status, 0, sizeof(*status));
	status->cbFreeBuffSpace = 0;
	// The bytes a Read could take now without waiting. After 3200 bytes pushed and 1600 read, this
	// is 1600, the seek position 1600 and the device position 3200.
	status->cbNonBlockingIO = (ULONG)buf.size;
	status->State = state;
	status->CurSeekPos = read_pos;
	status->CurDevicePos = write_pos;
	return S_OK;
}

template <class T> HRESULT CaptionStream::store(T &field, const T &value)
{
	std::lock_guard<std::mutex> lock(m);
	field = value;
	return S_OK;
}

template <class T> HRESULT CaptionStream::load(T *out, const T &field) const
{
	if (!out)
		return E_POINTER;
	std::lock_guard<std::mutex> lock(m);
	*out = field;
	return S_OK;
}

HRESULT CaptionStream::SetBufferInfo(const SPAUDIOBUFFERINFO *info)
{
	return info ? store(buf_info, *info) : E_POINTER;
}

HRESULT CaptionStream::GetBufferInfo(SPAUDIOBUFFERINFO *info)
{
	return load(info, buf_info);
}

HRESULT CaptionStream::GetDefaultFormat(GUID_FORMAT *format_id, WAVEFORMATEX **out)
{
	if (!format_id || !out)
		return E_POINTER;
	std::lock_guard<std::mutex> lock(m);
	*format_id = SPDFID_WaveFormatEx;
	*out = format_copy_locked();
	return S_OK;
}

// The handle stays the stream's own; the destructor closes it, so callers must not.
HANDLE CaptionStream::EventHandle()
{
	return event;
}

// The level is kept for reading back; push_pcm and Read do not scale samples by it.
HRESULT CaptionStream::GetVolumeLevel(ULONG *level)
{
	return load(level, vol);
}

HRESULT CaptionStream::SetVolumeLevel(ULONG level)
{
	return store(vol, level);
}

HRESULT CaptionStream::GetBufferNotifySize(ULONG *size)
{
	return load(size, notify_size);
}

// Read's waiting depends on the size it was asked for, not on this value.
HRESULT CaptionStream::SetBufferNotifySize(ULONG size)
{
	return store(notify_size, size);
}
