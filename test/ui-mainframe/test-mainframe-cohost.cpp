/* The main window's RTC master channel and co-host reports against the live-service
 * stand-in and the RTC stand-in: the start of link modes 6 and 11 with their reports in
 * order, what the engine was told, the frame feed while joined, the stop; the fulltime
 * refusal, the engine failures; the link panel's reports and the refusal's escalation; a
 * confirmed link on the normal route's co-host and group modes (nginx-rtmp as the ingest)
 * handing the push mode over to the co-host link. */
#include "mainframe-live-test.h"

#include "seams/live-tools-seam.h"

#include "agora-object.h"
#include "normal-video-mode.h"
#include "rtc-test-control.h"
#include "user-voice-call.h"

#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <future>

using namespace mainframetest;

namespace
{

/* The live tools as the co-host dialog's switch, the tool item and the link panel's
 * creation see them (no panel is made). */
class RecordingLiveTools : public LiveToolsSeam
{
      public:
	void LianmaiSetLinkSwitch(QWidget *, bool on) override { switches.push_back(on); }
	void UpdateLinkState(QWidget *, bool linking) override { states.push_back(linking); }
	QWidget *CreateLink(QWidget *) override
	{
		panelsAsked++;
		return nullptr;
	}
	std::vector<bool> switches, states;
	int panelsAsked = 0;
};

class MainFrameCoHost : public MainFrameLiveIngest
{
      protected:
	void TearDown() override
	{
		LiveToolsSeamSlot::Install(nullptr);
		rtc_test::set_fail("");
		MainFrameLiveIngest::TearDown();
	}

	static agora::rtc::IRtcEngine *Engine()
	{
		CAgoraObject *object = CAgoraObject::PeekAgoraObject();
		return object ? object->GetEngine() : nullptr;
	}

	/* The position of the first request to path in the journal, -1 when none. */
	static long PositionOf(const LiveServiceRunner &service, const std::string &path)
	{
		const std::vector<StandInRequest> all = service.journal();
		for (size_t i = 0; i < all.size(); i++)
			if (all[i].target.rfind(path, 0) == 0)
				return (long)i;
		return -1;
	}

	static bool Contains(const std::vector<std::string> &calls, const std::string &part)
	{
		return std::any_of(calls.begin(), calls.end(), [&](const std::string &call) {
			return call.find(part) != std::string::npos;
		});
	}

	/* A media-log record of type that the stand-in found signed, posted by the publisher
	 * of publisherType. */
	static bool MediaLogHas(const LiveServiceRunner &service, const std::string &type,
				const std::string &publisherType)
	{
		bool posted = false, typed = false;
		for (const StandInRequest &r : service.journal())
			posted = posted || r.body.find("publisherType=" + publisherType) !=
					       std::string::npos;
		for (const StandInMediaLog &entry : service.media_log())
			typed = typed || (entry.type.find(type) != std::string::npos && entry.sign_ok);
		return posted && typed;
	}

	void GoLive(LiveServiceRunner &service, int linkMode)
	{
		StartSignedIn(service);
		/* The stand-in leaves the stream-up report to the test. */
		StandInScript up;
		up.path = "/zub/live/streamUp";
		up.body = "{\"ec\":0,\"em\":\"\",\"data\":{}}";
		ASSERT_TRUE(service.script(up));
		SaveLinkMode(linkMode);
		config_set_bool(Global(), "General", "EnableLink", true);
		window->StartFromCommandLine();
	}
};

} // namespace

