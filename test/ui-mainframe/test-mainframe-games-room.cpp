/* The games set-up of CMainFrame against the live-service stand-in's games room, with the
 * live tools installed as the program installs them: the service's offer shows the games
 * button, the first press fetches the configuration once, the settings dialog (answered
 * like a host) saves, the update reaches the room, and a fresh window's first press
 * reads the same values back into the dialog.  While live, the queue follows the room
 * through the window's own IM client: the room's units ("GangUpApplyRefresh",
 * "GangUpNoticeToStar") reach the window's games slots, which refresh the queue and the
 * badge, ask for the team-up and show the cancel notice; the queue's buttons become the
 * room's requests.  With every games request answered late, the window keeps answering. */
#include "mainframe-signed-in-test.h"
#include "mainframe-live-test.h"
#include "battle-room-messages.h"

#include "games-queue.h"
#include "games-wait.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "live-endpoints.h"
#include "live-tools.h"
#include "persion-item.h"
#include "qt-test-images.h"
#include "qt-tls.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

using namespace mainframetest;

namespace
{

int CountPath(const std::vector<StandInRequest> &requests, const std::string &path)
{
	int n = 0;
	for (const StandInRequest &r : requests)
		n += r.target.compare(0, path.size() + 1, path + "?") == 0;
	return n;
}

/* Runs trigger and hands the first modal dialog that shows, during it or within 15 s
 * after it (the queue opens its dialogs from queued calls), to answer from inside the
 * dialog's own loop; false when none showed. */
bool AnswerModal(const std::function<void()> &trigger, const std::function<void(QDialog *)> &answer)
{
	bool seen = false;
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&]() {
		auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
		if (seen || !dialog || !dialog->isVisible())
			return;
		seen = true;
		answer(dialog);
	});
	poll.start(20);
	trigger();
	WaitFor([&seen] { return seen; }, 15000);
	poll.stop();
	return seen;
}

/* Rejects, as a failure, a modal dialog that nobody answered within 20 s, so that a step
 * that went wrong ends the run instead of leaving it in the dialog's loop. */
class UnansweredModalGuard
{
      public:
	UnansweredModalGuard()
	{
		QObject::connect(&timer_, &QTimer::timeout, [this]() {
			QWidget *modal = QApplication::activeModalWidget();
			if (modal != seen_) {
				seen_ = modal;
				since_.start();
			} else if (modal && since_.elapsed() > 20000) {
				ADD_FAILURE() << "an unanswered modal dialog: "
					      << modal->metaObject()->className();
				if (auto *dialog = qobject_cast<QDialog *>(modal))
					dialog->reject();
				else
					modal->close();
			}
		});
		timer_.start(500);
	}

      private:
	QTimer timer_;
	QPointer<QWidget> seen_;
	QElapsedTimer since_;
};

} // namespace

/* A games offer (gangupEnable) for the account and the room's game list. */
static bool OfferGames(LiveServiceRunner &service, int enable)
{
	const std::string power =
	    R"({"taviid":"123456","gangupEnable":)" + std::to_string(enable) + "}";
	return service.control("POST", "/games/power", power, service.token()) == 200 &&
	       service.control("POST", "/games/config",
			       R"({"roomid":"R-1","tickets":500,"gameCfg":[{"gameName":"王者荣耀",)"
			       R"("regions":["QQ区","微信区"]},{"gameName":"和平精英",)"
			       R"("regions":["安卓"]}]})",
			       service.token()) == 200;
}

class MainFrameGamesRoom : public SignedInTest
{
      protected:
	void SetUp() override
	{
		SignedInTest::SetUp();
		InstallLiveTools();
	}
	void TearDown() override
	{
		SignedInTest::TearDown();
		LiveToolsSeamSlot::Install(nullptr);
		SetImSettings(ImSettings());
	}
	/* Waits until every games request of the window has been answered. */
	void Settle()
	{
		EXPECT_TRUE(WaitFor([this] { return window->m_gamesRequests == 0; }, 20000));
	}
};

