/* CaptionStream, the recogniser's audio input: blocking reads, stop, seeking, status,
 * formats, interfaces and reference counting. */
#include "caption-stream.h"
#include "captions-fixture.h"

#include <atomic>
#include <thread>

namespace
{

// Gives the streams a handler set to 16-bit audio at 16000 Hz and ignores converted audio. The
// tests push samples into the stream themselves, so the buffer holds just what they put there.
struct QuietHandler : captions_handler {
	QuietHandler() : captions_handler([](const std::string &) {}, AUDIO_FORMAT_16BIT, 16000) {}
	void pcm_data(const void *, size_t) override {}
};

/* frames samples counting up from first. */
std::vector<int16_t> ramp(size_t frames, int16_t first = 0)
{
	// Neighbouring samples differ, so a lost, repeated or reordered one breaks the comparison.
	// ramp(500, 500) carries on where ramp(500) ends.
	std::vector<int16_t> v(frames);
	for (size_t i = 0; i < frames; i++)
		v[i] = int16_t(first + int16_t(i));
	return v;
}

class CaptionStreamTest : public CaptionsTest
{
      protected:
	void SetUp() override
	{
		// The base set-up comes first because it resets the core's audio, which a handler needs to
		// build its resampler.
		CaptionsTest::SetUp();
		handler = std::make_unique<QuietHandler>();
		stream = new CaptionStream(16000, handler.get());
	}
	void TearDown() override
	{
		// The pointer is null if set-up ended before the stream was made. A count of 0 shows that
		// the test gave back each reference it took, and the stream goes before the handler it was
		// given.
		if (stream) {
			EXPECT_EQ(0u, stream->Release());
		}
		handler.reset();
		CaptionsTest::TearDown();
	}
	void push(const std::vector<int16_t> &samples)
	{
		// push_pcm counts samples while Read counts bytes: 500 samples pushed are 1000 bytes to
		// read.
		stream->push_pcm(samples.data(), samples.size());
	}

	std::unique_ptr<QuietHandler> handler;
	CaptionStream *stream = nullptr;
};

} // namespace

struct CaptionStreamInside {
	static size_t capacity(CaptionStream *s)
	{
		// Takes the stream's own mutex, as the buffer is shared with the threads that push and
		// read.
		std::lock_guard<std::mutex> lock(s->m);
		return s->buf.capacity;
	}
};

/* A read of 3200 bytes with 1000 buffered waits; a push that does not reach 3200 leaves it
 * waiting; a push reaching 3200 wakes it with S_OK, a stop instead with 0 and S_FALSE. */
TEST_F(CaptionStreamTest, ReadWaitsForItsSizeOrStop)
{
	struct {
		const char *name;
		bool stop;
		ULONG got;
		HRESULT hr;
	} cases[] = {
	    {"push reaching the size", false, 3200, S_OK},
	    {"stop", true, 0, S_FALSE},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Each case needs a stream of its own, since a stopped one no longer waits.
		CaptionStream *s = new CaptionStream(16000, handler.get());
		std::vector<int16_t> first = ramp(500);
		s->push_pcm(first.data(), first.size());
		// -1 does not occur in ramp(1600), so a sample that Read left unwritten fails the
		// comparison.
		std::vector<int16_t> out(1600, -1);
		std::atomic<bool> done{false};
		// Neither starting value is an expected result, so both must have been written by Read.
		ULONG got = 12345;
		HRESULT hr = E_FAIL;
		// got and hr are plain variables, so they are looked at only after the join. done is
		// polled while the thread runs and has to be atomic.
		std::thread reader([&] {
			hr = s->Read(out.data(), 3200, &got);
			done = true;
		});
		// This brings the total to 2000 bytes. It does not matter whether the reader is already
		// waiting when they arrive.
		std::vector<int16_t> more = ramp(500, 500);
		s->push_pcm(more.data(), more.size());
		// Leaves time for a Read that wrongly returns early to set done. A reader that starts late
		// cannot fail the check.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_FALSE(done) << "2000 of 3200 bytes buffered";
		if (c.stop) {
			s->stop();
		} else {
			// 600 samples are 1200 bytes, which with the 2000 buffered make exactly 3200.
			std::vector<int16_t> rest = ramp(600, 1000);
			s->push_pcm(rest.data(), rest.size());
		}
		reader.join();
		EXPECT_EQ(c.got, got);
		EXPECT_EQ(c.hr, hr);
		if (c.stop) {
			/* A stopped stream hands out what it has without waiting. */
			EXPECT_EQ(S_FALSE, s->Read(out.data(), 3200, &got));
		} else {
			EXPECT_EQ(ramp(1600), out);
		}
		EXPECT_EQ(0u, s->Release());
	}
}

