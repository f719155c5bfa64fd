/* zub_publisher_event: the statistics of one running push as the publisher log samples
 * them.  47 queries, declared in a fixed order (their position, the destructor at 0, is
 * how the push records name them); each has a default answer so an implementation
 * overrides only what it can measure.  Queries take nothing and change nothing; they run
 * on the publisher log's collector thread and on the threads writing start and stop
 * records.  Texts are returned as copies, so a concurrent update never tears them. */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class zub_publisher_event
{
      public:
	virtual ~zub_publisher_event() = default;

	virtual int64_t GetSentBytes() const { return 0; }          /* 1 */
	virtual int32_t GetSentPackets() const { return 0; }        /* 2 */
	virtual int32_t GetReceivedBytes() const { return 0; }      /* 3 */
	virtual int32_t GetReceivedPackets() const { return 0; }    /* 4 */
	virtual int32_t GetLostPackets() const { return 0; }        /* 5 */
	virtual int32_t GetTotalFrames() const { return 0; }        /* 6 */
	virtual int32_t GetVideoBitrate() const { return 0; }       /* 7 */
	virtual int32_t GetAudioBitrate() const { return 0; }       /* 8 */
	virtual int32_t GetDroppedFrames() const { return 0; }      /* 9 */
	virtual int32_t GetPushActive() const { return 0; }         /* 10 */
	virtual int32_t GetUserCount() const { return 0; }          /* 11 */
	virtual int64_t GetVideoSentBytes() const { return 0; }     /* 12 */
	virtual int64_t GetAudioSentBytes() const { return 0; }     /* 13 */
	virtual int64_t GetOtherSentBytes() const { return 0; }     /* 14 */
	virtual std::string GetLayoutText() const { return ""; }    /* 15 */
	virtual std::string GetRemoteUsers() const { return ""; }   /* 16 */
	virtual int32_t GetFrameRate() const { return 0; }          /* 17 */
	virtual std::pair<int32_t, int32_t> GetCanvasSize() const   /* 18 */
	{
		return {0, 0};
	}
	virtual bool GetHardwareEncode() const { return false; }    /* 19 */
	virtual bool GetOverRtc() const { return false; }           /* 20 */
	virtual int32_t GetJoinDuration() const { return 0; }       /* 21 */
	virtual int32_t GetReconnectCount() const { return 0; }     /* 22 */
	virtual int32_t GetCodecIsX264() const { return 0; }        /* 23 */
	virtual int32_t GetEncoderKind() const { return 0; }        /* 24 */
	virtual std::string GetServerIp() const { return "0.0.0.0"; } /* 25 */
	virtual std::string GetChannelInfo() const { return "null"; } /* 26 */
	virtual int32_t GetTargetVideoBitrate() const { return 0; } /* 27 */
	virtual int32_t GetTargetAudioBitrate() const { return 0; } /* 28 */
	virtual int32_t GetEncodeFrameRate() const { return 0; }    /* 29 */
	virtual int32_t GetSendRate() const { return 0; }           /* 30 */
	virtual int32_t GetReceiveRate() const { return 0; }        /* 31 */
	virtual int32_t GetRoundTripMs() const { return 0; }        /* 32 */
	virtual int32_t GetJitterMs() const { return 0; }           /* 33 */
	virtual int32_t GetLossRate() const { return 0; }           /* 34 */
	virtual int32_t GetNetworkQuality() const { return 0; }     /* 35 */
	virtual void Poll() const {}                                /* 36 */
	virtual int32_t GetVideoFramesSent() const { return 0; }    /* 37 */
	virtual int32_t GetAudioFramesSent() const { return 0; }    /* 38 */
	virtual int32_t GetVideoFramesDropped() const { return 0; } /* 39 */
	virtual double GetAppCpuUsage() const { return 0.0; }       /* 40 */
	virtual int32_t GetRetransmits() const { return 0; }        /* 41 */
	virtual int32_t GetLastMileDelay() const { return 0; }      /* 42 */
	virtual int32_t GetNetworkLevel() const { return 0; }       /* 43 */
	virtual int32_t GetAudioLevel() const { return 0; }         /* 44 */
	virtual int32_t GetSentWidth() const { return 0; }          /* 45 */
	virtual int32_t GetSentHeight() const { return 0; }         /* 46 */
	virtual int32_t GetConnectDuration() const { return 0; }    /* 47 */
};