TEST_F(MainFrameCoHost, LinkModeSixJoinsFeedsSmallFramesWhileJoinedAndTheStopTearsItDown)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	GoLive(service, 6);
	ASSERT_TRUE(WaitForRequests(service, "/ext/report/zubLinkMode", 1));

	/* The room is reported in this order once the channel is joined. */
	const long order[] = {PositionOf(service, "/zub/live/querypub"),
			      PositionOf(service, "/m/zubpage/setting"),
			      PositionOf(service, "/zub/link/setConfig"),
			      PositionOf(service, "/zub/live/streamUp"),
			      PositionOf(service, "/ext/report/zubLinkMode")};
	for (size_t i = 1; i < sizeof order / sizeof order[0]; i++)
		EXPECT_LT(order[i - 1], order[i]) << i;
	const StandInRequest query = Requests(service, "/zub/live/querypub")[0];
	EXPECT_EQ(QueryValue(query, "pushMode"), "0");
	EXPECT_EQ(QueryValue(query, "businessType"), "112");
	EXPECT_EQ(QueryValue(Requests(service, "/m/zubpage/setting")[0], "type"), "1");
	const StandInRequest linkMode = Requests(service, "/ext/report/zubLinkMode")[0];
	EXPECT_NE(QueryValue(linkMode, "sign"), "<none>");

	EXPECT_EQ(window->m_masterState.load(), 1);
	EXPECT_TRUE(log.has(300, "pusher: Agora 进房"));
	EXPECT_TRUE(log.has(300, "pusher: Agora 启动日志上传"));
	agora::rtc::IRtcEngine *engine = Engine();
	ASSERT_NE(engine, nullptr);
	const std::vector<std::string> params = rtc_test::parameter_calls(engine);
	EXPECT_TRUE(Contains(params, "\"che.video.local.camera_index\":1024")) << params.size();
	EXPECT_TRUE(Contains(params, "\"che.video.keep_prerotation\":true"));
	EXPECT_TRUE(Contains(params, "che.audio.volume_indication"));
	const std::vector<std::string> calls = rtc_test::engine_calls(engine);
	EXPECT_TRUE(Contains(calls, "enableVideo"));
	const auto encoder = std::find_if(calls.begin(), calls.end(), [](const std::string &call) {
		return call.rfind("setVideoEncoderConfiguration 640x360 ", 0) == 0;
	});
	ASSERT_NE(encoder, calls.end());
	EXPECT_NE(encoder->find(" 1000 "), std::string::npos) << *encoder;
	const std::vector<std::string> devices = rtc_test::audio_device_calls(engine);
	EXPECT_TRUE(Contains(devices, "setRecordingDevice " + window->GetChannelDeviceId(3)));
	EXPECT_TRUE(Contains(devices, "setPlaybackDevice " + window->GetChannelDeviceId(1)));

	/* The engine's capture takes the studio's frames from the queue the window fills. */
	ASSERT_TRUE(WaitFor([&] { return rtc_test::last_capture(engine).filled >= 3; }, 15000));
	const rtc_test::CaptureRecord captured = rtc_test::last_capture(engine);
	EXPECT_EQ(captured.width, 640);
	EXPECT_EQ(captured.height, 360);
	EXPECT_TRUE(WaitFor([&] { return MediaLogHas(service, "pushStart", "AgoraMaster"); }, 15000));

	/* No frame is handed over once the state leaves 1 (the queue drains first). */
	window->m_masterState = 2;
	WaitFor([] { return false; }, 500);
	const int held = rtc_test::last_capture(engine).filled;
	WaitFor([] { return false; }, 500);
	EXPECT_EQ(rtc_test::last_capture(engine).filled, held);
	window->m_masterState = 1;
	EXPECT_TRUE(WaitFor([&] { return rtc_test::last_capture(engine).filled > held; }));

	log.clear();
	window->m_stopReason = 7;
	window->StopLive();
	ASSERT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }, 15000));
	EXPECT_EQ(window->m_masterState.load(), 2);
	EXPECT_TRUE(log.has(300, "pusher: Agora 退房"));
	EXPECT_TRUE(log.has(300, "pusher: Agora 日志停止"));
	EXPECT_EQ(window->m_publisherLog, nullptr);
	EXPECT_EQ(CAgoraObject::PeekAgoraObject(), nullptr);
	EXPECT_TRUE(Contains(rtc_test::last_released_calls(), "leaveChannel"));
	EXPECT_TRUE(rtc_test::wait_no_engines());
	EXPECT_TRUE(WaitFor([&] { return MediaLogHas(service, "pushStop", "AgoraMaster"); }));
}

