/* Going live from CMainFrame on the normal route while the live-service stand-in misbehaves
 * (error statuses, bodies that are not JSON or hold the wrong types, cut, dropped and late
 * replies) and with push addresses that are no RTMP ingest: the show stays in the host's
 * hands.  The window keeps answering, the host sees a message, nothing is reported live
 * that nginx-rtmp did not receive, and "结束直播" ends a running push at once, also while
 * stream-up hangs or stream-down is answered late; each show is reported ended once. */
#include "mainframe-live-test.h"

#include "normal-video-mode.h"
#include "peer-process.h"
#include "seams/account-calls.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <algorithm>
#include <set>

using namespace mainframetest;

namespace
{

constexpr const char *kSessionEnd = " disconnect, client:";

class MainFrameLiveFaults : public MainFrameLiveIngest
{
      protected:
	void SetUp() override
	{
		MainFrameLiveIngest::SetUp();
		/* The host answers every prompt long before its count-down would retry. */
		CMainFrame::SetPromptSeconds(60);
	}

	/* Every script replaced by the show's replies. */
	void Rescript(LiveServiceRunner &service)
	{
		ASSERT_EQ(service.control("DELETE", "/scripts", "", service.token()), 200);
		ASSERT_TRUE(ScriptShowReplies(service));
	}

	/* Presses the start button and starts a video show from the start-live dialog; the
	 * texts of the boxes shown before the dialog (answered "确定"). */
	std::string GoLive()
	{
		std::string boxes;
		ModalAnswers answers([&](QWidget *modal) {
			auto *start = modal->findChild<QPushButton *>("start_live_btn");
			if (!start) {
				boxes += LabelTexts(modal);
				EXPECT_TRUE(ClickButton(modal, "确定"));
				return;
			}
			modal->findChild<QRadioButton *>("video_normal_rb")->click();
			modal->findChild<QCheckBox *>("kai_qi_tuan_bo_cb")->setChecked(false);
			auto *title = modal->findChild<QLineEdit *>("title_le");
			if (title->text().isEmpty())
				title->setText(QString::fromUtf8("今晚"));
			QTest::mouseClick(start, Qt::LeftButton);
		});
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
		return boxes;
	}

	/* The service's plain success on path, answered delayMs late. */
	static bool ScriptLateSuccess(LiveServiceRunner &service, const char *path, int delayMs)
	{
		StandInScript late;
		late.path = path;
		late.body = "{\"ec\":0,\"em\":\"\",\"data\":{}}";
		late.delay_ms = delayMs;
		return service.script(late);
	}

	/* The push ended at nginx: one more session ended than before, promptly.  A stop
	 * that waits for the service's late answer, or a push that goes on, takes 10 s and
	 * more; a busy machine adds a second or two to a prompt one. */
	bool PushEndsPromptly(int endedBefore)
	{
		return WaitFor([&] { return nginx.log_count(kSessionEnd) > endedBefore; }, 5000);
	}

	/* Every stream-up of the journal names a stream that nginx received. */
	::testing::AssertionResult StreamUpsWereAllPushed(const LiveServiceRunner &service)
	{
		for (const StandInRequest &r : Requests(service, "/zub/live/streamUp")) {
			const std::string name = QueryValue(r, "name");
			if (name.empty() || nginx.log_count("publish: name='" + name + "'") == 0)
				return ::testing::AssertionFailure()
				       << "stream-up of \"" << name
				       << "\", which nginx never received";
		}
		return ::testing::AssertionSuccess();
	}
};

/* A querypub reply with every field the query needs and this push URL. */
std::string QuerypubReply(const std::string &pushUrl)
{
	return "{\"ec\":0,\"em\":\"\",\"data\":{\"active_intsec\":5,\"logup_intsec\":30,"
	       "\"radioHQEnable\":1,\"publisher\":{\"pushUrl\":\"" +
	       pushUrl + "\",\"pushType\":1,\"provider\":\"0\"}}}";
}

} // namespace

