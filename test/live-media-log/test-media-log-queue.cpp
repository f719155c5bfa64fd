/* The media-log queue: what PushEvent takes, the record of an event, order and numbering
 * of uploads, four threads pushing a thousand events through to the stand-in, and the
 * bound of the queue while the service does not answer. */
#include "media-log-fixture.h"

#include "chat-room-manager.h"
#include "live-service-runner.h"
#include "media-log-request.h"
#include "media-log.h"

#include "util/base.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

int64_t fixed_now_ms()
{
	return 1765700000123;
}

bool WaitIdle(int seconds = 60)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	while (!zub_media_log::get_instance().Idle()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

class Queue : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(WaitIdle());
		ASSERT_TRUE(service().reset());
		ClearLoggedLines();
	}
	void TearDown() override { SetMediaLogRequestSources(nullptr, nullptr); }
	static LiveServiceRunner &service() { return MediaLogEnvironment::service(); }
};

TEST(Record, TheTextAsHandedOverSizedExactly)
{
	EXPECT_EQ(FormatMediaLogRecord(1765700000123, "Warning", "a {b} [c] %s %d"),
		  "{1765700000123,Warning,[a {b} [c] %s %d]}");
	const std::string long_text(100000, 'x');
	const std::string record = FormatMediaLogRecord(-5, "Info", long_text);
	EXPECT_EQ(record.size(), long_text.size() + std::string("{-5,Info,[]}").size());
	EXPECT_EQ(record.back(), '}');
	EXPECT_EQ(record.find('\0'), std::string::npos);
}

TEST_F(Queue, WhatPushEventTakes)
{
	SetMediaLogRequestSources(fixed_now_ms, nullptr);
	zub_media_log &log = zub_media_log::get_instance();
	/* A missing text does nothing; two empty texts are queued and dropped by the upload. */
	log.PushEvent("Warning", nullptr);
	log.PushEvent(nullptr, "text");
	log.PushEvent("", "");
	log.PushEvent("Info", "");
	log.PushEvent("Warning", "first");
	ASSERT_TRUE(WaitIdle());
	const auto uploads = service().media_log();
	ASSERT_EQ(uploads.size(), 1u);
	EXPECT_EQ(uploads[0].body, "{1765700000123,Warning,[first]}");
	EXPECT_EQ(uploads[0].type, "v2.mediaLogs");
	EXPECT_TRUE(uploads[0].sign_ok);
}

TEST_F(Queue, EventsUploadInOrderWithRisingNumbers)
{
	chatRoomManager::get_instance().SetRoomId("9001");
	chatRoomManager::get_instance().SetTaviid("u77");
	zub_media_log &log = zub_media_log::get_instance();
	log.PushEvent("Error", "one");
	log.PushEvent("add_text", "two");
	log.PushEvent("zub_record", "record:start");
	ASSERT_TRUE(WaitIdle());
	const auto uploads = service().media_log();
	ASSERT_EQ(uploads.size(), 3u);
	const char *expected[] = {",Error,[one]}", ",add_text,[two]}",
				  ",zub_record,[record:start]}"};
	for (size_t i = 0; i < 3; i++) {
		EXPECT_NE(uploads[i].body.find(expected[i]), std::string::npos) << uploads[i].body;
		EXPECT_TRUE(uploads[i].sign_ok);
		if (i > 0) {
			EXPECT_EQ(atoll(uploads[i].msg_id.c_str()),
				  atoll(uploads[i - 1].msg_id.c_str()) + 1);
		}
	}
	const auto journal = service().journal();
	ASSERT_EQ(journal.size(), 3u);
	EXPECT_NE(journal[0].body.find("&roomid=9001&"), std::string::npos);
	EXPECT_NE(journal[0].body.find("&userid=u77"), std::string::npos);
}

TEST_F(Queue, FourThreadsThousandEventsNoneLost)
{
	constexpr int kThreads = 4, kEach = 250;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([t] {
			for (int i = 0; i < kEach; i++) {
				const std::string text =
				    "t" + std::to_string(t) + " n" + std::to_string(i) + " a&b=c";
				zub_media_log::get_instance().PushEvent("Warning", text.c_str());
			}
		});
	for (std::thread &t : threads)
		t.join();
	ASSERT_TRUE(WaitIdle(180));

	const auto uploads = service().media_log();
	ASSERT_EQ(uploads.size(), (size_t)(kThreads * kEach));
	std::map<int, int> next; /* per thread: the number expected next */
	std::map<std::string, bool> ids;
	for (const StandInMediaLog &u : uploads) {
		EXPECT_TRUE(u.sign_ok) << u.body;
		EXPECT_TRUE(ids.emplace(u.msg_id, true).second) << "msgID used twice: " << u.msg_id;
		const size_t at = u.body.find(",Warning,[t");
		ASSERT_NE(at, std::string::npos) << u.body;
		int thread = -1, n = -1;
		ASSERT_EQ(sscanf(u.body.c_str() + at, ",Warning,[t%d n%d", &thread, &n), 2);
		EXPECT_EQ(n, next[thread]) << "thread " << thread << " out of order";
		next[thread] = n + 1;
		EXPECT_NE(u.body.find(" a&b=c]}"), std::string::npos) << u.body;
	}
	EXPECT_TRUE(LinesWith("dropped").empty());
}

TEST_F(Queue, BoundedWhileTheServiceIsGone)
{
	LiveServiceRunner gone;
	ASSERT_TRUE(gone.start());
	const int port = gone.port();
	gone.stop();
	setenv("TAVI_MEDIA_LOG_HOST", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);

	constexpr int kPushed = 12000;
	zub_media_log &log = zub_media_log::get_instance();
	size_t most = 0;
	for (int i = 0; i < kPushed; i++) {
		log.PushEvent("Warning", "lost");
		most = std::max(most, log.QueuedEvents());
	}
	EXPECT_EQ(most, zub_media_log::kMaxQueuedEvents);
	ASSERT_TRUE(WaitIdle(180));
	unsetenv("TAVI_MEDIA_LOG_HOST");

	const auto failed = LinesWith("[zub-log-adaptor] requestMediaLog:media log request failed, "
				      "https://127.0.0.1:");
	const auto dropped = LinesWith("zub_media_log dropped ");
	ASSERT_EQ(dropped.size(), 1u);
	EXPECT_EQ(dropped[0].level, LOG_DEBUG);
	unsigned long long count = 0;
	ASSERT_EQ(sscanf(dropped[0].text.c_str(), "zub_media_log dropped %llu", &count), 1);
	EXPECT_EQ(count + failed.size(), (unsigned long long)kPushed);
	EXPECT_GE(failed.size(), zub_media_log::kMaxQueuedEvents);

	/* Once the service answers again, events flow as before. */
	log.PushEvent("Info", "back");
	ASSERT_TRUE(WaitIdle());
	ASSERT_EQ(service().media_log().size(), 1u);
}

} // namespace