TEST_F(CaptionStreamTest, EmptiedBufferKeepsOrderAndCountsPositions)
{
	std::vector<int16_t> out(1500);
	ULONG got = 0;
	push(ramp(500));
	// Takes all 1000 bytes pushed, which leaves the buffer empty but its positions moved on.
	ASSERT_EQ(S_OK, stream->Read(out.data(), 1000, &got));
	EXPECT_EQ(1000u, got);
	/* Emptied: the next bytes start the ring again and come back in order. */
	push(ramp(1500, 7));
	ASSERT_EQ(S_OK, stream->Read(out.data(), 3000, &got));
	EXPECT_EQ(ramp(1500, 7), out);

	// These 200 bytes stay unread to the end of the test; the status, Stat and CopyTo checks below
	// count on them.
	push(ramp(100));
	SPAUDIOSTATUS status;
	ASSERT_EQ(S_OK, stream->SetState(SPAS_RUN, 0));
	ASSERT_EQ(S_OK, stream->GetStatus(&status));
	EXPECT_EQ(0, status.cbFreeBuffSpace);
	EXPECT_EQ(200u, status.cbNonBlockingIO);
	EXPECT_EQ(SPAS_RUN, status.State);
	// The seek position counts bytes read, 1000 + 3000 = 4000. The device position counts bytes
	// pushed, so it is ahead by the 200 still buffered.
	EXPECT_EQ(4000u, status.CurSeekPos);
	EXPECT_EQ(4200u, status.CurDevicePos);
	EXPECT_EQ(0u, status.dwAudioLevel);
	EXPECT_EQ(E_POINTER, stream->GetStatus(nullptr));

	UINT64 position = 0;
	struct {
		int64_t move;
		DWORD origin;
		HRESULT hr;
	} seeks[] = {
	    {0, STREAM_SEEK_CUR, S_OK},       {1, STREAM_SEEK_CUR, E_NOTIMPL},
	    {-1, STREAM_SEEK_CUR, E_NOTIMPL}, {0, STREAM_SEEK_SET, E_NOTIMPL},
	    {0, STREAM_SEEK_END, E_NOTIMPL},
	};
	// Only a move of 0 from the current place is answered, which is how a caller asks for the
	// position.
	for (const auto &s : seeks) {
		SCOPED_TRACE(std::to_string(s.move) + " from " + std::to_string(s.origin));
		EXPECT_EQ(s.hr, stream->Seek(s.move, s.origin, &position));
	}
	// The refused seeks after the first one have not disturbed the position it stored.
	EXPECT_EQ(4000u, position);
	EXPECT_EQ(E_POINTER, stream->Seek(0, STREAM_SEEK_CUR, nullptr));

	STATSTG stat;
	ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_DEFAULT));
	EXPECT_EQ((DWORD)STGTY_STREAM, stat.type);
	EXPECT_EQ(200u, stat.cbSize);
	ASSERT_NE(nullptr, stat.pwcsName);
	EXPECT_STREQ(L"Caption stream", stat.pwcsName);
	// Stat allocates the name for the caller, who has to free it. With STATFLAG_NONAME there is
	// none to free.
	CoTaskMemFree(stat.pwcsName);
	ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
	EXPECT_EQ(nullptr, stat.pwcsName);
	EXPECT_EQ(E_POINTER, stream->Stat(nullptr, STATFLAG_DEFAULT));

	/* CopyTo leaves the bytes in place and passes the target's answer on. */
	CaptionStream *target = new CaptionStream(16000, handler.get());
	UINT64 read = 0, written = 9;
	// The target is a CaptionStream too, and its Write refuses with this code. Of the 1000 bytes
	// asked for only 200 are there, so read is 200; written goes from 9 to 0.
	EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->CopyTo(target, 1000, &read, &written));
	EXPECT_EQ(200u, read);
	EXPECT_EQ(0u, written);
	EXPECT_EQ(STG_E_INVALIDPOINTER, stream->CopyTo(nullptr, 1, nullptr, nullptr));
	ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
	EXPECT_EQ(200u, stat.cbSize);
	target->Release();
	EXPECT_EQ(STG_E_INVALIDPOINTER, stream->Read(nullptr, 1, &got));
}

