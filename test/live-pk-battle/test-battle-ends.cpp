/* The display's poll, its six ends and the quit retry, the opponent's stop, play again
 * and the notices, against the stand-in's journal on the scaled clock. */
#include "display-fixture.h"

#include "config-dirs.h"
#include "pk-seat-widgets.h"
#include "pk-top-widgets.h"
#include "widget-test.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

using namespace battletest;

namespace
{

using EndTest = DisplayTest;

const char kQuit[] = "/zub/arena/quit";
const char kRoundInfo[] = "/zub/arena/getRoundPkInfo";

/* The paths of the journal's battle requests in order. */
std::vector<std::string> Order(LiveServiceRunner &ls)
{
	std::vector<std::string> out;
	// A target without a query gives npos, and substr then keeps all of it.
	for (const StandInRequest &r : ls.journal())
		if (r.method == "POST")
			out.push_back(r.target.substr(0, r.target.find('?')));
	return out;
}

/* Quits succeed unless a test scripts otherwise (a failed one is retried). */
void QuitsSucceed(LiveServiceRunner &ls)
{
	StandInScript s;
	s.method = "POST";
	s.path = kQuit;
	s.body = R"({"ec":0})";
	ASSERT_TRUE(ls.script(s));
}

void ExpectQuit(const Form &form, const char *reason, const char *code)
{
	// at() throws when a field is missing, so an absent field fails the test instead of being
	// compared as an empty string.
	EXPECT_EQ(form.at("reason"), reason);
	EXPECT_EQ(form.at("error_code"), code);
	EXPECT_EQ(form.at("pkType"), "10");
	EXPECT_EQ(form.at("remoteid"), kOwnId);
}

} // namespace

TEST_F(EndTest, ACountDownEndingWithoutNewsPollsFourTimesThenGivesUp)
{
	QuitsSucceed(ls());
	EnterPhase(2);
	// The one-second record replaces the 300 s count-down, so it runs out during the test. No
	// reply for the round request is scripted, so the poll learns nothing new.
	SendRound(MakeRound(1, 1, 1));
	auto *count = ChildOf<PKTopCountDownWgt>();
	ASSERT_TRUE(WaitFor([&] { return display->PollRunning(); }));
	EXPECT_TRUE(display->property("is-count-down-zero").toBool());
	EXPECT_EQ(count->findChild<QLabel *>("count_down_num_lb")->text(),
		  QString::fromUtf8("结算中"));
	ASSERT_TRUE(WaitPosts(kQuit, 1));
	EXPECT_FALSE(display->PollRunning());
	EXPECT_EQ(display->property("get-round-pk-info-api-times").toInt(), 0);
	// The full order is compared: exactly four round requests, and the quit only after the last of
	// them.
	EXPECT_EQ(Order(ls()), (std::vector<std::string>{kRoundInfo, kRoundInfo, kRoundInfo,
							 kRoundInfo, kQuit}));
	ExpectQuit(Posts(kQuit)[0], "1", "14");
	// Waits instead of checking once, because a reply that raises a toast may arrive after the
	// quit is already in the journal.
	auto toasted = [&](const char *text) {
		return WaitFor([&] {
			auto t = Toasts();
			return std::find(t.begin(), t.end(), text) != t.end();
		});
	};
	EXPECT_TRUE(toasted("PK结束"));
	/* The failed round requests were told (their replies may still be queued); nothing
	 * else changed. */
	EXPECT_TRUE(toasted("获取PK状态信息失败"));
	// Giving up sends the quit but leaves the battle on the display: the phase stays 2 and no
	// close is signalled.
	EXPECT_EQ(display->Phase(), 2);
	EXPECT_EQ(closes->count(), 0);
}

