/* CaptionStream: the recogniser's audio input, a reference-counted audio stream object
 * over a buffer of converted 16-bit mono audio.  The core's audio thread appends with
 * push_pcm; the recogniser's own threads read it (Read blocks until enough audio came or
 * the stream was stopped). */
#pragma once

#include "speech-standin.h"
#include "util/circlebuf.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class captions_handler;

class CaptionStream : public ISpAudio
{
      public:
	/* A stream of 16-bit mono PCM at samplerate with one reference; handler (not
	 * counted) makes the resampler follow SetFormat and must outlive the stream's use
	 * by the recogniser. */
	CaptionStream(DWORD samplerate, captions_handler *handler);

	/* Appends frames samples and wakes a reader whose wanted size is now buffered. */
	void push_pcm(const int16_t *data, size_t frames);
	/* Empties the buffer and ends the waiting of readers, now and later: a stopped
	 * stream hands out what is buffered without waiting. */
	void stop();

	/* IUnknown: IUnknown, IStream, ISpStreamFormat and ISpAudio. */
	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;

	/* ISequentialStream: Read waits while fewer than n bytes are buffered and the
	 * stream runs; S_FALSE when it hands out fewer than n.  Write: not supported. */
	HRESULT Read(void *buffer, ULONG n, ULONG *read) override;
	HRESULT Write(const void *buffer, ULONG n, ULONG *written) override;

	/* IStream: only a move of 0 from the current position (the bytes read) seeks; the
	 * size is the buffered size; nothing is committed, locked or cloned. */
	HRESULT Seek(int64_t move, DWORD origin, UINT64 *position) override;
	HRESULT SetSize(UINT64 size) override;
	HRESULT CopyTo(IStream *target, UINT64 n, UINT64 *read, UINT64 *written) override;
	HRESULT Commit(DWORD flags) override;
	HRESULT Revert() override;
	HRESULT LockRegion(UINT64 offset, UINT64 n, DWORD type) override;
	HRESULT UnlockRegion(UINT64 offset, UINT64 n, DWORD type) override;
	HRESULT Stat(STATSTG *stat, DWORD flag) override;
	HRESULT Clone(IStream **out) override;

	/* ISpStreamFormat and ISpAudio. */
	HRESULT GetFormat(GUID_FORMAT *format_id, WAVEFORMATEX **format) override;
	HRESULT SetState(SPAUDIOSTATE state, ULONGLONG reserved) override;
	HRESULT SetFormat(GUID_FORMAT format_id, const WAVEFORMATEX *format) override;
	HRESULT GetStatus(SPAUDIOSTATUS *status) override;
	HRESULT SetBufferInfo(const SPAUDIOBUFFERINFO *info) override;
	HRESULT GetBufferInfo(SPAUDIOBUFFERINFO *info) override;
	HRESULT GetDefaultFormat(GUID_FORMAT *format_id, WAVEFORMATEX **format) override;
	HANDLE EventHandle() override;
	HRESULT GetVolumeLevel(ULONG *level) override;
	HRESULT SetVolumeLevel(ULONG level) override;
	HRESULT GetBufferNotifySize(ULONG *size) override;
	HRESULT SetBufferNotifySize(ULONG size) override;

      private:
	/* The tests read the buffer's capacity. */
	friend struct CaptionStreamInside;
	/* Only the last Release deletes the stream. */
	virtual ~CaptionStream();
	WAVEFORMATEX *format_copy_locked() const;
	/* A member set or read under the lock (E_POINTER for a null out). */
	template <class T> HRESULT store(T &field, const T &value);
	template <class T> HRESULT load(T *out, const T &field) const;

	std::atomic<ULONG> refs{1};
	SPAUDIOBUFFERINFO buf_info = {50, 500, 0};
	captions_handler *handler;
	ULONG notify_size = 0;
	SPAUDIOSTATE state = SPAS_CLOSED;
	ULONG vol = 0;
	HANDLE event;

	mutable std::mutex m;
	std::condition_variable cv;
	WAVEFORMATEX format = {};
	struct circular_buffer buf;
	ULONG wait_size = 0;
	bool stopped = false;
	UINT64 read_pos = 0;
	UINT64 write_pos = 0;
	std::vector<BYTE> scratch;
};
