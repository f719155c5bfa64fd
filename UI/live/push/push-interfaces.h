/* The two interfaces of a push: `IBroadcastMode`, through which the main window drives a
 * push mode, and `IPusherEventHandler`, through which a pusher reports to its owner.
 * Every event has an empty default so an owner overrides only what it needs; operations
 * 0 to 9 come from the RTC pusher, 10 to 20 from the RTMP pusher, on their threads. */
#pragma once

#include "push-types.h"

#include <cstdint>
#include <string>

/* The kind of a member's stream as the RTC pusher reports it (a 4-byte value). */
enum TXLivePushType : int32_t {};

class IBroadcastMode
{
      public:
	virtual ~IBroadcastMode() = default;
	/* Starts the push with these parameters and the start-live choices. */
	virtual int StartPush(PusherParams &params, LiveSettings *settings) = 0;
	virtual int StopPush() = 0;
	/* The bitrate being pushed, kbit/s. */
	virtual int GetPushBitrate() = 0;
};

class IPusherEventHandler
{
      public:
	virtual ~IPusherEventHandler() = default;

	virtual void onFirstRemoteVideoDecoded(uint32_t uid, int width, int height, int elapsed) {}
	virtual void onLocalJoinChannel(std::string channel, uint32_t uid, int pusherType) {}
	virtual void onLocalLeaveChannel(int, int, int pusherType) {}
	virtual void onMemberJoinChannel(std::string channel, uint32_t uid, TXLivePushType rtcType)
	{
	}
	virtual void onMemberLeaveChannel(uint32_t uid, int reason, int pusherType) {}
	virtual void onVideoChannelAdded(uint32_t uid, int elapsed) {}
	/* An audio frame to fill or inspect; true lets it go on. */
	virtual bool onAudioFrame(int *samplesPerChannel, int *bytesPerSample, int *channels,
				  int *samplesPerSec, void *buffer)
	{
		return true;
	}
	virtual void onTokenPrivilegeWillExpire(std::string token) {}
	virtual void onStreamPublished(const char *url, int error) {}
	virtual void onError(int err, const char *message) {}
	virtual void RtmpEncodeError(std::string message) {}
	virtual void RtmpPushError(int code, std::string message) {}
	virtual void RtmpStarting() {}
	virtual void RtmpDelayStarting(int delaySec) {}
	virtual void RtmpDelayStopping(int delaySec) {}
	virtual void RtmpStarted() {}
	virtual void RtmpStopping() {}
	virtual void RtmpStopped(int code, std::string lastError) {}
	virtual void RecordStarted() {}
	virtual void RecordStopping() {}
	virtual void RecordStopped(int code, std::string lastError) {}
};
