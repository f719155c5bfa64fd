/* The main window's games control through a recording implementation of the live tools'
 * seam with scripted results (its requests run on the service pool; each is answered
 * before the next is sent, and the recording is read only then): the set-up's one configuration
 * fetch, the button's active look, the failure box with the service's text, the live press before
 * any set-up, the queue window made once and shown again, the queue's start, refresh and player
 * actions, the team-up answers, the badge and the games slots' names; the badge and the other
 * companion windows following the window when it moves. */
#include "mainframe-test.h"

#include "seams/live-tools-seam.h"

#include "basic-preview.h"
#include "wnd-remind.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

using namespace mainframetest;

/* The queue window's stand-in: the five signals the window connects by name. */
class QueueStandIn : public QWidget
{
	Q_OBJECT
      public:
	using QWidget::QWidget;
      signals:
	void onStart(bool start);
	void onFreshen();
	void onInvite(const char *id);
	void onRefuse(const char *id, const char *reason);
	void onFinish(const char *id);
};

namespace
{

// Holds no lock although its request methods run on pool threads, so a test must wait in Settle()
// before it reads the recording or changes a scripted result. The scripted values are read when a
// method is called, which lets one test change them between two presses.
class RecordingTools : public LiveToolsSeam
{
      public:
	// One entry per recorded call, in call order, compared whole with an expected list. Looks,
	// started states, badge counts and the offer request leave no entry here, so those lists show
	// just dialogs, window creation, refills and the other requests.
	std::vector<std::string> calls;
	/* Scripted results. */
	int configResult = 0, updateResult = 0, checkinResult = 0, listResult = 0, playerResult = 0,
	    groupsCount = 0;
	// Copied into the answer by the recording requests even when their result is 0, so tests clear
	// it together with the result when a failure is over.
	std::string error;
	// Stands for the user's choice in the set-up dialog: ExecGamesSetting writes it into the
	// configuration as "game_enable".
	int enableAfterSetting = 1;
	bool teamAccepted = false, teamAsked = false;
	bool offered = true;
	// Borrowed pointers to widgets made with the window as parent. They stay null until the window
	// asks for the widget, and tests use that null as proof that it was not made.
	QWidget *queue = nullptr, *badge = nullptr;
	std::vector<bool> activeLooks, startedStates;
	std::vector<int> badgeCounts;