TEST_F(MainFrameCoHost, TheFulltimeModesReportTheRoomJoinWithoutVideoAndCloseTheRoomAtTheStop)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	RecordingLiveTools tools;
	LiveToolsSeamSlot::Install(&tools);
	GoLive(service, 11);
	ASSERT_TRUE(WaitForRequests(service, "/ext/report/zubLinkMode", 1));
	const long create = PositionOf(service, "/zub/fulltime/createRoom");
	const long online = PositionOf(service, "/zub/fulltime/onlineRoom");
	const long success = PositionOf(service, "/zub/fulltime/linkConnSuccess");
	EXPECT_LT(PositionOf(service, "/zub/live/querypub"), create);
	EXPECT_LT(create, online);
	EXPECT_LT(online, success);
	EXPECT_LT(success, PositionOf(service, "/m/zubpage/setting"));
	EXPECT_EQ(window->m_masterState.load(), 1);
	agora::rtc::IRtcEngine *engine = Engine();
	ASSERT_NE(engine, nullptr);
	EXPECT_TRUE(Contains(rtc_test::parameter_calls(engine), "\"che.video.local.camera_index\":0"));
	EXPECT_FALSE(Contains(rtc_test::engine_calls(engine), "setVideoEncoderConfiguration"));
	EXPECT_TRUE(log.has(300, "pusher: Agora 进房"));
	EXPECT_TRUE(WaitFor([&] { return tools.panelsAsked >= 1; })) << "the link panel after the join";

	window->StopLive();
	ASSERT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }, 15000));
	const long closeRoom = PositionOf(service, "/zub/fulltime/closeRoom");
	const long offline = PositionOf(service, "/zub/fulltime/offlineRoom");
	const long closed = PositionOf(service, "/zub/fulltime/linkCloseSuccess");
	EXPECT_GE(closeRoom, 0);
	EXPECT_LT(closeRoom, offline);
	EXPECT_LT(offline, closed);
	EXPECT_TRUE(log.has_prefix(300, " StopStreaming : CMainFrame::StopPush_Agora: "));
}

/* The failure prompt in a fulltime room while the service answers the room's close and
 * the show's end late: whichever the host chooses, the window keeps answering; the
 * channel's teardown (its reports, the leave, the engine's release) and the end run on
 * the work pool, the retry's start after the teardown. */
TEST_F(MainFrameCoHost, ThePromptKeepsTheWindowAnsweringWhileTheRoomsCloseIsReportedLate)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	GoLive(service, 11);
	ASSERT_TRUE(WaitForRequests(service, "/ext/report/zubLinkMode", 1));
	/* Later than the client waits on the API host; the fallback host answers. */
	for (const char *path : {"/zub/fulltime/closeRoom", "/zub/live/streamDown"}) {
		StandInScript late;
		late.listener = "api";
		late.path = path;
		late.body = "{\"ec\":0,\"em\":\"\",\"data\":{}}";
		late.delay_ms = 4000;
		ASSERT_TRUE(service.script(late));
	}

	size_t joins = 0;
	for (const char *choice : {"尝试重连", "结束直播"}) {
		SCOPED_TRACE(choice);
		/* Joined: the first start's, then the retry's. */
		ASSERT_TRUE(
		    WaitForRequests(service, "/zub/fulltime/linkConnSuccess", ++joins, 30000));
		ASSERT_TRUE(WaitFor([this] { return window->m_masterState == 1; }, 20000));
		GuiProbe probe;
		{
			ModalAnswers answers(
			    [&](QWidget *box) { EXPECT_TRUE(ClickButton(box, choice)); });
			window->popUpPrompt(QString::fromUtf8("推流失败"));
		}
		EXPECT_LT(probe.Worst(), kAnswerBoundMs) << "the window stopped answering";
		RecordProperty(std::string("longest_unanswered_ms_") + (joins == 1 ? "retry" : "end"),
			       std::to_string(probe.Worst()));
	}
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");
	ASSERT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }, 30000));
	EXPECT_EQ(Requests(service, "/zub/fulltime/createRoom").size(), 2u) << "the retry";
	EXPECT_EQ(Requests(service, "/zub/fulltime/linkCloseSuccess").size(), 2u);
	EXPECT_TRUE(rtc_test::wait_no_engines());
}

