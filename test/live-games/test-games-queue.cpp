/* The games queue window offscreen against the stand-in: the refill, the rows' looks and
 * clicks, the invite road through the reminders, the pictures (refills drop late ones,
 * icons renamed to ".png"), the reminders, the badge and the settings summary. */
#include "download-thread.h"
#include "games-fixture.h"
#include "games-info.h"
#include "games-pictures.h"
#include "games-queue-rules.h"
#include "games-queue.h"
#include "games-remind.h"
#include "games-wait.h"
#include "live-endpoints.h"
#include "persion-item.h"
#include "qt-tls.h"
#include "widget-test.h"
#include "process-events-until.h"

#include <util/base.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <functional>

namespace
{

std::string Player(const std::string &id, int team, int btn, const std::string &avatar = "",
		   const std::string &icons = "", const char *sex = "F")
{
	return R"({"taviid":")" + id + R"(","avatar":")" + avatar + R"(","name":"玩家)" + id +
	       R"(","sex":")" + sex + R"(","age":19,"ticketsDesc":"送了<b>3</b>张",)"
	       R"("vipTicketsDesc":"VIP","teamStatus":)" + std::to_string(team) +
	       R"(,"btnEnable":)" + std::to_string(btn) + R"(,"icons":[)" + icons + "]}";
}

// Both lists are Player results joined by commas, without brackets. The counts 7 and 9 are fixed
// and do not follow the lists, so a test can tell which of the two the window shows. A checkin of
// 0 gives a paused queue.
std::string GroupsJson(const std::string &vip, const std::string &normal, int checkin = 1)
{
	return R"({"games_setting":{"nick":"主播","game_name":"王者荣耀","region":"QQ区",)"
	       R"("price":40,"price_type":2,"vip_multiple":3,"desc":"<i>hi</i>","can_checkin":)" +
	       std::to_string(checkin) +
	       R"(,"rule":""},"games_groups":{"vip_count":7,"tickets":300,"vip_array":[)" + vip +
	       R"(],"normal_count":9,"normal_array":[)" + normal + "]}}";
}

bool HasLabel(QWidget *window, const QString &text)
{
	for (QLabel *label : window->findChildren<QLabel *>())
		if (label->text() == text)
			return true;
	return false;
}

// The match is exact, blanks included: the ticket button starts with two blanks at its end and
// loses them with the first refill. The result is null if no button has the text.
QToolButton *Button(QWidget *window, const QString &text)
{
	for (QToolButton *b : window->findChildren<QToolButton *>())
		if (b->text() == text)
			return b;
	return nullptr;
}

/* A JPEG made by Qt. */
std::string Jpeg()
{
	QImage image(16, 16, QImage::Format_RGB32);
	image.fill(Qt::red);
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	image.save(&buffer, "JPG");
	return bytes.toStdString();
}

/* Closes whatever modal dialog shows within the time, counting it. */
struct ModalWatch {
	int seen = 0;
	explicit ModalWatch(int ms)
	{
		// Looks once, ms after construction, and not all the time until then. The callback uses
		// this object, so the watch must outlive the timer: a 500 ms watch is followed by a 600 ms
		// wait. The modal widget must be a QDialog, as the cast does not check it.
		QTimer::singleShot(ms, [this]() {
			if (QWidget *m = QApplication::activeModalWidget()) {
				seen++;
				static_cast<QDialog *>(m)->reject();
			}
		});
	}
};

} // namespace