	QWidget *CreateLiveButtonItem(const QString &text, const QString &) override
	{
		// A real QToolButton, because the fixture casts the window's games button back to that
		// type and one test clicks it.
		auto *button = new QToolButton;
		button->setText(text);
		return button;
	}
	void SetLiveButtonActive(QWidget *, bool active) override { activeLooks.push_back(active); }
	QWidget *CreateGamesQueue(QWidget *parent) override
	{
		calls.push_back("CreateGamesQueue");
		queue = new QueueStandIn(parent);
		queue->setWindowFlags(Qt::Tool);
		return queue;
	}
	int GamesQueueUpdateGroups(QWidget *, zub_data_t *) override
	{
		calls.push_back("UpdateGamesGroups");
		return groupsCount;
	}
	void GamesQueueSetStarted(QWidget *, bool started) override
	{
		startedStates.push_back(started);
	}
	bool ExecGamesSetting(zub_data_t *config, QWidget *) override
	{
		calls.push_back("CDlgGamesSetting");
		zub_data_set_int(config, "game_enable", enableAfterSetting);
		return true;
	}
	QWidget *CreateGamesWait(QWidget *parent) override
	{
		calls.push_back("CreateGamesWait");
		badge = new QWidget(parent);
		badge->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
		badge->setFixedSize(61, 31);
		return badge;
	}
	void GamesWaitSetCount(QWidget *, int count) override { badgeCounts.push_back(count); }
	bool ExecGamesRefuse(std::string &, QWidget *) override
	{
		calls.push_back("ExecRefuse");
		return true;
	}
	bool ExecGamesTeam(const std::string &nick, int &choice, QWidget *) override
	{
		calls.push_back("ExecTeam " + nick);
		teamAsked = true;
		// The choice and the return value agree in both cases: 1 with true when the team-up is
		// accepted, 0 with false when it is turned down.
		choice = teamAccepted ? 1 : 0;
		return teamAccepted;
	}
	int RequestJudgePower(const std::string &, const std::string &, bool &flag,
			      std::string &) override
	{
		// Leaves no entry in the recording, so a later check that the recording is not empty can't
		// be met by the offer request alone.
		flag = offered;
		return 0;
	}
	int RequestGameConfig(const std::string &, const std::string &, zub_data_t *,
			      std::string &out) override
	{
		calls.push_back("RequestGameConfig");
		out = error;
		return configResult;
	}
	int RequestUpdateGameConfig(const std::string &, const std::string &, zub_data_t *,
				    std::string &out) override
	{
		calls.push_back("RequestUpdateGameConfig");
		out = error;
		return updateResult;
	}
	int RequestUpdateCheckinStatus(const std::string &, const std::string &, bool open,
				       std::string &out) override
	{
		calls.push_back(open ? "Checkin open" : "Checkin close");
		out = error;
		return checkinResult;
	}
	int RequestPlayerList(const std::string &, const std::string &, zub_data_t *,
			      std::string &out) override
	{
		calls.push_back("RequestPlayerList");
		out = error;
		return listResult;
	}
	int RequestPlayer(const char *request, const std::string &, const std::string &,
			  const std::string &id, const std::string &reason,
			  std::string &out) override
	{
		// The reason is appended only when there is one: an invitation reads
		// "games::RequestInviteUser p-1", a refusal "games::RequestRefuseUser p-2 满员".
		calls.push_back(std::string(request) + " " + id +
				(reason.empty() ? "" : " " + reason));
		out = error;
		return playerResult;
	}
};

/* The failure box the window opened, answered from inside its own loop. */
struct Remind {
	bool seen = false;
	bool plain = false;
	QString text;
};

// The trigger blocks in the box's own event loop, so a 20 ms timer firing inside that loop finds
// the box, copies its text and rejects it. Just the first visible box is answered, so a trigger
// may open one at most. Without a box the trigger returns by itself and seen stays false, which
// tests use to prove that nothing was shown.
Remind AnswerRemind(const std::function<void()> &trigger)
{
	Remind answer;
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&answer]() {
		for (QWidget *widget : QApplication::topLevelWidgets()) {
			auto *box = qobject_cast<CWndRemind *>(widget);
			if (!box || !box->isVisible() || answer.seen)
				continue;
			answer.seen = true;
			if (auto *label = box->findChild<QLabel *>("remind_text")) {
				answer.text = label->text();
				answer.plain = label->textFormat() == Qt::PlainText;
			}
			// Ends the box's loop; without it the trigger would not return.
			box->reject();
		}
	});
	poll.start(20);
	trigger();
	poll.stop();
	return answer;
}

} // namespace

class MainFrameGames : public MainFrameTest
{
      protected:
	void SetUp() override
	{
		MainFrameTest::SetUp();
		LiveToolsSeamSlot::Install(&tools);
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		// Null if the seam's widget was not used; tests that touch the button assert it first.
		button = qobject_cast<QToolButton *>(window->m_gamesButton);
		window->m_bStreaming = false;
	}
	void TearDown() override
	{
		// Tests set this flag without a real show, so it is taken back before the base tear-down
		// runs. The seam is removed after that, so calls made during the tear-down still find it.
		window->m_bStreaming = false;
		MainFrameTest::TearDown();
		LiveToolsSeamSlot::Install(nullptr);
	}

	zub_data_t *Setting()
	{
		// The getter hands out a reference of its own, which is released at once. The returned
		// pointer is borrowed and stays valid while m_gamesData holds the object; writing through
		// it changes the window's live settings.
		zub_data_t *setting = zub_data_get_obj(window->m_gamesData, "games_setting");
		zub_data_release(setting);
		return setting;
	}
	long long CanCheckin() { return zub_data_get_int(Setting(), "can_checkin"); }
	/* Waits until every games request the window sent has been answered (their boxes
	 * are answered meanwhile from inside the wait). */
	void Settle()
	{
		EXPECT_TRUE(WaitFor([this] { return window->m_gamesRequests == 0; }, 10000));
	}
	// The slot may return while its request is still on the pool, so the wait belongs to the
	// press. A failure box then opens from inside this wait, which is why Toggle() is passed whole
	// to AnswerRemind.
	void Toggle()
	{
		window->on_toggle_games();
		Settle();
	}

	RecordingTools tools;
	QToolButton *button = nullptr;
};