TEST_F(EndTest, ARunningRecordStopsThePollAtItsNextTick)
{
	QuitsSucceed(ls());
	/* A link success without records polls after two seconds. */
	Link();
	/* After the poll's first request (counted on this thread, so the next tick cannot
	 * come in between). */
	ASSERT_TRUE(
	    WaitFor([&] { return display->property("get-round-pk-info-api-times").toInt() >= 1; }));
	// A record with a running count-down is the news the poll was asking for. The poll then stops
	// without a quit, and its request counter returns to 0.
	SendRound(MakeRound(1, 1, 300));
	ASSERT_TRUE(WaitFor([&] { return !display->PollRunning(); }));
	EXPECT_EQ(display->property("get-round-pk-info-api-times").toInt(), 0);
	// At 40 ms for a scaled two-second tick this is five ticks, enough for a poll that was still
	// running to make its remaining requests and quit.
	Spin(200);
	EXPECT_TRUE(Posts(kQuit).empty());
	EXPECT_LT(Posts(kRoundInfo).size(), 4u);

	/* A polled state is applied like a message. */
	StandInScript s;
	s.method = "POST";
	s.path = kRoundInfo;
	s.body = R"({"ec":0,"roundPkInfo":{"stage":1,"status":2,"time":20,"ret":1,"round":1}})";
	ASSERT_TRUE(ls().script(s));
	// Another one-second count-down starts the poll again. This time the scripted reply carries
	// status 2, which moves the display to phase 3 with result 1.
	SendRound(MakeRound(1, 1, 1));
	ASSERT_TRUE(WaitFor([&] { return display->Phase() == 3; }));
	EXPECT_EQ(display->LastRound().ret, 1);
}

TEST_F(EndTest, AFailedQuitIsSentOnceMoreWithItsReasonThenOnlyLogged)
{
	StandInScript s;
	s.method = "POST";
	s.path = kQuit;
	s.body = R"({"ec":7,"em":"busy"})";
	// The script stays in force, so the first quit and its repeat both fail.
	ASSERT_TRUE(ls().script(s));
	EnterPhase(2);
	display->OnPushError();
	ASSERT_TRUE(WaitPosts(kQuit, 2));
	ASSERT_TRUE(WaitFor([&] { return Logged("PKID_quit: Quit Failed. desc: busy"); }));
	// Leaves time for a third quit, which must not come; WaitPosts alone would accept more than
	// two.
	Spin(100);
	ASSERT_EQ(Posts(kQuit).size(), 2u);
	ExpectQuit(Posts(kQuit)[0], "0", "2");
	ExpectQuit(Posts(kQuit)[1], "0", "2");
	EXPECT_TRUE(Logged("PKID_quit: PKApi::get_instance().Quit(param_1, param_2, 10), 0, 2"));

	/* The next battle may retry again. */
	Link();
	// The running time keeps the link success's poll away, so the only quits that follow are those
	// of the push error.
	SendRound(MakeRound(0, 0, 5));
	display->OnPushError();
	// The journal was not cleared: two quits from the first battle and two from this one make
	// four. A new link thus renews the single retry.
	ASSERT_TRUE(WaitPosts(kQuit, 4));
	Spin(100);
	EXPECT_EQ(Posts(kQuit).size(), 4u);
}

