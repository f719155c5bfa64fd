/* RtmpPusher over the real core and the live-service stand-in: the bitrate queries, what
 * each notification tells the handler, the publisher log's records and business type, a
 * second start, the checks before a start, a failed start, the status callbacks, and a
 * status report after the pusher is gone (address sanitizer). */
#include "push-core-fixture.h"
#include "rtmp-pusher.h"

#include "live-net/live-net-fixture.h"
#include "log-capture.h"
#include "publisher-log.h"

#include <zub-stream-status.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace
{

/* The records the publisher logs post, as (type, form). */
std::mutex posted_mutex;
// Written by observe_post and read or cleared by the tests, in each case under posted_mutex. It
// outlives a single test, so SetUp empties it.
std::vector<std::pair<std::string, std::string>> posted;

// Copies the type and the form, so a record stays valid after the posting call has returned.
void observe_post(const char *type, const std::string &form, const std::string &, void *)
{
	std::lock_guard<std::mutex> lock(posted_mutex);
	posted.emplace_back(type, form);
}

// Returns a copy, so a test can examine the records without holding the lock.
std::vector<std::pair<std::string, std::string>> Posted()
{
	std::lock_guard<std::mutex> lock(posted_mutex);
	return posted;
}

class RtmpPusherTest : public LiveNetTest
{
      protected:
	static void SetUpTestSuite()
	{
		LiveNetTest::SetUpTestSuite();
		std::string error;
		ASSERT_TRUE(StartPushCore(error)) << error;
	}
	// Runs after the last test's TearDown has destroyed its pusher, so the core outlives the
	// pushers that use it.
	static void TearDownTestSuite() { StopPushCore(); }

	void SetUp() override
	{
		LiveNetTest::SetUp();
		{
			std::lock_guard<std::mutex> lock(posted_mutex);
			posted.clear();
		}
		SetPublisherLogPostObserver(observe_post, nullptr);
		/* Nothing connects while the delay holds the start back. */
		config_set_bool(profile.config(), "Output", "DelayEnable", true);
		// The delay must outlast the tests; the longest polling loop here ends after 10 s.
		config_set_int(profile.config(), "Output", "DelaySec", 60);
	}
	void TearDown() override
	{
		// The pusher goes while the observer is still installed, so anything posted during its
		// destruction is still recorded.
		pusher.reset();
		SetPublisherLogPostObserver(nullptr, nullptr);
	}

	// On a repeated call the new pusher is constructed before the assignment destroys the old one,
	// so both exist for a moment. Pointers from an earlier call must not be used afterwards.
	RtmpPusher *Make()
	{
		pusher = std::make_unique<RtmpPusher>(&window, &handler);
		return pusher.get();
	}
	static PusherParams Params(int businessType = 111, const std::string &encrypId = "4242")
	{
		PusherParams p;
		p.encrypId = encrypId;
		p.roomid = "room-9";
		p.businessType = businessType;
		p.pushServer = "rtmp://127.0.0.1:1/live";
		// The second-start test searches the log for the part before the question mark, so the two
		// texts have to change together.
		p.pushKey = "secret-stream-key?txPRI=0";
		return p;
	}

	TestProfile profile;
	TestMainWindow window{profile.config()};
	TestPusherHandler handler;
	// Declared after the window and the handler it points to, so it is also destroyed before them.
	std::unique_ptr<RtmpPusher> pusher;
};

TEST_F(RtmpPusherTest, BitrateQueries)
{
	RtmpPusher *p = Make();
	EXPECT_EQ(p->GetBitrateKbps(), 0); /* no stream output yet */
	EXPECT_EQ(p->GetTotalFrames(), 0);
	EXPECT_EQ(p->GetVideoCodecs(), nullptr);

	zub_service_t *service = MakeService("tavi_test_service", "rtmp://x", "tavi_test_stream");
	ASSERT_TRUE(p->OutputHandler()->SetupStreaming(service));
	struct {
		uint64_t total;
		// Each query converts the bytes added since the previous query to kilobits, without
		// dividing by elapsed time: 250000 * 8 / 1000 = 2000. The result is cut to a whole number
		// and 10000 is the highest reported: 1250124 bytes give 10000.992, so 10000, while 1250125
		// give 10001 and read as 0. In the wrap step the low 32 bits go from 4294967000 to 249704,
		// which is still a difference of 250000. The steps depend on their order.
		int kbps;
	} steps[] = {
	    {0, 0},
	    {250000, 2000},
	    {250000 + 1250124, 10000},
	    {250000 + 1250124 + 1250125, 0},
	    /* The count's low 32 bits wrap: the difference still holds. */
	    {4294967000ULL, 0},
	    {4294967000ULL + 250000, 2000},
	    /* A count going back reads as a huge difference: 0. */
	    {4294967000ULL, 0},
	};
	for (const auto &s : steps) {
		ScriptedTotalBytes = s.total;
		EXPECT_EQ(p->GetBitrateKbps(), s.kbps) << s.total;
	}
	EXPECT_STREQ(p->GetVideoCodecs(), "h264");
	zub_service_release(service);
}

TEST_F(RtmpPusherTest, NotificationsReachTheHandler)
{
	// A failed stop yields two events, the specific error first: code -8 gives RtmpEncodeError, -2
	// gives RtmpPushError, and RtmpStopped follows. Code 0 gives RtmpStopped alone, and
	// onMediaLogPushZeroError a push error 100 without a stop.
	struct {
		std::function<void(RtmpPusher *)> call;
		std::vector<std::string> events;
	} cases[] = {
	    {[](RtmpPusher *p) { p->onRtmpStopped(-8, "encoder failed"); },
	     {"RtmpEncodeError(encoder failed)", "RtmpStopped(-8,encoder failed)"}},
	    {[](RtmpPusher *p) { p->onRtmpStopped(0, ""); }, {"RtmpStopped(0,)"}},
	    {[](RtmpPusher *p) { p->onRtmpStopped(-2, "ünreachable"); },
	     {"RtmpPushError(-2,ünreachable)", "RtmpStopped(-2,ünreachable)"}},
	    {[](RtmpPusher *p) { p->onRtmpStarting(); }, {"RtmpStarting"}},
	    {[](RtmpPusher *p) { p->onRtmpDelayStarting(20); }, {"RtmpDelayStarting(20)"}},
	    {[](RtmpPusher *p) { p->onRtmpDelayStopping(20); }, {"RtmpDelayStopping(20)"}},
	    {[](RtmpPusher *p) { p->onRtmpStarted(); }, {"RtmpStarted"}},
	    {[](RtmpPusher *p) { p->onRtmpStopping(); }, {"RtmpStopping"}},
	    {[](RtmpPusher *p) { p->onRecordStarted(); }, {"RecordStarted"}},
	    {[](RtmpPusher *p) { p->onRecordStopping(); }, {"RecordStopping"}},
	    {[](RtmpPusher *p) { p->onRecordStopped(3, "disk full"); },
	     {"RecordStopped(3,disk full)"}},
	    {[](RtmpPusher *p) { p->onMediaLogPushZeroError(); },
	     {"RtmpPushError(100,onMediaLogPushZeroError)"}},
	};
	RtmpPusher *p = Make();
	for (const auto &c : cases) {
		// The handler is shared by the cases and the whole list is compared, so earlier events
		// have to go.
		handler.events.clear();
		c.call(p);
		EXPECT_EQ(handler.events.events(), c.events);
	}
	/* Without a handler nothing is called and nothing breaks. */
	RtmpPusher silent(&window, nullptr);
	for (const auto &c : cases)
		c.call(&silent);
}

TEST_F(RtmpPusherTest, BusinessTypeOfThePublisherLog)
{
	struct {
		// 111 and 121 are logged as given; the other values tried, 117, 130 and 0, are logged as
		// 111.
		int params, logged;
	} cases[] = {{117, 111}, {130, 111}, {121, 121}, {111, 111}, {0, 111}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.params);
		{
			std::lock_guard<std::mutex> lock(posted_mutex);
			posted.clear();
		}
		RtmpPusher *p = Make();
		ASSERT_EQ(p->StartPush(Params(c.params)), 0);
		ASSERT_TRUE(p->PublisherLog());
		p->StopRtmp();
		EXPECT_EQ(p->PublisherLog(), nullptr);
		const auto records = Posted();
		// The start delay keeps the connection from being made, so no v2.pushStart precedes the
		// stop record.
		ASSERT_EQ(records.size(), 1u);
		EXPECT_EQ(records[0].first, "v2.pushStop");
		// The business type is the last field of the form, so for 117 the form has to end in
		// ",111}".
		const std::string tail = "," + std::to_string(c.logged) + "}";
		EXPECT_EQ(records[0].second.substr(records[0].second.size() - tail.size()), tail)
		    << records[0].second;
	}
}