TEST_F(MainFrameGames, SetUpFetchesTheConfigurationOnceAndFollowsGameEnable)
{
	/* A failed fetch logs, the dialog still opens and the next set-up fetches again. */
	tools.configResult = -1;
	tools.error = "网络错误";
	Toggle();
	EXPECT_TRUE(log.has(LOG_WARNING, "request games config failed info:网络错误"));
	EXPECT_FALSE(zub_data_get_bool(window->m_gamesData, "requst_config"));
	tools.configResult = 0;
	tools.error.clear();
	// Drops the calls of the failed round, so the expected list covers the next two presses: the
	// first fetches, asks and updates, the second finds the configuration marked as fetched and
	// only asks and updates.
	tools.calls.clear();
	Toggle();
	Toggle();
	const std::vector<std::string> expected = {"RequestGameConfig", "CDlgGamesSetting",
						   "RequestUpdateGameConfig", "CDlgGamesSetting",
						   "RequestUpdateGameConfig"};
	EXPECT_EQ(tools.calls, expected);
	EXPECT_TRUE(zub_data_get_bool(window->m_gamesData, "requst_config"));

	/* The first successful update made the badge, once, with count 0. */
	EXPECT_EQ(tools.badgeCounts, std::vector<int>{0});
	ASSERT_NE(tools.badge, nullptr);
	EXPECT_TRUE(tools.badge->isVisible());

	/* The active look follows "game_enable" after every set-up. */
	tools.enableAfterSetting = 0;
	Toggle();
	// One look per press, four presses in this test; the failed fetch of the first did not keep
	// its look from being set.
	EXPECT_EQ(tools.activeLooks, (std::vector<bool>{true, true, true, false}));
}

TEST_F(MainFrameGames, BadgeSitsUnderTheGamesButton)
{
	ASSERT_NE(button, nullptr);
	window->resize(1200, 800);
	window->show();
	ASSERT_TRUE(WaitFor([this] { return window->isVisible(); }));
	// The button starts hidden until the service offers games, so the test shows it to give it a
	// place in the layout. The wait on a condition that is never true just runs the event loop for
	// 200 ms.
	button->show();
	WaitFor([] { return false; }, 200);
	Toggle();
	ASSERT_NE(tools.badge, nullptr);
	/* The set-up puts the badge under the button, then nudges the window, whose move
	 * handling places it by the window's bottom edge. */
	EXPECT_EQ(tools.badge->pos(), window->pos() + QPoint(390, window->height() - 113));
}

TEST_F(MainFrameGames, CompanionWindowsFollowTheWindowWhenItMoves)
{
	window->resize(1200, 800);
	window->show();
	ASSERT_TRUE(WaitFor([this] { return window->isVisible(); }));
	Toggle();
	ASSERT_NE(tools.badge, nullptr);
	QWidget tip, display, star;
	// Separate frameless windows, so their positions are screen coordinates with no frame added,
	// unlike the remote picture, which is a child and is placed in the window's own coordinates.
	for (QWidget *floating : {&tip, &display, &star})
		floating->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
	star.move(500, 300);
	auto *remote = new QWidget(window);
	window->m_recordTips = &tip;
	window->m_pkMainWgt = &display;
	window->m_starPkDlg = &star;
	window->m_pkRemoteWgt = remote;
	window->m_pkRemoteRect = QRect(30, 40, 100, 80);

	const QPoint moved = window->pos() + QPoint(7, 5);
	/* The star-battle window moves by the distance since the last move event. */
	const QPoint starAt = star.pos() + moved - window->m_lastMovePos;
	window->move(moved);
	// An offset inside the window, so the move does not change it. The battle display adds it to
	// the screen position, the remote picture adds it to its own (30, 40).
	const QPoint preview = window->m_preview->mapTo(window, QPoint());
	struct Placement {
		const char *name;
		QWidget *widget;
		QPoint expected;
	};
	const Placement placements[] = {
	    {"badge", tools.badge, moved + QPoint(390, window->height() - 113)},
	    {"recording tip", &tip, moved + QPoint(window->width() - 510, window->height() - 145)},
	    {"battle display", &display, moved + preview},
	    {"star battle", &star, starAt},
	    {"remote picture", remote, QPoint(30, 40) + preview},
	};
	// Move events come back from the X server later, so the places are polled together. The result
	// of the wait is ignored on purpose: the loop after it names the widget that is off.
	auto placed = [&] {
		for (const Placement &p : placements)
			if (p.widget->pos() != p.expected)
				return false;
		return window->pos() == moved;
	};
	WaitFor(placed, 5000);
	for (const Placement &p : placements)
		EXPECT_EQ(p.widget->pos(), p.expected) << p.name;

	// These three windows live on the test's stack, so the main window must let go of them before
	// they are destroyed. The remote picture is its child and is deleted with it.
	window->m_recordTips = nullptr;
	window->m_pkMainWgt = nullptr;
	window->m_starPkDlg = nullptr;
}