TEST_F(MainFrameCoHost, ARefusedOnlineRoomPromptsWithTheServiceTextAndNeitherConfirmsNorJoins)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	StartSignedIn(service);
	SaveLinkMode(20);
	window->m_startLiveInfo.LinkMode = 20;
	window->m_bStreaming = true;
	StandInScript refuse;
	refuse.path = "/zub/fulltime/onlineRoom";
	refuse.body = "{\"ec\":5,\"em\":\"房间未审核\",\"data\":{}}";
	refuse.count = 1;
	ASSERT_TRUE(service.script(refuse));

	int result = 0;
	const AnsweredBox box = AnswerNextBox([&] { result = window->StartPush(1); });
	EXPECT_EQ(result, -1);
	ASSERT_TRUE(box.seen);
	EXPECT_NE(box.text.toStdString().find("房间未审核"), std::string::npos);
	EXPECT_TRUE(log.has(100, " CUserVoiceCall::GetInstance()->ReportFullTimeAPI "
				 "ZUB_FULLTIME_ONLINEROOM Error, 5, roomid:R-1"));
	EXPECT_TRUE(Requests(service, "/zub/fulltime/linkConnSuccess").empty());
	EXPECT_TRUE(Requests(service, "/m/zubpage/setting").empty());
	EXPECT_FALSE(log.has(300, "pusher: Agora 进房"));
}

TEST_F(MainFrameCoHost, AStopDuringASlowRoomReportReturnsAtOnceAndTheStartThenEndsTheChannel)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	StartSignedIn(service);
	SaveLinkMode(11);
	window->m_startLiveInfo.LinkMode = 11;
	window->m_bStreaming = true;
	StandInScript slow;
	slow.path = "/zub/fulltime/createRoom";
	slow.body = "{\"ec\":0,\"em\":\"\",\"data\":{}}";
	slow.delay_ms = 2500;
	slow.count = 1;
	ASSERT_TRUE(service.script(slow));

	/* The start on a worker, as the work pool runs it; the future's end waits for it. */
	std::future<int> start = std::async(std::launch::async, [this] {
		return window->StartMasterPush("app-1", "channel-key-1", 0);
	});
	const auto running = [&start] {
		return start.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
	};
	/* The engine is made before the room reports, so the start is in its steps. */
	ASSERT_TRUE(WaitFor([] { return CAgoraObject::PeekAgoraObject() != nullptr; }, 15000));
	ASSERT_TRUE(running());
	window->StopPush_Agora();
	EXPECT_TRUE(running()) << "the stop waited for the start's report";
	EXPECT_TRUE(log.has(300, "StopPush_Agora: the channel is starting; the start ends it"));

	ASSERT_TRUE(WaitFor([&] { return !running(); }, 20000));
	EXPECT_EQ(start.get(), -4);
	EXPECT_NE(window->m_masterState.load(), 1);
	EXPECT_TRUE(log.has(300, "pusher: Agora 退房"));
	EXPECT_TRUE(log.has(300, "pusher: Agora 日志停止"));
	EXPECT_EQ(window->m_publisherLog, nullptr);
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), nullptr);
	EXPECT_EQ(window->m_masterLinkMode.load(), -1);
	EXPECT_TRUE(WaitForRequests(service, "/zub/fulltime/linkCloseSuccess", 1));
	EXPECT_TRUE(rtc_test::wait_no_engines());

	/* The next start is not held back by the ended one. */
	EXPECT_EQ(window->StartMasterPush("app-1", "channel-key-1", 0), 0);
	EXPECT_EQ(window->m_masterState.load(), 1);
	window->StopPush_Agora();
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), nullptr);
	EXPECT_TRUE(rtc_test::wait_no_engines());
	window->m_masterState = 2;
	window->m_bStreaming = false;
}

TEST_F(MainFrameCoHost, NoLinkModeReturnsMinusFiveAndAFailedEngineStepPromptsAndLogsItsLine)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	StartSignedIn(service);
	window->m_startLiveInfo.LinkMode = -1;
	EXPECT_EQ(window->StartMasterPush("", "", 0), -5);
	EXPECT_FALSE(WaitFor([] { return false; }, 200));

	const struct {
		const char *fail;
		int result;
		const char *line;
	} steps[] = {{"media", -1, "Agora EnableExtendVideoCapture Error, 0"},
		     {"params", -2, "Agora EnableLocalRender Error, 0"}};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.fail);
		window->m_startLiveInfo.LinkMode = 6;
		window->m_bStreaming = true;
		rtc_test::set_fail(step.fail);
		int result = 0;
		const AnsweredBox box =
		    AnswerNextBox([&] { result = window->StartMasterPush("", "", 0); });
		EXPECT_EQ(result, step.result);
		ASSERT_TRUE(box.seen);
		EXPECT_NE(box.text.toStdString().find("开播失败，请重新开播"), std::string::npos);
		EXPECT_TRUE(log.has(100, step.line));
		EXPECT_NE(window->m_masterState.load(), 1);
		window->StopPush_Agora();
		rtc_test::set_fail("");
		ASSERT_TRUE(rtc_test::wait_no_engines());
		/* The closed box ends the show on the work pool: that end is over before the next
		 * step starts a channel (on a slow machine it could land in that start). */
		ASSERT_TRUE(WaitFor(
		    [this] {
			    return !window->m_showEndQueued.valid() ||
				   window->m_showEndQueued.wait_for(std::chrono::seconds(0)) ==
				       std::future_status::ready;
		    },
		    15000));
	}
}