TEST_F(MainFrameLiveFaults, EndingTheShowStopsThePushAtOnceWhileStreamUpHangs)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	/* Stream-up answered late on both hosts: later than the client waits (3 s), which
	 * is all a reply 30 s late shows too. */
	ASSERT_TRUE(ScriptLateSuccess(service, "/zub/live/streamUp", 8000));

	GoLive();
	ASSERT_TRUE(window->m_bStreaming.load());
	QElapsedTimer show;
	show.start();
	const std::string name = WaitPublished();
	ASSERT_FALSE(name.empty());
	ASSERT_TRUE(WaitFor([&] { return nginx.recorded_video_packets(name) >= 25; }, 20000));
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/streamUp", 1));

	GuiProbe probe;
	const int ended = nginx.log_count(kSessionEnd);
	double seconds = 0;
	{
		ModalAnswers answers([&](QWidget *box) {
			seconds = show.elapsed() / 1000.0;
			EXPECT_TRUE(ClickButton(box, "结束直播"));
		});
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
	}
	EXPECT_TRUE(PushEndsPromptly(ended)) << "the push went on after the show ended";
	EXPECT_LT(probe.Worst(), kAnswerBoundMs);
	ASSERT_TRUE(WaitForRequests(service, "/zub/live/streamDown", 1));
	EXPECT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }));
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");

	/* The recording holds the show up to the end (and a second for the stop). */
	ASSERT_TRUE(nginx.wait_sessions_ended(1, 15000));
	const double recorded =
	    atof(peer::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
			    "csv=p=0", nginx.recording(name)})
		     .output.c_str());
	EXPECT_GE(recorded, 0.5);
	EXPECT_LE(recorded, seconds + 1.0);
	/* Still hanging or not, no report of the ended show keeps the next show waiting. */
	probe.Reset();
	GoLive();
	EXPECT_TRUE(window->m_bStreaming.load());
	EXPECT_LT(probe.Worst(), kAnswerBoundMs);
	const std::string next = WaitPublished(name);
	EXPECT_FALSE(next.empty());
	{
		ModalAnswers answers(
		    [&](QWidget *box) { EXPECT_TRUE(ClickButton(box, "结束直播")); });
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
	}
	EXPECT_TRUE(PushEndsPromptly(ended + 1));
	EXPECT_LT(probe.Worst(), kAnswerBoundMs);
}

/* The button says "开始直播" from the moment the host ends the show, also while the show's
 * end is still being reported: the clock's next tick must not put the show's time back on
 * it (it stayed there when the report took longer than a tick). */
TEST_F(MainFrameLiveFaults, TheButtonKeepsItsIdleTextWhileTheEndOfTheShowIsReportedLate)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	ASSERT_TRUE(ScriptLateSuccess(service, "/zub/live/streamDown", 2500));

	GoLive();
	ASSERT_TRUE(window->m_bStreaming.load());
	ASSERT_FALSE(WaitPublished().empty());
	const QRegularExpression clock("^\\d\\d:\\d\\d:\\d\\d$");
	ASSERT_TRUE(WaitFor([&] { return clock.match(window->m_liveButton->text()).hasMatch(); }))
	    << window->m_liveButton->text().toStdString();

	{
		ModalAnswers answers(
		    [&](QWidget *box) { EXPECT_TRUE(ClickButton(box, "结束直播")); });
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
	}
	/* Every text the button shows until a while after the report has ended. */
	std::set<std::string> texts;
	QElapsedTimer after;
	const auto watch = [&] {
		texts.insert(window->m_liveButton->text().toStdString());
		if (window->m_bStreaming.load())
			after.restart();
		return false;
	};
	after.start();
	WaitFor([&] { return watch() || (!window->m_bStreaming.load() && after.elapsed() > 1500); },
		30000);
	EXPECT_FALSE(window->m_bStreaming.load());
	EXPECT_EQ(texts, std::set<std::string>{"开始直播"});
	EXPECT_EQ(Requests(service, "/zub/live/streamDown").size(), 1u);
}

/* The failure prompt's "结束直播" while the service answers the show's end 30 s late on
 * every host: the window keeps answering and the push ends at once; the end is told on
 * the work pool, within the client's own bounds. */
TEST_F(MainFrameLiveFaults, ThePromptsEndOfShowKeepsTheWindowAnsweringWhileStreamDownIsLate)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	ASSERT_TRUE(ScriptLateSuccess(service, "/zub/live/streamDown", 30000));

	GoLive();
	ASSERT_TRUE(window->m_bStreaming.load());
	const std::string name = WaitPublished();
	ASSERT_FALSE(name.empty());
	ASSERT_TRUE(WaitFor([&] { return nginx.recorded_video_packets(name) >= 10; }, 20000));

	GuiProbe probe;
	const int ended = nginx.log_count(kSessionEnd);
	{
		ModalAnswers answers(
		    [&](QWidget *box) { EXPECT_TRUE(ClickButton(box, "结束直播")); });
		window->popUpPrompt(QString::fromUtf8("推流失败"));
	}
	EXPECT_LT(probe.Worst(), kAnswerBoundMs) << "the window stopped answering";
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");
	EXPECT_TRUE(PushEndsPromptly(ended)) << "the push went on after the show ended";
	EXPECT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }, 15000));
	EXPECT_LT(probe.Worst(), kAnswerBoundMs) << "the window stopped answering";
	RecordProperty("longest_unanswered_ms", std::to_string(probe.Worst()));
}

