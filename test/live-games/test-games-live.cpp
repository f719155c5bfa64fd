/* A live show's play-together queue under Xvfb, driven as the main window drives it: the
 * stand-in's games room queues IM units ("GangUpApplyRefresh", "GangUpNoticeToStar") that
 * the room's IM message adaptor turns into queued calls of the main window's slots
 * (gammes_refesh_queue, games_user_team, games_user_refuse), which lead to the refresh
 * with the badge, the team-up confirmation and the cancel notice; the queue's signals
 * become the requests.  The window is photographed with its CJK texts and
 * pictures; its rule button opens the default page for an empty or foreign rule. */
#include "chat-room-manager.h"
#include "download-thread.h"
#include "games-pictures.h"
#include "games-queue.h"
#include "games-requests.h"
#include "games-wait.h"
#include "games-web-fixture.h"
#include "live-tools.h"
#include "persion-item.h"
#include "qt-test-images.h"
#include "tavi-media-link-adaptor.h"
#include "widget-test.h"

#include <cJSON.h>

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

namespace
{

const char *const kRoom = "77001";
const char *const kSession = "live-session";

/* The main window's part: the games data object, the queue and the badge, the handlers
 * of the queue's signals, and the receiver of the IM adaptor's games calls. */
class ShowHarness : public QObject
{
	Q_OBJECT

      public:
	explicit ShowHarness(LiveServiceRunner &ls) : ls_(ls)
	{
		Singleton<TaviMediaLinkAdaptor>::get_instance().SetReceiver(this);
		data_ = zub_data_create_from_json(
		    R"({"games_setting":{},"games_groups":{},"requst_config":false})");
		InstallLiveTools();
		games::SetDownloadHook(
		    [this](const DownloadThreadTask &t) { return downloads_.AddTask(t); });
		LiveToolsSeam &seam = LiveToolsSeamSlot::Get();
		queue_ = qobject_cast<CDlgGamesQueue *>(seam.CreateGamesQueue(nullptr));
		badge_ = qobject_cast<CDlgGamesWait *>(seam.CreateGamesWait(nullptr));
		QObject::connect(queue_, &CDlgGamesQueue::onInvite, [this](const char *id) {
			Player("games::RequestInviteUser", id, "");
		});
		QObject::connect(queue_, &CDlgGamesQueue::onFinish, [this](const char *id) {
			Player("games::RequestFinishUser", id, "");
		});
		QObject::connect(queue_, &CDlgGamesQueue::onRefuse,
				 [this](const char *id, const char *why) {
					 Player("games::RequestRefuseUser", id, why);
				 });
	}
	~ShowHarness() override
	{
		Singleton<TaviMediaLinkAdaptor>::get_instance().SetReceiver(nullptr);
		delete queue_;
		delete badge_;
		games::SetDownloadHook(nullptr);
		LiveToolsSeamSlot::Install(nullptr);
		zub_data_release(data_);
	}

	bool SetUp()
	{
		zub_data_t *setting = zub_data_get_obj(data_, "games_setting");
		std::string error;
		const int rc = LiveToolsSeamSlot::Get().RequestGameConfig(kSession, kRoom, setting, error);
		zub_data_release(setting);
		return rc == 0;
	}

	/* Hands every IM unit the room queued to the IM adaptor, as the IM client does, and
	 * lets the calls it queues run; how many units there were. */
	int PumpIm()
	{
		const std::string body = ls_.control_get(std::string("/games/im?roomid=") + kRoom);
		cJSON *units = cJSON_Parse(body.c_str());
		TaviMediaLinkAdaptor &adaptor = Singleton<TaviMediaLinkAdaptor>::get_instance();
		const int n = cJSON_GetArraySize(units);
		const int before = handled_;
		cJSON *unit = nullptr;
		cJSON_ArrayForEach(unit, units)
		{
			const cJSON *type = cJSON_GetObjectItemCaseSensitive(unit, "type");
			if (cJSON_IsString(type) &&
			    std::string(type->valuestring) == "GangUpApplyRefresh")
				adaptor.OnGamesRefreshQueue(unit);
			else
				adaptor.ParseGangUpNoticeToStar(unit);
		}
		cJSON_Delete(units);
		QTest::qWaitFor([&]() { return handled_ - before == n; }, 10000);
		return handled_ - before;
	}

      public slots:
	void gammes_refesh_queue()
	{
		Refresh();
		handled_++;
	}
	void games_user_team(QString taviid, QString nick)
	{
		int choice = 0;
		LiveToolsSeamSlot::Get().ExecGamesTeam(nick.toStdString(), choice, nullptr);
		Player(choice ? "games::RequestTeamSuccess" : "games::RequestTeamAbandon",
		       taviid.toUtf8().constData(), "");
		handled_++;
	}
	void games_user_refuse()
	{
		std::string unused;
		LiveToolsSeamSlot::Get().ExecGamesRefuse(unused, nullptr);
		handled_++;
	}

