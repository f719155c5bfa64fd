/* The master channel's events from the stand-in engine against the live-service
 * stand-in: seats and co-host reports of users joining and leaving, the main window's
 * notifications on its own thread, token renewal, and the statistics. */
#include "co-host-fixture.h"
#include "rtc-engine-fixture.h"

#include "agora-media-log.h"
#include "link-seat-table.h"
#include "video-frame-queue.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <thread>

/* The main window's notification slots, recorded with the thread they ran on. */
class RecordingWindow : public QObject
{
	Q_OBJECT
      public:
	std::vector<std::pair<int, QString>> errors;
	int lost = 0, interrupted = 0;
	// Sticky: one slot run on a wrong thread leaves it true for the rest of the test.
	bool off_thread = false;

      public slots:
	void onAgoraError(int code, QString message)
	{
		note();
		errors.emplace_back(code, message);
	}
	void onAgoraConnectionLost()
	{
		note();
		lost++;
	}
	void onAgoraConnectionInterrupted()
	{
		note();
		interrupted++;
	}

      private:
	// thread() is the thread the window lives on, here the test's own. A slot called directly from
	// an engine thread would differ from it; a queued one runs in the window's event loop and
	// matches.
	void note() { off_thread |= QThread::currentThread() != thread(); }
};

namespace
{

const std::string kRoom = "9001";
constexpr uint32_t kHostUid = 12345;

// Each test starts with the host already joined to kRoom and with an empty request journal and
// log, so the exact lists and counts below hold only what the test itself caused.
class EngineEvents : public CoHostTest
{
      protected:
	void SetUp() override
	{
		CoHostTest::SetUp();
		ASSERT_EQ(LinkSeatTable::Init(), 0);
		// The seat table is static and outlives a test, so seats left by an earlier one are
		// cleared before the join.
		LinkSeatTable::Clear();
		script("/m/zubpage/connSuccess", "{\"ec\":0,\"data\":{}}");
		script("/m/zubpage/close", "{\"ec\":0,\"data\":{}}");
		object = CAgoraObject::GetAgoraObject(kTestAppId);
		engine = object->GetEngine();
		ASSERT_NE(engine, nullptr);
		object->SetEventTargets(&media_log, &window);
		ASSERT_TRUE(object->JoinChannel(kRoom, kHostUid, ""));
		// The join's events must be handled before the reset; a late request would otherwise land
		// in the journal the test compares. The replies are scripted again after the reset.
		ASSERT_TRUE(drain());
		ASSERT_TRUE(service().reset());
		script("/m/zubpage/connSuccess", "{\"ec\":0,\"data\":{}}");
		script("/m/zubpage/close", "{\"ec\":0,\"data\":{}}");
		ClearLoggedLines();
	}
	void TearDown() override
	{
		// The release comes first because it detaches the event targets, which point at this
		// fixture's media_log and window, and waits for the engine to go while both still exist.
		ReleaseMaster();
		CoHostTest::TearDown();
	}
	// Tests call this after emitting events and before reading seats, requests or engine calls,
	// since those are results of the handlers.
	bool drain() { return rtc_test::drain_events(engine, 15000); }
	std::vector<std::string> paths()
	{
		std::vector<std::string> out;
		for (const std::string &t : targets())
			out.push_back(path_of(t));
		return out;
	}
	// Keeps the calls that begin with renewToken, key included, over the engine's whole life; a
	// service reset does not empty this list.
	std::vector<std::string> renewals()
	{
		std::vector<std::string> out;
		for (const std::string &call : rtc_test::engine_calls(engine))
			if (call.rfind("renewToken", 0) == 0)
				out.push_back(call);
		return out;
	}

	CAgoraObject *object = nullptr;
	agora::rtc::IRtcEngine *engine = nullptr;
	CAgoraMediaLog media_log;
	RecordingWindow window;
};

} // namespace

