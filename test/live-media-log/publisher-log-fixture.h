/* What the publisher log tests share: an event source that gives every position its own
 * value (and a new one on each call), fixed host probes, fixed time, clocks for the
 * collector, and an observer of what the collector posts. */
#pragma once

#include "media-log-event.h"
#include "publisher-event.h"
#include "publisher-log.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

/* Position p answers 1000 * p + 7 * (the number of earlier calls of p); the 64-bit byte
 * counters start near 2^32 so their changes cross the 32-bit wrap. */
class ScriptedEvent : public zub_publisher_event
{
      public:
	int32_t v(int position) const { return 1000 * position + 7 * calls[position]++; }
	int calls_of(int position) const { return calls[position].load(); }

	int64_t GetSentBytes() const override { return 4294967000LL + v(1); }
	int32_t GetSentPackets() const override { return v(2); }
	int32_t GetReceivedBytes() const override { return v(3); }
	int32_t GetReceivedPackets() const override { return v(4); }
	int32_t GetLostPackets() const override { return v(5); }
	int32_t GetTotalFrames() const override { return v(6); }
	int32_t GetVideoBitrate() const override { return v(7); }
	int32_t GetAudioBitrate() const override { return v(8); }
	int32_t GetDroppedFrames() const override { return v(9); }
	int32_t GetPushActive() const override { return v(10); }
	int32_t GetUserCount() const override { return v(11); }
	int64_t GetVideoSentBytes() const override { return 4294967000LL + v(12); }
	int64_t GetAudioSentBytes() const override { return 4294967000LL + v(13); }
	int64_t GetOtherSentBytes() const override { return 4294967000LL + v(14); }
	std::string GetLayoutText() const override { return "[(15)]"; }
	std::string GetRemoteUsers() const override { return "users16"; }
	int32_t GetFrameRate() const override { return v(17); }
	std::pair<int32_t, int32_t> GetCanvasSize() const override { return {v(18), 18}; }
	bool GetHardwareEncode() const override { return true; }
	bool GetOverRtc() const override { return true; }
	int32_t GetJoinDuration() const override { return v(21); }
	int32_t GetReconnectCount() const override { return v(22); }
	int32_t GetCodecIsX264() const override { return 1; }
	int32_t GetEncoderKind() const override { return v(24); }
	std::string GetServerIp() const override { return "10.25.0.25"; }
	std::string GetChannelInfo() const override { return "chan26"; }
	int32_t GetTargetVideoBitrate() const override { return v(27); }
	int32_t GetTargetAudioBitrate() const override { return v(28); }
	int32_t GetEncodeFrameRate() const override { return v(29); }
	int32_t GetSendRate() const override { return v(30); }
	int32_t GetReceiveRate() const override { return v(31); }
	int32_t GetVideoFramesSent() const override { return v(37); }
	int32_t GetAudioFramesSent() const override { return v(38); }
	int32_t GetVideoFramesDropped() const override { return v(39); }
	double GetAppCpuUsage() const override { return 40.4 + calls[40]++; }
	int32_t GetRetransmits() const override { return v(41); }
	int32_t GetLastMileDelay() const override { return v(42); }
	int32_t GetNetworkLevel() const override { return v(43); }
	int32_t GetAudioLevel() const override { return v(44); }
	int32_t GetSentWidth() const override { return v(45); }
	int32_t GetSentHeight() const override { return v(46); }
	int32_t GetConnectDuration() const override { return v(47); }

      private:
	mutable std::atomic<int> calls[48] = {};
};

/* An event source whose byte count the test sets. */
class BytesEvent : public zub_publisher_event
{
      public:
	std::atomic<int64_t> bytes{0};
	int64_t GetSentBytes() const override { return bytes.load(); }
};

/* Counts the zero-send reports. */
class CountingSink : public IMediaLogEvent
{
      public:
	std::atomic<int> reports{0};
	void onMediaLogPushZeroError() override { reports++; }
};

/* Fixed probes (CPU 37 %, 123 MB, 300 MiB resident, no battery, "Ethernet"), the fixed
 * record time 1765700000123 and random 417; restored by the destructor. */
class FixedHost
{
      public:
	explicit FixedHost(int32_t cpu = 37);
	~FixedHost();
};

/* A clock that never leaves the largest tick: neither a watch record nor a heartbeat
 * falls due, so the test writes every record itself. */
PublisherLogClock IdleClock();

/* A virtual clock: each pause moves it on by its length until limit_ms have passed, where
 * it stays (pausing 1 ms of real time per pass).  Its ticks start 5 s before the 32-bit
 * wrap, so every timeline crosses it. */
class VirtualClock
{
      public:
	explicit VirtualClock(uint32_t limit_ms) : limit_(limit_ms) {}
	static constexpr uint32_t kStart = 4294962296u;
	PublisherLogClock clock();
	/* Waits (bounded) until the collector has reached the limit. */
	bool wait_parked(int timeout_ms = 10000);
	/* The ticks now. */
	uint32_t now();

      private:
	std::mutex mutex_;
	std::condition_variable parked_condition_;
	uint32_t elapsed_ = 0;
	uint32_t limit_;
	bool parked_ = false;
};

/* One record posted by a publisher log: type, form text and sign text. */
struct PostedRecord {
	std::string type, form, sign;
};
/* Keeps every record posted from now until the object goes. */
class PostRecorder
{
      public:
	PostRecorder();
	~PostRecorder();
	std::vector<PostedRecord> posted();

      private:
	static void observe(const char *type, const std::string &form, const std::string &sign,
			    void *self);
	std::mutex mutex_;
	std::vector<PostedRecord> posted_;
};

/* A golden text of test/live-media-log/golden/; TAVI_UPDATE_GOLDEN=1 rewrites it with
 * `actual` instead. */
std::string Golden(const std::string &name, const std::string &actual);