class QueueTest : public GamesTest
{
      protected:
	void SetUp() override
	{
		// Comes first because the rest needs the running service for its port and directory.
		GamesTest::SetUp();
		LiveEndpoints endpoints = LiveEndpointsFromEnvironment();
		endpoints.image_base = "https://127.0.0.1:" + std::to_string(ls().port());
		SetLiveEndpoints(endpoints);
		// A static local, so the bundle is installed once in the program and the result is
		// asserted again for later tests.
		static bool trusted = InstallLiveCaBundle();
		ASSERT_TRUE(trusted);
		const std::string root = ls().dir() + "/config-root";
		setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
		downloads = std::make_unique<DownloadThread>(5000);
		// The hook is global while the thread belongs to this test; the lambda reaches the thread
		// through the fixture object.
		games::SetDownloadHook(
		    [this](const DownloadThreadTask &task) { return downloads->AddTask(task); });
	}
	void TearDown() override
	{
		// The hook goes before the thread it calls, so that no task can reach a thread that has
		// been destroyed.
		games::SetDownloadHook(nullptr);
		downloads.reset();
	}
	std::string Image(const std::string &path) { return "https://127.0.0.1:" + std::to_string(ls().port()) + path; }
	/* Presses invite on card's row and waits until the road it opened has ended. */
	static void Invite(CDlgGamesQueue &queue, const games::zub_user_card_t &card)
	{
		// The press only starts the road. The card's answer and the dialogs come while events are
		// processed, for at most 15 seconds, so a dialog's answer must be registered before this
		// call.
		queue.on_invite_clicked(card);
		EXPECT_TRUE(process_events_until([&queue] { return !queue.IsInviting(); }, 15000));
	}
	/* Scripts a GET answer of path that comes delay_ms late. */
	static void ReplyLate(const std::string &path, const std::string &body, int delay_ms)
	{
		StandInScript s;
		s.method = "GET";
		s.path = path;
		s.body = body;
		s.delay_ms = delay_ms;
		ASSERT_TRUE(ls().script(s));
	}
	void Serve(const std::string &path, int delay_ms = 0, int status = 200)
	{
		StandInScript s;
		s.path = path;
		s.body = Jpeg();
		s.delay_ms = delay_ms;
		s.status = status;
		s.headers.emplace_back("Content-Type", "image/jpeg");
		ASSERT_TRUE(ls().script(s));
	}
	std::unique_ptr<DownloadThread> downloads;
};

TEST_F(QueueTest, ARefillBuildsTheZonesFromTheDataObject)
{
	CDlgGamesQueue queue;
	EXPECT_NE(Button(&queue, QString::fromUtf8("当期: 500张车票  ")), nullptr);
	Data data(zub_data_create_from_json(
	    GroupsJson(Player("v1", 0, 1) + "," + Player("v2", 1, 1) + "," + Player("v3", 0, 0),
		       Player("n1", 0, 1) + "," + Player("n2", 0, 1))
		.c_str()));
	// Five players give a count of 4: v2 is already in a team (teamStatus 1) and is not counted,
	// while v3 counts although its button is disabled.
	EXPECT_EQ(queue.UpdateGamesGroups(data.d), 4);
	auto *vip = queue.findChild<QListWidget *>("games_queue_vip");
	auto *normal = queue.findChild<QListWidget *>("games_queue_normal");
	EXPECT_EQ(vip->count(), 3);
	EXPECT_EQ(normal->count(), 2);
	// The headings show the service's counts, 7 and 9, and not the 3 and 2 rows of the lists.
	EXPECT_TRUE(HasLabel(&queue, QString::fromUtf8("VIP区(7人)")));
	EXPECT_TRUE(HasLabel(&queue, QString::fromUtf8("普通区(9人)")));
	EXPECT_NE(Button(&queue, QString::fromUtf8("当期: 300张车票")), nullptr);
	EXPECT_TRUE(HasLabel(&queue, QString::fromUtf8("开黑模式(开启中)")));
	EXPECT_TRUE(log.has(LOG_ERROR, "update games groups VIP persion :7"));
	auto *row = static_cast<CPersionItem *>(vip->itemWidget(vip->item(0)));
	// Player writes no "vip" key, so the card's flag comes from the zone its row was put in.
	EXPECT_EQ(row->Card().vip, 1);
	EXPECT_EQ(static_cast<CPersionItem *>(normal->itemWidget(normal->item(0)))->Card().vip, 0);
	EXPECT_EQ(vip->item(0)->sizeHint(), QSize(275, 38));

	log.clear();
	// Without a data object the refill fails before it touches the lists, so the rows of the last
	// good refill stay.
	EXPECT_EQ(queue.UpdateGamesGroups(nullptr), -1);
	EXPECT_TRUE(log.has(LOG_WARNING, "update games groups failed games_setting nullptr"));
	EXPECT_EQ(vip->count(), 3);
	EXPECT_EQ(normal->count(), 2);
}

