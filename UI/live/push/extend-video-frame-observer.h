/* CExtendVideoFrameObserver: the master engine's camera, fed with studio frames from
 * VideoFrameQueue.  Its callbacks run on the engine's capture thread, the only user of the
 * capture buffer. */
#pragma once

#include "rtc-sdk.h"

#include <atomic>
#include <vector>

class CExtendVideoFrameObserver : public agora::media::IVideoFrameObserver
{
      public:
	CExtendVideoFrameObserver();

	/* Takes the next queued frame into the engine's planes: false without a frame, or
	 * when the frame's size differs from the engine's frame (logged once). */
	bool onCaptureVideoFrame(agora::media::VideoFrame &frame) override;
	bool onPreEncodeVideoFrame(agora::media::VideoFrame &) override { return true; }
	bool onRenderVideoFrame(unsigned int, agora::media::VideoFrame &) override { return true; }
	int getVideoFormatPreference() override { return 0; }
	bool getRotationApplied() override { return false; }
	bool getMirrorApplied() override { return false; }
	bool getSmoothRenderingEnabled() override { return false; }
	unsigned int getObservedFramePosition() override { return 3; }
	bool isMultipleChannelFrameWanted() override { return false; }
	bool onRenderVideoFrameEx(const char *, unsigned int, agora::media::VideoFrame &) override
	{
		return true;
	}

      private:
	std::vector<uint8_t> buffer_;
	std::atomic<bool> mismatch_logged_{false};
};