TEST_F(EndTest, TheSixEndsWithTheirReasonCodeAndInfoLine)
{
	QuitsSucceed(ls());
	struct End {
		const char *what;
		int phase;
		std::function<void()> act;
		const char *reason, *code;
		const char *info;
		bool closes;
	};
	// Each row holds the phase to start from, the act that ends the battle, the quit's reason and
	// code, the expected log line (null when none is checked), and whether the display closes.
	const End ends[] = {
	    {"punishment over", 4, [this] { SendRound(MakeRound(2, 3, 1)); }, "0", "1",
	     "惩罚结束，恢复状态, PKApi::get_instance().Quit(0, 1, 10);", true},
	    {"push error", 2, [this] { display->OnPushError(); }, "0", "2", nullptr, true},
	    {"early end confirmed in phase 2", 2,
	     [this] {
		     // The answer is set up before the click, because the modal box holds the click's
		     // handler until a button is pressed.
		     widgettest::answer_next_modal([](QWidget *box) {
			     EXPECT_EQ(
				 BoxContent(box),
				 QString::fromUtf8("提前结束超过5次，当天暂时无法发起随机匹配PK"));
			     BoxButton(box, "确定")->click();
		     });
		     ChildOf<PKTopCountDownWgt>()->findChild<QPushButton *>("btn_close")->click();
	     },
	     "0", "16", "提前结束PK PKApi::get_instance().Quit(0, 16, 10);", true},
	    {"early end confirmed in phase 3", 3,
	     [this] {
		     widgettest::answer_next_modal(
			 [](QWidget *box) { BoxButton(box, "确定")->click(); });
		     // Emits the count-down widget's signal directly; the row above goes through the real
		     // button.
		     emit ChildOf<PKTopCountDownWgt>()->signak_btn_close_clicked();
	     },
	     "0", "16", "提前结束PK PKApi::get_instance().Quit(0, 16, 10);", true},
	    {"closed during punishment", 4,
	     [this] { emit ChildOf<PKTopCountDownWgt>()->signak_btn_close_clicked(); }, "0", "53",
	     "提前结束PK PKApi::get_instance().Quit(0, 53, 10);", true},
	    {"dynamic key failed", 2, [this] { emit api().signal_dynamic_key("", 0, ""); }, "0",
	     "55", "signal_dynamic_key, PKApi::get_instance().Quit(0, 55, 10)", false},
	};
	for (const End &e : ends) {
		// Journal and log are emptied for each row, so the checks below count only what this end
		// produced.
		ASSERT_TRUE(ls().clear_journal());
		log.clear();
		// Starts from a new link each time, as a row that closes leaves the display in phase 0.
		EnterPhase(e.phase);
		// The spy counts over the whole test, so only the difference belongs to this row.
		const int closes_before = closes->count();
		e.act();
		ASSERT_TRUE(WaitPosts(kQuit, 1)) << e.what;
		// Gives a duplicate quit time to arrive before the exact count is checked.
		Spin(50);
		ASSERT_EQ(Posts(kQuit).size(), 1u) << e.what;
		ExpectQuit(Posts(kQuit)[0], e.reason, e.code);
		EXPECT_EQ(display->property("quit-param-1").toString().toStdString(), e.reason);
		EXPECT_EQ(display->property("quit-param-2").toString().toStdString(), e.code);
		EXPECT_TRUE(!e.info || Logged(e.info)) << e.what;
		EXPECT_EQ(closes->count() - closes_before, e.closes ? 1 : 0) << e.what;
		// A failed key sends its quit but neither closes the display nor changes its phase; the
		// other five ends return it to phase 0.
		EXPECT_EQ(display->Phase(), e.closes ? 0 : e.phase) << e.what;
		if (e.closes) {
			EXPECT_TRUE(ChildOf<PKTopCountDownWgt>()->isHidden()) << e.what;
			EXPECT_TRUE(Child("one_more_pk_btn")->isHidden()) << e.what;
		}
	}
}

TEST_F(EndTest, CloseButtonAndKeyFailuresThatEndNothing)
{
	QuitsSucceed(ls());
	/* "取消" keeps the battle. */
	EnterPhase(2);
	// Only this one answer is set up, for phase 2; the close signals emitted further down, in
	// phases 1 and 0, open no box.
	widgettest::answer_next_modal([](QWidget *box) { BoxButton(box, "取消")->click(); });
	emit ChildOf<PKTopCountDownWgt>()->signak_btn_close_clicked();
	EXPECT_EQ(display->Phase(), 2);
	/* Phases 0 and 1: no box, nothing.  (A record with a running time that starts no
	 * round keeps the link success's poll away.) */
	Link();
	SendRound(MakeRound(0, 0, 5));
	emit ChildOf<PKTopCountDownWgt>()->signak_btn_close_clicked();
	EXPECT_EQ(display->Phase(), 1);
	// Ends the battle from phase 1 with the first quit, so the close signal after it is tested in
	// phase 0.
	display->OnPushError();
	ASSERT_TRUE(WaitPosts(kQuit, 1));
	emit ChildOf<PKTopCountDownWgt>()->signak_btn_close_clicked();
	/* A good key is no failure; a failed one quits in phase 0 too. */
	emit api().signal_dynamic_key("key", 0, "");
	// The code 3 makes this a failure. Its quit is the second in the journal, since the good key
	// before it sent none.
	emit api().signal_dynamic_key("key", 3, "no");
	ASSERT_TRUE(WaitPosts(kQuit, 2));
	Spin(100);
	EXPECT_EQ(Posts(kQuit).size(), 2u);
	ExpectQuit(Posts(kQuit)[1], "0", "55");
	EXPECT_EQ(display->Phase(), 0);
}