TEST_F(QueueTest, ThePausedQueueAndTheRadiosSignal)
{
	CDlgGamesQueue queue;
	Data data(zub_data_create_from_json(GroupsJson("", "", 0).c_str()));
	EXPECT_EQ(queue.UpdateGamesGroups(data.d), 0);
	auto *start = queue.findChild<QRadioButton *>("games_queue_start");
	auto *pause = queue.findChild<QRadioButton *>("games_queue_pause");
	EXPECT_TRUE(pause->isChecked());
	EXPECT_TRUE(HasLabel(&queue, QString::fromUtf8("开黑模式(暂停中)")));
	QSignalSpy spy(&queue, &CDlgGamesQueue::onStart);
	// The second click hits a radio that is already checked and must signal again: three clicks
	// give true, true, false.
	start->click();
	start->click();
	pause->click();
	ASSERT_EQ(spy.count(), 3);
	EXPECT_TRUE(spy[0][0].toBool());
	EXPECT_TRUE(spy[1][0].toBool());
	EXPECT_FALSE(spy[2][0].toBool());
	EXPECT_TRUE(HasLabel(&queue, QString::fromUtf8("开黑模式(暂停中)")));
	queue.SetStarted(true);
	EXPECT_TRUE(start->isChecked());
	QSignalSpy fresh(&queue, &CDlgGamesQueue::onFreshen);
	Button(&queue, QString::fromUtf8("     刷新"))->click();
	EXPECT_EQ(fresh.count(), 1);
}

TEST_F(QueueTest, TheRowButtonFollowsBtnEnableAndTeamStatus)
{
	// QSignalSpy stores signal arguments through Qt's meta type system, so the types the rows'
	// signals carry are registered before the spies are made.
	games::RegisterGamesMetaTypes();
	CDlgGamesQueue queue;
	struct Case {
		int btn, team;
		const char *text, *colour;
		int cards, finishes;
	};
	// teamStatus picks the text and which signal a click sends; btnEnable decides whether a click
	// sends anything. The finish colour stays the same when the button is disabled, while the
	// profile button turns from teal to grey. The tooltip explaining the block appears only with
	// btnEnable 0.
	const Case cases[] = {
	    {1, 1, "结束开黑", "rgba(255,19,133,1)", 0, 1},
	    {1, 0, "游戏资料", "rgb(1,209,192)", 1, 0},
	    {0, 1, "结束开黑", "rgba(255,19,133,1)", 0, 0},
	    {0, 0, "游戏资料", "rgb(80,80,80)", 0, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.btn) + "/" + std::to_string(c.team));
		Data record(zub_data_create_from_json(Player("p", c.team, c.btn).c_str()));
		zub_data_set_int(record.d, "vip", 1);
		CPersionItem row(record.d, &queue);
		QSignalSpy cards(&row, &CPersionItem::throwUserCard);
		QSignalSpy finishes(&row, &CPersionItem::throwFinish);
		EXPECT_EQ(row.ActionButton()->text(), QString::fromUtf8(c.text));
		EXPECT_TRUE(row.ActionButton()->styleSheet().contains(c.colour));
		row.ActionButton()->click();
		EXPECT_EQ(cards.count(), c.cards);
		EXPECT_EQ(finishes.count(), c.finishes);
		EXPECT_EQ(row.toolTip(),
			  c.btn ? QString()
				: QString::fromUtf8("用户选择仅带一人开黑，请完成当前组队游戏后再选择"));
	}
	// Only an exact "M" gets the blue look; "F", an empty value and a lower-case "m" all get the
	// pink one.
	for (const char *sex : {"M", "F", "", "m"}) {
		Data record(zub_data_create_from_json(Player("p", 0, 1, "", "", sex).c_str()));
		CPersionItem row(record.d, &queue);
		auto *age = row.findChild<QToolButton *>("games_row_age");
		EXPECT_TRUE(age->styleSheet().contains(std::string(sex) == "M" ? "#4cd3ea" : "#ff79b8"))
		    << sex;
		auto *name = row.findChild<QLabel *>("games_row_name");
		EXPECT_EQ(name->textFormat(), Qt::PlainText);
	}
}