TEST_F(MainFrameGamesRoom, TheOfferShowsTheButtonAndTheSetUpReachesTheRoom)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(SignIn(service, [](LiveServiceRunner &s) { return OfferGames(s, 1); }));

	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	QWidget *button = window->m_gamesButton;
	ASSERT_NE(button, nullptr);
	EXPECT_TRUE(WaitFor([button] { return !button->isHidden(); }, 10000));

	/* The first press: the configuration, the dialog answered like a host, the update. */
	EXPECT_TRUE(
	    AnswerModal([button] { static_cast<QToolButton *>(button)->click(); },
			[](QDialog *dialog) {
				dialog->findChild<QLineEdit *>("games_nick")
				    ->setText(QString::fromUtf8("主播昵称"));
				dialog->findChild<QComboBox *>("games_game")
				    ->setCurrentText(QString::fromUtf8("和平精英"));
				dialog->findChild<QLineEdit *>("games_price")->setText("120");
				dialog->findChild<QToolButton *>("games_ok")->click();
			}));
	Settle();
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/getGameCfg"), 1);
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/updateGameCfg"), 1);

	/* The second press fetches nothing. */
	EXPECT_TRUE(AnswerModal([button] { static_cast<QToolButton *>(button)->click(); },
				[](QDialog *dialog) { dialog->reject(); }));
	Settle();
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/getGameCfg"), 1);
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/updateGameCfg"), 2);

	/* A fresh window reads the stored values back.  It is a fresh start of the program,
	 * with a core of its own: the window's start loads every module, once per core. */
	Destroy();
	zub_shutdown();
	coreStarted = false;
	/* The first window's request threads end before the second one counts its own. */
	WaitFor([] { return false; }, 1000);
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	button = window->m_gamesButton;
	ASSERT_NE(button, nullptr);
	ASSERT_TRUE(WaitFor([button] { return !button->isHidden(); }, 10000));
	QString nick, game, price;
	EXPECT_TRUE(
	    AnswerModal([button] { static_cast<QToolButton *>(button)->click(); },
			[&](QDialog *dialog) {
				nick = dialog->findChild<QLineEdit *>("games_nick")->text();
				game = dialog->findChild<QComboBox *>("games_game")->currentText();
				price = dialog->findChild<QLineEdit *>("games_price")->text();
				dialog->reject();
			}));
	Settle();
	EXPECT_EQ(nick, QString::fromUtf8("主播昵称"));
	EXPECT_EQ(game, QString::fromUtf8("和平精英"));
	EXPECT_EQ(price, "120");
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/getGameCfg"), 2);
}

TEST_F(MainFrameGamesRoom, WithoutTheOfferTheButtonStaysHidden)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(SignIn(service, [](LiveServiceRunner &s) { return OfferGames(s, 0); }));
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	ASSERT_NE(window->m_gamesButton, nullptr);
	EXPECT_TRUE(service.wait_journal(1));
	EXPECT_TRUE(WaitFor(
	    [&service] { return CountPath(service.journal(), "/zub/login/judgePower") == 1; },
	    10000));
	WaitFor([] { return false; }, 300);
	EXPECT_TRUE(window->m_gamesButton->isHidden());
}

namespace
{

/* The row at index of the queue's VIP (vip) or normal list, null when there is none. */
CPersionItem *Row(QWidget *queue, bool vip, int index)
{
	auto *list =
	    queue ? queue->findChild<QListWidget *>(vip ? "games_queue_vip" : "games_queue_normal")
		  : nullptr;
	return list && list->count() > index
		   ? static_cast<CPersionItem *>(list->itemWidget(list->item(index)))
		   : nullptr;
}

/* The invited player id of room "R-1" accepts or cancels at the stand-in. */
int PlayerAnswers(LiveServiceRunner &service, const std::string &id, bool accept)
{
	return service.control("POST", "/games/answer",
			       R"({"roomid":"R-1","taviid":")" + id + R"(","accept":)" +
				   (accept ? "true" : "false") + "}",
			       service.token());
}

} // namespace

