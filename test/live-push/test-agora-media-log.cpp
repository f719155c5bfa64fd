/* CAgoraMediaLog as its publisher log sees it: the answers it gives through the event
 * interface before and after a statistics report, and reports stored while a reader
 * samples. */
#include "agora-media-log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

TEST(AgoraMediaLog, AnswersBeforeTheFirstReport)
{
	CAgoraMediaLog log;
	const zub_publisher_event &event = log;
	EXPECT_EQ(event.GetSentBytes(), 0);
	EXPECT_EQ(event.GetLayoutText(), "[(0)]");
	EXPECT_EQ(event.GetRemoteUsers(), "null");
	EXPECT_TRUE(event.GetHardwareEncode());
	EXPECT_TRUE(event.GetOverRtc());
	/* Everything else keeps the interface's answer, the stored figures included. */
	EXPECT_EQ(event.GetUserCount(), 0);
	EXPECT_EQ(event.GetSendRate(), 0);
	EXPECT_EQ(event.GetLastMileDelay(), 0);
	EXPECT_EQ(event.GetAppCpuUsage(), 0.0);
	EXPECT_EQ(event.GetServerIp(), "0.0.0.0");
	EXPECT_EQ(event.GetChannelInfo(), "null");
	const AgoraRtcStatsFigures zero = log.RtcStats();
	EXPECT_EQ(zero.duration, 0);
	EXPECT_EQ(zero.txBytes, 0);
	EXPECT_EQ(zero.txKBitRate, 0);
	EXPECT_EQ(zero.cpuTotalUsage, 0.0);
}

TEST(AgoraMediaLog, SentBytesAreAnUnsignedCountOfTheLatestReport)
{
	struct Case {
		int32_t txBytes;
		int64_t answer;
	};
	const Case cases[] = {
	    {1234, 1234},
	    {INT32_MAX, INT32_MAX},
	    /* Past 2 GiB the engine's count reads as negative; it is a byte count. */
	    {-1, 4294967295LL},
	    {INT32_MIN, 2147483648LL},
	};
	CAgoraMediaLog log;
	for (const Case &c : cases) {
		AgoraRtcStatsFigures figures;
		figures.txBytes = c.txBytes;
		figures.userCount = 3;
		figures.txKBitRate = 65535;
		figures.cpuAppUsage = 12.5;
		log.StoreRtcStats(figures);
		EXPECT_EQ(log.GetSentBytes(), c.answer) << c.txBytes;
		/* The other figures are kept, but no query answers them. */
		EXPECT_EQ(log.RtcStats().userCount, 3);
		EXPECT_EQ(log.RtcStats().txKBitRate, 65535);
		EXPECT_EQ(log.GetUserCount(), 0);
		EXPECT_EQ(log.GetAppCpuUsage(), 0.0);
	}
}

/* A reader never sees half of a report: each stored report has all its figures equal. */
TEST(AgoraMediaLog, ReportsStoredWhileSampledStayWhole)
{
	CAgoraMediaLog log;
	std::atomic<bool> done{false};
	std::thread writer([&] {
		for (int32_t i = 1; i <= 20000; ++i) {
			AgoraRtcStatsFigures figures;
			figures.duration = i;
			figures.txBytes = i;
			figures.rxBytes = i;
			figures.userCount = i;
			log.StoreRtcStats(figures);
		}
		done = true;
	});
	int32_t last = 0;
	while (!done) {
		const AgoraRtcStatsFigures seen = log.RtcStats();
		ASSERT_EQ(seen.duration, seen.txBytes);
		ASSERT_EQ(seen.rxBytes, seen.userCount);
		ASSERT_EQ(seen.duration, seen.userCount);
		ASSERT_GE(seen.duration, last);
		last = seen.duration;
	}
	writer.join();
	EXPECT_EQ(log.GetSentBytes(), 20000);
}

} // namespace