TEST_F(QueueTest, TheInviteRoadEndsInInviteRefuseOrNothing)
{
	CDlgGamesQueue queue;
	std::vector<std::string> invites, refusals;
	QObject::connect(&queue, &CDlgGamesQueue::onInvite,
			 [&](const char *id) { invites.push_back(id); });
	QObject::connect(&queue, &CDlgGamesQueue::onRefuse, [&](const char *id, const char *why) {
		refusals.push_back(std::string(id) + ":" + why);
	});
	games::zub_user_card_t card;
	card.taviid = "p-1";
	card.name = QString::fromUtf8("玩家一");

	// With ec 3 there is no card to show, so the road must end without a dialog; "em" turns up
	// only in the log.
	Reply("/zub/gangup/getPlayerCard", R"({"ec":3,"em":"busy"})");
	{
		ModalWatch watch(500);
		queue.on_invite_clicked(card);
		QTest::qWait(600);
		EXPECT_EQ(watch.seen, 0);
	}
	EXPECT_TRUE(log.has(LOG_DEBUG, "request player card failed [info:busy]"));

	Reply("/zub/gangup/getPlayerCard",
	      R"({"ec":0,"data":{"taviid":"p-1","avatar":"","gameUserNick":"g1",)"
	      R"("gameName":"王者荣耀","gameRegion":"QQ区","gameRank":"","single":"单排"}})");
	// isVisibleTo asks whether the label itself is hidden, whatever the state of the dialog around
	// it. The empty gameRank hides its label, while the filled region shows.
	widgettest::answer_next_modal([](QWidget *dialog) {
		EXPECT_FALSE(dialog->findChild<QLabel *>("games_invite_rank")->isVisibleTo(dialog));
		EXPECT_TRUE(dialog->findChild<QLabel *>("games_invite_region")->isVisibleTo(dialog));
		dialog->findChild<QToolButton *>("games_invite_ok")->click();
	});
	Invite(queue, card);
	EXPECT_EQ(invites, std::vector<std::string>{"p-1"});

	/* "下次再说", then the reason dialog closed without "确定": nothing. */
	widgettest::answer_next_modal([](QWidget *dialog) {
		dialog->findChild<QToolButton *>("games_invite_later")->click();
		// The reason dialog opens only after the first dialog has closed, so its answer can still
		// be registered here, after the click.
		widgettest::answer_next_modal(
		    [](QWidget *reasons) { static_cast<QDialog *>(reasons)->reject(); });
	});
	Invite(queue, card);
	EXPECT_TRUE(refusals.empty());

	/* "大区不一致" accepted, then the next reason dialog accepted at once. */
	for (const char *expected : {"p-1:大区不一致", "p-1:段位不匹配"}) {
		// True only in the first round, which picks the second radio. The second round touches no
		// radio and must get the default reason, which shows that the earlier choice is not kept.
		const bool choose = std::string(expected).find("大区") != std::string::npos;
		widgettest::answer_next_modal([choose](QWidget *dialog) {
			dialog->findChild<QToolButton *>("games_invite_later")->click();
			widgettest::answer_next_modal([choose](QWidget *reasons) {
				if (choose)
					reasons->findChild<QRadioButton *>("games_reason2")->click();
				reasons->findChild<QToolButton *>("games_remind_ok")->click();
			});
		});
		Invite(queue, card);
		// Has to stop the test when the list is empty, since back() on an empty vector is
		// undefined.
		ASSERT_FALSE(refusals.empty());
		EXPECT_EQ(refusals.back(), expected);
	}
	EXPECT_EQ(refusals.size(), 2u);

	/* A refill while the invite dialog is open fills its card. */
	Data data(zub_data_create_from_json(GroupsJson(Player("p-1", 0, 1), "").c_str()));
	widgettest::answer_next_modal([&](QWidget *dialog) {
		// Scripted before the refill, because the refill makes the open dialog ask for its card
		// again; the nick changing to g2 proves that the new answer arrived.
		Reply("/zub/gangup/getPlayerCard",
		      R"({"ec":0,"data":{"taviid":"p-1","avatar":"","gameUserNick":"g2",)"
		      R"("gameName":"王者荣耀","gameRegion":"微信区","gameRank":"王者","single":""}})");
		EXPECT_EQ(queue.UpdateGamesGroups(data.d), 1);
		auto *nick = dialog->findChild<QLabel *>("games_invite_nick");
		EXPECT_TRUE(process_events_until(
		    [nick] { return nick->text() == QString::fromUtf8("游戏昵称:g2"); }));
		auto *rank = dialog->findChild<QLabel *>("games_invite_rank");
		EXPECT_TRUE(rank->isVisibleTo(dialog));
		EXPECT_EQ(rank->text(), QString::fromUtf8("王者"));
		// The new card's "single" is empty, and the label keeps the text of the earlier card. The
		// rank works the other way round: a value brings its label into view.
		EXPECT_EQ(dialog->findChild<QLabel *>("games_invite_single")->text(),
			  QString::fromUtf8("单排"));
		dialog->findChild<QToolButton *>("games_invite_copy")->click();
		// The clipboard gets the bare nick, without the prefix that the label shows.
		EXPECT_EQ(QApplication::clipboard()->text(), "g2");
		dialog->findChild<QToolButton *>("games_invite_ok")->click();
	});
	Invite(queue, card);
	EXPECT_EQ(invites.size(), 2u);
}