TEST_F(MainFrameGamesRoom, WhileLiveTheQueueFollowsTheRoomThroughTheWindowsImClient)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	UnansweredModalGuard guard;
	/* The account signs in to the room's IM with its token.  The image host is named by
	 * its address (its certificate carries it): the window's picture downloads go through
	 * Qt, which takes no host-name overrides, trusting the run's authority. */
	imToken = "TK-1";
	const auto imageUrl = [&service](const std::string &path) {
		return "https://127.0.0.1:" + std::to_string(service.port()) + path;
	};
	ASSERT_TRUE(SignIn(service, [&imageUrl](LiveServiceRunner &s) {
		LiveEndpoints endpoints = LiveEndpointsFromEnvironment();
		endpoints.image_base = imageUrl("");
		SetLiveEndpoints(endpoints);
		for (const auto &picture : {std::make_pair("/album/v-1.jpg", Qt::darkCyan),
					    std::make_pair("/album/n-2.jpg", Qt::darkMagenta),
					    std::make_pair("/icons/lv.jpg", Qt::yellow)}) {
			StandInScript script;
			script.path = picture.first;
			script.body = EncodedImage(picture.second, 64, "JPG");
			if (!s.script(script))
				return false;
		}
		return OfferGames(s, 1) && InstallLiveCaBundle();
	}));
	PointImClientAt(service.port(), service.ca_path());

	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	ASSERT_NE(CIMtavi::Instance(), nullptr);
	battletest::RoomMessages room;
	ASSERT_TRUE(room.Attach(service, "R-1"));
	auto *button = static_cast<QToolButton *>(window->m_gamesButton);
	ASSERT_NE(button, nullptr);
	ASSERT_TRUE(WaitFor([button] { return !button->isHidden(); }, 10000));

	/* Set up before the show, then live: the press opens the queue. */
	EXPECT_TRUE(
	    AnswerModal([button] { button->click(); },
			[](QDialog *dialog) {
				dialog->findChild<QRadioButton *>("games_open")->click();
				dialog->findChild<QLineEdit *>("games_nick")
				    ->setText(QString::fromUtf8("主播昵称"));
				dialog->findChild<QLineEdit *>("games_price")->setText("40");
				dialog->findChild<QToolButton *>("games_ok")->click();
			}));
	Settle();
	window->m_bStreaming = true;
	button->click();
	auto *queue = window->findChild<CDlgGamesQueue *>();
	auto *badge = window->findChild<CDlgGamesWait *>();
	ASSERT_NE(queue, nullptr);
	ASSERT_NE(badge, nullptr);
	EXPECT_TRUE(queue->isVisible());

	/* A viewer queues: the room's refresh unit arrives over the IM, the window fetches
	 * the list, the row shows with its picture from the image host, the badge with 1. */
	const std::string player =
	    R"({"roomid":"R-1","vip":true,"player":{"taviid":"v-1","avatar":")" +
	    imageUrl("/album/v-1.jpg") +
	    R"(","name":"小鱼<b>干</b>","sex":"F","age":22,"ticketsDesc":"出价30张车票",)"
	    R"("icons":[")" +
	    imageUrl("/icons/lv.jpg") +
	    R"("],"gameUserNick":"鱼","gameName":"王者荣耀","gameRegion":"QQ区",)"
	    R"("gameRank":"星耀","single":"双排"}})";
	ASSERT_EQ(service.control("POST", "/games/players", player, service.token()), 200);
	ASSERT_TRUE(WaitFor([&] { return Row(queue, true, 0) != nullptr; }, 15000));
	EXPECT_GE(CountPath(service.journal(), "/zub/gangup/playerList"), 1);
	EXPECT_TRUE(WaitFor([&] {
		return badge->isVisible() &&
		       badge->findChild<QLabel *>("games_wait_count")->text() == "1";
	}));
	EXPECT_TRUE(WaitFor(
	    [&] {
		    CPersionItem *row = Row(queue, true, 0);
		    return row && row->HeadLabel()->styleSheet().contains("border-image");
	    },
	    15000));
	WaitFor([] { return false; }, 200);
	const QImage shot = queue->grab().toImage();
	const QPoint head = Row(queue, true, 0)->HeadLabel()->mapTo(queue, QPoint(16, 16));
	EXPECT_LT(shot.pixelColor(head).red(), 40) << "the head shows the image host's picture";
	EXPECT_GT(shot.pixelColor(head).green(), 90);

	/* "游戏资料" → the card → "邀请一起玩" → "inviteUserGame". */
	EXPECT_TRUE(AnswerModal(
	    [&] { Row(queue, true, 0)->ActionButton()->click(); },
	    [](QDialog *dialog) { dialog->findChild<QToolButton *>("games_invite_ok")->click(); }));
	EXPECT_TRUE(WaitFor(
	    [&] { return CountPath(service.journal(), "/zub/gangup/inviteUserGame") == 1; }));

	/* The player accepts: the room's notice → the team-up question → "teamSuccess";
	 * the next refresh turns the row's button into "结束开黑" → "finishUserGame". */
	EXPECT_TRUE(AnswerModal(
	    [&] {
		    ASSERT_EQ(PlayerAnswers(service, "v-1", true), 200);
		    WaitFor(
			[&] {
				return CountPath(service.journal(), "/zub/gangup/teamSuccess") == 1;
			},
			15000);
	    },
	    [](QDialog *dialog) {
		    dialog->findChild<QToolButton *>("games_team_success")->click();
	    }));
	EXPECT_EQ(CountPath(service.journal(), "/zub/gangup/teamSuccess"), 1);
	ASSERT_TRUE(WaitFor(
	    [&] {
		    CPersionItem *row = Row(queue, true, 0);
		    return row && row->ActionButton()->text() == QString::fromUtf8("结束开黑");
	    },
	    15000));
	Row(queue, true, 0)->ActionButton()->click();
	EXPECT_TRUE(WaitFor(
	    [&] { return CountPath(service.journal(), "/zub/gangup/finishUserGame") == 1; }));

	/* A second player is invited and cancels: the notice, and nothing is sent. */
	ASSERT_EQ(service.control("POST", "/games/players",
				  R"({"roomid":"R-1","vip":false,"player":{"taviid":"n-2",)"
				  R"("avatar":")" +
				      imageUrl("/album/n-2.jpg") +
				      R"(","name":"阿强","sex":"M","age":25,"icons":[],)"
				      R"("gameUserNick":"强","gameRank":"钻石"}})",
				  service.token()),
		  200);
	ASSERT_TRUE(WaitFor([&] { return Row(queue, false, 0) != nullptr; }, 15000));
	EXPECT_TRUE(AnswerModal(
	    [&] { Row(queue, false, 0)->ActionButton()->click(); },
	    [](QDialog *dialog) { dialog->findChild<QToolButton *>("games_invite_ok")->click(); }));
	EXPECT_TRUE(WaitFor(
	    [&] { return CountPath(service.journal(), "/zub/gangup/inviteUserGame") == 2; }));
	const size_t before = service.journal().size();
	bool noticed = false;
	EXPECT_TRUE(AnswerModal(
	    [&] {
		    ASSERT_EQ(PlayerAnswers(service, "n-2", false), 200);
		    WaitFor([&] { return noticed; }, 15000);
	    },
	    [&](QDialog *dialog) {
		    for (QLabel *label : dialog->findChildren<QLabel *>())
			    noticed =
				noticed || label->text() == QString::fromUtf8("玩家已取消开黑");
		    dialog->findChild<QToolButton *>("games_remind_ok")->click();
	    }));
	EXPECT_TRUE(noticed);
	WaitFor([] { return false; }, 300);
	const std::vector<StandInRequest> journal = service.journal();
	for (size_t i = before; i < journal.size(); i++)
		for (const char *action : {"inviteUserGame", "refuseUserGame", "finishUserGame",
					   "teamSuccess", "teamAbandon"})
			EXPECT_EQ(journal[i].target.find(std::string("/zub/gangup/") + action),
				  std::string::npos);

	window->m_bStreaming = false;
}