/* One show, one stream-down: the button's "结束直播" and the prompt's each tell the
 * service once, and a close after them tells it nothing more. */
TEST_F(MainFrameLiveFaults, EachShowIsReportedEndedOnceWhicheverWayItEndsAndTheCloseAddsNone)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));

	GoLive();
	const std::string first = WaitPublished();
	ASSERT_FALSE(first.empty());
	{
		ModalAnswers answers(
		    [&](QWidget *box) { EXPECT_TRUE(ClickButton(box, "结束直播")); });
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
	}
	ASSERT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }));

	GoLive();
	const std::string second = WaitPublished(first);
	ASSERT_FALSE(second.empty());
	{
		ModalAnswers answers(
		    [&](QWidget *box) { EXPECT_TRUE(ClickButton(box, "结束直播")); });
		window->popUpPrompt(QString::fromUtf8("推流失败"));
	}
	ASSERT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }));

	EXPECT_TRUE(window->close());
	std::vector<std::string> names;
	for (const StandInRequest &r : Requests(service, "/zub/live/streamDown"))
		names.push_back(QueryValue(r, "name"));
	EXPECT_EQ(names, (std::vector<std::string>{first, second}));
}

TEST_F(MainFrameLiveFaults, EveryServiceFaultLeavesTheShowInTheHostsHands)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	const int closedPort = peer::free_port();
	const std::string file = nginx.dir() + "/not-a-push.flv";

	const std::string queryFailed = "获取房间信息失败，请重新开播";
	/* The preparation's box: "开播信息获取失败，请重新开播" for an error status, its parse
	 * error ("获取开播信息失败，请重新开播") for the others. */
	const std::string prepareFailed = "请重新开播";
	const std::string streamStateFailed = "设置开播状态失败，请检查网络或重新推流";
	const std::string pushFailed = "当前网络状况不佳，是否继续直播？";
	enum class Then {
		prompt,     /* a prompt ends the show; nothing was pushed */
		pushPrompt, /* the push runs, a prompt ends the show */
		live,       /* the show goes live; the start button ends it */
	};
	struct Case {
		const char *name;
		const char *path; /* the faulty path; nullptr: none */
		StandInScript fault;
		std::string message; /* a text the host sees */
		Then then;
		bool closedIngest = false;
	};
	const auto fault = [](int status, const std::string &body, int delay = 0, bool drop = false,
			      long cut = -1) {
		StandInScript s;
		s.status = status;
		s.body = body;
		s.delay_ms = delay;
		s.drop = drop;
		s.cut_after = cut;
		return s;
	};
	const std::string ok = "{\"ec\":0,\"em\":\"\",\"data\":{}}";
	/* Late: beyond the client's 3 s bound, which is all a 30 s delay shows too. */
	const int lateMs = 4000;
	const std::string goodQuery =
	    QuerypubReply("rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live/cut");
	const Case cases[] = {
	    {"query 500", "/zub/live/querypub", fault(500, "{\"ec\":500}"), queryFailed,
	     Then::prompt},
	    {"query not JSON", "/zub/live/querypub", fault(200, "<html>busy</html>"), queryFailed,
	     Then::prompt},
	    {"query wrong types", "/zub/live/querypub",
	     fault(200, "{\"ec\":0,\"data\":{\"radioHQEnable\":1,\"publisher\":{\"pushUrl\":"
			"12345,\"pushType\":\"1\"}}}"),
	     queryFailed, Then::prompt},
	    {"query cut", "/zub/live/querypub", fault(200, goodQuery, 0, false, 20), queryFailed,
	     Then::prompt},
	    {"query dropped", "/zub/live/querypub", fault(200, "", 0, true), queryFailed,
	     Then::prompt},
	    {"query late", "/zub/live/querypub", fault(200, goodQuery, lateMs), queryFailed,
	     Then::prompt},
	    {"file address", "/zub/live/querypub", fault(200, QuerypubReply("file://" + file)),
	     queryFailed, Then::prompt},
	    {"HTTP address", "/zub/live/querypub",
	     fault(200,
		   QuerypubReply("http://127.0.0.1:" + std::to_string(closedPort) + "/live/x")),
	     queryFailed, Then::prompt},
	    {"closed ingest port", nullptr, {}, pushFailed, Then::prompt, true},
	    {"prepare 500", "/zub/live/prepare", fault(500, "{\"ec\":500}"), prepareFailed,
	     Then::live},
	    {"prepare not JSON", "/zub/live/prepare", fault(200, "<html>busy</html>"),
	     prepareFailed, Then::live},
	    {"prepare wrong types", "/zub/live/prepare",
	     fault(200, "{\"ec\":\"0\",\"data\":[1,2]}"), prepareFailed, Then::live},
	    {"prepare cut", "/zub/live/prepare",
	     fault(200, "{\"ec\":0,\"data\":{\"link", 0, false, 10), prepareFailed, Then::live},
	    {"prepare dropped", "/zub/live/prepare", fault(200, "", 0, true), prepareFailed,
	     Then::live},
	    {"prepare late", "/zub/live/prepare", fault(200, ok, lateMs), prepareFailed,
	     Then::live},
	    {"stream-up 500", "/zub/live/streamUp", fault(500, "{\"ec\":500}"), streamStateFailed,
	     Then::pushPrompt},
	    {"stream-up not JSON", "/zub/live/streamUp", fault(200, "<html>busy</html>"),
	     streamStateFailed, Then::pushPrompt},
	    {"stream-up wrong types", "/zub/live/streamUp", fault(200, "{\"ec\":\"ok\"}"),
	     streamStateFailed, Then::pushPrompt},
	    {"stream-up cut", "/zub/live/streamUp", fault(200, ok, 0, false, 5), streamStateFailed,
	     Then::pushPrompt},
	    {"stream-up dropped", "/zub/live/streamUp", fault(200, "", 0, true), streamStateFailed,
	     Then::pushPrompt},
	    {"stream-up late", "/zub/live/streamUp", fault(200, ok, lateMs), streamStateFailed,
	     Then::pushPrompt},
	};

	GuiProbe probe;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_NO_FATAL_FAILURE(Rescript(service));
		ASSERT_TRUE(service.set_ingest_port(c.closedIngest ? closedPort : nginx.port()));
		if (c.path) {
			StandInScript s = c.fault;
			s.path = c.path;
			ASSERT_TRUE(service.script(s));
		}
		const int published = nginx.log_count("publish: name=");
		const int ended = nginx.log_count(kSessionEnd);
		const std::string lastName = PushedStreamName();
		probe.Reset();

		std::string seen = GoLive();
		ASSERT_TRUE(window->m_bStreaming.load());
		bool pushed = false;
		if (c.then == Then::live) {
			/* No prompt: the show goes live whatever the preparation said. */
			std::string prompts;
			std::string name;
			{
				ModalAnswers answers([&](QWidget *box) {
					prompts += LabelTexts(box);
					EXPECT_TRUE(ClickButton(box, "结束直播"));
				});
				name = WaitPublished(lastName);
				pushed =
				    !name.empty() && nginx.log_count("publish: name=") > published;
			}
			EXPECT_EQ(prompts, "");
			EXPECT_TRUE(pushed);
			EXPECT_TRUE(WaitFor([&] {
				for (const StandInRequest &r :
				     Requests(service, "/zub/live/streamUp"))
					if (QueryValue(r, "name") == name)
						return true;
				return false;
			}));
			ModalAnswers answers(
			    [&](QWidget *box) { EXPECT_TRUE(ClickButton(box, "结束直播")); });
			QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
		} else {
			/* The prompt; "结束直播" as soon as it shows. */
			int prompts = 0;
			ModalAnswers answers([&](QWidget *box) {
				prompts++;
				seen += LabelTexts(box);
				pushed = nginx.log_count("publish: name=") > published;
				EXPECT_TRUE(ClickButton(box, "结束直播"));
			});
			ASSERT_TRUE(WaitFor([&] { return prompts == 1; }, 30000));
		}
		EXPECT_NE(seen.find(c.message), std::string::npos) << seen;
		EXPECT_EQ(pushed, c.then != Then::prompt);
		if (pushed) {
			EXPECT_TRUE(PushEndsPromptly(ended))
			    << "the push went on after the show ended";
		}
		EXPECT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }));
		EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");
		EXPECT_LT(probe.Worst(), kAnswerBoundMs) << "the window stopped answering";
	}

	/* Each start task ended with its case (the prompt came from its end, or the show
	 * was stopped); a moment for a report still on its way, then: nothing was reported
	 * live that nginx did not receive, and no push went elsewhere. */
	WaitFor([] { return false; }, 500);
	EXPECT_TRUE(StreamUpsWereAllPushed(service));
	struct stat st;
	EXPECT_NE(stat(file.c_str(), &st), 0) << "nothing written to the file address";
}

