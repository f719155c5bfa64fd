/* CAgoraMediaLog: the push statistics of one RTC push, as the RTC engine's statistics
 * reports leave them.  The RTC pusher and the main window's RTC master channel embed one
 * and give it to their publisher log as its event source.
 *
 * The engine's event handler stores each report with StoreRtcStats on the engine's
 * threads; the publisher log reads on its collector thread.  Both sides take the record's
 * mutex, so a sample never mixes two reports. */
#pragma once

#include "publisher-event.h"

#include <cstdint>
#include <mutex>
#include <string>

/* The figures of one RTC statistics report that the record keeps, in the report's own
 * units (seconds, bytes, kbit/s, milliseconds, percent). */
struct AgoraRtcStatsFigures {
	int32_t duration = 0;
	int32_t txBytes = 0;
	int32_t rxBytes = 0;
	uint16_t txKBitRate = 0;
	uint16_t rxKBitRate = 0;
	uint16_t rxAudioKBitRate = 0;
	uint16_t txAudioKBitRate = 0;
	uint16_t rxVideoKBitRate = 0;
	uint16_t txVideoKBitRate = 0;
	uint16_t lastmileDelay = 0;
	int32_t userCount = 0;
	double cpuAppUsage = 0.0;
	double cpuTotalUsage = 0.0;
};

class CAgoraMediaLog : public zub_publisher_event
{
      public:
	CAgoraMediaLog() = default;
	CAgoraMediaLog(const CAgoraMediaLog &) = delete;
	CAgoraMediaLog &operator=(const CAgoraMediaLog &) = delete;

	/* Replaces every figure with those of the latest report.  Any thread. */
	void StoreRtcStats(const AgoraRtcStatsFigures &figures);
	/* A copy of the figures stored last (all zero before the first report).  Any
	 * thread. */
	AgoraRtcStatsFigures RtcStats() const;

	/* The bytes sent of the latest report, read as an unsigned 32-bit count. */
	int64_t GetSentBytes() const override;
	std::string GetLayoutText() const override { return "[(0)]"; }
	std::string GetRemoteUsers() const override { return "null"; }
	bool GetHardwareEncode() const override { return true; }
	bool GetOverRtc() const override { return true; }

      private:
	mutable std::mutex mutex_;
	AgoraRtcStatsFigures figures_;
};