TEST_F(QueueTest, AnInviteLeavesTheWindowAnsweringWhileTheServiceIsLate)
{
	CDlgGamesQueue queue;
	games::zub_user_card_t card;
	card.taviid = "p-1";
	card.name = QString::fromUtf8("玩家一");
	/* Later than the request's own bound: the card never comes. */
	ReplyLate("/zub/gangup/getPlayerCard", R"({"ec":0,"data":{"taviid":"p-1"}})", 6000);
	// At 500 ms the answer, due after 6000 ms, is still outstanding, so a dialog seen then would
	// have opened without a card.
	ModalWatch watch(500);
	QElapsedTimer click;
	click.start();
	queue.on_invite_clicked(card);
	// The limit lies far below the answer's delay, so a press that waited for the service would
	// exceed it.
	EXPECT_LT(click.elapsed(), 1500) << "the invite waited on the service";
	EXPECT_TRUE(queue.IsInviting());
	/* A second press meanwhile asks nothing more. */
	queue.on_invite_clicked(card);
	bool ticked = false;
	QTimer::singleShot(50, [&ticked] { ticked = true; });
	// The timer can fire only if the event loop runs while the request is pending; this is what
	// keeps the window responsive.
	EXPECT_TRUE(process_events_until([&ticked] { return ticked; }, 1000));
	ASSERT_TRUE(process_events_until([&] { return !queue.IsInviting(); }, 15000));
	EXPECT_EQ(watch.seen, 0);
	// Only the start of the line is compared, as the rest depends on how the transfer failed.
	EXPECT_TRUE(log.has_prefix(LOG_DEBUG, "request player card failed"));
}