/* After the prompt's "结束直播", while the service takes long over the show's end, every
 * control goes by the host's end: the button's press offers the next show (not the end of
 * this one), and the close goes on within its bound instead of asking for the show's
 * end. */
TEST_F(MainFrameLiveFaults, AfterThePromptsEndTheControlsTreatTheShowAsEndedWhileItsEndIsReported)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	ASSERT_TRUE(ScriptLateSuccess(service, "/zub/live/streamDown", 30000));

	GoLive();
	ASSERT_FALSE(WaitPublished().empty());
	{
		ModalAnswers answers(
		    [&](QWidget *box) { EXPECT_TRUE(ClickButton(box, "结束直播")); });
		window->popUpPrompt(QString::fromUtf8("推流失败"));
	}
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");
	/* The case at hand: the end is still being reported (the client waits 3 s). */
	ASSERT_TRUE(window->m_bStreaming.load());

	std::string boxes;
	bool startDialog = false;
	{
		ModalAnswers answers([&](QWidget *modal) {
			if (modal->findChild<QPushButton *>("start_live_btn")) {
				startDialog = true;
				static_cast<QDialog *>(modal)->reject();
				return;
			}
			boxes += LabelTexts(modal);
			EXPECT_TRUE(ClickButton(modal, "继续直播"));
		});
		QTest::mouseClick(window->m_liveButton, Qt::LeftButton);
	}
	EXPECT_TRUE(startDialog) << "the button did not offer the next show";
	EXPECT_EQ(boxes, "");
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");

	SetExitTipCall([](QWidget *) {
		ExitChoice choice;
		choice.accepted = true;
		return choice;
	});
	struct Restore {
		~Restore() { SetExitTipCall(nullptr); }
	} restore;
	QElapsedTimer closing;
	closing.start();
	{
		ModalAnswers answers([&](QWidget *box) {
			boxes += LabelTexts(box);
			EXPECT_TRUE(ClickButton(box, "确定"));
		});
		window->on_close_clicked();
	}
	EXPECT_EQ(boxes, "") << "the close was refused";
	EXPECT_FALSE(window->isVisible());
	/* It waits for the report at most its 3 s bound; generous for a busy machine, far
	 * below the report's 30 s. */
	EXPECT_LT(closing.elapsed(), 12000);
	/* The report went out (the stand-in journals it only with its late reply). */
	EXPECT_NE(log.dump().find("/zub/live/streamDown"), std::string::npos);
}

