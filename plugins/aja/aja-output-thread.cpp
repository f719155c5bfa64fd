/* The playout side of an AJA output: the queues the core fills, the card frame ring, and the
 * thread that paces the ring by the output's vertical interrupts, writes queued frames and
 * audio to the card and keeps the card's audio in step with its video. */
#include "aja-output.h"
#include "aja-pattern.h"
#include "aja-waits.h"

#include "util/base.h"
#include "util/platform.h"
#include "util/threading.h"

#include <chrono>
#include <cstring>

namespace aja
{
namespace
{

/* Standards whose interrupts come per frame. */
bool progressive(NTV2Standard standard)
{
	switch (standard) {
	case NTV2_STANDARD_720:
	case NTV2_STANDARD_1080p:
	case NTV2_STANDARD_2Kx1080p:
	case NTV2_STANDARD_3840x2160p:
	case NTV2_STANDARD_4096x2160p:
	case NTV2_STANDARD_3840HFR:
	case NTV2_STANDARD_4096HFR:
	case NTV2_STANDARD_7680:
	case NTV2_STANDARD_8192:
		return true;
	// Standards not listed count as interlaced, and ReadOutputFrameCount then takes two interrupts
	// as one frame.
	default:
		return false;
	}
}

} // namespace

// The card pointer is borrowed and never deleted here. The object is not ready for its thread
// until SetUpCardFrames has stored the settings and laid out the ring.
AJAOutput::AJAOutput(CNTV2Card *card, const std::string &cardID, const std::string &outputID,
		     uint32_t cardIndex, NTV2DeviceID deviceID)
    : mCard(card), mCardID(cardID), mOutputID(outputID), mCardIndex(cardIndex), mDeviceID(deviceID)
{
}

AJAOutput::~AJAOutput()
{
	// The thread uses the queues and most members, so it must be joined before any of them goes
	// away.
	StopThread();
	FlushVideoQueue();
	FlushAudioQueue();
}

// Places this output's ring in card memory according to its frame store, derives the timing values
// from the video format and stores the settings. Call it before StartThread and before frames are
// queued, since both sides work from the stored settings.
void AJAOutput::SetUpCardFrames(const OutputSettings &settings)
{
	const NTV2Channel store = settings.FrameStore();
	const uint32_t ch = uint32_t(store);
	mCard->GetAudioWrapAddress(mAudioWrapAddress, settings.AudioSystem());
	const ULWord count =
	    NTV2DeviceGetNumberFrameBuffers(mDeviceID, settings.videoFormat, settings.pixelFormat);
	// The ring starts at a multiple of the store's index so that stores do not share frames. For
	// index 2, a count of 6 or 8 gives the two frames 4-5, while a count of 16 gives the three
	// frames 6-8.
	if (count == 3 * ch || count == 3 * ch + 2) {
		mFrameCount = 2;
		mFirstCardFrame = 2 * ch;
	} else {
		mFrameCount = 3;
		mFirstCardFrame = 3 * ch;
	}
	mLastCardFrame = mFirstCardFrame + mFrameCount - 1;
	// Equal write and play indices mean nothing new is waiting, so PaceFrames holds the first
	// frame until DMAVideoFromQueue has moved the write index.
	mWriteCardFrame = mPlayCardFrame = mPlayCardNext = mFirstCardFrame;
	blog(LOG_DEBUG, "AJA Output using %d card frame indices (%d-%d)", int(mFrameCount),
	     int(mFirstCardFrame), int(mLastCardFrame));
	mCard->SetOutputFrame(store, mFirstCardFrame);
	mCard->WaitForOutputVerticalInterrupt(store);

	ULWord num = 0, den = 1;
	GetFramesPerSecond(GetNTV2FrameRateFromVideoFormat(settings.videoFormat), num, den);
	// An unknown rate falls back to 60000/1001. At that rate a ring of three frames lasts 1001 * 3
	// * 1000000 / 60000 = 50050 microseconds, the audio level that both the preroll and CheckSync
	// aim for.
	mTimeScale = num ? num : 60000;
	mFrameDuration = num ? den : 1001;
	mVideoRingUs = uint64_t(mFrameDuration) * mFrameCount * 1000000ull / mTimeScale;
	mAudioRate = settings.audioSampleRate;
	// Must precede ReadOutputFrameCount, which takes the frame store and the video format from
	// mOutputProps.
	mOutputProps = settings;
	mLastOutputCount = ReadOutputFrameCount();
}

// Copies the picture into a queue item, so the caller's buffer is not needed after the return. The
// output thread later sends the copy to the card.
void AJAOutput::EnqueueVideo(const struct video_data *frame)
{
	NTV2FormatDescriptor fd(mOutputProps.videoFormat, mOutputProps.pixelFormat);
	const size_t size = fd.GetTotalBytes();
	std::lock_guard<std::mutex> lock(mVideoLock);
	// A full queue loses its oldest frame, which keeps it at kMaxVideoItems at most and favours
	// recent pictures.
	if (mVideoQueue.size() > kMaxVideoItems - 1)
		mVideoQueue.pop_front();
	VideoFrameItem item;
	item.frame = *frame;
	item.bytes.resize(size);
	/* The core's rows may be wider than the card's. */
	const size_t row = fd.GetBytesPerRow();
	if (frame->linesize[0] == row) {
		memcpy(item.bytes.data(), frame->data[0], size);
	} else {
		const size_t copy = std::min<size_t>(row, frame->linesize[0]);
		for (size_t y = 0; y < fd.GetRasterHeight(); y++)
			memcpy(item.bytes.data() + y * row, frame->data[0] + y * frame->linesize[0],
			       copy);
	}
	// The copied frame header still points at the caller's buffer, so its first plane is
	// redirected to the item's own bytes.
	item.frame.data[0] = item.bytes.data();
	item.frameNum = mVideoQueueFrameCount;
	item.size = size;
	mVideoQueue.push_back(std::move(item));
	mVideoQueueFrameCount++;
}

void AJAOutput::EnqueueAudio(const struct audio_data *audio)
{
	const size_t size = size_t(audio->frames) * mOutputProps.AudioFrameSize();
	std::lock_guard<std::mutex> lock(mAudioLock);
	if (mAudioQueue.size() > kMaxAudioItems - 1)
		mAudioQueue.pop_front();
	AudioFrameItem item;
	item.frames = *audio;
	item.bytes.assign(audio->data[0], audio->data[0] + size);
	item.frames.data[0] = item.bytes.data();
	item.size = size;
	mAudioQueue.push_back(std::move(item));
	// Counts samples as they enter the queue, so those discarded later, by a full queue or by a
	// sync correction, stay included.
	mAudioSamplesWritten += audio->frames;
}

void AJAOutput::FlushVideoQueue()
{
	std::lock_guard<std::mutex> lock(mVideoLock);
	mVideoQueue.clear();
}

void AJAOutput::FlushAudioQueue()
{
	std::lock_guard<std::mutex> lock(mAudioLock);
	mAudioQueue.clear();
}

size_t AJAOutput::VideoQueueSize()
{
	std::lock_guard<std::mutex> lock(mVideoLock);
	return mVideoQueue.size();
}

size_t AJAOutput::AudioQueueSize()
{
	std::lock_guard<std::mutex> lock(mAudioLock);
	return mAudioQueue.size();
}

// Connects black to just the inputs recorded in mCrosspoints, leaving routes made by others alone.
// Clearing the record makes a second call do nothing.
void AJAOutput::DisconnectRoutes()
{
	for (const auto &c : mCrosspoints)
		mCard->Connect(c.first, NTV2_XptBlack);
	mCrosspoints.clear();
}

// Returns the number of whole frames shown. Progressive standards use the interrupt count as it
// is; the others combine it with the current field, so that both fields of a frame give the same
// number.
uint64_t AJAOutput::ReadOutputFrameCount()
{
	const NTV2Channel store = mOutputProps.FrameStore();
	ULWord count = 0;
	mCard->GetOutputVerticalInterruptCount(count, store);
	if (progressive(GetNTV2StandardFromVideoFormat(mOutputProps.videoFormat)))
		return count;
	NTV2FieldID field = NTV2_FIELD0;
	mCard->GetOutputFieldID(store, field);
	ULWord again = 0;
	mCard->GetOutputVerticalInterruptCount(again, store);
	// An interrupt between the two reads would pair the count of one field with the ID of the
	// next, so a changed count is taken over and the field is read again.
	if (again != count) {
		count = again;
		mCard->GetOutputFieldID(store, field);
	}
	// Count 100 in field 0 and count 101 in field 1 both give 50. Subtracting one in field 1 also
	// works when frames start on odd counts: 99 in field 0 and 100 in field 1 both give 49.
	return (field == NTV2_FIELD1 ? count - 1 : count) / 2;
}

void AJAOutput::StartThread()
{
	std::lock_guard<std::mutex> lock(mRunThreadLock);
	// A thread that was started and not yet joined makes this call do nothing, so there is never a
	// second one on the same ring.
	if (mThread.joinable())
		return;
	// Set before the thread exists, otherwise its first check could end the loop at once.
	mRunning = true;
	mThread = std::thread(&AJAOutput::OutputThread, this);
}

void AJAOutput::StopThread()
{
	std::lock_guard<std::mutex> lock(mRunThreadLock);
	{
		// The thread reads mRunning under mAudioLock. The lock must be let go before the join,
		// because the thread needs it to reach that check and the join would otherwise never
		// return.
		std::lock_guard<std::mutex> audio(mAudioLock);
		mRunning = false;
	}
	if (mThread.joinable())
		mThread.join();
}

// Moves the displayed frame on by at most one ring position per call, however many interrupts have
// passed. The caller holds mVideoLock, which guards the ring indices.
void AJAOutput::PaceFrames()
{
	const uint64_t count = ReadOutputFrameCount();
	if (count <= mLastOutputCount)
		return;
	mLastOutputCount = count;
	// The frame programmed at the previous step is taken to be on display now, and
	// DMAVideoFromQueue avoids it when choosing where to write.
	mPlayCardFrame = mPlayCardNext;
	if (mPlayCardFrame != mWriteCardFrame) {
		const uint32_t next =
		    mPlayCardFrame + 1 > mLastCardFrame ? mFirstCardFrame : mPlayCardFrame + 1;
		/* A ring of two frames shows the frame written last, since the next write goes
		 * to the other one; a longer ring keeps one frame between them. */
		if (next != mWriteCardFrame || mFrameCount == 2) {
			mPlayCardNext = next;
			mCard->SetOutputFrame(mOutputProps.FrameStore(), next);
		}
	}
	// Counts every step, including those on which the same frame is shown again.
	mVideoPlayFrameCount++;
}

void AJAOutput::dma_audio_samples(NTV2AudioSystem system, const uint8_t *data, size_t size)
{
	const ULWord *words = reinterpret_cast<const ULWord *>(data);
	// The card's audio buffer is circular. With a wrap address of 1000, a cursor of 900 and 300
	// bytes, 100 bytes go to 900, the other 200 go to 0 and the cursor ends at 200.
	if (mAudioWriteCursor + size > mAudioWrapAddress) {
		const ULWord first = mAudioWrapAddress - mAudioWriteCursor;
		const ULWord second = ULWord(size) - first;
		if (!mCard->DMAWriteAudio(system, words, mAudioWriteCursor, first))
			blog(LOG_DEBUG,
			     "AJAOutput::dma_audio_samples: failed to write bytes at end of buffer "
			     "(address = %d)",
			     int(mAudioWriteCursor));
		if (!mCard->DMAWriteAudio(system, reinterpret_cast<const ULWord *>(data + first), 0,
					  second))
			blog(LOG_DEBUG,
			     "AJAOutput::dma_audio_samples failed to write bytes at front of "
			     "buffer (address = %d)",
			     int(mAudioWriteCursor));
		mAudioWriteCursor = second;
	} else {
		if (!mCard->DMAWriteAudio(system, words, mAudioWriteCursor, ULWord(size)))
			blog(LOG_DEBUG,
			     "AJAOutput::dma_audio_samples failed to write bytes to buffer "
			     "(address = %d)",
			     int(mAudioWriteCursor));
		// The cursor moves on even after a failed transfer, which is just logged, so later audio
		// keeps its place in time.
		mAudioWriteCursor += ULWord(size);
	}
}

// Empties the audio queue onto the card, measuring the buffered audio before each item and
// applying a correction left by CheckSync. The caller holds mAudioLock.
void AJAOutput::DMAAudioFromQueue()
{
	const NTV2AudioSystem system = mOutputProps.AudioSystem();
	const uint32_t frameBytes = mOutputProps.AudioFrameSize();
	while (!mAudioQueue.empty()) {
		AudioFrameItem &item = mAudioQueue.front();
		mCard->ReadAudioLastOut(mAudioPlayCursor, system);
		int64_t onCard = int64_t(mAudioWriteCursor) - int64_t(mAudioPlayCursor);
		// The write cursor has wrapped and the play cursor has not: write 200, play 900 and wrap
		// 1000 give -700 + 1000 = 300 bytes still to be played.
		if (onCard < 0)
			onCard += mAudioWrapAddress;
		mAudioQueuedUs = onCard / frameBytes * 1000000 / mAudioRate;

		// A negative correction means too little audio is buffered. Silence goes in ahead of the
		// item: -20000 microseconds at 48000 Hz is 960 samples.
		if (mAudioAdjustUs < 0) {
			const size_t silence = size_t(-mAudioAdjustUs * mAudioRate / 1000000);
			std::vector<uint8_t> zeros(silence * frameBytes, 0);
			if (!zeros.empty())
				dma_audio_samples(system, zeros.data(), zeros.size());
			blog(LOG_DEBUG, "AJAOutput::DMAAudioFromQueue: Add %d audio samples",
			     int(silence));
			mAudioAdjustUs = 0;
		} else if (mAudioAdjustUs > 0) {
			const size_t want = size_t(mAudioAdjustUs * mAudioRate / 1000000);
			const size_t have = (item.size - item.offset) / frameBytes;
			// One item may hold less than must be dropped. For 20000 microseconds (960 samples)
			// and an item of 512, all 512 go, 10666 microseconds are taken off and the remaining
			// 9334 fall to the next item.
			const size_t drop = std::min(want, have);
			item.offset += drop * frameBytes;
			mAudioAdjustUs -= int64_t(drop) * 1000000 / mAudioRate;
			// Once the wanted samples are gone, the microseconds left by rounding are discarded so
			// that they do not count as a further correction.
			if (drop == want || mAudioAdjustUs < 0)
				mAudioAdjustUs = 0;
			blog(LOG_DEBUG, "AJAOutput::DMAAudioFromQueue: Drop %d audio samples",
			     int(drop));
		}
		if (item.offset < item.size)
			dma_audio_samples(system, item.bytes.data() + item.offset,
					  item.size - item.offset);
		mAudioQueue.pop_front();
	}
}

// Writes all queued frames to the ring in order. The caller holds mVideoLock, so neither the
// indices nor the queue can change during a transfer.
void AJAOutput::DMAVideoFromQueue()
{
	while (!mVideoQueue.empty()) {
		VideoFrameItem &item = mVideoQueue.front();
		const uint32_t candidate =
		    mWriteCardFrame + 1 > mLastCardFrame ? mFirstCardFrame : mWriteCardFrame + 1;
		// The frame on display is not stepped onto. With play 0 and write 2 in the ring 0-2, the
		// write index stays at 2 and the new picture replaces the one written there before.
		if (candidate != mPlayCardFrame)
			mWriteCardFrame = candidate;
		if (!mCard->DMAWriteFrame(mWriteCardFrame,
					  reinterpret_cast<const ULWord *>(item.bytes.data()),
					  ULWord(item.size)))
			blog(LOG_DEBUG,
			     "AJAOutput::DMAVideoFromQueue: Failed ot write video frame!");
		mVideoWriteFrameCount++;
		mVideoQueue.pop_front();
	}
}

// Compares the buffered audio with the ring's duration and, after kSyncRun deviating checks in a
// row on the same side, sets mAudioAdjustUs to their average. DMAAudioFromQueue then drops samples
// for a positive value and adds silence for a negative one.
void AJAOutput::CheckSync(uint64_t nowNs)
{
	if (!mAudioStarted || nowNs - mLastSyncCheckNs <= GetWaits().syncCheckNs.load())
		return;
	mLastSyncCheckNs = nowNs;
	// With 80000 microseconds buffered and a ring of 50050, the difference is 29950, meaning too
	// much audio is waiting.
	mAudioVideoDiffUs = mAudioQueuedUs - int64_t(mVideoRingUs);
	if (mAudioVideoDiffUs > kSyncToleranceUs) {
		mBehindRun = 0;
		mBehindSum = 0;
		mAheadSum += mAudioVideoDiffUs;
		if (++mAheadRun == kSyncRun) {
			mAudioAdjustUs = mAheadSum / kSyncRun;
			mAheadRun = 0;
			mAheadSum = 0;
		}
	} else if (mAudioVideoDiffUs < -kSyncToleranceUs) {
		mAheadRun = 0;
		mAheadSum = 0;
		mBehindSum += mAudioVideoDiffUs;
		if (++mBehindRun == kSyncRun) {
			mAudioAdjustUs = mBehindSum / kSyncRun;
			mBehindRun = 0;
			mBehindSum = 0;
		}
	} else {
		// A single check within tolerance ends a run, so brief jitter leads to no correction.
		mAheadRun = mBehindRun = 0;
		mAheadSum = mBehindSum = 0;
	}
}

void AJAOutput::GenerateTestPattern(NTV2VideoFormat videoFormat, NTV2FrameBufferFormat pixelFormat,
				    NTV2TestPatternSelect pattern)
{
	// Drawing happens before the lock is taken, and a failure leaves the queue and the displayed
	// frame as they were.
	if (!DrawTestPattern("AJAOutput::GenerateTestPattern", videoFormat, pixelFormat, pattern,
			     mTestPattern))
		return;
	/* Frames still queued would be written after the pattern and shown instead of it. */
	std::lock_guard<std::mutex> lock(mVideoLock);
	mVideoQueue.clear();
	/* The ring stays on the pattern's frame: pacing only moves towards the write index. */
	mPlayCardFrame = mPlayCardNext = mWriteCardFrame;
	mCard->SetOutputFrame(mOutputProps.FrameStore(), mWriteCardFrame);
	mCard->DMAWriteFrame(mWriteCardFrame, reinterpret_cast<const ULWord *>(mTestPattern.data()),
			     ULWord(mTestPattern.size()));
}

void AJAOutput::OutputThread()
{
	if (!mCard) {
		blog(LOG_ERROR, "AJAOutput::OutputThread: Card instance is null!");
		return;
	}
	os_set_thread_name("AJA Video Output Thread");
	const NTV2AudioSystem system = mOutputProps.AudioSystem();
	// Read afresh so that frames counted between the card setup and the thread's start do not
	// trigger a step.
	mLastOutputCount = ReadOutputFrameCount();
	for (;;) {
		{
			std::lock_guard<std::mutex> lock(mAudioLock);
			if (!mRunning)
				break;
		}
		// Audio starts once more than the ring's duration is buffered. Clamping at 0 matters
		// because a negative value cast to unsigned would look enormous and start it at once.
		if (!mAudioStarted &&
		    mVideoRingUs < uint64_t(std::max<int64_t>(mAudioQueuedUs, 0))) {
			mCard->StartAudioOutput(system, false);
			mAudioStarted = true;
			blog(LOG_DEBUG, "AJAOutput::OutputThread: Audio Preroll complete");
		}
		{
			// Each step takes its lock separately, so the core's callbacks can queue data in
			// between. Pacing comes before the video write so that the write sees the current play
			// index.
			std::lock_guard<std::mutex> lock(mVideoLock);
			PaceFrames();
		}
		{
			std::lock_guard<std::mutex> lock(mAudioLock);
			DMAAudioFromQueue();
		}
		{
			std::lock_guard<std::mutex> lock(mVideoLock);
			DMAVideoFromQueue();
		}
		mCard->ReadAudioLastOut(mAudioPlayCursor, system);
		CheckSync(os_gettime_ns());
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	// A later thread must go through the preroll and start the card's audio again.
	mAudioStarted = false;
	blog(LOG_INFO, "AJAOutput::OutputThread: Thread stopped. Played %lld video frames",
	     (long long)mVideoPlayFrameCount);
}

} // namespace aja