TEST_F(MainFrameGamesRoom, TheGamesRequestsLeaveTheWindowAnsweringWhileTheServiceIsLate)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(SignIn(service, [](LiveServiceRunner &s) { return OfferGames(s, 1); }));
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	auto *button = static_cast<QToolButton *>(window->m_gamesButton);
	ASSERT_NE(button, nullptr);
	ASSERT_TRUE(WaitFor([button] { return !button->isHidden(); }, 10000));

	/* Later than a request's own bound: every games request fails after its wait. */
	const char *const late[] = {"/zub/gangup/getGameCfg", "/zub/gangup/updateGameCfg",
				    "/zub/gangup/updateCheckinStatus", "/zub/gangup/playerList",
				    "/zub/gangup/inviteUserGame"};
	for (const char *path : late) {
		StandInScript script;
		script.path = path;
		script.body = R"({"ec":0,"data":{}})";
		script.delay_ms = 6000;
		ASSERT_TRUE(service.script(script));
	}
	/* The set-up dialog and the failure boxes are closed as they show. */
	int modals = 0;
	ModalAnswers answers([&modals](QWidget *modal) {
		modals++;
		if (auto *dialog = qobject_cast<QDialog *>(modal))
			dialog->reject();
		else
			modal->close();
	});
	GuiProbe probe;
	button->click();
	EXPECT_FALSE(button->isEnabled()) << "the set-up can be pressed twice";
	/* The live queue's start, refresh and invitation. */
	window->on_game_start_clicked(true);
	window->on_freshen_clicked();
	window->on_invite_clicked("v-1");
	EXPECT_LT(probe.Worst(), kAnswerBoundMs) << "a press waited on the service";
	EXPECT_GE(window->m_gamesRequests, 2);
	/* The fetch fails at its bound, the dialog opens, its update fails too. */
	EXPECT_TRUE(WaitFor([this] { return window->m_gamesRequests == 0; }, 40000));
	EXPECT_TRUE(button->isEnabled());
	EXPECT_LT(probe.Worst(), kAnswerBoundMs) << "the window stopped answering";
	EXPECT_GE(modals, 1);
	EXPECT_TRUE(log.has_prefix(LOG_WARNING, "request games config failed"));
	EXPECT_TRUE(log.has_prefix(LOG_WARNING, "request update games config failed"));
	EXPECT_TRUE(log.has_prefix(LOG_WARNING, "request update games status failed"));
	EXPECT_TRUE(log.has_prefix(LOG_WARNING, "request games invite failed"));
}