      public:
	void Refresh()
	{
		zub_data_t *groups = zub_data_get_obj(data_, "games_groups");
		std::string error;
		LiveToolsSeam &seam = LiveToolsSeamSlot::Get();
		if (seam.RequestPlayerList(kSession, kRoom, groups, error) == 0)
			seam.GamesWaitSetCount(badge_, seam.GamesQueueUpdateGroups(queue_, data_));
		zub_data_release(groups);
	}

	CPersionItem *Row(int zone, int index)
	{
		auto *list = queue_->findChild<QListWidget *>(zone ? "games_queue_vip"
								     : "games_queue_normal");
		return list->count() > index
			   ? static_cast<CPersionItem *>(list->itemWidget(list->item(index)))
			   : nullptr;
	}

	CDlgGamesQueue *queue_;
	CDlgGamesWait *badge_;
	zub_data_t *data_;

      private:
	void Player(const char *request, const char *id, const char *reason)
	{
		std::string error;
		LiveToolsSeamSlot::Get().RequestPlayer(request, kSession, kRoom, id, reason, error);
	}

	LiveServiceRunner &ls_;
	DownloadThread downloads_{5000};
	int handled_ = 0;
};

int CountPath(LiveServiceRunner &ls, const std::string &path)
{
	int n = 0;
	for (const StandInRequest &r : ls.journal())
		n += r.target.compare(0, path.size() + 1, path + "?") == 0;
	return n;
}

} // namespace