TEST_F(MainFrameGames, UpdateFailureShowsTheServicesTextAsPlainText)
{
	tools.updateResult = -1;
	tools.error = "<b>配置</b>无效";
	const Remind box = AnswerRemind([this] { Toggle(); });
	EXPECT_TRUE(box.seen);
	EXPECT_EQ(box.text, QString::fromUtf8("<b>配置</b>无效"));
	EXPECT_TRUE(box.plain);
	EXPECT_TRUE(
	    log.has(LOG_WARNING, "request update games config failed info:<b>配置</b>无效"));
	// The badge is made after a successful update, so a refused one leaves none.
	EXPECT_EQ(tools.badge, nullptr);
}

TEST_F(MainFrameGames, LiveBeforeSetUpAsksForTheSetUpThenTheQueueOpensOnce)
{
	window->m_bStreaming = true;
	const Remind box = AnswerRemind([this] { Toggle(); });
	EXPECT_EQ(box.text, QString::fromUtf8("请在开播前进行设置"));
	// Neither the dialog nor a request was reached: while live, a press with "game_enable" unset
	// ends at the box.
	EXPECT_TRUE(tools.calls.empty());

	// Written straight into the settings, as the set-up dialog can't be opened while live.
	zub_data_set_int(Setting(), "game_enable", 1);
	Toggle();
	ASSERT_NE(tools.queue, nullptr);
	EXPECT_TRUE(tools.queue->isVisible());
	/* Shown: nothing. */
	Toggle();
	/* Hidden: shown again and refilled, without a request. */
	tools.queue->hide();
	Toggle();
	EXPECT_TRUE(tools.queue->isVisible());
	const std::vector<std::string> expected = {"CreateGamesQueue", "UpdateGamesGroups",
						   "UpdateGamesGroups"};
	EXPECT_EQ(tools.calls, expected);
	tools.queue->hide();
}

TEST_F(MainFrameGames, QueueSignalsReachTheirRequests)
{
	window->m_bStreaming = true;
	zub_data_set_int(Setting(), "game_enable", 1);
	// Starts at 0 so that the 1 read after the open can come only from its successful answer.
	zub_data_set_int(Setting(), "can_checkin", 0);
	Toggle();
	auto *queue = qobject_cast<QueueStandIn *>(tools.queue);
	ASSERT_NE(queue, nullptr);
	tools.calls.clear();

	/* Open succeeds: "can_checkin" 1. */
	emit queue->onStart(true);
	Settle();
	EXPECT_EQ(CanCheckin(), 1);

	/* Close fails: the text shown, the buttons back, "can_checkin" kept. */
	tools.checkinResult = 1;
	tools.error = "房间未开播";
	const Remind box = AnswerRemind([this, queue] {
		emit queue->onStart(false);
		Settle();
	});
	EXPECT_EQ(box.text, QString::fromUtf8("房间未开播"));
	// The single entry comes from the failed close, which puts the queue back to started; the
	// successful open before it sets nothing.
	EXPECT_EQ(tools.startedStates, std::vector<bool>{true});
	EXPECT_EQ(CanCheckin(), 1);
	EXPECT_TRUE(log.has(LOG_WARNING, "request update games status failed info:房间未开播"));
	tools.checkinResult = 0;
	tools.error.clear();

	/* Each answered before the next: the requests run on two workers. */
	emit queue->onInvite("p-1");
	Settle();
	emit queue->onRefuse("p-2", "满员");
	Settle();
	emit queue->onFinish("p-3");
	Settle();
	const std::vector<std::string> expected = {
	    "Checkin open", "Checkin close", "games::RequestInviteUser p-1",
	    "games::RequestRefuseUser p-2 满员", "games::RequestFinishUser p-3"};
	EXPECT_EQ(tools.calls, expected);

	/* A failed invitation logs and shows its text. */
	tools.playerResult = 1;
	tools.error = "玩家已离开";
	const Remind invite = AnswerRemind([this, queue] {
		emit queue->onInvite("p-4");
		Settle();
	});
	EXPECT_EQ(invite.text, QString::fromUtf8("玩家已离开"));
	EXPECT_TRUE(log.has(LOG_WARNING, "request games invite failed info:玩家已离开"));
	tools.queue->hide();
}