TEST_F(RtmpPusherTest, SecondStartReplacesServiceAndPublisherLog)
{
	LogCapture log;
	RtmpPusher *p = Make();
	ASSERT_EQ(p->StartPush(Params()), 0);
	zub_service_t *first_service = p->CurrentService();
	zub_publisher_log *first_log = p->PublisherLog();
	ASSERT_TRUE(first_service);
	ASSERT_TRUE(first_log);
	EXPECT_STREQ(zub_service_get_url(first_service), "rtmp://127.0.0.1:1/live");
	EXPECT_STREQ(zub_service_get_name(first_service), "default_service");

	// The output is stopped directly because StopRtmp would post a v2.pushStop and drop the
	// publisher log that the second start is meant to replace.
	p->OutputHandler()->StopStreaming(true);
	// The output may end some time after the stop call; the wait is bounded at 500 * 20 ms = 10 s.
	for (int i = 0; i < 500 && p->OutputHandler()->StreamingActive(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	ASSERT_EQ(p->StartRtmp("rtmp://127.0.0.1:2/live", "other-key"), 0);
	EXPECT_NE(p->CurrentService(), first_service);
	EXPECT_STREQ(zub_service_get_url(p->CurrentService()), "rtmp://127.0.0.1:2/live");
	EXPECT_NE(p->PublisherLog(), nullptr);
	/* The first log went without a record. */
	EXPECT_TRUE(Posted().empty());
	// The check for no records has to come before this call, as stopping a push posts one.
	p->StopRtmp();

	EXPECT_TRUE(
	    log.has_prefix("============== pusher: RtmpPusher StartRtmp, rtmp://127.0.0.1:1/"));
	for (const LogCapture::Line &line : log.lines()) {
		EXPECT_EQ(line.second.find("secret-stream-key"), std::string::npos) << line.second;
		EXPECT_EQ(line.second.find("other-key"), std::string::npos) << line.second;
	}
}

/* Nothing runs, nothing is registered and nothing is posted when a start is refused
 * before its steps, or when the stream output does not start. */
TEST_F(RtmpPusherTest, RefusedStartsLeaveNothing)
{
	struct {
		const char *name, *server, *key, *encrypId, *encoder;
	} cases[] = {
	    {"empty server", "", "k", "1", "x264"},
	    {"empty key", "rtmp://127.0.0.1:1/live", "", "1", "x264"},
	    {"a file, not RTMP", "file:///tmp/tavi-not-a-push", "k", "1", "x264"},
	    {"HTTP, not RTMP", "http://127.0.0.1:1/live", "k", "1", "x264"},
	    {"user id not a number", "rtmp://127.0.0.1:1/live", "k", "abc", "x264"},
	    {"user id out of range", "rtmp://127.0.0.1:1/live", "k", "99999999999", "x264"},
	    {"stream encoder that cannot start", "rtmp://127.0.0.1:1/live", "k", "1", "qsv"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		config_set_string(profile.config(), "SimpleOutput", "StreamEncoder", c.encoder);
		RtmpPusher *p = Make();
		PusherParams params = Params(111, c.encrypId);
		params.pushServer = c.server;
		params.pushKey = c.key;
		EXPECT_EQ(p->StartPush(params), -1);
		EXPECT_EQ(p->PublisherLog(), nullptr);
		EXPECT_FALSE(p->OutputHandler()->StreamingActive());
		// The qsv case passes the address and user id checks and fails at the output, so the
		// checks for an unset service and status record apply only to the starts refused earlier.
		if (std::string(c.encoder) == "x264") {
			EXPECT_EQ(p->CurrentService(), nullptr);
			/* No status record of this pusher: a report changes nothing. */
			zub_set_output_ip("10.9.8.7");
			EXPECT_EQ(p->MediaLog().GetServerIp(), "0.0.0.0");
		}
		// A stop after a refused start must not post either, which the check after the loop
		// covers.
		p->StopRtmp();
	}
	EXPECT_TRUE(Posted().empty());
}

TEST_F(RtmpPusherTest, StopWithoutStartWritesAndLogsNothing)
{
	RtmpPusher *p = Make();
	// Capturing begins after the pusher is made, so lines logged by its construction do not count.
	LogCapture log;
	p->StopRtmp();
	EXPECT_TRUE(log.lines().empty());
	EXPECT_TRUE(Posted().empty());
}

TEST_F(RtmpPusherTest, StatusCallbacksFeedStatisticsAndRecords)
{
	RtmpPusher *p = Make();
	ASSERT_EQ(p->StartPush(Params()), 0);
	// These calls stand in for the RTMP output: the core passes each value on to the status record
	// that StartPush registered.
	zub_set_output_ip("127.0.0.9");
	zub_set_output_connect_duration(15);
	zub_set_output_total_size(1234);
	// The error code is kept as the stop code and comes back as the ",-3," field of the stop
	// record.
	zub_set_output_error(-3);
	EXPECT_EQ(p->MediaLog().GetServerIp(), "127.0.0.9");
	EXPECT_EQ(p->MediaLog().GetConnectDuration(), 15);
	EXPECT_EQ(p->MediaLog().GetSentBytes(), 1234);
	EXPECT_EQ(p->StopCode(), -3);
	zub_set_output_connect_status(0);
	EXPECT_TRUE(Posted().empty());
	// Status 0 posts nothing, status 1 posts the start record. The address has to be reported
	// before this, since the record contains it.
	zub_set_output_connect_status(1);
	p->StopRtmp();

	const auto records = Posted();
	ASSERT_EQ(records.size(), 2u);
	EXPECT_EQ(records[0].first, "v2.pushStart");
	EXPECT_NE(records[0].second.find("127.0.0.9"), std::string::npos) << records[0].second;
	EXPECT_EQ(records[1].first, "v2.pushStop");
	EXPECT_EQ(records[1].second.find("{"), 0u);
	EXPECT_NE(records[1].second.find(",-3,"), std::string::npos) << records[1].second;
	/* After the stop the record is out of the core. */
	zub_set_output_ip("10.0.0.1");
	EXPECT_EQ(p->MediaLog().GetServerIp(), "127.0.0.9");
}

TEST_F(RtmpPusherTest, StatusReportAfterThePusherIsGone)
{
	RtmpPusher *p = Make();
	ASSERT_EQ(p->StartPush(Params()), 0);
	// There is no StopRtmp first, so destruction alone has to take the status record out of the
	// core.
	pusher.reset();
	/* Under the address sanitizer a call into the freed pusher fails here. */
	zub_set_output_ip("127.0.0.1");
	// Status 1 would post a start record if the pusher were still registered, so an empty list
	// also shows that it is not.
	zub_set_output_connect_duration(1);
	zub_set_output_total_size(2);
	zub_set_output_connect_status(1);
	zub_set_output_error(-2);
	EXPECT_TRUE(Posted().empty());
}

TEST_F(RtmpPusherTest, RecordingThatCannotStartReportsError)
{
	// The recording path lies in a folder that does not exist, so the output cannot create its
	// file.
	config_set_string(profile.config(), "SimpleOutput", "FilePath",
			  (profile.folder() + "/missing/folder").c_str());
	config_set_string(profile.config(), "SimpleOutput", "RecQuality", "Small");
	RtmpPusher *p = Make();
	p->StartRecord();
	// There is no wait here: the error must arrive before StartRecord returns, and the exact list
	// rules out a RecordStarted event.
	EXPECT_EQ(handler.events.events(), std::vector<std::string>{"onError(0)"});
	p->StopRecord();
}

} // namespace