TEST_F(QueueTest, PicturesComeOnlyForTheirOwnRefill)
{
	CDlgGamesQueue queue;
	// The 800 ms delay lets the second refill happen while the first refill's picture is still
	// under way.
	Serve("/album/slow.jpg", 800);
	Serve("/album/p-2.jpg");
	Serve("/icons/a.jpg");
	Serve("/icons/b.jpg");
	const std::string icons = R"({"icon":")" + Image("/icons/a.jpg") + R"("},{"icon":")" +
				  Image("/icons/b.jpg") + R"("})";
	Data first(zub_data_create_from_json(
	    GroupsJson(Player("p-1", 0, 1, Image("/album/slow.jpg")), "").c_str()));
	queue.UpdateGamesGroups(first.d);
	/* The same player again, now with a picture that never comes. */
	Data second(zub_data_create_from_json(
	    GroupsJson(Player("p-1", 0, 1, Image("/album/missing.jpg")),
		       Player("p-2", 0, 1, Image("/album/p-2.jpg"), icons) + "," +
			   Player("p-3", 0, 1, "http://127.0.0.1/album/p-3.jpg"))
		.c_str()));
	queue.UpdateGamesGroups(second.d);
	auto *vip = queue.findChild<QListWidget *>("games_queue_vip");
	auto *normal = queue.findChild<QListWidget *>("games_queue_normal");
	// Taken after the second refill, so this is the row that the slow picture of the first must
	// not reach.
	auto *held = static_cast<CPersionItem *>(vip->itemWidget(vip->item(0)))->HeadLabel();
	auto *p2 = static_cast<CPersionItem *>(normal->itemWidget(normal->item(0)));
	auto *p3 = static_cast<CPersionItem *>(normal->itemWidget(normal->item(1)));
	EXPECT_TRUE(QTest::qWaitFor(
	    [&]() {
		    int icons_shown = 0;
		    for (QLabel *l : p2->findChildren<QLabel *>("games_row_icon"))
			    icons_shown += l->styleSheet().contains(".png");
		    return p2->HeadLabel()->styleSheet().contains("border-image") && icons_shown == 2;
	    },
	    10000));
	/* The slow picture of the first refill has arrived by now (it was queued first). */
	QTest::qWait(300);
	// Both refills carry the player p-1, so matching by id alone would put the late picture on the
	// new row.
	EXPECT_FALSE(held->styleSheet().contains("border-image"));
	EXPECT_FALSE(p3->HeadLabel()->styleSheet().contains("border-image"));
	// The address of p-3 is plain http and lies outside the image base; it must not even be
	// requested.
	for (const StandInRequest &r : Requests())
		EXPECT_EQ(r.target.find("p-3"), std::string::npos);
	const QString head = games::PictureFilePath("p-2");
	EXPECT_TRUE(QFile::exists(head));
	EXPECT_TRUE(p2->HeadLabel()->styleSheet().contains(head));
	// Counts non-empty files in the directory of the head picture. The two icons of p-2 are the
	// only ones expected there, so another test that leaves icons in this directory could change
	// the count.
	int pngs = 0;
	for (const QFileInfo &f : QDir(QFileInfo(head).path()).entryInfoList({"icon*.png"}))
		pngs += f.size() > 0;
	EXPECT_EQ(pngs, 2);
}

TEST(GamesQueueRules, IconFilesBecomePngOnlyAtTheSuffix)
{
	// A plain replacement of "jpg" would also change the directory name here, and in the next line
	// the inner ".jpg". Only the last suffix may change.
	EXPECT_EQ(games::IconPngPath("/a/jpgdir/icon0.jpg"), "/a/jpgdir/icon0.png");
	EXPECT_EQ(games::IconPngPath("/a/x.jpg.jpg"), "/a/x.jpg.png");
	const int before = CPersionItem::NextIconNumber();
	EXPECT_EQ(CPersionItem::NextIconNumber(), before + 1);
}

TEST_F(QueueTest, ARenamedIconReplacesAnOlderFile)
{
	const QString dir = QString::fromStdString(ls().dir()) + "/jpgdir";
	QDir().mkpath(dir);
	// A file with the target's name is already there. QFile::rename does not overwrite an existing
	// file, so the old one has to make way before the new icon can take its name.
	QFile old(dir + "/icon0.png");
	ASSERT_TRUE(old.open(QIODevice::WriteOnly));
	old.write("old run");
	old.close();
	QFile fresh(dir + "/icon0.jpg");
	ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
	fresh.write("this run");
	// Closing writes the buffered bytes to disk before the file is renamed and read back.
	fresh.close();
	CDlgGamesQueue queue;
	QLabel label;
	queue.UpdateIconImage(dir + "/icon0.jpg", &label);
	EXPECT_FALSE(QFile::exists(dir + "/icon0.jpg"));
	QFile png(dir + "/icon0.png");
	ASSERT_TRUE(png.open(QIODevice::ReadOnly));
	EXPECT_EQ(png.readAll(), "this run");
	EXPECT_EQ(label.styleSheet(), "border-image: url(" + dir +
					  "/icon0.png);background-color:rgba(0,0,0,0);");
}