TEST_F(CaptionStreamTest, FormatsAndSetFormat)
{
	ASSERT_EQ(18u, sizeof(WAVEFORMATEX));
	// Mono 16-bit samples take 2 bytes, so 16000 samples a second make 32000 bytes a second.
	const WAVEFORMATEX expected = {1, 1, 16000, 32000, 2, 16, 18};
	// An arbitrary id that shows whether a call writes it: GetFormat does not, GetDefaultFormat
	// does.
	GUID_FORMAT id = 77;
	WAVEFORMATEX *format = nullptr;
	ASSERT_EQ(S_OK, stream->GetFormat(&id, &format));
	EXPECT_EQ(77u, id) << "GetFormat leaves the id as passed";
	ASSERT_NE(nullptr, format);
	EXPECT_EQ(0, memcmp(&expected, format, 18));
	// Each format returned is a separate allocation that the caller frees.
	CoTaskMemFree(format);
	ASSERT_EQ(S_OK, stream->GetDefaultFormat(&id, &format));
	EXPECT_EQ(SPDFID_WaveFormatEx, id);
	EXPECT_EQ(0, memcmp(&expected, format, 18));
	CoTaskMemFree(format);
	EXPECT_EQ(E_POINTER, stream->GetFormat(nullptr, &format));
	EXPECT_EQ(E_POINTER, stream->GetFormat(&id, nullptr));
	EXPECT_EQ(E_POINTER, stream->GetDefaultFormat(nullptr, &format));
	EXPECT_EQ(E_POINTER, stream->GetDefaultFormat(&id, nullptr));

	EXPECT_EQ(E_INVALIDARG, stream->SetFormat(SPDFID_WaveFormatEx, nullptr));
	/* Another id is accepted and changes nothing. */
	WAVEFORMATEX other = {1, 2, 44100, 176400, 4, 16, 18};
	EXPECT_EQ(S_OK, stream->SetFormat(SPDFID_WaveFormatEx + 1, &other));
	ASSERT_EQ(S_OK, stream->GetFormat(&id, &format));
	EXPECT_EQ(0, memcmp(&expected, format, 18));
	CoTaskMemFree(format);

	/* The buffer holds at least a twentieth of a second at once. */
	EXPECT_EQ(0u, CaptionStreamInside::capacity(stream));
	WAVEFORMATEX eight = {1, 1, 8000, 16000, 2, 16, 18};
	EXPECT_EQ(S_OK, stream->SetFormat(SPDFID_WaveFormatEx, &eight));
	// 16000 bytes a second / 20 = 800 bytes; the 48000 Hz format below gives 96000 / 20 = 4800.
	EXPECT_GE(CaptionStreamInside::capacity(stream), 800u);
	ASSERT_EQ(S_OK, stream->GetFormat(&id, &format));
	EXPECT_EQ(8000u, format->nSamplesPerSec);
	CoTaskMemFree(format);
	WAVEFORMATEX wide = {1, 1, 48000, 96000, 2, 16, 18};
	EXPECT_EQ(S_OK, stream->SetFormat(SPDFID_WaveFormatEx, &wide));
	EXPECT_GE(CaptionStreamInside::capacity(stream), 4800u);

	/* A rate the resampler refuses. */
	LogCapture log;
	WAVEFORMATEX none = {1, 1, 0, 0, 2, 16, 18};
	EXPECT_EQ(E_FAIL, stream->SetFormat(SPDFID_WaveFormatEx, &none));
	EXPECT_TRUE(log.has(LOG_WARNING, "captions_handler::reset_resampler: Failed to create "
					 "audio resampler"))
	    << log.dump();
}

