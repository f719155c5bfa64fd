/* NormalVideoMode's PK battle over the real core, the RTC stand-in and the live-service
 * stand-in's scripted battle push query: the channel made on the interface thread, the
 * RTMP push handed over at the channel's publish with the battle preview, the key renewal
 * kept out of the log, the one stop of a battle with the preview restored on the
 * interface thread before RTMP restarts, a battle without an RTC push, a push link without
 * '/', a battle that cannot be queried, and a run with the bitrate polled throughout (for
 * the thread sanitizer). */
#include "push-controller-fixture.h"

#include "live-show-replies.h"
#include "log-capture.h"
#include "normal-link-wnd.h"
#include "pk-api.h"
#include "pk-wnd.h"
#include "process-events-until.h"
#include "rtc-test-control.h"

#include <QTimer>

#include <atomic>
#include <thread>

namespace
{

class PkTest : public PushControllerTest
{
      protected:
	void ScriptPk(int pushType, const std::string &link)
	{
		StandInScript s;
		s.method = "POST";
		s.path = "/zub/o/querypub";
		s.body = mainframetest::BattlePushReply(pushType, link);
		ASSERT_TRUE(service().script(s));
	}
	/* A relay that reaches no ingest: the test publishes the channel itself. */
	static std::string PkLink() { return "rtmp://127.0.0.1:1/live/pk-stream"; }
	/* The channel publishes on a thread of its own, which waits for the hand-over. */
	static void Publish(PKWnd *pk)
	{
		std::atomic<bool> done{false};
		std::thread publisher([pk, &done] {
			pk->onStreamPublished("rtmp://relay", 0);
			done = true;
		});
		EXPECT_TRUE(process_events_until([&] { return done.load(); }, 20000));
		publisher.join();
	}
	static void StartBattle(NormalVideoMode *m)
	{
		m->onPKStart(PK::IM_MSG::StarPkLinkSuccess::MainStruct());
	}
};

} // namespace

TEST_F(PkTest, BattleHandsOverAtPublishAndStopsOnce)
{
	LogCapture log;
	NormalVideoMode *m = Make();
	StartShow(m);
	ASSERT_TRUE(wait_targets("/m/zubpage/setting", 1));
	ScriptPk(1, PkLink());
	const size_t queries = targets_of("/zub/live/querypub").size();

	/* Through the PK web API's signal, as the room's message arrives. */
	emit PKApi::get_instance().signal_im_StarPkLinkSuccess(
	    PK::IM_MSG::StarPkLinkSuccess::MainStruct());
	ASSERT_TRUE(process_events_until([&] { return m->PushState() == PUSH_PK; }, 20000));
	PKWnd *pk = m->PkChannel();
	ASSERT_NE(pk, nullptr);
	EXPECT_EQ(pk->parent(), frame.get());
	EXPECT_EQ(pk->thread(), frame->thread());
	ASSERT_EQ(targets_of("/zub/o/querypub").size(), 1u);
	/* Until the channel publishes, the show's RTMP push goes on. */
	EXPECT_TRUE(m->HasRtmpPusher());
	EXPECT_TRUE(m->Switching());
	/* Again while the battle runs: nothing. */
	StartBattle(m);
	process_events_until([] { return false; }, 300);
	EXPECT_EQ(targets_of("/zub/o/querypub").size(), 1u);

	Publish(pk);
	EXPECT_FALSE(m->HasRtmpPusher());
	EXPECT_FALSE(m->Switching());
	EXPECT_EQ(frame->count("PreviewToPk"), 1);

	/* A new key goes to the channel and never into the log. */
	ASSERT_NE(pk->m_pAgoraPusher, nullptr);
	agora::rtc::IRtcEngine *engine = pk->m_pAgoraPusher->Engine();
	m->on_dynamic_key("renewed-key-secret", 0, "");
	m->on_dynamic_key("", 0, "");
	m->on_dynamic_key("ignored", 5, "denied");
	if (engine) {
		const auto calls = rtc_test::engine_calls(engine);
		EXPECT_EQ(std::count(calls.begin(), calls.end(), "renewToken renewed-key-secret"), 1);
	}
	EXPECT_TRUE(log.has(LOG_ERROR, "======== PKWnd::on_dynamic_key token为空"));
	EXPECT_TRUE(log.has(LOG_ERROR, "======== PKWnd::on_dynamic_key 接口访问错误"));

	/* The battle ends twice over (the message and the widget): one stop. */
	size_t queriesAtRestore = 0;
	frame->onPreviewToNormal = [&] { queriesAtRestore = targets_of("/zub/live/querypub").size(); };
	m->onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct());
	m->on_pk_closed();
	ASSERT_TRUE(process_events_until(
	    [&] { return m->PushState() == PUSH_RTMP && m->HasRtmpPusher(); }, 20000));
	ASSERT_TRUE(wait_published(stream_name()));
	process_events_until([] { return false; }, 500);
	EXPECT_EQ(frame->count("PreviewToNormal"), 1);
	EXPECT_EQ(frame->off_thread(), 0);
	EXPECT_EQ(targets_of("/zub/live/querypub").size(), queries + 1);
	EXPECT_EQ(m->PushState(), PUSH_RTMP);
	EXPECT_EQ(m->PkChannel(), nullptr);
	EXPECT_FALSE(m->Switching());
	/* The preview was restored before the RTMP restart's query. */
	EXPECT_EQ(queriesAtRestore, queries);
	for (const auto &line : log.lines()) {
		EXPECT_EQ(line.second.find("renewed-key-secret"), std::string::npos) << line.second;
		EXPECT_EQ(line.second.find("pk-key-secret"), std::string::npos) << line.second;
	}
}