TEST_F(EndTest, TheOpponentsStopToastsByPhaseAndSendsNothing)
{
	QuitsSucceed(ls());
	struct Case {
		int phase;
		const char *toast;
	} cases[] = {{4, "对方主播结束了连屏PK"},
		     {2, "对方提前结束PK，我方获得胜利。"},
		     {1, "对方提前结束PK，我方获得胜利。"},
		     {0, nullptr}};
	for (const Case &c : cases) {
		log.clear();
		if (c.phase)
			EnterPhase(c.phase);
		// Taken after EnterPhase, so only closes caused by the stop are counted.
		const int closes_before = closes->count();
		emit api().signal_im_StarPkLink_Stop({});
		EXPECT_EQ(display->Phase(), 0);
		// A stop in phase 0 finds no battle to end and signals no close.
		EXPECT_EQ(closes->count() - closes_before, c.phase ? 1 : 0);
		if (c.toast) {
			EXPECT_EQ(Toasts(), (std::vector<std::string>{c.toast}));
		} else {
			EXPECT_TRUE(Toasts().empty());
		}
	}
	// One wait after the loop serves all four cases: a quit sent by any of them would be in the
	// journal by now.
	Spin(100);
	EXPECT_TRUE(Posts(kQuit).empty());
}

TEST_F(EndTest, PlayAgainAskedAnsweredAndConfirmed)
{
	auto *again = static_cast<QPushButton *>(Child("one_more_pk_btn"));
	// No link has arrived yet, so there is no opponent to ask and the click only shows a toast.
	again->click();
	EXPECT_EQ(Toasts(), (std::vector<std::string>{"无法获取对面PK信息！"}));

	// The link success in here supplies the ids 9001 and 9002 that the request must carry.
	EnterPhase(4);
	again->click();
	ASSERT_TRUE(WaitPosts("/zub/arena/apply", 1));
	Form apply = Posts("/zub/arena/apply")[0];
	EXPECT_EQ(apply["toTaviid"], "9001");
	EXPECT_EQ(apply["toRoomid"], "9002");
	EXPECT_EQ(apply["pkType"], "1");
	EXPECT_EQ(apply["playAgain"], "1");
	// The log is not cleared in this test, so the toasts add up and each step waits for the next
	// total. This one is the failure of the unscripted request.
	ASSERT_TRUE(WaitFor([&] { return Toasts().size() == 2; }));
	// Only the beginning is compared, since the error text after it is not set by this test.
	EXPECT_EQ(Toasts()[1].rfind("与对方再玩一局的请求发送失败! ", 0), 0u) << Toasts()[1];

	StandInScript s;
	s.method = "POST";
	s.path = "/zub/arena/apply";
	s.body = R"({"ec":0})";
	ASSERT_TRUE(ls().script(s));
	again->click();
	ASSERT_TRUE(WaitFor([&] { return Toasts().size() == 3; }));
	EXPECT_EQ(Toasts()[2], "与对方再玩一局的请求已发送");
	s.body = R"({"ec":4,"em":"<b>忙</b>"})";
	ASSERT_TRUE(ls().script(s));
	again->click();
	ASSERT_TRUE(WaitFor([&] { return Toasts().size() == 4; }));
	// The server's message is appended unchanged, markup included.
	EXPECT_EQ(Toasts()[3], "与对方再玩一局的请求发送失败! <b>忙</b>");
	/* Outside phase 4 the result is not shown. */
	emit api().onPKRequestResult("/zub/arena/apply", PKApi::kApply, "9001", 0, "");
	EnterPhase(2);
	emit api().onPKRequestResult("/zub/arena/apply", PKApi::kApply, "9001", 0, "");
	// Four toasts came before. The result emitted in phase 4 adds the fifth, and the same result
	// in phase 2 adds none.
	EXPECT_EQ(Toasts().size(), 5u);

	/* The opponent's invitation: "确认" confirms, "取消" refuses, with the unit's ids. */
	PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct invite;
	PK::IM_MSG::StarPkArenaLink_PlayAgain::Unit unit;
	// These ids differ from the linked opponent's 9001 and 9002, so the checks below show that the
	// answer uses the invitation's ids.
	unit.data.frTaviid = "9100";
	unit.data.frRoomid = "9200";
	invite.units.push_back(unit);
	for (const char *answer : {"确认", "取消"}) {
		QString content;
		// Set up anew in each pass, before the signal that opens the box. The box's text is copied
		// out while the box exists and compared once the signal has returned.
		widgettest::answer_next_modal([&](QWidget *box) {
			content = BoxContent(box);
			BoxButton(box, answer)->click();
		});
		emit api().signal_im_StarPkArenaLink_PlayAgain(invite);
		EXPECT_EQ(content, QString::fromUtf8("对方邀请再玩一局，是否同意？"));
	}
	ASSERT_TRUE(WaitPosts("/zub/arena/confirm", 1));
	ASSERT_TRUE(WaitPosts("/zub/arena/refuse", 1));
	for (const char *path : {"/zub/arena/confirm", "/zub/arena/refuse"}) {
		Form f = Posts(path)[0];
		EXPECT_EQ(f["toTaviid"], "9100") << path;
		EXPECT_EQ(f["toRoomid"], "9200") << path;
		EXPECT_EQ(f["playAgain"], "1") << path;
	}

	/* A successful confirm, whoever sent it, refreshes the tag. */
	QImage head(30, 30, QImage::Format_RGB32);
	head.fill(Qt::cyan);
	// The picture is stored under the opponent's id in the head image folder, so the tag can be
	// checked against a known local path.
	const QString cached = QString::fromStdString(GetHeadImageDir() + "9100.jpg");
	ASSERT_TRUE(head.save(cached));
	// The nickname reaches the tag through this property, as the result signal below does not
	// carry it.
	api().setProperty("opponent_nick", QString::fromUtf8("Cleo"));
	emit api().onPKRequestResult("/zub/arena/confirm", PKApi::kConfirm, "9100", 0, "");
	// The confirm has replaced the linked opponent 9001 with the id it names.
	EXPECT_EQ(display->OpponentId(), "9100");
	EXPECT_EQ(ChildOf<PKOpponentHeadToastWgt>()->Nick(), "Cleo");
	EXPECT_EQ(ChildOf<PKOpponentHeadToastWgt>()->AvatarPath(), cached);

	/* The tag's click asks for the opponent's card. */
	ChildOf<PKOpponentHeadToastWgt>()->click();
	ASSERT_TRUE(WaitPosts("/zub/user/cardV2", 1));
	EXPECT_EQ(Posts("/zub/user/cardV2")[0]["remoteid"], "9100");
}

TEST_F(EndTest, NoticesInAnyPhase)
{
	struct Case {
		const char *action;
		const char *toast;
	} cases[] = {
	    {"[toast|a|three parts", nullptr},
	    {"[toast|a|shown|b", "shown"},
	    {"[Toast|a|case|b", nullptr},
	};
	for (const Case &c : cases) {
		// Without this the toast of an earlier case would still be listed.
		log.clear();
		emit api().signal_im_ExecuteGoto(c.action);
		if (c.toast) {
			EXPECT_EQ(Toasts(), (std::vector<std::string>{c.toast})) << c.action;
		} else {
			EXPECT_TRUE(Toasts().empty()) << c.action;
		}
	}
	log.clear();
	emit api().signal_im_SysVideVede("<i>notice</i>", 1500);
	// Read straight after the signal, without running the event loop: the toast is logged while
	// the signal is handled, and its markup is kept as text.
	EXPECT_EQ(Toasts(), (std::vector<std::string>{"<i>notice</i>"}));
}
