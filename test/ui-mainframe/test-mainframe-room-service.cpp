/* CMainFrame signed in against the live-service stand-in: the window's own IM client signs
 * in ("Sauth"), and kicks, warning pages, suspend tips and profile versions injected
 * through the stand-in's IM WebSocket reach their slots; the vote companion (the test
 * companion built as the run tree's "taviPlugIn") is started with its five settings and
 * receives the commands, the paused and resumed room texts and the closing "plug_stop";
 * the tool entries refuse what they must; a kick ends a show that nginx-rtmp receives. */
#include "mainframe-ingest-test.h"
#include "battle-room-messages.h"
#include "room-panels-recorder.h"

#include "chat-room-manager.h"
#include "encrypt-decrypted.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "live-service-runner.h"
#include "live-show-replies.h"
#include "login-module.h"
#include "machine-identity.h"
#include "seams/live-tools-seam.h"
#include "ssl-echo-server.h"
#include "tavi-message-box.h"
#include "vote-companion-launcher.h"
#include "web-api-common.h"
#include "window-kit-hooks.h"
#include "zub-app.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace mainframetest;

namespace
{

// The fixture puts this id and room into the session, and a kick must match both to act. The
// sign-in string in SetUpTestSuite repeats the id as a literal, so the two have to change
// together.
const char *const kHost = "123456";
const char *const kRoom = "R-1";

/* The launcher behind the companion seam, counting its starts. */
struct CountingLauncher : VoteCompanionLauncher {
	// Raised before the real launcher runs, so a start that fails is counted as well.
	int starts = 0;
	bool StartCompanion(int a, int b, int c, int d, int e) override
	{
		starts++;
		return VoteCompanionLauncher::StartCompanion(a, b, c, d, e);
	}
};

/* The watch-together picker answering with its first film. */
struct MoviePicker : LiveToolsSeam {
	int shown = 0;
	bool ExecTaviMovie(zub_data_array_t *movies, QWidget *, int &row,
			   zub_data_array_t *&playlist, std::string &selectedId) override
	{
		shown++;
		row = 0;
		playlist = zub_data_array_create();
		zub_data_t *first = zub_data_array_item(movies, 0);
		zub_data_t *file = zub_data_create();
		zub_data_set_string(file, "value", zub_data_get_string(first, "url"));
		zub_data_array_push_back(playlist, file);
		selectedId = zub_data_get_string(first, "id");
		zub_data_release(file);
		zub_data_release(first);
		return true;
	}
};

// Reads the whole file again on each call. A file that does not exist yet gives an empty list, so
// a waiting loop may call this before the companion has written anything. A last line without its
// newline is returned too and may be half written.
std::vector<std::string> ReadLines(const std::string &path)
{
	std::vector<std::string> lines;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

// Compares whole lines, prefix included; a line that merely contains the text is not counted.
int CountOf(const std::vector<std::string> &lines, const std::string &line)
{
	return (int)std::count(lines.begin(), lines.end(), line);
}

// A reply with a single film. Its id, mv-7, is what the tools test looks for in the media log
// after the picker has chosen row 0.
const char *const kMovies =
    "{\"ec\":0,\"data\":{\"result\":{\"data\":[{\"mvID\":\"mv-7\",\"mvNmae\":"
    "\"片一\",\"mvUrl\":\"rtmp://127.0.0.1/vod/one\",\"picUrl\":\"\"}]}}}";

class MainFrameRoomService : public MainFrameTest
{
      protected:
	/* One stand-in and one sign-in for the suite: the start-up sign-in runs once per
	 * process. */
	static void SetUpTestSuite()
	{
		service = new LiveServiceRunner;
		ASSERT_TRUE(service->start());
		/* The going-live host (its pusher's user id included), with an IM token. */
		StandInAccount account = ShowAccount();
		// The same token is put into the session in SetUp.
		account.token = "TK-1";
		ASSERT_TRUE(service->add_account(account));
		StandInScript movies;
		movies.path = "/zub/video/videoList";
		movies.body = kMovies;
		ASSERT_TRUE(service->script(movies));
		service->export_environment();
		ASSERT_TRUE(
		    LoginModule::LoginAtStartup(EncryptString("AT-1:123456:1", GetMacAddress())));
	}
	static void TearDownTestSuite()
	{
		delete service;
		service = nullptr;
	}

	void SetUp() override
	{
		MainFrameTest::SetUp();
		ASSERT_NE(service, nullptr);
		RoomPanelsSeamSlot::Install(&panels);
		chatRoomManager &session = chatRoomManager::get_instance();
		session.SetLoginStatus(true);
		session.SetTaviid(kHost);
		session.SetRoomId(kRoom);
		session.SetToken("TK-1");
		PointImClientAt(service->port(), service->ca_path());
		/* As the program does: the start-live choices come from the application's
		 * settings. */
		SetLiveGlobalConfigSource(
		    []() -> config_t * { return App() ? App()->GlobalConfig() : nullptr; });
	}
	void TearDown() override
	{
		// Some tests raise this flag by hand with no show behind it. It is lowered while the
		// window still exists, so the base fixture does not take down a window that believes it is
		// live. A test that has already destroyed its window is covered by the null check.
		if (window)
			window->m_bStreaming = false;
		// The window goes before the panels seam is removed, so calls it makes while closing still
		// reach the recorder.
		MainFrameTest::TearDown();
		VoteCompanionSeamSlot::Install(nullptr);
		LiveToolsSeamSlot::Install(nullptr);
		RoomPanelsSeamSlot::Install(nullptr);
		SetImSettings(ImSettings());
		SetLiveGlobalConfigSource(nullptr);
	}

	/* The window loaded, its IM client signed in to the room. */
	void BuildSignedIn()
	{
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		ASSERT_NE(CIMtavi::Instance(), nullptr);
		ASSERT_TRUE(room.Attach(*service, kRoom));
		bool signedIn = false;
		// The journal lists WebSocket texts beside the HTTP requests, marked with the method "WS",
		// so the sign-in is found by method and content together.
		for (const StandInRequest &r : service->journal())
			signedIn |=
			    r.method == "WS" && r.body.find("\"Sauth\"") != std::string::npos;
		EXPECT_TRUE(signedIn) << "the window's IM client signs in with \"Sauth\"";
	}

	/* One whole IM text for the room. */
	bool SendRaw(const std::string &text)
	{
		std::string quoted;
		for (char c : text) {
			if (c == '"' || c == '\\')
				quoted += '\\';
			quoted += c;
		}
		return service->control("POST", "/im/send",
					"{\"roomid\":\"" + std::string(kRoom) + "\",\"texts\":[\"" +
					    quoted + "\"]}",
					service->token()) == 200;
	}

	// Builds the kick by plain joining. The extra part goes in right after the room id, so it must
	// be empty or begin with a comma, and the values must already be valid inside JSON strings.
	static std::string Kick(int role, const std::string &taviid, const std::string &roomid,
				const std::string &extra)
	{
		return "{\"type\":\"ws_kick\",\"role\":" + std::to_string(role) + ",\"taviid\":\"" +
		       taviid + "\",\"roomid\":\"" + roomid + "\"" + extra + "}";
	}

	// One message unit for room.Send, unlike the complete IM text that SendRaw takes. The text is
	// not escaped, so it must not hold quotes or backslashes.
	static std::string ChatUnit(const std::string &text)
	{
		return "{\"type\":\"Message\",\"Msg.Message.data\":{\"text\":\"" + text +
		       "\",\"style\":\"NORMAL_MSG\"}}";
	}

	bool Delivered(const QString &text) { return DeliveredToChat(window, panels, text); }

	// Counts by prefix, so a request with a query, such as /zub/live/streamDown?name=..., is
	// included. A longer path with the same beginning would be counted too.
	size_t Requests(const std::string &path)
	{
		size_t n = 0;
		for (const StandInRequest &r : service->journal())
			n += r.target.rfind(path, 0) == 0;
		return n;
	}

	static LiveServiceRunner *service;
	// A member rather than a local of the test, so it is still alive when TearDown destroys the
	// window.
	RoomPanelsRecorder panels;
	battletest::RoomMessages room;
};

LiveServiceRunner *MainFrameRoomService::service = nullptr;

} // namespace

TEST_F(MainFrameRoomService, InjectedChatReachesThePanelsInOrder)
{
	BuildSignedIn();
	for (const char *text : {"one", "two", "three"})
		ASSERT_TRUE(room.Send("v1", ChatUnit(text)));
	// Waiting for the last text is enough: had an earlier one been lost or overtaken, the list
	// compared below would differ.
	ASSERT_TRUE(Delivered("three"));
	EXPECT_EQ(panels.chatRows, QStringList({"one", "two", "three"}));
}

TEST_F(MainFrameRoomService, AKickForTheHostStopsTheShowAndShowsItsTextOthersAreIgnored)
{
	BuildSignedIn();
	/* Live as far as the window knows, the show not yet reported ended: the stop's report
	 * is what a kick must cause. */
	window->m_bStreaming = true;
	window->m_streamDownOwed = true;
	// Earlier tests may have left such reports in the shared journal, so the checks below look for
	// growth over this number.
	const size_t downs = Requests("/zub/live/streamDown");

	/* Not this host, this room or the host role: nothing happens. */
	const std::string ignored[] = {
	    Kick(2, kHost, kRoom, ",\"kickText\":\"x\""),
	    Kick(4, "999", kRoom, ",\"kickText\":\"x\""),
	    Kick(4, kHost, "R-2", ",\"kickText\":\"x\""),
	};
	for (const std::string &kick : ignored)
		ASSERT_TRUE(SendRaw(kick));
	// Sent after the three kicks, so once this line is delivered the window's client has read past
	// them.
	ASSERT_TRUE(room.Send("v1", ChatUnit("after the kicks")));
	ASSERT_TRUE(Delivered("after the kicks"));
	// The condition never holds, which makes this a plain wait of 200 ms: time for a kick taken by
	// mistake to stop the show or send its report.
	WaitFor([] { return false; }, 200);
	EXPECT_TRUE(window->m_bStreaming.load());
	EXPECT_EQ(Requests("/zub/live/streamDown"), downs);

	const AnsweredBox box = AnswerNextBox([&] {
		ASSERT_TRUE(SendRaw(
		    Kick(4, kHost, kRoom, ",\"kickText\":\"<b>违规</b>\",\"title\":\"下播通知\"")));
	});
	ASSERT_TRUE(box.seen);
	// The bold tags must come through as they were sent, neither removed nor rewritten.
	EXPECT_NE(box.text.toStdString().find("<b>违规</b>"), std::string::npos)
	    << box.text.toStdString();
	/* The stop clears the flag once the stream-down report is answered, after the stand-in
	 * journals it. */
	EXPECT_TRUE(WaitFor(
	    [&] {
		    return Requests("/zub/live/streamDown") > downs && !window->m_bStreaming.load();
	    },
	    30000))
	    << [&] {
		       // Evaluated on failure alone: it lists the method and target of each journaled
		       // request, showing what the window asked for instead of the report.
		       std::string all;
		       for (const StandInRequest &r : service->journal())
			       all += r.method + " " + r.target + "\n";
		       return all;
	       }();
	EXPECT_FALSE(window->m_bStreaming.load());
}

TEST_F(MainFrameRoomService, KickAndWarningPagesLoadOnlyFromTheServiceOrigin)
{
	BuildSignedIn();
	SetLiveWebOriginHook([] { return QString::fromUtf8(getenv("TAVI_LIVE_WEB_ORIGIN")); });
	const std::string origin = getenv("TAVI_LIVE_WEB_ORIGIN");
	// A default QSize is invalid, so a valid one tells the waits below that a box with a web view
	// has been seen. It has to be reset before each box that is checked for a page.
	QSize viewSize;
	double zoom = 0;
	QString texts;
	bool markupPlain = false;
	QTimer poll;
	// Looks for visible message boxes every 20 ms, notes the web view's size and zoom and the
	// labels' texts, then closes the box. A timer also fires while a box runs its own event loop,
	// so it can close one that blocks its caller. Label texts add up over several boxes until they
	// are cleared.
	QObject::connect(&poll, &QTimer::timeout, [&]() {
		for (QWidget *widget : QApplication::topLevelWidgets()) {
			auto *box = qobject_cast<TAVIMessageBox *>(widget);
			// A closed box can remain among the top-level widgets until it is deleted, and must
			// not be read a second time.
			if (!box || !box->isVisible())
				continue;
			if (auto *view = box->findChild<QWebEngineView *>("web_view")) {
				viewSize = view->size();
				zoom = view->zoomFactor();
			}
			for (QLabel *label : box->findChildren<QLabel *>()) {
				texts += label->text();
				if (label->text().contains("<i>"))
					markupPlain = label->textFormat() == Qt::PlainText;
			}
			box->close();
		}
	});
	poll.start(20);

	ASSERT_TRUE(SendRaw(
	    Kick(4, kHost, kRoom, ",\"kickUrl\":\"" + origin + "/kick.html\",\"ratio\":0.5")));
	ASSERT_TRUE(WaitFor([&] { return viewSize.isValid(); }));
	// With ratio 0.5 the page is half as high as it is wide: 300 * 0.5 = 150.
	EXPECT_EQ(viewSize, QSize(300, 150));
	EXPECT_NEAR(zoom, 0.4, 1e-6);

	// Forgets the first page, so that a size still invalid after the next box proves that box had
	// no web view.
	viewSize = QSize();
	ASSERT_TRUE(SendRaw(Kick(4, kHost, kRoom,
				 ",\"kickUrl\":\"https://elsewhere.test/kick.html\",\"ratio\":0.5,"
				 "\"kickText\":\"被踢出直播间\"")));
	// The text shows that the second box has been read. The poll looks for the web view before the
	// labels of the same box, so the size check that follows needs no further wait.
	ASSERT_TRUE(WaitFor([&] { return texts.contains(QString::fromUtf8("被踢出直播间")); }));
	EXPECT_FALSE(viewSize.isValid()) << "another origin is not loaded";

	WarningWindow warning;
	warning.action.url = origin + "/warn.html";
	warning.action.t = "警告";
	// The queued call copies its argument and runs the slot from the event loop, so the test goes
	// on to its wait while the box is up. The size is still invalid here from the reset before the
	// refused page.
	QMetaObject::invokeMethod(window, "on_warning_notice", Qt::QueuedConnection,
				  Q_ARG(WarningWindow, warning));
	ASSERT_TRUE(WaitFor([&] { return viewSize.isValid(); }));
	// The warning sets no ratio, and its page is expected at 300 by 350.
	EXPECT_EQ(viewSize, QSize(300, 350));
	EXPECT_NEAR(zoom, 0.35, 1e-6);

	// Drops the texts of the earlier boxes, so what is found next belongs to the tips.
	texts.clear();
	SuspendTips tips;
	tips.items.resize(2);
	tips.items[0].title = "<i>提示</i>";
	tips.items[0].desc = "第一条";
	tips.items[1].title = "t2";
	tips.items[1].desc = "第二条";
	QMetaObject::invokeMethod(window, "on_suspendTips", Qt::QueuedConnection,
				  Q_ARG(SuspendTips, tips));
	ASSERT_TRUE(WaitFor([&] { return texts.contains(QString::fromUtf8("第一条")); }));
	EXPECT_TRUE(markupPlain) << "the service's title is shown as plain text";
	// The poll gathers all labels of a box in one pass, so a second tip in the same box would
	// already be in the texts.
	EXPECT_FALSE(texts.contains(QString::fromUtf8("第二条")));
	SetLiveWebOriginHook(nullptr);
}

TEST_F(MainFrameRoomService, AHigherProfileVersionAsksForThePhoneLiveAndWarns)
{
	BuildSignedIn();
	window->m_bStreaming = true;
	StandInScript phone;
	phone.path = "/zub/room/phoneInfo";
	phone.body = "{\"ec\":0,\"data\":{\"status\":1}}";
	ASSERT_TRUE(service->script(phone));

	// The first 5 is recorded, the repeated 5 is not higher, and 4 is lower, so none of the three
	// may ask for the phone's state.
	window->on_version_update(5);
	window->on_version_update(5);
	window->on_version_update(4);
	// A barrier: the chat text is queued behind whatever the three calls put on the work pool, so
	// once it has been sent, a request they caused would be in the journal.
	window->on_send_chat_message(false, "barrier");
	ASSERT_TRUE(WaitFor([&] { return panels.Sent().contains("barrier"); }));
	// Compared with zero and not with an earlier count, so this relies on no other test of the
	// suite having caused the request before.
	const size_t phones = Requests("/zub/room/phoneInfo");
	EXPECT_EQ(phones, 0u) << "the first version is only recorded";

	// 6 is above the recorded 5: one request goes out, the scripted status 1 comes back, and the
	// box warns of a second live.
	const AnsweredBox box = AnswerNextBox([&] { window->on_version_update(6); });
	ASSERT_TRUE(box.seen);
	EXPECT_NE(box.text.toStdString().find("重复开播"), std::string::npos);
	EXPECT_EQ(Requests("/zub/room/phoneInfo"), 1u);
}

TEST_F(MainFrameRoomService, TheCompanionStartsWithItsSettingsAndReceivesTheCommands)
{
	CountingLauncher launcher;
	VoteCompanionSeamSlot::Install(&launcher);
	BuildSignedIn();
	SslEchoServer *server = CIMtavi::Instance()->LocalServer();
	ASSERT_NE(server, nullptr);
	ASSERT_TRUE(server->IsListening());
	// Named after the test's profile, so the companion's record is not mixed with that of another
	// profile.
	const std::string record = profileDir + "-companion.txt";
	const std::string recordPath = (ConfigRoot() / record).string();
	// Set before the start, because the companion is a separate process and takes its environment
	// at launch. The port is known only once the local server listens.
	setenv("TAVI_TEST_COMPANION_RECORD", recordPath.c_str(), 1);
	setenv("TAVI_TEST_PLUG_PORT", std::to_string(server->Port()).c_str(), 1);

	window->on_signal_start_clicked(1, 2, 3, 0, 100);
	ASSERT_TRUE(WaitFor([&] { return server->ClientCount() == 1; }));
	std::vector<std::string> lines = ReadLines(recordPath);
	// The five settings, the working directory and the token make seven lines. The companion has
	// to write them before it connects, since the client count above is the only thing waited for.
	const std::vector<std::string> start(lines.begin(), lines.begin() + 7);
	EXPECT_EQ(start, (std::vector<std::string>{
			     "arg:1", "arg:2", "arg:3", "arg:0", "arg:100",
			     "cwd:" + QCoreApplication::applicationDirPath().toStdString(),
			     "token:" + CIMtavi::PlugToken()}));
	window->on_signal_start_clicked(1, 2, 3, 0, 100);
	EXPECT_EQ(launcher.starts, 1) << "a second start while it runs starts nothing";

	window->on_signal_add_clicked(2, 5);
	window->on_signal_sub_clicked(3, 1);
	window->on_signal_note_clicked(4);
	window->on_signal_timer_start_clicked(60);
	window->on_signal_timer_stop_clicked();
	/* By name from another thread, as the names are meant to be used. */
	std::thread([this] {
		EXPECT_TRUE(QMetaObject::invokeMethod(window, "on_signal_clear_clicked",
						      Qt::QueuedConnection));
	}).join();
	// Compared as whole lines, so the order of the keys in the JSON counts as well as the values.
	const std::vector<std::string> commands = {
	    "text:{\"Message.Control.data\":{\"teams\":2,\"packets\":5},\"type\":\"plug_add_"
	    "packets\"}",
	    "text:{\"Message.Control.data\":{\"teams\":3,\"packets\":1},\"type\":\"plug_sub_"
	    "packets\"}",
	    "text:{\"Message.Control.data\":{\"plug_note_color\":4},\"type\":\"plug_note_color\"}",
	    "text:{\"Message.Control.data\":{\"max_time\":60},\"type\":\"plug_timer_start\"}",
	    "text:{\"Message.Control.data\":{},\"type\":\"plug_timer_stop\"}",
	    "text:{\"Message.Control.data\":{},\"type\":\"plug_clear\"}",
	};
	// Picks out the commands by their key; the start lines and forwarded room texts in the same
	// record are left aside.
	auto commandLines = [&]() {
		std::vector<std::string> found;
		for (const std::string &line : ReadLines(recordPath))
			if (line.find("Message.Control.data") != std::string::npos)
				found.push_back(line);
		return found;
	};
	// Waits for at least six, so a surplus command fails the comparison below and shows its text
	// instead of ending in a timeout.
	ASSERT_TRUE(WaitFor([&] { return commandLines().size() >= commands.size(); }));
	EXPECT_EQ(commandLines(), commands);

	/* Paused, a room text is not forwarded; resumed, the next one is. */
	auto forwarded = [&](const std::string &text) {
		for (const std::string &line : ReadLines(recordPath))
			if (line.rfind("text:", 0) == 0 && line.find(text) != std::string::npos)
				return true;
		return false;
	};
	window->on_signal_pause_event(true);
	ASSERT_TRUE(room.Send("v1", ChatUnit("while paused")));
	ASSERT_TRUE(Delivered("while paused"));
	// A command still goes out while paused and serves as a barrier. When this seventh command is
	// in the record, a room text forwarded before it would be there too.
	window->on_signal_clear_clicked();
	ASSERT_TRUE(WaitFor([&] { return commandLines().size() == commands.size() + 1; }));
	EXPECT_FALSE(forwarded("while paused"));
	window->on_signal_pause_event(false);
	ASSERT_TRUE(room.Send("v1", ChatUnit("after resuming")));
	ASSERT_TRUE(WaitFor([&] { return forwarded("after resuming"); }, 30000));

	/* The window's end says "plug_stop" before the companion goes. */
	Destroy();
	// Read once without waiting, so Destroy must not return before the companion has recorded the
	// closing command.
	lines = ReadLines(recordPath);
	EXPECT_EQ(CountOf(lines, "text:{\"Message.Control.data\":{},\"type\":\"plug_stop\"}"), 1)
	    << "the companion saw the closing command";
	// A single "started" line for the whole test confirms the launcher's count from the
	// companion's side.
	EXPECT_EQ(CountOf(lines, "started"), 1);
}

TEST_F(MainFrameRoomService, ToolsRefuseSettingsWhileLiveAndAddTheChosenFilm)
{
	MoviePicker picker;
	LiveToolsSeamSlot::Install(&picker);
	BuildSignedIn();

	window->m_bStreaming = true;
	const AnsweredBox refused =
	    AnswerNextBox([&] { window->on_interactive_setting_clicked(); });
	ASSERT_TRUE(refused.seen);
	EXPECT_NE(refused.text.toStdString().find("请关闭直播再打开设置"), std::string::npos);
	window->m_bStreaming = false;

	ASSERT_TRUE(WaitFor([&] { return window->m_movieList != nullptr; }));
	window->on_tavi_movie_clicked();
	EXPECT_EQ(picker.shown, 1);
	EXPECT_TRUE(WaitFor(
	    [&] {
		    // Both parts must be in one entry: the add command and the chosen film's id used as
		    // the name.
		    for (const StandInMediaLog &entry : service->media_log())
			    if (entry.body.find("add_peinikan") != std::string::npos &&
				entry.body.find("name:mv-7") != std::string::npos)
				    return true;
		    return false;
	    },
	    20000));

	// Releases the window's reference and clears the pointer, so the window sees no list and does
	// not touch the released one.
	zub_data_array_release(window->m_movieList);
	window->m_movieList = nullptr;
	const AnsweredBox empty = AnswerNextBox([&] { window->on_tavi_movie_clicked(); });
	ASSERT_TRUE(empty.seen);
	EXPECT_NE(empty.text.toStdString().find("暂无可播放片源"), std::string::npos);
	// Still 1 from the first click: without a list the picker is not opened.
	EXPECT_EQ(picker.shown, 1);
}

TEST_F(MainFrameRoomService, SignedOutTheChatSwitchOnlyAsksForTheSignIn)
{
	// Undoes the signed-in state from SetUp before the window is built. BuildSignedIn cannot be
	// used here, as it requires an IM client.
	chatRoomManager::get_instance().SetLoginStatus(false);
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(CIMtavi::Instance(), nullptr) << "no IM client without an account";
	// The visibility is noted first, because the test is about the click changing nothing,
	// whatever the initial state is.
	const bool columnHidden = window->m_rightColumn->isHidden();
	const bool floatHidden = window->m_floatChat->isHidden();
	window->on_interactive_chat_clicked();
	EXPECT_EQ(panels.headClicks, 1);
	EXPECT_EQ(window->m_rightColumn->isHidden(), columnHidden);
	EXPECT_EQ(window->m_floatChat->isHidden(), floatHidden);
}

TEST_F(MainFrameRoomService, AKickEndsAShowPushedToNginx)
{
	NginxRtmp nginx(ConfigRoot().parent_path().string());
	ASSERT_TRUE(nginx.start());
	ASSERT_TRUE(service->set_ingest_port(nginx.port()));
	ASSERT_TRUE(ScriptShowReplies(*service));
	BuildSignedIn();
	config_set_int(Global(), "General", "LinkMode", 1);
	config_set_int(Global(), "General", "GroupNode", 0);
	const size_t downs = Requests("/zub/live/streamDown");

	/* Live as from "--startstreaming": the push reaches nginx and frames are recorded. */
	window->StartFromCommandLine();
	ASSERT_TRUE(window->m_bStreaming.load());
	// The name is not known in advance, so an empty one is passed and the published name comes
	// back; it stays empty if nothing is published within 30 seconds.
	const std::string name = WaitPublished(nginx, std::string(), 30000);
	ASSERT_FALSE(name.empty()) << "the show reaches nginx";
	// Ten recorded packets prove that video has arrived, so the kick ends a running show and not
	// one still connecting.
	ASSERT_TRUE(WaitFor([&] { return nginx.recorded_video_packets(name) >= 10; }, 30000));
	ASSERT_TRUE(window->m_bStreaming.load());
	EXPECT_EQ(Requests("/zub/live/streamDown"), downs);

	const AnsweredBox box = AnswerNextBox([&] {
		ASSERT_TRUE(SendRaw(
		    Kick(4, kHost, kRoom, ",\"kickText\":\"违规下播\",\"title\":\"下播通知\"")));
	});
	ASSERT_TRUE(box.seen);
	EXPECT_NE(box.text.toStdString().find("下播通知"), std::string::npos)
	    << box.text.toStdString();
	EXPECT_NE(box.text.toStdString().find("违规下播"), std::string::npos)
	    << box.text.toStdString();
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");

	/* The stop reports the pushed stream's name, nginx's publishing session ends, and the
	 * recording holds the show up to the kick. */
	ASSERT_TRUE(WaitFor([&] { return Requests("/zub/live/streamDown") == downs + 1; }, 20000));
	std::string reported;
	// Keeps the last match, because the journal may also hold reports from earlier tests.
	for (const StandInRequest &r : service->journal())
		if (r.target.rfind("/zub/live/streamDown", 0) == 0)
			reported = r.target;
	// The closing "&" makes the whole name match, so a longer name with the same beginning is not
	// accepted.
	EXPECT_NE(reported.find("name=" + name + "&"), std::string::npos) << reported;
	EXPECT_TRUE(nginx.wait_sessions_ended(1, 20000)) << "the publish ends with the kick";
	EXPECT_TRUE(WaitFor([&] { return !window->m_bStreaming.load(); }, 20000));
	EXPECT_GE(nginx.recorded_video_packets(name), 10);
	EXPECT_EQ(nginx.log_count("publish: name='" + name + "'"), 1) << "no second publish";
}
