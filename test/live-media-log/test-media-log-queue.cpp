/* The media-log queue: what PushEvent takes, the record of an event, batches in order
 * with rising numbers, four threads pushing a thousand events through to the stand-in, a
 * burst of 100,000 lines held in bounded memory and posted at the pacer's rate, the
 * back-off while the service refuses, and the bound of the queue while the service is
 * gone.  The pacing runs on a clock the tests move. */
#include "media-log-fixture.h"

#include "chat-room-manager.h"
#include "live-service-runner.h"
#include "media-log-pacer.h"
#include "media-log-request.h"
#include "media-log.h"

#include "util/base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{

int64_t fixed_now_ms()
{
	return 1765700000123;
}

std::atomic<int64_t> pacing_ms{1000000};
int64_t pacing_now_ms()
{
	return pacing_ms;
}

zub_media_log &media_log()
{
	return zub_media_log::get_instance();
}

/* Moves the pacing clock on and lets the worker look at it. */
void Advance(int64_t ms)
{
	pacing_ms += ms;
	media_log().WakeForTest();
}

/* Waits (bounded) until the worker rests: nothing waits and nothing is posted, or events
 * wait for the pacer. */
bool WaitRest(MediaLogQueueState *state = nullptr)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	for (;;) {
		const MediaLogQueueState s = media_log().State();
		if (!s.uploading && (s.events == 0 || s.pacing)) {
			if (state)
				*state = s;
			return true;
		}
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
}

/* Lets the pacer through until the queue is empty; the number of requests it took. */
int Drain()
{
	int requests = 0;
	MediaLogQueueState s;
	for (int i = 0; i < 1000 && WaitRest(&s) && s.events > 0; i++) {
		const uint64_t before = s.requests;
		Advance(MediaLogPacer::kMaxIntervalMs);
		if (!WaitRest(&s))
			break;
		requests += (int)(s.requests - before);
	}
	return requests;
}

class Queue : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		/* A primer posted at the test clock leaves the pacer waiting, so what a test
		 * pushes goes out as one batch when the test moves the clock. */
		ASSERT_TRUE(service().reset());
		media_log().SetPacingClockForTest(pacing_now_ms);
		ASSERT_TRUE(WaitRest());
		Drain();
		media_log().PushEvent("Info", "primer");
		Drain();
		MediaLogQueueState s;
		ASSERT_TRUE(WaitRest(&s));
		ASSERT_EQ(s.interval_ms, MediaLogPacer::kIntervalMs);
		ASSERT_TRUE(service().reset());
		ClearLoggedLines();
		start_ = s;
	}
	void TearDown() override
	{
		SetMediaLogRequestSources(nullptr, nullptr);
		Drain();
	}
	static LiveServiceRunner &service() { return MediaLogEnvironment::service(); }
	/* Requests posted since SetUp. */
	uint64_t Requests() { return media_log().State().requests - start_.requests; }

	MediaLogQueueState start_;
};

TEST(Pacer, OneRequestPerIntervalDoubledWhileRefused)
{
	MediaLogPacer pacer;
	EXPECT_EQ(pacer.WaitMs(0), 0);
	struct Step {
		int64_t sent_ms;
		bool accepted;
		int64_t interval_ms;
	};
	const Step steps[] = {
	    {1000, true, 5000},    {6000, false, 10000},  {16000, false, 20000},
	    {36000, false, 40000}, {76000, false, 80000}, {156000, false, 160000},
	    {316000, false, 300000}, {616000, false, 300000}, {916000, true, 5000},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(s.sent_ms);
		ASSERT_EQ(pacer.WaitMs(s.sent_ms), 0);
		pacer.Sent(s.sent_ms, s.accepted);
		EXPECT_EQ(pacer.IntervalMs(), s.interval_ms);
		EXPECT_EQ(pacer.WaitMs(s.sent_ms), s.interval_ms);
		EXPECT_EQ(pacer.WaitMs(s.sent_ms + s.interval_ms - 1), 1);
		/* A clock that went back waits one interval, not longer. */
		EXPECT_EQ(pacer.WaitMs(s.sent_ms - 100000), s.interval_ms);
	}
	pacer.Reset();
	EXPECT_EQ(pacer.WaitMs(0), 0);
}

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
	/* A missing text does nothing; empty texts are queued and left out of the batch. */
	media_log().PushEvent("Warning", nullptr);
	media_log().PushEvent(nullptr, "text");
	media_log().PushEvent("", "");
	media_log().PushEvent("Info", "");
	media_log().PushEvent("Warning", "first");
	EXPECT_EQ(media_log().QueuedEvents(), 3u);
	EXPECT_EQ(Drain(), 1);
	const auto uploads = service().media_log();
	ASSERT_EQ(uploads.size(), 1u);
	EXPECT_EQ(uploads[0].body, "{1765700000123,Warning,[first]}");
	EXPECT_EQ(uploads[0].type, "v2.mediaLogs");
	EXPECT_TRUE(uploads[0].sign_ok);

	/* A queue of empty events only posts nothing. */
	media_log().PushEvent("", "");
	EXPECT_EQ(Drain(), 0);
	EXPECT_EQ(service().media_log().size(), 1u);
}