TEST_F(MainFrameCoHost, TheLinkPanelReportsRewriteTheConfigurationAndARefusalEscalatesOn60102)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	StartSignedIn(service);
	chatRoomManager &store = chatRoomManager::get_instance();
	window->m_startLiveInfo.LinkMode = 6;
	store.SetLinkModeValue(6, "{\"online_type\":1,\"seats\":6}");

	/* Not joined: nothing is reported. */
	window->onConnection(2);
	window->m_masterState = 1;
	window->onConnection(1);
	EXPECT_TRUE(Requests(service, "/zub/link/setConfig").empty()) << "the same online_type";
	window->onConnection(2);
	ASSERT_EQ(Requests(service, "/zub/link/setConfig").size(), 1u);
	EXPECT_NE(store.GetLinkModeValue(6).find("\"online_type\":2"), std::string::npos);
	EXPECT_NE(store.GetLinkModeValue(6).find("\"seats\":6"), std::string::npos);

	window->onLinkSwitchStatus(1);
	ASSERT_EQ(Requests(service, "/m/zubpage/setting").size(), 1u);
	EXPECT_EQ(QueryValue(Requests(service, "/m/zubpage/setting")[0], "type"), "1");
	EXPECT_EQ(Requests(service, "/zub/link/setConfig").size(), 2u);

	window->on_link_refuse_clicked("777", "8777");
	EXPECT_EQ(Requests(service, "/m/zubpage/orderSlaveOut").size(), 1u);
	EXPECT_TRUE(Requests(service, "/m/zubpage/close").empty());
	StandInScript busy;
	busy.path = "/m/zubpage/orderSlaveOut";
	busy.body = "{\"ec\":60102,\"em\":\"已下麦\",\"data\":{}}";
	busy.count = 1;
	ASSERT_TRUE(service.script(busy));
	window->on_link_refuse_clicked("777", "8777");
	EXPECT_EQ(Requests(service, "/m/zubpage/orderSlaveOut").size(), 2u);
	EXPECT_EQ(Requests(service, "/m/zubpage/close").size(), 1u);

	/* A refused switch report prompts with the service's text. */
	StandInScript refuse;
	refuse.path = "/m/zubpage/setting";
	refuse.body = "{\"ec\":9,\"em\":\"连麦已关闭\",\"data\":{}}";
	refuse.count = 1;
	ASSERT_TRUE(service.script(refuse));
	/* The prompt is a running show's. */
	window->m_bStreaming = true;
	const AnsweredBox box = AnswerNextBox([this] { window->onLinkSwitchStatus(0); });
	ASSERT_TRUE(box.seen);
	EXPECT_NE(box.text.toStdString().find("连麦已关闭"), std::string::npos);
	EXPECT_TRUE(log.has(100, "onLinkSwitchStatus: Error:连麦已关闭"));
	window->m_masterState = 2;
	window->m_bStreaming = false;
}