TEST_F(CaptionStreamTest, InterfacesAndSimpleMembers)
{
	for (IID iid :
	     {(IID)IID_IUnknown, (IID)IID_IStream, (IID)IID_ISpStreamFormat, (IID)IID_ISpAudio}) {
		SCOPED_TRACE(iid);
		void *out = nullptr;
		ASSERT_EQ(S_OK, stream->QueryInterface(iid, &out));
		// The four interfaces share one pointer, the ISpAudio one. Each successful query adds a
		// reference, so the Release brings the count from 2 back to 1.
		EXPECT_EQ(static_cast<ISpAudio *>(stream), out);
		EXPECT_EQ(1u, stream->Release());
	}
	// ISequentialStream is refused although IStream derives from it. out starts non-null to show
	// that a refused query clears it.
	for (IID iid : {(IID)IID_ISequentialStream, (IID)IID_ISpRecognizer}) {
		void *out = stream;
		EXPECT_EQ(E_NOINTERFACE, stream->QueryInterface(iid, &out));
		EXPECT_EQ(nullptr, out);
	}
	EXPECT_EQ(E_POINTER, stream->QueryInterface(IID_IUnknown, nullptr));
	EXPECT_EQ(2u, stream->AddRef());
	EXPECT_EQ(1u, stream->Release());

	ULONG written = 0;
	EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->Write("x", 1, &written));
	EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->SetSize(10));
	EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->LockRegion(0, 1, 0));
	EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->UnlockRegion(0, 1, 0));
	EXPECT_EQ(S_OK, stream->Commit(0));
	EXPECT_EQ(S_OK, stream->Revert());
	// Just a non-null value that is never used as a stream; Clone has to replace it with null.
	IStream *clone = reinterpret_cast<IStream *>(stream);
	EXPECT_EQ(E_NOTIMPL, stream->Clone(&clone));
	EXPECT_EQ(nullptr, clone);

	SPAUDIOBUFFERINFO info;
	ASSERT_EQ(S_OK, stream->GetBufferInfo(&info));
	EXPECT_EQ(50u, info.ulMsMinNotification);
	EXPECT_EQ(500u, info.ulMsBufferSize);
	EXPECT_EQ(0u, info.ulMsEventBias);
	// All three values differ from the defaults, so reading back 20 shows the new set was stored.
	SPAUDIOBUFFERINFO set = {10, 20, 30};
	ASSERT_EQ(S_OK, stream->SetBufferInfo(&set));
	ASSERT_EQ(S_OK, stream->GetBufferInfo(&info));
	EXPECT_EQ(20u, info.ulMsBufferSize);
	ULONG value = 9;
	ASSERT_EQ(S_OK, stream->GetVolumeLevel(&value));
	EXPECT_EQ(0u, value);
	stream->SetVolumeLevel(5);
	stream->GetVolumeLevel(&value);
	EXPECT_EQ(5u, value);
	ASSERT_EQ(S_OK, stream->GetBufferNotifySize(&value));
	EXPECT_EQ(0u, value);
	// The notify size is stored and handed back as given, like the volume level above.
	stream->SetBufferNotifySize(640);
	stream->GetBufferNotifySize(&value);
	EXPECT_EQ(640u, value);
	EXPECT_EQ(E_POINTER, stream->GetBufferInfo(nullptr));
	EXPECT_EQ(E_POINTER, stream->GetVolumeLevel(nullptr));
	EXPECT_EQ(E_POINTER, stream->GetBufferNotifySize(nullptr));

	HANDLE event = stream->EventHandle();
	ASSERT_NE(nullptr, event);
	EXPECT_FALSE(wasapi_event_try(event)) << "never signalled";
}