TEST_F(EngineEvents, JoiningUserTakesASeatAndIsReportedLeavingOneFreesIt)
{
	rtc_test::add_remote_user(kRoom, 1001);
	rtc_test::add_remote_user(kRoom, 1002);
	ASSERT_TRUE(drain());
	// Seats are given from 1 in the order of joining.
	EXPECT_EQ(LinkSeatTable::SeatOf(1001), 1);
	EXPECT_EQ(LinkSeatTable::SeatOf(1002), 2);
	// Each join makes two requests, first getXorTaviid and then connSuccess, so sent[1] and
	// sent[3] are the two reports that carry a seat number.
	const std::vector<std::string> joined = {
	    "/ext/report/getXorTaviid", "/m/zubpage/connSuccess", "/ext/report/getXorTaviid",
	    "/m/zubpage/connSuccess"};
	EXPECT_EQ(paths(), joined);
	const std::vector<std::string> sent = targets();
	ASSERT_EQ(sent.size(), 4u);
	EXPECT_FALSE(query_value(sent[0], "sign").empty()) << sent[0];
	EXPECT_EQ(query_value(sent[1], "positionIndex"), "1");
	EXPECT_EQ(query_value(sent[3], "positionIndex"), "2");
	EXPECT_EQ(LinesWith("===== user: 1001 join, elapsed:").size(), 1u);

	// Emptying the journal leaves only the requests of the departure to compare.
	ASSERT_TRUE(service().reset());
	script("/m/zubpage/close", "{\"ec\":0,\"data\":{}}");
	rtc_test::remove_remote_user(kRoom, 1001, 1);
	ASSERT_TRUE(drain());
	// -1 means no seat. The user who stays keeps seat 2 and does not move up into the freed one.
	EXPECT_EQ(LinkSeatTable::SeatOf(1001), -1);
	EXPECT_EQ(LinkSeatTable::SeatOf(1002), 2);
	EXPECT_EQ(paths(), std::vector<std::string>{"/m/zubpage/close"});
	EXPECT_EQ(query_value(targets().at(0), "remoteid"), "1001");
	EXPECT_EQ(LinesWith("onUserOffline user: 1001 leave, reason: 1").size(), 1u);

	/* The host leaving frees every seat. */
	ASSERT_TRUE(object->LeaveChannel());
	ASSERT_TRUE(drain());
	EXPECT_EQ(LinkSeatTable::SeatOf(1002), -1);
	EXPECT_EQ(LinesWith("===== onLeaveChannel leave channel").size(), 1u);
	// The tests share kRoom, so the user added here is taken out again.
	rtc_test::remove_remote_user(kRoom, 1002);
}

TEST_F(EngineEvents, ErrorsAndConnectionEventsReachTheWindowOnItsThread)
{
	rtc_test::emit_error(engine, 17, "join refused by the channel");
	rtc_test::emit_connection_lost(engine);
	rtc_test::emit_connection_interrupted(engine);
	rtc_test::emit_connection_interrupted(engine);
	ASSERT_TRUE(drain());
	// Draining covers the engine's side only; the window's slots still need this thread's event
	// loop. The second interruption was emitted last, and queued calls to one object arrive in
	// order, so once it is counted the error and the loss have arrived too.
	ASSERT_TRUE(process_events_until([&] { return window.interrupted == 2; }));
	ASSERT_EQ(window.errors.size(), 1u);
	EXPECT_EQ(window.errors[0].first, 17);
	EXPECT_EQ(window.errors[0].second, QString("join refused by the channel"));
	EXPECT_EQ(window.lost, 1);
	EXPECT_FALSE(window.off_thread);
	EXPECT_EQ(LinesWith("===== CAGEngineEventHandler::onWarning: 17, msg: join refused").size(),
		  1u);

	/* Without a target the error is only logged. */
	object->SetEventTargets(nullptr, nullptr);
	rtc_test::emit_error(engine, 18, "second");
	rtc_test::emit_connection_lost(engine);
	ASSERT_TRUE(drain());
	// Delivers any slot call still queued, so that the unchanged counts below prove none was sent.
	QCoreApplication::processEvents();
	EXPECT_EQ(window.errors.size(), 1u);
	EXPECT_EQ(window.lost, 1);
	EXPECT_EQ(LinesWith("onWarning: 18, msg: second").size(), 1u);
}