TEST_F(Queue, EventsGoInOneBatchInOrderWithRisingNumbers)
{
	chatRoomManager::get_instance().SetRoomId("9001");
	chatRoomManager::get_instance().SetTaviid("u77");
	media_log().PushEvent("Error", "one");
	media_log().PushEvent("add_text", "two");
	media_log().PushEvent("zub_record", "record:start");
	/* Nothing goes before the pacer lets it. */
	ASSERT_TRUE(WaitRest());
	EXPECT_EQ(Requests(), 0u);
	EXPECT_EQ(Drain(), 1);
	media_log().PushEvent("Warning", "next batch");
	EXPECT_EQ(Drain(), 1);

	const auto uploads = service().media_log();
	ASSERT_EQ(uploads.size(), 2u);
	const std::vector<std::string> records = uploads[0].records();
	ASSERT_EQ(records.size(), 3u) << uploads[0].body;
	const char *expected[] = {",Error,[one]}", ",add_text,[two]}", ",zub_record,[record:start]}"};
	for (size_t i = 0; i < 3; i++)
		EXPECT_NE(records[i].find(expected[i]), std::string::npos) << records[i];
	EXPECT_NE(uploads[1].body.find(",Warning,[next batch]}"), std::string::npos);
	for (const StandInMediaLog &u : uploads)
		EXPECT_TRUE(u.sign_ok) << u.body;
	EXPECT_EQ(atoll(uploads[1].msg_id.c_str()), atoll(uploads[0].msg_id.c_str()) + 1);

	const auto journal = service().journal();
	ASSERT_EQ(journal.size(), 2u);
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
	const int requests = Drain();
	EXPECT_GE(requests, 1);

	const auto uploads = service().media_log();
	ASSERT_EQ(uploads.size(), (size_t)requests);
	std::map<int, int> next; /* per thread: the number expected next */
	for (const StandInMediaLog &u : uploads) {
		EXPECT_TRUE(u.sign_ok) << u.body;
		EXPECT_LE(u.body.size(), zub_media_log::kMaxBatchBytes);
		for (const std::string &record : u.records()) {
			int thread = -1, n = -1;
			const size_t at = record.find(",Warning,[t");
			ASSERT_NE(at, std::string::npos) << record;
			ASSERT_EQ(sscanf(record.c_str() + at, ",Warning,[t%d n%d", &thread, &n), 2);
			EXPECT_EQ(n, next[thread]) << "thread " << thread << " out of order";
			next[thread] = n + 1;
			EXPECT_NE(record.find(" a&b=c]}"), std::string::npos) << record;
		}
	}
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(next[t], kEach) << t;
	EXPECT_TRUE(LinesWith("dropped").empty());
}

TEST_F(Queue, ABurstOfLinesStaysBoundedAndPostsAtThePacersRate)
{
	/* 100,000 lines as a failing renderer logs them: one failure over and over, mixed
	 * with lines that differ each time. */
	constexpr int kLines = 100000;
	const std::string failure = "eglMakeCurrent failed, eglGetError returned 12290";
	const std::string filler(150, '.');
	size_t most_events = 0, most_bytes = 0;
	for (int i = 0; i < kLines; i++) {
		if (i % 2)
			media_log().PushEvent("Error", failure.c_str());
		else
			media_log().PushEvent(
			    "Warning", ("frame " + std::to_string(i) + " late " + filler).c_str());
		if (i % 500 == 0 || i == kLines - 1) {
			const MediaLogQueueState s = media_log().State();
			most_events = std::max(most_events, s.events);
			most_bytes = std::max(most_bytes, s.bytes);
		}
	}
	EXPECT_LE(most_events, zub_media_log::kMaxQueuedEvents);
	EXPECT_LE(most_bytes, zub_media_log::kMaxQueuedBytes);
	EXPECT_GT(most_bytes, zub_media_log::kMaxQueuedBytes / 2);
	ASSERT_TRUE(WaitRest());
	EXPECT_EQ(Requests(), 0u) << "the pacer held the burst back";

	/* Each pacer interval lets exactly one batch go. */
	int steps = 0;
	MediaLogQueueState s;
	while (WaitRest(&s) && s.events > 0 && steps < 100) {
		const uint64_t before = Requests();
		Advance(MediaLogPacer::kIntervalMs - 1);
		ASSERT_TRUE(WaitRest());
		EXPECT_EQ(Requests(), before) << "a request before the interval was over";
		Advance(1);
		ASSERT_TRUE(WaitRest());
		EXPECT_EQ(Requests(), before + 1);
		steps++;
	}
	EXPECT_EQ(s.events, 0u);
	/* A megabyte of waiting text leaves in batches of at most 64 KiB. */
	EXPECT_LE(steps, 24);

	/* Every line is either posted (a folded one with its count) or counted as dropped. */
	static const std::regex repeated(" \\(repeated (\\d+) times\\)\\]\\}$");
	uint64_t posted = 0, failure_records = 0;
	for (const StandInMediaLog &u : service().media_log()) {
		EXPECT_LE(u.body.size(), zub_media_log::kMaxBatchBytes);
		for (const std::string &record : u.records()) {
			uint64_t lines = 1;
			std::smatch m;
			if (std::regex_search(record, m, repeated))
				lines += std::stoull(m[1]);
			posted += lines;
			failure_records += record.find(failure) != std::string::npos;
		}
	}
	const uint64_t dropped = s.dropped - start_.dropped;
	EXPECT_EQ(posted + dropped, (uint64_t)kLines);
	/* The failure waited as one event (made again only after it was dropped as the
	 * oldest), so nearly all its repeats folded into it. */
	EXPECT_EQ(failure_records, 1u);
	EXPECT_GT(s.folded - start_.folded, (uint64_t)kLines / 2 - 100);
	const auto dropped_lines = LinesWith("zub_media_log dropped ");
	ASSERT_EQ(dropped_lines.size(), 1u);
	EXPECT_EQ(dropped_lines[0].level, LOG_DEBUG);
	unsigned long long logged = 0;
	ASSERT_EQ(sscanf(dropped_lines[0].text.c_str(), "zub_media_log dropped %llu", &logged), 1);
	EXPECT_EQ(logged, dropped);
}