TEST_F(PkTest, BattleWithoutRtcPushAndLinksWithoutSlash)
{
	NormalVideoMode *m = Make();
	StartShow(m);
	ASSERT_TRUE(wait_targets("/m/zubpage/setting", 1));

	/* RTC push type 0: a channel is made, nothing starts, the state stays. */
	ScriptPk(0, PkLink());
	StartBattle(m);
	ASSERT_TRUE(wait_targets("/zub/o/querypub", 1));
	ASSERT_TRUE(process_events_until([&] { return m->PkChannel() != nullptr; }, 20000));
	process_events_until([] { return false; }, 300);
	EXPECT_EQ(m->PushState(), PUSH_RTMP);
	EXPECT_EQ(m->PkChannel()->m_pAgoraPusher, nullptr);
	/* The end of that battle in state PUSH_RTMP queues nothing. */
	const size_t queries = targets_of("/zub/live/querypub").size();
	m->onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct());
	process_events_until([] { return false; }, 500);
	EXPECT_EQ(targets_of("/zub/live/querypub").size(), queries);
	EXPECT_NE(m->PkChannel(), nullptr);

	/* A new battle re-arms the stop; its link has no '/': the relay goes to the server
	 * and key the show had. */
	ScriptPk(1, "no-slash-link");
	StartBattle(m);
	ASSERT_TRUE(process_events_until([&] { return m->PushState() == PUSH_PK; }, 20000));
	PKWnd *pk = m->PkChannel();
	ASSERT_NE(pk, nullptr);
	ASSERT_NE(pk->m_pAgoraPusher, nullptr);
	agora::rtc::IRtcEngine *engine = pk->m_pAgoraPusher->Engine();
	ASSERT_NE(engine, nullptr);
	ASSERT_TRUE(process_events_until([&] { return !rtc_test::relays(engine).empty(); }, 20000));
	EXPECT_EQ(rtc_test::relays(engine)[0].url, "rtmp://127.0.0.1:1/previous/previous-key");
	m->onPKStop(PK::IM_MSG::StarPkLink_Stop::MainStruct());
	ASSERT_TRUE(process_events_until([&] { return m->PushState() == PUSH_RTMP; }, 20000));
	/* Never published: no preview change, and RTMP errors ask the host again. */
	EXPECT_EQ(frame->count("PreviewToNormal"), 0);
	EXPECT_FALSE(m->Switching());

	/* A stop of everything with a channel ends in state 3. */
	ScriptPk(1, PkLink());
	StartBattle(m);
	ASSERT_TRUE(process_events_until([&] { return m->PushState() == PUSH_PK; }, 20000));
	m->StopPush();
	ASSERT_TRUE(process_events_until([&] { return m->PushState() == kNoPushActive; }, 20000));
	EXPECT_EQ(m->PkChannel(), nullptr);
	EXPECT_FALSE(m->HasRtmpPusher());
}

TEST_F(PkTest, RefusedBattleQueryGivesTheBattleUp)
{
	NormalVideoMode *m = Make();
	int pushError = 0;
	QObject::connect(m, &NormalVideoMode::signal_PushError, [&](int err) { pushError = err; });
	StartShow(m);
	StandInScript s;
	s.method = "POST";
	s.path = "/zub/o/querypub";
	s.status = 500;
	ASSERT_TRUE(service().script(s));
	StartBattle(m);
	ASSERT_TRUE(wait_call("onPKStop"));
	ASSERT_TRUE(process_events_until([&] { return pushError == -1; }, 5000));
	EXPECT_TRUE(m->HasRtmpPusher());
	EXPECT_NE(m->PushState(), PUSH_PK);
}

TEST_F(PkTest, BitratePolledThroughStartSwitchBattleAndStop)
{
	NormalVideoMode *m = Make(800);
	QTimer poll;
	int polls = 0;
	QObject::connect(&poll, &QTimer::timeout, [&] {
		m->GetPushBitrate();
		m->GetFramesDropped();
		polls++;
	});
	poll.start(100);
	StartShow(m);
	m->onLinkAgree("8001");
	ASSERT_TRUE(process_events_until(
	    [&] { return m->PushState() == PUSH_AGORA && !m->HasRtmpPusher(); }, 20000));
	emit m->LinkWnd()->send_AllMemberLeave();
	ASSERT_TRUE(process_events_until([&] { return m->PushState() == PUSH_RTMP && !m->Switching(); },
					 20000));
	ScriptPk(1, PkLink());
	StartBattle(m);
	ASSERT_TRUE(process_events_until([&] { return m->PushState() == PUSH_PK; }, 20000));
	Publish(m->PkChannel());
	m->StopPush();
	ASSERT_TRUE(process_events_until([&] { return m->PushState() == kNoPushActive; }, 20000));
	poll.stop();
	EXPECT_GT(polls, 5);
	EXPECT_EQ(frame->count("PreviewToNormal"), 1);
}