TEST_F(EngineEvents, TokenRequestsRenewTheKeyFromTheService)
{
	script("/zub/live/createDynamicKey", "{\"ec\":0,\"data\":{\"dynamic_key\":\"fresh-key-1\"}}");
	rtc_test::emit_request_token(engine);
	// The first request must be answered before the reply is replaced, or both renewals could
	// carry fresh-key-2.
	ASSERT_TRUE(drain());
	script("/zub/live/createDynamicKey", "{\"ec\":0,\"data\":{\"dynamic_key\":\"fresh-key-2\"}}");
	rtc_test::emit_token_will_expire(engine, "old-key");
	ASSERT_TRUE(drain());
	EXPECT_EQ(renewals(),
		  (std::vector<std::string>{"renewToken fresh-key-1", "renewToken fresh-key-2"}));
	const std::vector<std::string> sent = targets();
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(path_of(sent[0]), "/zub/live/createDynamicKey");
	EXPECT_EQ(query_value(sent[0], "roomid"), kRoom);
	// The value is compared in its encoded form: %26 stands for an ampersand, which unescaped
	// would end the parameter early.
	EXPECT_EQ(query_value(sent[0], "sessionid"), "sess%261");
	EXPECT_TRUE(LinesWith("fresh-key").empty()) << "a key reached a log line";
	EXPECT_TRUE(LinesWith("old-key").empty()) << "a key reached a log line";
}

TEST_F(EngineEvents, FailedOrEmptyKeyRequestsRenewNothing)
{
	struct Case {
		const char *reply;
		bool drop;
	};
	// In turn: an error code, an empty key, no key at all, and no host that answers.
	const Case cases[] = {
	    {"{\"ec\":5,\"em\":\"no key\"}", false},
	    {"{\"ec\":0,\"data\":{\"dynamic_key\":\"\"}}", false},
	    {"{\"ec\":0,\"data\":{}}", false},
	    {"", true},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(service().reset());
		if (c.drop)
			all_hosts_down("/zub/live/createDynamicKey");
		else
			script("/zub/live/createDynamicKey", c.reply);
		rtc_test::emit_request_token(engine);
		ASSERT_TRUE(drain());
		// Proves that the key was asked for, so the missing renewal comes from the bad reply and
		// not from an ignored event.
		EXPECT_NE(paths().size(), 0u) << c.reply;
		EXPECT_TRUE(renewals().empty()) << c.reply;
	}
}

TEST_F(EngineEvents, StatisticsEveryTwoSecondsFromTheBytesSent)
{
	ASSERT_TRUE(object->SetVideoEncoderConfiguration(320, 180, 300));
	ASSERT_TRUE(object->SetCameraIndexParam(true));
	VideoFrameQueue::Instance()->SetFormat(320, 180);
	std::atomic<bool> stop{false};
	std::thread feeder([&] {
		// A 4:2:0 frame takes one and a half bytes a pixel: 320 * 180 * 3 / 2 = 86400.
		std::vector<uint8_t> frame(320 * 180 * 3 / 2, 0x40);
		while (!stop) {
			VideoFrameQueue::Instance()->Push(frame.data(), frame.size());
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	});
	rtc_test::add_remote_user(kRoom, 1003);
	// The limit of 8 seconds leaves room for several two-second reports, as an early one may come
	// before any bytes were sent.
	const bool reported = process_events_until([&] { return media_log.RtcStats().txBytes > 0; }, 8000);
	// The feeder is stopped and joined before the assertion, because a failed ASSERT returns from
	// the test and destroying a joinable thread ends the process.
	stop = true;
	feeder.join();
	ASSERT_TRUE(reported);
	const AgoraRtcStatsFigures stats = media_log.RtcStats();
	const int frames = rtc_test::last_capture(engine).filled;
	EXPECT_GT(frames, 0);
	// At least one whole frame, 86400 bytes, must have been counted.
	EXPECT_GE(stats.txBytes, 320 * 180 * 3 / 2) << frames;
	EXPECT_GT(stats.txKBitRate, 0);
	// The host and user 1003.
	EXPECT_EQ(stats.userCount, 2);
	EXPECT_EQ(object->GetTxBitrate(), stats.txKBitRate);
	rtc_test::remove_remote_user(kRoom, 1003);
	ASSERT_TRUE(drain());
}

#include "test-engine-events.moc"
