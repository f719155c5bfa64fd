/* NormalVideoMode's RTMP show and co-host switch over the real core, the live-service and
 * RTC stand-ins and nginx-rtmp: what a start asks and reports, the failures that reach the
 * prompt (a pusher that cannot be made included), the switch to the co-host relay and back
 * with the recordings nginx keeps, a co-host start that fails, and the operations around
 * (counters before the start, volumes without an RTC pusher, the stop, a recording made
 * before the show, destruction during a switch). */
#include "push-controller-fixture.h"

#include "log-capture.h"
#include "normal-link-wnd.h"
#include "peer-process.h"
#include "process-events-until.h"
#include "rtc-test-control.h"

#include <zub.h>

#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace
{

std::string Decoded(const std::string &text)
{
	return QUrl::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

/* The order in which nginx logged the publishes of these names (each name's first). */
std::vector<std::string> PublishOrder(const std::string &log, std::vector<std::string> names)
{
	std::sort(names.begin(), names.end(), [&](const std::string &a, const std::string &b) {
		return log.find("publish: name='" + a + "'") < log.find("publish: name='" + b + "'");
	});
	return names;
}

} // namespace

TEST_F(PushControllerTest, StartQueriesReportsAndPushes)
{
	struct Case {
		int linkMode;
		bool groupNode;
		int width, height;
		std::string sentMode, businessType, clarity;
	};
	const Case cases[] = {
	    {1, false, 1280, 720, "1", "111", "1"},
	    {21, true, 1000, 700, "33", "121", ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.linkMode);
		ASSERT_TRUE(service().clear_journal());
		NormalVideoMode *m = Make();
		/* Nothing ran yet: the state is 3 and both counters answer 0. */
		EXPECT_EQ(m->PushState(), kNoPushActive);
		EXPECT_EQ(m->GetPushBitrate(), 0);
		EXPECT_EQ(m->GetFramesDropped(), 0);
		PusherParams params = Params();
		params.encodeParam.EncodeWidth = c.width;
		params.encodeParam.EncodeHeight = c.height;
		LiveSettings settings = Settings(c.linkMode, c.groupNode);
		EXPECT_EQ(m->StartPush(params, &settings), 0);
		ASSERT_TRUE(wait_targets("/zub/live/streamUp", 2));
		ASSERT_TRUE(wait_targets("/m/zubpage/setting", 1));
		const std::string name = stream_name();
		EXPECT_TRUE(wait_published(name)) << name;
		EXPECT_EQ(m->PushState(), PUSH_RTMP);

		const auto query = targets_of("/zub/live/querypub");
		ASSERT_EQ(query.size(), 1u);
		EXPECT_EQ(query_value(query[0], "pushMode"), "0");
		EXPECT_EQ(query_value(query[0], "width"), "640");
		EXPECT_EQ(query_value(query[0], "height"), "360");
		EXPECT_EQ(query_value(query[0], "linkMode"), c.sentMode);
		EXPECT_EQ(query_value(query[0], "businessType"), c.businessType);

		std::string qualityBody, configBody;
		for (const StandInRequest &r : journal()) {
			if (path_of(r.target) == "/zub/media/setQuality")
				qualityBody = Decoded(r.body);
			if (path_of(r.target) == "/zub/media/config")
				configBody = Decoded(r.body);
		}
		EXPECT_NE(qualityBody.find("\"vbit_rate\":\t1500000"), std::string::npos)
		    << qualityBody;
		EXPECT_NE(qualityBody.find("\"width\":\t" + std::to_string(c.width)),
			  std::string::npos)
		    << qualityBody;
		EXPECT_NE(qualityBody.find("\"clarity_level\":\t2"), std::string::npos)
		    << qualityBody;
		EXPECT_NE(configBody.find("\"switch\":\t1"), std::string::npos) << configBody;
		EXPECT_NE(configBody.find("\"encode\":\t0"), std::string::npos) << configBody;

		const auto setConfig = targets_of("/zub/link/setConfig");
		EXPECT_GE(setConfig.size(), 2u);
		const auto linkMode = targets_of("/ext/report/zubLinkMode");
		ASSERT_EQ(linkMode.size(), 1u);
		EXPECT_EQ(query_value(linkMode[0], "name"), name);
		EXPECT_EQ(query_value(linkMode[0], "sign").size(), 32u);
		EXPECT_EQ(query_value(linkMode[0], "status"), "1");
		const auto dots = targets_of("/zub/log/dot");
		if (c.clarity.empty()) {
			EXPECT_TRUE(dots.empty());
		} else {
			ASSERT_EQ(dots.size(), 1u);
			EXPECT_EQ(query_value(dots[0], "action_name"), "live_zub_show_attr");
			EXPECT_EQ(query_value(dots[0], "quality"), c.clarity);
		}
		EXPECT_EQ(call()->link_mode(), c.linkMode);
		/* The setting report comes after the link mode report, as the last step but
		 * the stream-up. */
		const auto all = targets();
		auto at = [&](const std::string &path) {
			return std::find_if(all.begin(), all.end(), [&](const std::string &t) {
				       return path_of(t) == path;
			       }) -
			       all.begin();
		};
		EXPECT_LT(at("/ext/report/zubLinkMode"), at("/m/zubpage/setting"));
		EXPECT_EQ(frame->count("popUpPrompt()"), 0);
		mode.reset();
	}
}

TEST_F(PushControllerTest, StartFailuresReachThePrompt)
{
	struct Case {
		const char *name;
		std::string reply; /* empty: no host answers */
		std::string prompt;
		bool qsv;
	};
	const Case cases[] = {
	    {"refused", "{\"ec\":7,\"em\":\"房间已关闭\",\"data\":{}}", "房间已关闭", false},
	    {"unanswered", "", "获取房间信息失败，请重新开播", false},
	    {"no push URL",
	     "{\"ec\":0,\"data\":{\"radioHQEnable\":1,\"publisher\":{\"pushUrl\":\"\"}}}", "",
	     false},
	    {"encoder", std::string(), std::string(), true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(service().reset());
		frame->clear();
		config_set_string(profile.config(), "SimpleOutput", "StreamEncoder",
				  c.qsv ? "qsv" : "x264");
		if (!c.qsv && c.reply.empty())
			all_hosts_down("/zub/live/querypub");
		else if (!c.qsv)
			script("/zub/live/querypub", c.reply);
		else
			ASSERT_TRUE(service().set_ingest_port(nginx.port()));
		LogCapture log;
		NormalVideoMode *m = Make();
		PusherParams params = Params();
		LiveSettings settings = Settings();
		m->StartPush(params, &settings);
		if (c.qsv) {
			/* An encoder that cannot be had is reported, not swallowed. */
			ASSERT_TRUE(process_events_until([&] {
				const auto calls = frame->calls();
				return std::any_of(calls.begin(), calls.end(), [](const std::string &s) {
					return s.rfind("popUpPrompt(", 0) == 0;
				});
			}, 20000));
			/* Here the core stands a placeholder in for the missing encoder and the
			 * start fails (102); where the pusher cannot be made at all, the task's
			 * error is caught and prompted the same way. */
			EXPECT_TRUE(log.has(100, "NormalVideoMode::onPushError: Error:推流失败") ||
				    log.has_prefix(LOG_ERROR, "NormalVideoMode task error: "))
			    << log.dump();
		} else {
			ASSERT_TRUE(wait_call("popUpPrompt(" + c.prompt + ")"));
			EXPECT_TRUE(log.has_prefix(
			    LOG_ERROR, "NormalVideoMode::StartPush_Rtmp, LiveQueryPub Error:"))
			    << log.dump();
		}
		EXPECT_EQ(m->PushState(), PUSH_RTMP);
		EXPECT_EQ(m->GetPushBitrate(), 0);
		mode.reset();
	}
	config_set_string(profile.config(), "SimpleOutput", "StreamEncoder", "x264");
}

TEST_F(PushControllerTest, CoHostSwitchRunsSideBySideAndComesBack)
{
	NormalVideoMode *m = Make(8000);
	const std::string first = StartShow(m);
	ASSERT_TRUE(wait_targets("/m/zubpage/setting", 1));
	/* Outside a switch an RTMP error asks the host. */
	m->RtmpPushError(-2, "lost");
	ASSERT_TRUE(wait_call("popUpPrompt()"));
	frame->clear();

	m->onLinkAgree("8001");
	NormalLinkWnd *link = m->LinkWnd();
	ASSERT_NE(link, nullptr);
	EXPECT_EQ(link->parentWidget(), frame.get());
	ASSERT_TRUE(process_events_until([&] { return stream_name() != first; }, 20000));
	const std::string relay = stream_name();
	/* The relay publishes while the RTMP pusher still runs. */
	ASSERT_TRUE(wait_published(relay));
	EXPECT_TRUE(m->HasRtmpPusher());
	EXPECT_TRUE(m->Switching());
	EXPECT_EQ(m->PushState(), PUSH_AGORA);
	m->RtmpPushError(-2, "old pusher ends");
	const size_t queries = targets_of("/zub/live/querypub").size();
	ASSERT_EQ(queries, 2u);
	const auto linkQuery = targets_of("/zub/live/querypub")[1];
	EXPECT_EQ(query_value(linkQuery, "linkMode"), "21");
	EXPECT_EQ(query_value(linkQuery, "businessType"), "117");
	/* After the pause the old pusher stops and the switch ends. */
	ASSERT_TRUE(process_events_until([&] { return !m->Switching(); }, 20000));
	EXPECT_FALSE(m->HasRtmpPusher());
	EXPECT_EQ(frame->count("popUpPrompt()"), 0);

	/* Agreed again while linked: nothing. */
	m->onLinkAgree("8002");
	EXPECT_EQ(m->LinkWnd(), link);
	process_events_until([] { return false; }, 300);
	EXPECT_EQ(targets_of("/zub/live/querypub").size(), queries);

	/* The last member leaves: back to RTMP under a new name. */
	emit link->send_AllMemberLeave();
	ASSERT_TRUE(wait_call("UpdateLinkUI(false)"));
	ASSERT_TRUE(wait_targets("/zub/live/querypub", queries + 1));
	ASSERT_TRUE(process_events_until([&] { return stream_name() != relay; }, 20000));
	const std::string again = stream_name();
	EXPECT_NE(again, first);
	ASSERT_TRUE(wait_published(again));
	ASSERT_TRUE(process_events_until([&] { return !m->Switching(); }, 20000));
	EXPECT_EQ(m->PushState(), PUSH_RTMP);
	EXPECT_TRUE(m->HasRtmpPusher());
	EXPECT_EQ(m->LinkWnd(), link);
	/* Its media, before the stop, for the recording read below. */
	EXPECT_TRUE(process_events_until([&] { return m->GetPushBitrate() > 0; }, 20000));

	m->StopPush();
	/* The RTMP push ends on its own thread and the link window on the worker: either may
	 * come first. */
	ASSERT_TRUE(process_events_until(
	    [&] { return !m->HasRtmpPusher() && m->LinkWnd() == nullptr; }, 20000));
	mode.reset();
	ASSERT_TRUE(nginx.wait_sessions_ended(3, 20000));

	/* nginx's recordings of the show, in the order published: RTMP, relay, RTMP. */
	EXPECT_EQ(PublishOrder(nginx.error_log(), {again, relay, first}),
		  (std::vector<std::string>{first, relay, again}));
	for (const std::string &name : {first, relay, again}) {
		SCOPED_TRACE(name);
		const std::string streams =
		    peer::probe_json(nginx.recording(name), "stream=codec_name");
		EXPECT_NE(streams.find("\"h264\""), std::string::npos) << streams;
		EXPECT_NE(streams.find("\"aac\""), std::string::npos) << streams;
	}
}

TEST_F(PushControllerTest, FailedCoHostStartKeepsTheRtmpStream)
{
	struct Case {
		const char *name;
		bool rtcFails;
	};
	for (const Case c : {Case{"rtc start", true}, Case{"co-host query", false}}) {
		SCOPED_TRACE(c.name);
		frame->clear();
		NormalVideoMode *m = Make();
		const std::string first = StartShow(m);
		ASSERT_TRUE(wait_targets("/m/zubpage/setting", 1));
		const std::string key = chatRoomManager::get_instance().GetPushKey();
		const size_t queries = targets_of("/zub/live/querypub").size();
		if (c.rtcFails) {
			rtc_test::set_fail("join");
		} else {
			StandInScript refused;
			refused.path = "/zub/live/querypub";
			refused.body = "{\"ec\":9,\"em\":\"busy\",\"data\":{}}";
			refused.count = 1;
			ASSERT_TRUE(service().script(refused));
		}
		m->onLinkAgree("8001");
		ASSERT_TRUE(wait_call("UpdateLinkUI(false)"));
		process_events_until([&] { return !m->Switching(); }, 5000);
		EXPECT_EQ(m->PushState(), PUSH_RTMP);
		EXPECT_TRUE(m->HasRtmpPusher());
		EXPECT_FALSE(m->Switching());
		EXPECT_EQ(chatRoomManager::get_instance().GetPushKey(), key);
		/* The same RTMP push goes on: no further push-address query (a restart would ask
		 * again), one publish of the show's stream at nginx, and the pusher still
		 * sending. */
		EXPECT_EQ(targets_of("/zub/live/querypub").size(), queries + 1);
		EXPECT_TRUE(process_events_until([&] { return m->GetPushBitrate() > 0; }, 20000));
		EXPECT_EQ(nginx.log_count("publish: name='" + first + "'"), 1);
		EXPECT_EQ(frame->count("popUpPrompt()"), 0);
		rtc_test::set_fail("");
		mode.reset();
	}
}

TEST_F(PushControllerTest, StopVolumesRecordingAndDestructionDuringASwitch)
{
	/* A stop with no pusher at all only logs. */
	{
		LogCapture log;
		NormalVideoMode *m = Make();
		EXPECT_EQ(m->StopPush(), 0);
		mode.reset();
		EXPECT_EQ(log.count(250, "NormalVideoMode::StopPush, Clear All Pushers"), 1);
		EXPECT_EQ(log.count(250, "NormalVideoMode::onPKStop, PreviewToNormal"), 0);
	}

	/* A link window whose start has not run yet has no RTC pusher: -1. */
	{
		NormalVideoMode *m = Make(1500, 3000);
		PusherParams params = Params();
		LiveSettings settings = Settings();
		m->StartPush(params, &settings);
		m->onLinkAgree("8001");
		ASSERT_NE(m->LinkWnd(), nullptr);
		EXPECT_EQ(m->SetAgoraVolumes(10, 20, 30), -1);
		EXPECT_EQ(m->MutePeers(true), -1);
		EXPECT_EQ(m->MuteMe(true), -1);
		/* Destroyed while the switch runs: returns once the switch task ended. */
		ASSERT_TRUE(process_events_until([&] { return m->Switching(); }, 30000));
		mode.reset();
		/* The link window's engine is released on a thread of its own. */
		EXPECT_TRUE(rtc_test::wait_no_engines(30000));
	}

	/* A recording started before the show goes on a pusher the start replaces; its
	 * file is closed whole. */
	{
		NormalVideoMode *m = Make();
		m->StartRecord();
		EXPECT_TRUE(m->HasRtmpPusher());
		/* The replacing start stops the recording at once, so the file holds only what
		 * reached its muxer by then: wait for the first video packet there.  Under load
		 * the encoders' start and lookahead can take seconds. */
		zub_output_t *recording = zub_get_output_by_name("simple_file_output");
		ASSERT_NE(recording, nullptr);
		EXPECT_TRUE(process_events_until(
		    [&] { return zub_output_get_total_frames(recording) > 0; }, 30000));
		zub_output_release(recording);
		StartShow(m);
		mode.reset();
		const peer::Result list = peer::run({"ls", profile.recordings()});
		ASSERT_TRUE(list.ok());
		const std::string file = list.output.substr(0, list.output.find('\n'));
		ASSERT_FALSE(file.empty());
		const std::string streams = peer::probe_json(profile.recordings() + "/" + file,
							     "stream=codec_name");
		EXPECT_NE(streams.find("\"h264\""), std::string::npos) << streams;
	}
}
