/* One capture or one playout on one device for one owner (the capture source or the
 * playout output): configures the card, receives its frame and format callbacks, converts
 * video, repacks and times audio, extracts captions and hands them to the owner's source;
 * or copies the core's raw frames and audio to the card.  Reference counted. */
#pragma once

#include "decklink-device.h"
#include "decklink-frame.h"
#include "decklink-repacker.h"

#include "zub.h"
#include "zub-source-frame.h"

#include <atomic>
#include <memory>

class DecklinkBase;

class DeckLinkDeviceInstance : public IDeckLinkInputCallback
{
      public:
	/* Takes a reference on device. */
	DeckLinkDeviceInstance(DecklinkBase *decklink, DeckLinkDevice *device);
	virtual ~DeckLinkDeviceInstance();

	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;
	/* The driver's callbacks, on its capture thread. */
	HRESULT VideoInputFormatChanged(uint32_t events, IDeckLinkDisplayMode *newMode,
					uint32_t detectedSignalFlags) override;
	HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame *videoFrame,
				       IDeckLinkAudioInputPacket *audioPacket) override;

	/* Capture; the owner calls these under its lock.  BeginCapture fails when a mode is
	 * active or mode is null, and leaves the instance idle on failure. */
	bool BeginCapture(DeckLinkDeviceMode *mode, bool allow10Bit, int videoConnection,
			  int audioConnection);
	bool EndCapture();

	/* Playout; the owner must be a DeckLinkOutput. */
	bool BeginOutput(DeckLinkDeviceMode *mode);
	bool EndOutput();
	/* On the core's raw video and audio threads while the output is active. */
	void PlayVideoFrame(struct video_data *frame);
	void PlayAudio(struct audio_data *frames);

	/* The active mode's id, or 0 when idle. */
	long long ActiveModeId() const;
	DeckLinkDevice *GetDevice() const { return device; }
	int GetVideoConnection() const { return videoConnection; }
	int GetAudioConnection() const { return audioConnection; }
	dl_code_t GetActivePixelFormat() const { return pixelFormat; }
	int GetActiveColorSpace() const { return colorSpace; }
	int GetActiveColorRange() const { return colorRange; }
	int GetActiveChannelFormat() const { return channelFormat; }
	bool GetActiveSwapState() const { return swap; }
	/* The audio record as last handed to the core (for tests). */
	const struct zub_source_audio &AudioRecord() const { return currentPacket; }

      private:
	void SetupVideoFormat(DeckLinkDeviceMode *mode);
	void FinalizeStream();
	void HandleVideoFrame(IDeckLinkVideoInputFrame *videoFrame, uint64_t timestamp);
	void HandleAudioPacket(IDeckLinkAudioInputPacket *audioPacket, uint64_t timestamp);
	void HandleCaptionPacket(IDeckLinkAncillaryPacket *packet, uint64_t timestamp);

	struct zub_source_frame2 currentFrame = {};
	struct zub_source_audio currentPacket = {};
	struct zub_source_cea708 currentCaptions = {};
	DecklinkBase *decklink;
	DeckLinkDevice *device;
	DeckLinkDeviceMode *mode = nullptr;
	int videoConnection = 0;
	int audioConnection = 0;
	dl_code_t displayMode = kModeNTSC;
	dl_code_t pixelFormat = kPixel8BitYUV;
	int colorSpace = 0;
	int activeColorSpace = 0;
	int colorRange = 0;
	IDeckLinkInput *input = nullptr;
	IDeckLinkOutput *output = nullptr;
	std::atomic<ULONG> refCount{1};
	int64_t audioOffset = 0;
	uint64_t nextAudioTS = 0;
	uint64_t lastVideoTS = 0;
	std::unique_ptr<ChannelRepacker> audioRepacker;
	int channelFormat = 2;
	bool swap = false;
	bool allow10Bit = false;
	std::unique_ptr<ZUBVideoFrame> convertFrame;
	IDeckLinkMutableVideoFrame *decklinkOutputFrame = nullptr;
};