/* Failures that come while the push-failure prompt is open join it: one box, and the
 * host's "结束直播" in it ends the show for good.  No count-down restarts it, the service
 * hears one stream-down, and nothing is pushed again. */
TEST_F(MainFrameLiveFaults, FailuresWhileThePromptIsOpenJoinItAndTheHostsEndStands)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(StartWithIngest(service));
	GoLive();
	ASSERT_FALSE(WaitPublished().empty());
	const size_t queries = Requests(service, "/zub/live/querypub").size();
	const int published = nginx.log_count("publish: name=");
	CMainFrame::SetPromptSeconds(2);

	const auto fail = [this](const char *text) {
		QMetaObject::invokeMethod(window, "popUpPrompt", Qt::QueuedConnection,
					  Q_ARG(QString, QString::fromUtf8(text)));
	};
	int prompts = 0;
	bool ended = false;
	{
		/* The first prompt: two more failures while it is open, then the host's end in
		 * the box on top; any other box is left to its count-down. */
		ModalAnswers answers([&](QWidget *) {
			if (++prompts > 1)
				return;
			fail("推流失败");
			fail("");
			QTimer::singleShot(600, [&] {
				if (QWidget *top = QApplication::activeModalWidget())
					ended = ClickButton(top, "结束直播");
			});
		});
		fail("推流失败");
		/* Past every count-down a box could have. */
		WaitFor([] { return false; }, 600 + 3 * 2000 + 2000);
	}
	EXPECT_TRUE(ended);
	EXPECT_EQ(prompts, 1) << "a prompt opened inside another";
	EXPECT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }, 15000));
	EXPECT_EQ(window->m_liveButton->text().toStdString(), "开始直播");
	EXPECT_EQ(Requests(service, "/zub/live/querypub").size(), queries)
	    << "the show started again by itself";
	EXPECT_EQ(nginx.log_count("publish: name="), published);
	EXPECT_TRUE(WaitForRequests(service, "/zub/live/streamDown", 1));
	WaitFor([] { return false; }, 1000);
	EXPECT_EQ(Requests(service, "/zub/live/streamDown").size(), 1u);
	EXPECT_TRUE(log.has_prefix(300, "popUpPrompt: a prompt is open, the failure joins it"));
}