TEST_F(MainFrameGames, RefreshSetsTheBadgeAndAFailedOneChangesNothing)
{
	// The dialog's default answer leaves "game_enable" at 1, which lets the live press two lines
	// on open the queue instead of asking for the set-up.
	Toggle(); /* set-up: the badge */
	window->m_bStreaming = true;
	Toggle(); /* the queue */
	ASSERT_NE(tools.queue, nullptr);
	tools.calls.clear();
	// Removes the 0 the set-up put on the badge, so the wait below ends at the refresh's own
	// count.
	tools.badgeCounts.clear();

	tools.groupsCount = 3;
	QMetaObject::invokeMethod(window, "gammes_refesh_queue", Qt::QueuedConnection);
	EXPECT_TRUE(WaitFor([this] { return !tools.badgeCounts.empty(); }, 5000));
	EXPECT_EQ(tools.badgeCounts, std::vector<int>{3});

	tools.listResult = -1;
	tools.error = "busy";
	tools.calls.clear();
	// Used here to prove the opposite of the other tests: a failed refresh is logged but opens no
	// box, and the recording shows that no refill followed the request.
	const Remind none = AnswerRemind([this] {
		window->on_freshen_clicked();
		Settle();
	});
	EXPECT_FALSE(none.seen);
	EXPECT_EQ(tools.calls, std::vector<std::string>{"RequestPlayerList"});
	EXPECT_EQ(tools.badgeCounts, std::vector<int>{3});
	EXPECT_TRUE(log.has(LOG_WARNING, "request update games status failed info:busy"));

	/* A negative refill count leaves the badge. */
	tools.listResult = 0;
	tools.groupsCount = -1;
	window->on_freshen_clicked();
	Settle();
	EXPECT_EQ(tools.badgeCounts, std::vector<int>{3});
	tools.queue->hide();
}

TEST_F(MainFrameGames, TeamUpAnswersSendSuccessOrAbandon)
{
	tools.teamAccepted = false;
	// Queued calls keep copies of their arguments, so this goes through the QString overload; the
	// direct calls below use the one with plain character pointers.
	QMetaObject::invokeMethod(window, "games_user_team", Qt::QueuedConnection,
				  Q_ARG(QString, "p-7"), Q_ARG(QString, QString::fromUtf8("小明")));
	EXPECT_TRUE(WaitFor([this] { return tools.teamAsked; }, 5000));
	Settle();
	tools.teamAccepted = true;
	window->games_user_team("p-8", "阿花");
	Settle();
	window->games_user_refuse();
	const std::vector<std::string> expected = {"ExecTeam 小明", "games::RequestTeamAbandon p-7",
						   "ExecTeam 阿花", "games::RequestTeamSuccess p-8",
						   "ExecRefuse"};
	EXPECT_EQ(tools.calls, expected);

	tools.playerResult = 1;
	tools.error = "超时";
	// teamAccepted is still true, so it is the success request that fails here, and the window
	// logs it with the "games finish" text.
	const Remind box = AnswerRemind([this] {
		window->games_user_team("p-9", "x");
		Settle();
	});
	EXPECT_EQ(box.text, QString::fromUtf8("超时"));
	EXPECT_TRUE(log.has(LOG_WARNING, "request games finish failed info:超时"));
}

TEST_F(MainFrameGames, TheButtonFollowsTheOfferAndItsSlotsAreNamed)
{
	ASSERT_NE(button, nullptr);
	EXPECT_TRUE(button->isHidden());
	tools.offered = true;
	window->RequestGamesEntry();
	// The answer comes from the pool, so the button changes some time after the call returns.
	EXPECT_TRUE(WaitFor([this] { return !button->isHidden(); }, 5000));
	tools.offered = false;
	window->RequestGamesEntry();
	EXPECT_TRUE(WaitFor([this] { return button->isHidden(); }, 5000));

	/* The button's click is the set-up. */
	button->click();
	Settle();
	EXPECT_FALSE(tools.calls.empty());

	// indexOfSlot compares normalised signatures, without parameter names or a space after the
	// comma, and gives -1 for a missing slot. Renaming a slot or changing its parameters breaks
	// callers by name without a compile error, which this list catches.
	const char *slotNames[] = {"on_toggle_games()",
				   "on_game_start_clicked(bool)",
				   "on_freshen_clicked()",
				   "on_invite_clicked(const char*)",
				   "on_refuse_clicked(const char*,const char*)",
				   "on_finish_clicked(const char*)",
				   "gammes_refesh_queue()",
				   "games_user_refuse()",
				   "games_user_team(const char*,const char*)",
				   "games_user_team(QString,QString)",
				   "RunMediaSettings()"};
	for (const char *slot : slotNames)
		EXPECT_GE(window->metaObject()->indexOfSlot(slot), 0) << slot;
}

#include "test-mainframe-games.moc"
