/* The playout output "aja_output": one instance per output, its queues of raw frames and
 * audio from the core, the thread that writes them into a small ring of card frames and the
 * card's audio ring at the output's vertical interrupts, the audio-and-video synchronisation,
 * and the type's callbacks. */
#pragma once

#include "aja-settings.h"

#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "zub-output.h"
#include "zub-properties.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace aja
{

/* A raw frame of the core with plane 0 pointing at the item's own copy. */
struct VideoFrameItem {
	struct video_data frame = {};
	std::vector<uint8_t> bytes;
	uint64_t frameNum = 0;
	size_t size = 0;
};

/* Raw audio of the core with plane 0 pointing at the item's own copy; offset is how much
 * of it is already on the card. */
struct AudioFrameItem {
	struct audio_data frames = {};
	std::vector<uint8_t> bytes;
	size_t offset = 0;
	size_t size = 0;
};

class AJAOutput
{
      public:
	static constexpr size_t kMaxVideoItems = 16;
	static constexpr size_t kMaxAudioItems = 97;
	static constexpr int64_t kSyncToleranceUs = 20000;
	static constexpr int kSyncRun = 5;

	AJAOutput(CNTV2Card *card, const std::string &cardID, const std::string &outputID,
		  uint32_t cardIndex, NTV2DeviceID deviceID);
	~AJAOutput();

	/* Chooses the card frame ring, points the frame store at its first frame and keeps the
	 * settings and the frame rate. */
	void SetUpCardFrames(const OutputSettings &settings);
	/* Copy the core's frame or audio into the queue, dropping the oldest beyond the
	 * limits.  Core threads. */
	void EnqueueVideo(const struct video_data *frame);
	void EnqueueAudio(const struct audio_data *audio);
	void FlushVideoQueue();
	void FlushAudioQueue();
	size_t VideoQueueSize();
	size_t AudioQueueSize();
	/* Feeds every input crosspoint the output connected black again. */
	void DisconnectRoutes();
	/* Output frames (not fields) the frame store has started. */
	uint64_t ReadOutputFrameCount();
	/* Starts or stops (joining) the output thread. */
	void StartThread();
	void StopThread();

	/* One pass of the thread's work, for the thread and for tests; the thread runs the
	 * first and third under the video lock, the second under the audio lock. */
	void PaceFrames();
	void DMAAudioFromQueue();
	void DMAVideoFromQueue();
	/* Writes bytes at the audio write position, wrapping at the ring's end. */
	void dma_audio_samples(NTV2AudioSystem system, const uint8_t *data, size_t size);
	/* The synchronisation check of one moment: measures audio against video and, after
	 * five checks in a row beyond the tolerance on one side, sets the adjustment. */
	void CheckSync(uint64_t nowNs);
	/* Drops the queued frames and writes the pattern (8: black) into the frame the output
	 * then shows and keeps showing. */
	void GenerateTestPattern(NTV2VideoFormat videoFormat, NTV2FrameBufferFormat pixelFormat,
				 NTV2TestPatternSelect pattern);

	CNTV2Card *mCard;
	std::string mCardID, mOutputID;
	uint32_t mCardIndex;
	NTV2DeviceID mDeviceID;
	OutputSettings mOutputProps;
	zub_output_t *mOutput = nullptr;
	NTV2XptConnections mCrosspoints;
	/* Whether the output still holds its connectors (from create until stop). */
	bool mHoldsSelection = false;

	/* Audio on the card: positions in its ring (bytes) and how far audio runs ahead. */
	ULWord mAudioPlayCursor = 0, mAudioWriteCursor = 0, mAudioWrapAddress = 0;
	uint32_t mAudioRate = 48000;
	uint64_t mAudioSamplesWritten = 0;
	int64_t mAudioQueuedUs = 0, mAudioVideoDiffUs = 0, mAudioAdjustUs = 0;
	uint64_t mLastSyncCheckNs = 0;
	int mAheadRun = 0, mBehindRun = 0;
	int64_t mAheadSum = 0, mBehindSum = 0;

	/* The card frame ring. */
	uint32_t mFrameCount = 3, mFirstCardFrame = 0, mLastCardFrame = 0;
	uint32_t mWriteCardFrame = 0, mPlayCardFrame = 0, mPlayCardNext = 0;
	uint32_t mTimeScale = 60000, mFrameDuration = 1001;
	uint64_t mVideoRingUs = 0;
	uint64_t mVideoQueueFrameCount = 0, mVideoWriteFrameCount = 0, mVideoPlayFrameCount = 0;
	uint64_t mLastOutputCount = 0;
	bool mAudioStarted = false;

      private:
	void OutputThread();

	std::vector<uint8_t> mTestPattern;
	bool mRunning = false;
	std::thread mThread;
	std::mutex mVideoLock, mAudioLock, mRunThreadLock;
	std::deque<VideoFrameItem> mVideoQueue;
	std::deque<AudioFrameItem> mAudioQueue;
};

/* The type's callbacks (registered in aja-records.cpp). */
void *aja_output_create(zub_data_t *settings, zub_output_t *output);
void aja_output_destroy(void *data);
bool aja_output_start(void *data);
void aja_output_stop(void *data, uint64_t ts);
void aja_output_raw_video(void *data, struct video_data *frame);
void aja_output_raw_audio(void *data, struct audio_data *frames);
zub_properties_t *aja_output_get_properties(void *data);
bool aja_output_dest_changed(void *data, zub_properties_t *props, zub_property_t *list,
			     zub_data_t *settings);
bool aja_output_device_changed(void *data, zub_properties_t *props, zub_property_t *list,
			       zub_data_t *settings);
/* Fills the device list with every card that has video or HDMI outputs. */
void FillOutputDevices(zub_property_t *list);

} // namespace aja