TEST_F(QueueTest, RemindersBadgeAndSummary)
{
	struct Team {
		const char *button;
		int result;
	};
	// The return value tells the two buttons apart, 1 for success and 0 for abandon, while the
	// flag goes from true to false with either.
	for (const Team &t : {Team{"games_team_success", 1}, Team{"games_team_abandon", 0}}) {
		widgettest::answer_next_modal([&](QWidget *dialog) {
			// The nick holds tags on purpose: the label's text must contain them as they were
			// given.
			EXPECT_TRUE(HasLabel(dialog, QString::fromUtf8(
							"玩家已同意开黑，请确认是否与【<b>N</b>】在游戏中组队成功")));
			dialog->findChild<QToolButton *>(t.button)->click();
		});
		bool flag = true;
		EXPECT_EQ(CDlgGamesRemind::ExecTeam("<b>N</b>", flag, nullptr), t.result);
		EXPECT_FALSE(flag);
	}
	widgettest::answer_next_modal([](QWidget *dialog) {
		EXPECT_TRUE(HasLabel(dialog, QString::fromUtf8("玩家已取消开黑")));
		dialog->findChild<QToolButton *>("games_remind_ok")->click();
	});
	bool flag = true;
	EXPECT_EQ(CDlgGamesRemind::ExecRefuse(flag, nullptr), 1);

	CDlgGamesWait badge;
	badge.SetCount(12);
	EXPECT_TRUE(badge.isVisible());
	EXPECT_EQ(badge.findChild<QLabel *>("games_wait_count")->text(), "12");
	badge.SetCount(0);
	EXPECT_FALSE(badge.isVisible());
	// isHidden is true only for a widget hidden itself, so the count label must be hidden
	// explicitly and not just through the badge.
	EXPECT_TRUE(badge.findChild<QLabel *>("games_wait_count")->isHidden());

	CDlgGamesQueue queue;
	Data data(zub_data_create_from_json(GroupsJson("", "").c_str()));
	// Many refills show that the summary is replaced or updated in place: afterwards there is
	// still one panel with 14 labels, and nothing has piled up.
	for (int i = 0; i < 500; i++)
		queue.UpdateGamesGroups(data.d);
	CWndGamesInfo *info = queue.SettingsSummary();
	EXPECT_EQ(info->findChildren<QFrame *>("games_info_panel").size(), 1);
	EXPECT_EQ(info->findChildren<QLabel *>().size(), 14);
	EXPECT_EQ(info->findChild<QLabel *>("games_info_value4")->text(),
		  QString::fromUtf8("40 张车票/每局"));
	EXPECT_EQ(info->findChild<QLabel *>("games_info_value5")->text(), QString::fromUtf8("3倍"));
	// The price of 40 times the VIP multiple of 3 gives the 120 tickets.
	EXPECT_EQ(info->findChild<QLabel *>("games_info_upgrade")->text(),
		  QString::fromUtf8("(再加120张车票可升级VIP专区)"));
	// The description in the data is "<i>hi</i>"; plain text format keeps its tags from being
	// rendered.
	EXPECT_EQ(info->findChild<QLabel *>("games_info_value6")->textFormat(), Qt::PlainText);
	queue.show();
	queue.findChild<QToolButton *>("games_queue_setting")->click();
	EXPECT_TRUE(info->isVisible());
	// The summary opens at a fixed offset from the queue window, 450 to the right and 75 down.
	EXPECT_EQ(info->pos(), queue.pos() + QPoint(450, 75));
	info->findChild<QToolButton *>("games_info_close")->click();
	EXPECT_FALSE(info->isVisible());
}