TEST_F(MainFrameCoHost, ARefusedSwitchReportFlipsTheDialogBackAndAConfirmationOnSixEmitsNothing)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	StartSignedIn(service);
	RecordingLiveTools tools;
	LiveToolsSeamSlot::Install(&tools);
	QWidget dialog, toolGroup;
	QWidget *const built = window->m_audienceLinkDlg;
	QWidget *const builtGroup = window->m_liveToolGroup;
	window->m_audienceLinkDlg = &dialog;
	window->m_liveToolGroup = &toolGroup;
	window->m_startLiveInfo.LinkMode = 6;
	window->m_bStreaming = true;

	window->on_link_status_changed(true);
	ASSERT_EQ(Requests(service, "/m/zubpage/setting").size(), 1u);
	EXPECT_EQ(tools.switches, std::vector<bool>{true});

	StandInScript refuse;
	refuse.path = "/m/zubpage/setting";
	refuse.body = "{\"ec\":3,\"em\":\"\",\"data\":{}}";
	refuse.count = 1;
	ASSERT_TRUE(service.script(refuse));
	const AnsweredBox box = AnswerNextBox([this] { window->on_link_status_changed(false); });
	ASSERT_TRUE(box.seen);
	EXPECT_NE(box.text.toStdString().find("上报开播信息失败，请重新开播"), std::string::npos);
	EXPECT_EQ(tools.switches, (std::vector<bool>{true, true})) << "flipped back";
	EXPECT_EQ(tools.states, std::vector<bool>{true});

	bool agreed = false;
	QObject listener;
	QObject::connect(window, &CMainFrame::send_LinkAgree, &listener,
			 [&agreed](std::string) { agreed = true; });
	window->on_link_agree_clicked("777", "8777");
	EXPECT_EQ(Requests(service, "/zub/link/confirm").size(), 1u);
	EXPECT_FALSE(agreed) << "link mode 6 has no push mode to tell";

	window->m_audienceLinkDlg = built;
	window->m_liveToolGroup = builtGroup;
	window->m_bStreaming = false;
}

TEST_F(MainFrameCoHost, AConfirmationOnTheCoHostAndGroupModesHandsThePushModeToTheLink)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	struct Case {
		const char *name;
		int savedMode;
		bool group;
		int linkMode;
	};
	const Case cases[] = {{"co-host", 21, false, 21}, {"group live", 1, true, 33}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(service.clear_journal());
		SaveLinkMode(c.savedMode);
		config_set_int(Global(), "General", "GroupNode", c.group ? 1 : 0);
		const std::string before = StreamName();
		window->StartFromCommandLine();
		ASSERT_EQ(window->m_startLiveInfo.LinkMode, c.linkMode);
		ASSERT_FALSE(WaitPublished(before).empty());
		const std::shared_ptr<NormalVideoMode> mode = window->PushMode();
		ASSERT_NE(mode, nullptr);
		ASSERT_TRUE(WaitFor([&] { return mode->PushState() == PUSH_RTMP; }));

		std::vector<std::string> agreed;
		QObject listener;
		QObject::connect(window, &CMainFrame::send_LinkAgree, &listener,
				 [&agreed](std::string taviid) { agreed.push_back(taviid); });

		/* A refused confirmation shows the service's text and tells the push mode
		 * nothing. */
		StandInScript refuse;
		refuse.path = "/zub/link/confirm";
		refuse.body = "{\"ec\":7,\"em\":\"对方已离开\",\"data\":{}}";
		refuse.count = 1;
		ASSERT_TRUE(service.script(refuse));
		const AnsweredBox box =
		    AnswerNextBox([this] { window->on_link_agree_clicked("777", "8777"); });
		ASSERT_TRUE(box.seen);
		EXPECT_NE(box.text.toStdString().find("对方已离开"), std::string::npos);
		EXPECT_TRUE(agreed.empty());

		/* A confirmed one reaches the push mode, which starts the co-host link (its
		 * push query for link mode 21) and stops the show's RTMP push after it. */
		window->on_link_agree_clicked("778", "8778");
		const auto confirms = Requests(service, "/zub/link/confirm");
		ASSERT_EQ(confirms.size(), 2u);
		EXPECT_EQ(QueryValue(confirms[1], "remoteid"), "778");
		EXPECT_EQ(agreed, std::vector<std::string>{"778"});
		ASSERT_TRUE(WaitFor([&] { return mode->PushState() == PUSH_AGORA; }, 20000));
		ASSERT_TRUE(WaitForRequests(service, "/zub/live/querypub", 2));
		EXPECT_EQ(QueryValue(Requests(service, "/zub/live/querypub")[1], "businessType"),
			  "117");
		EXPECT_TRUE(WaitFor([&] { return !mode->Switching() && !mode->HasRtmpPusher(); },
				    20000));
		ASSERT_NO_FATAL_FAILURE(EndLive());
	}
}