TEST_F(GamesWebTest, ALiveShowsQueueFollowsTheRoom)
{
	StandInAccount host;
	host.taviid = "10086";
	host.session_id = kSession;
	host.room_id = kRoom;
	ASSERT_TRUE(service->add_account(host));
	chatRoomManager &session = Singleton<chatRoomManager>::get_instance();
	session.SetTaviid(host.taviid);
	session.SetRoomId(kRoom);
	session.SetSessionId(kSession);
	const std::string room = std::string(R"({"roomid":")") + kRoom + "\"";
	ASSERT_EQ(service->control("POST", "/games/config",
				   room + R"(,"tickets":260,"gameCfg":[{"gameName":"王者荣耀",)"
					  R"("regions":["QQ区"]}]})",
				   service->token()),
		  200);
	for (const auto &picture : {std::make_pair("/album/v-1.jpg", Qt::darkCyan),
				    std::make_pair("/album/n-2.jpg", Qt::darkMagenta),
				    std::make_pair("/icons/lv.jpg", Qt::yellow)}) {
		StandInScript s;
		s.path = picture.first;
		s.body = EncodedImage(picture.second, 64, "JPG");
		ASSERT_TRUE(service->script(s));
	}
	const std::string base = "https://127.0.0.1:" + std::to_string(service->port());
	ShowHarness show(*service);
	ASSERT_TRUE(show.SetUp());
	show.queue_->show();

	ASSERT_EQ(service->control("POST", "/games/players",
				   room + R"(,"vip":true,"player":{"taviid":"v-1","avatar":")" +
				       base + R"(/album/v-1.jpg","name":"小鱼<b>干</b>","sex":"F",)"
				       R"("age":22,"ticketsDesc":"出价30张车票","vipTicketsDesc":"VIP×2",)"
				       R"("icons":[")" + base + R"(/icons/lv.jpg"],"gameUserNick":"鱼)"
				       R"(","gameName":"王者荣耀","gameRegion":"QQ区","gameRank":"星耀",)"
				       R"("single":"双排"}})",
				   service->token()),
		  200);
	EXPECT_EQ(show.PumpIm(), 1);
	ASSERT_NE(show.Row(1, 0), nullptr);
	EXPECT_TRUE(show.badge_->isVisible());
	EXPECT_EQ(show.badge_->findChild<QLabel *>("games_wait_count")->text(), "1");
	EXPECT_TRUE(QTest::qWaitFor(
	    [&]() {
		    auto *row = show.Row(1, 0);
		    return row && row->HeadLabel()->styleSheet().contains("border-image") &&
			   row->findChild<QLabel *>("games_row_icon")->styleSheet().contains(".png");
	    },
	    10000));
	QTest::qWait(200);
	const QString shot = QString::fromStdString(service->dir()) + "/games-queue.png";
	const QImage picture = show.queue_->grab().toImage();
	ASSERT_TRUE(picture.save(shot));
	fprintf(stderr, "queue window screenshot: %s\n", shot.toUtf8().constData());
	if (const char *keep = getenv("TAVI_GAMES_SCREENSHOT"))
		picture.save(QString::fromUtf8(keep));
	/* The head's colour shows in the row (the picture came from the image host). */
	const QPoint head = show.Row(1, 0)->HeadLabel()->mapTo(show.queue_, QPoint(16, 16));
	const QColor centre = picture.pixelColor(head);
	EXPECT_LT(std::abs(centre.red() - 0), 40);
	EXPECT_GT(centre.green(), 90);

	/* "游戏资料" → the card → "邀请一起玩" → "inviteUserGame". */
	widgettest::answer_next_modal([](QWidget *dialog) {
		dialog->findChild<QToolButton *>("games_invite_ok")->click();
	});
	show.Row(1, 0)->ActionButton()->click();
	EXPECT_TRUE(QTest::qWaitFor(
	    [&]() { return CountPath(*service, "/zub/gangup/inviteUserGame") == 1; }, 10000));
	EXPECT_EQ(show.PumpIm(), 1); /* the invite's refresh */

	/* The room's accept → the team-up confirmation → "teamSuccess". */
	ASSERT_EQ(service->control("POST", "/games/answer",
				   room + R"(,"taviid":"v-1","accept":true})", service->token()),
		  200);
	widgettest::answer_next_modal([](QWidget *dialog) {
		dialog->findChild<QToolButton *>("games_team_success")->click();
	});
	EXPECT_EQ(show.PumpIm(), 1);
	EXPECT_EQ(CountPath(*service, "/zub/gangup/teamSuccess"), 1);

	/* After the next refresh the row ends the game: "结束开黑" → "finishUserGame". */
	EXPECT_EQ(show.PumpIm(), 1);
	ASSERT_NE(show.Row(1, 0), nullptr);
	EXPECT_EQ(show.Row(1, 0)->ActionButton()->text(), QString::fromUtf8("结束开黑"));
	EXPECT_FALSE(show.badge_->isVisible());
	show.Row(1, 0)->ActionButton()->click();
	EXPECT_TRUE(QTest::qWaitFor(
	    [&]() { return CountPath(*service, "/zub/gangup/finishUserGame") == 1; }, 10000));

	/* A second player is invited and cancels: the notice, and nothing is sent. */
	ASSERT_EQ(service->control("POST", "/games/players",
				   room + R"(,"vip":false,"player":{"taviid":"n-2","avatar":")" +
				       base + R"(/album/n-2.jpg","name":"阿强","sex":"M","age":25,)"
				       R"("icons":[],"gameUserNick":"强","gameRank":"钻石"}})",
				   service->token()),
		  200);
	show.PumpIm();
	ASSERT_NE(show.Row(0, 0), nullptr);
	widgettest::answer_next_modal([](QWidget *dialog) {
		dialog->findChild<QToolButton *>("games_invite_ok")->click();
	});
	show.Row(0, 0)->ActionButton()->click();
	EXPECT_TRUE(QTest::qWaitFor(
	    [&]() { return CountPath(*service, "/zub/gangup/inviteUserGame") == 2; }, 10000));
	show.PumpIm();
	ASSERT_EQ(service->control("POST", "/games/answer",
				   room + R"(,"taviid":"n-2","accept":false})", service->token()),
		  200);
	const size_t before = service->journal().size();
	bool noticed = false;
	widgettest::answer_next_modal([&](QWidget *dialog) {
		for (QLabel *l : dialog->findChildren<QLabel *>())
			noticed = noticed || l->text() == QString::fromUtf8("玩家已取消开黑");
		dialog->findChild<QToolButton *>("games_remind_ok")->click();
	});
	show.PumpIm();
	EXPECT_TRUE(noticed);
	for (size_t i = before; i < service->journal().size(); i++)
		EXPECT_EQ(service->journal()[i].target.find("/zub/gangup/") == 0 &&
			      service->journal()[i].target.find("playerList") == std::string::npos,
			  false)
		    << service->journal()[i].target;

	/* The queue's rule button: an empty or foreign rule opens the default page. */
	BrowserHandler browser;
	QMetaObject::invokeMethod(show.queue_, "on_rule_clicked");
	zub_data_t *setting = zub_data_get_obj(show.data_, "games_setting");
	zub_data_set_string(setting, "rule", "https://evil.example/rule.html");
	zub_data_release(setting);
	show.Refresh();
	QMetaObject::invokeMethod(show.queue_, "on_rule_clicked");
	EXPECT_EQ(browser.titles, QStringList({QString::fromUtf8("开黑规则 · 默认"),
					       QString::fromUtf8("开黑规则 · 默认")}));
}

#include "test-games-live.moc"