TEST_F(Queue, RefusedRequestsBackOffUpToFiveMinutes)
{
	StandInScript refuse;
	refuse.method = "POST";
	refuse.path = "/api/media/slalog";
	refuse.body = R"({"ec":401,"em":"refused"})";
	ASSERT_TRUE(service().script(refuse));

	/* Each refused request doubles the wait before the next one. */
	const int64_t intervals[] = {10000, 20000, 40000, 80000, 160000, 300000, 300000};
	int64_t wait = MediaLogPacer::kIntervalMs;
	for (int64_t next : intervals) {
		SCOPED_TRACE(next);
		media_log().PushEvent("Warning", ("refused " + std::to_string(next)).c_str());
		const uint64_t before = Requests();
		Advance(wait - 1);
		ASSERT_TRUE(WaitRest());
		EXPECT_EQ(Requests(), before);
		Advance(1);
		MediaLogQueueState s;
		ASSERT_TRUE(WaitRest(&s));
		EXPECT_EQ(Requests(), before + 1);
		EXPECT_EQ(s.interval_ms, next);
		wait = next;
	}
	/* Refused batches are not posted again. */
	EXPECT_EQ(service().media_log().size(), std::size(intervals));
	EXPECT_EQ(LinesWith("requestMediaLog:media log request failed").size(),
		  std::size(intervals));

	/* The first accepted request brings the interval back to 5 s. */
	ASSERT_TRUE(service().reset());
	media_log().PushEvent("Info", "accepted");
	Advance(wait);
	MediaLogQueueState s;
	ASSERT_TRUE(WaitRest(&s));
	EXPECT_EQ(s.interval_ms, MediaLogPacer::kIntervalMs);
	ASSERT_EQ(service().media_log().size(), 1u);
}

TEST_F(Queue, BoundedWhileTheServiceIsGone)
{
	LiveServiceRunner gone;
	ASSERT_TRUE(gone.start());
	const int port = gone.port();
	gone.stop();
	setenv("TAVI_MEDIA_LOG_HOST", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);

	constexpr int kPushed = 12000;
	size_t most = 0;
	for (int i = 0; i < kPushed; i++) {
		media_log().PushEvent("Warning", ("lost " + std::to_string(i)).c_str());
		most = std::max(most, media_log().QueuedEvents());
	}
	EXPECT_EQ(most, zub_media_log::kMaxQueuedEvents);
	const int requests = Drain();
	unsetenv("TAVI_MEDIA_LOG_HOST");

	MediaLogQueueState s;
	ASSERT_TRUE(WaitRest(&s));
	EXPECT_EQ(s.dropped - start_.dropped, (uint64_t)(kPushed - zub_media_log::kMaxQueuedEvents));
	EXPECT_EQ(LinesWith("[zub-log-adaptor] requestMediaLog:media log request failed, "
			    "https://127.0.0.1:")
		      .size(),
		  (size_t)requests);
	EXPECT_GT(s.interval_ms, MediaLogPacer::kIntervalMs);

	/* Once the service answers again, events flow as before. */
	media_log().PushEvent("Info", "back");
	EXPECT_EQ(Drain(), 1);
	ASSERT_EQ(service().media_log().size(), 1u);
	ASSERT_TRUE(WaitRest(&s));
	EXPECT_EQ(s.interval_ms, MediaLogPacer::kIntervalMs);
}

} // namespace
