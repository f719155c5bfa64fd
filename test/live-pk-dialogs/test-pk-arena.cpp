/* The arena, link and random-match dialogs against the live-service stand-in: the
 * configuration's buttons, the star and link starts, the invitation subtitle, the rule
 * page, the random pictures, cancels with their bounded retry and the match. */
#include "dialogs-fixture.h"

#include "pk-arena-dlg.h"
#include "pk-invite-dlg.h"
#include "pk-link-btn.h"
#include "pk-link-dlg.h"
#include "pk-random-dlg.h"
#include "widget-test.h"
#include "window-kit-hooks.h"

#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>

using namespace dialogtest;

namespace
{

// The star entry has no wins_text and the link entry has one, so switching modes must change the
// wins line. Only the friend sub-button (subType 2) is given, which leaves the random one to the
// link dialog's own texts. The entry with pkType 9 matches neither button.
const char *const kConfigBoth =
    R"({"ec":0,"data":{"wins":3,"wins_text":"w","pkBtnData":[
	{"pkType":2,"name":"星光PK","subtitle":"star sub","isRedPoint":0},
	{"pkType":1,"name":"连屏PK","subtitle":"link sub","wins_text":"已3连胜","isRedPoint":1,
	 "subBtn":[{"subType":2,"name":"好友","subtitle":"friend sub"}]},
	{"pkType":9,"name":"other","isRedPoint":1}]}})";

/* Records every URL the system's browser would be asked to open. */
class UrlRecorder : public QObject
{
	Q_OBJECT
      public:
	// Qt calls the handler's slot by its name, "open", so the class needs Q_OBJECT and the moc
	// include at the end of the file. While the recorder lives, https pages reach the list and not
	// a browser.
	UrlRecorder() { QDesktopServices::setUrlHandler("https", this, "open"); }
	// The handler table is global to the process and would otherwise keep pointing at a destroyed
	// object.
	~UrlRecorder() override { QDesktopServices::unsetUrlHandler("https"); }
	QList<QUrl> urls;
      public slots:
	void open(const QUrl &url) { urls.append(url); }
};

PKOD_LinkDlg_Btn *ModeButton(QWidget *dialog, const char *name)
{
	return dialog->findChild<PKOD_LinkDlg_Btn *>(name);
}

QPushButton *Child(QWidget *dialog, const char *name)
{
	return dialog->findChild<QPushButton *>(name);
}

QString LabelText(QWidget *dialog, const char *name)
{
	return dialog->findChild<QLabel *>(name)->text();
}

bool LabelVisible(QWidget *dialog, const char *name)
{
	// isHidden reads the label's own flag and not its parents', so the answer is right even while
	// the dialog itself is hidden.
	return !dialog->findChild<QLabel *>(name)->isHidden();
}

void SavePicture(const std::string &path, QColor colour)
{
	// The side of 48 puts the centre at (24, 24), the pixel that the random picture test reads
	// back.
	QImage image(48, 48, QImage::Format_ARGB32);
	image.fill(colour);
	ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

class ArenaTest : public DialogTest
{
      protected:
	void SetUp() override
	{
		DialogTest::SetUp();
		arena = std::make_unique<PKArenaDlg>(nullptr);
	}
	void TearDown() override
	{
		// The dialog goes before the base fixture takes down what it was built on.
		arena.reset();
		DialogTest::TearDown();
	}
	/* The configuration through PKApi and the stand-in; waits until it is shown. */
	void Configure(const char *reply)
	{
		// One answer only, so a test can script a different reply for the next configuration
		// request.
		Reply("/zub/arena/config", reply, 1);
		api().PKConfig();
		// A fatal assertion in a helper leaves only the helper; the calling test runs on after it.
		ASSERT_TRUE(WaitFor([&] { return arena->isVisible(); }));
	}
	// Goes the way a host would: configuration, link mode, start. The star mode is checked by
	// default, so the mode click is needed. The result can be null, and callers assert on it
	// before use.
	PKLinkDlg *OpenLink()
	{
		Configure(kConfigBoth);
		ModeButton(arena.get(), "btn_pk_LianPingDuiKang")->click();
		Child(arena.get(), "btn_start")->click();
		return arena->LinkDialog();
	}

	std::unique_ptr<PKArenaDlg> arena;
};

} // namespace

TEST_F(ArenaTest, ConfigurationFillsTheButtonsAndTheWinsLine)
{
	EXPECT_EQ(arena->windowTitle(), "Dialog");
	EXPECT_EQ(LabelText(arena.get(), "lb_title"), QString::fromUtf8("PK竞技场"));
	EXPECT_FALSE(arena->isVisible());
	Configure(kConfigBoth);
	PKOD_LinkDlg_Btn *star = ModeButton(arena.get(), "btn_pk_star");
	PKOD_LinkDlg_Btn *link = ModeButton(arena.get(), "btn_pk_LianPingDuiKang");
	EXPECT_TRUE(star->isChecked());
	EXPECT_EQ(star->Title(), QString::fromUtf8("星光PK"));
	EXPECT_EQ(star->SubText(), "star sub");
	EXPECT_EQ(link->Title(), QString::fromUtf8("连屏PK"));
	EXPECT_EQ(link->SubText(), "link sub");
	EXPECT_TRUE(LabelVisible(arena.get(), "lb_red_point"));
	// Star is the checked mode and its entry has no wins_text, so the line stays empty. The "w"
	// beside the button list is not used for it.
	EXPECT_EQ(LabelText(arena.get(), "lian_sheng_lb"), "");

	link->click();
	EXPECT_EQ(LabelText(arena.get(), "lian_sheng_lb"), QString::fromUtf8("已3连胜"));
	star->click();
	EXPECT_EQ(LabelText(arena.get(), "lian_sheng_lb"), "");

	/* A later configuration without the red point leaves it shown. */
	arena->hide();
	// With the window hidden just before, the visibility wait inside Configure shows that this
	// second answer was handled, and cannot pass on the first one's window.
	Configure(R"({"ec":0,"data":{"pkBtnData":[{"pkType":1,"name":"n","isRedPoint":0}]}})");
	EXPECT_TRUE(LabelVisible(arena.get(), "lb_red_point"));
}

TEST_F(ArenaTest, AFailedConfigurationOnlyToasts)
{
	ReplyEc("/zub/arena/config", 17, "busy now", 1);
	api().PKConfig();
	ASSERT_TRUE(WaitFor([&] { return ToastCount("busy now") == 1; }));
	// Leaves time for a window that should not come; checking right after the toast could miss one
	// shown a moment later.
	Spin(50);
	EXPECT_FALSE(arena->isVisible());
}

TEST_F(ArenaTest, AConfigurationThatFailsWithoutTheServicesTextStillTellsTheHost)
{
	const char *const kText = "获取PK信息失败，请检查网络后重试";
	// Each row breaks the exchange at another stage: HTTP status, JSON syntax, missing ec, missing
	// data, empty em, no reply, partial reply. All must end in the same text. The 500 row carries
	// ec 0, so the status has to count before the envelope does.
	const struct {
		const char *name;
		int status;
		const char *body;
		bool drop;
		long cut_after;
	} cases[] = {
	    {"a server error", 500, R"({"ec":0,"data":{}})", false, -1},
	    {"a body that is not JSON", 200, "<html>busy</html>", false, -1},
	    {"an envelope without ec", 200, R"({"em":"","data":{}})", false, -1},
	    {"a success without data", 200, R"({"ec":0,"em":""})", false, -1},
	    {"a refusal without a text", 200, R"({"ec":5,"em":""})", false, -1},
	    {"a dropped reply", 200, "", true, -1},
	    {"a reply cut short", 200, kConfigBoth, false, 20},
	};
	// Toasts add up over the loop, so each case waits for one more than before: the third case
	// waits for a count of 3.
	size_t shown = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// A new script per case keeps the status, drop or cut of the previous row from carrying
		// over.
		StandInScript script;
		script.method = "POST";
		script.path = "/zub/arena/config";
		script.status = c.status;
		script.body = c.body;
		script.drop = c.drop;
		script.cut_after = c.cut_after;
		script.count = 1;
		ASSERT_TRUE(ls().script(script));
		api().PKConfig();
		ASSERT_TRUE(WaitFor([&] { return ToastCount(kText) == shown + 1; }));
		shown++;
		EXPECT_FALSE(arena->isVisible());
	}
}

TEST_F(ArenaTest, WithoutALinkEntryTheLinkStartOnlyHides)
{
	// No entry has pkType 1, so the link button keeps an empty title but can still be clicked.
	Configure(R"({"ec":0,"data":{"pkBtnData":[{"pkType":2,"name":"star"}]}})");
	EXPECT_TRUE(ModeButton(arena.get(), "btn_pk_star")->isChecked());
	EXPECT_EQ(ModeButton(arena.get(), "btn_pk_LianPingDuiKang")->Title(), "");
	ModeButton(arena.get(), "btn_pk_LianPingDuiKang")->click();
	Child(arena.get(), "btn_start")->click();
	EXPECT_FALSE(arena->isVisible());
	EXPECT_EQ(arena->LinkDialog(), nullptr);
	// Posts does not wait, so a thumb request sent by mistake needs this time to reach the
	// journal.
	Spin(100);
	EXPECT_TRUE(Posts("/zub/arena/thumbApplyV2").empty());
}

TEST_F(ArenaTest, StarStartSendsTheThumbThenTheButtonStatus)
{
	Configure(kConfigBoth);
	ReplyEc("/zub/arena/thumbApplyV2", 0, "");
	ReplyEc("/zub/arena/setUserPkBtnStatus", 0, "");
	// Attached before the click, since a spy counts only what is emitted after its creation.
	QSignalSpy thumb(arena.get(), &PKArenaDlg::signal_thumbApply);
	Child(arena.get(), "btn_start")->click();
	ASSERT_TRUE(WaitFor([&] { return !arena->isVisible(); }));
	EXPECT_EQ(thumb.count(), 1);
	ASSERT_TRUE(WaitPosts("/zub/arena/setUserPkBtnStatus", 1));
	std::vector<std::string> order;
	// The journal is read from front to back to get the order of the POSTs; the query is cut off
	// at '?' so that the paths compare exactly.
	for (const StandInRequest &r : ls().journal())
		if (r.method == "POST")
			order.push_back(r.target.substr(0, r.target.find('?')));
	// Configuration, thumb and status make three. The check also keeps the index size() - 2 from
	// wrapping around on a short list.
	ASSERT_GE(order.size(), 3u);
	EXPECT_EQ(order[order.size() - 2], "/zub/arena/thumbApplyV2");
	EXPECT_EQ(order.back(), "/zub/arena/setUserPkBtnStatus");
	const Form status = Posts("/zub/arena/setUserPkBtnStatus").front();
	EXPECT_EQ(status.at("pkType"), "2");
	EXPECT_EQ(status.at("subType"), "0");
	EXPECT_TRUE(WaitFor([&] { return ToastCount("开始星光PK") == 1; }));
}

TEST_F(ArenaTest, AFailedStarStartIsLoggedAndBoxed)
{
	Configure(kConfigBoth);
	ReplyEc("/zub/arena/thumbApplyV2", 40, "no star today");
	ReplyEc("/zub/arena/setUserPkBtnStatus", 0, "");
	QString content;
	// Armed before the click, so the box gets its answer even if the click does not return until
	// the box is closed. The lambda writes to a local by reference, which is why the test waits
	// for content below.
	AnswerWindowWith(
	    "content_lb",
	    [&](QWidget *box) {
		    // The text is read before the button is clicked, as the click may close the box and
		    // take its labels along.
		    content = battletest::BoxContent(box);
		    battletest::BoxButton(box, "确定")->click();
	    });
	QSignalSpy thumb(arena.get(), &PKArenaDlg::signal_thumbApply);
	Child(arena.get(), "btn_start")->click();
	ASSERT_TRUE(WaitFor([&] { return !content.isEmpty(); }));
	// The service's ec and em both reach the host: code 40 and its text stand in the box, and the
	// log line repeats them with the path.
	EXPECT_EQ(content, QString::fromUtf8("星光PK开始匹配失败（错误代码：40）：no star today"));
	EXPECT_TRUE(Logged("/zub/arena/thumbApplyV2 失败:no star today,错误代码:40"));
	EXPECT_EQ(ToastCount("开始星光PK"), 0u);
	/* Nothing started: the dialog stays, ready for another try, and no star window. */
	EXPECT_TRUE(arena->isVisible());
	EXPECT_TRUE(Child(arena.get(), "btn_start")->isEnabled());
	EXPECT_EQ(thumb.count(), 0);
}

TEST_F(ArenaTest, AStarStartThatFailsWithoutTheServicesTextStillSaysWhatFailed)
{
	// The wording depends on how the start failed. A bad HTTP status is named by number, even when
	// the body says ec 0. An unreadable body and a lost connection have sentences of their own. A
	// refusal with an empty em falls back to its code, here 5.
	const struct {
		const char *name;
		int status;
		const char *body;
		bool drop;
		const char *shown;
	} cases[] = {
	    {"not found", 404, "", false, "星光PK开始匹配失败（服务器返回 HTTP 404），请稍后重试"},
	    {"a server error", 500, R"({"ec":0})", false,
	     "星光PK开始匹配失败（服务器返回 HTTP 500），请稍后重试"},
	    {"a body that is not JSON", 200, "<html>busy</html>", false,
	     "星光PK开始匹配失败，服务器的回复无法识别，请稍后重试"},
	    {"a dropped reply", 200, "", true,
	     "星光PK开始匹配失败，无法连接到服务器，请检查网络后重试"},
	    {"a refusal without a text", 200, R"({"ec":5,"em":""})", false,
	     "星光PK开始匹配失败（错误代码：5），请稍后重试"},
	};
	ReplyEc("/zub/arena/setUserPkBtnStatus", 0, "");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Configure(kConfigBoth);
		StandInScript script;
		script.method = "POST";
		script.path = "/zub/arena/thumbApplyV2";
		script.status = c.status;
		script.body = c.body;
		script.drop = c.drop;
		// One-shot, so each case's failure is used up before the next case scripts its own.
		script.count = 1;
		ASSERT_TRUE(ls().script(script));
		QString content;
		AnswerWindowWith("content_lb", [&](QWidget *box) {
			content = battletest::BoxContent(box);
			// One case is enough for a picture of the box. It is grabbed before the click below,
			// while the box is still on screen.
			if (c.status == 404) {
				QDir().mkpath(TAVI_ARTIFACT_DIR);
				EXPECT_TRUE(
				    box->grab().save(TAVI_ARTIFACT_DIR "/star-start-failed.png"));
			}
			battletest::BoxButton(box, "确定")->click();
		});
		Child(arena.get(), "btn_start")->click();
		ASSERT_TRUE(WaitFor([&] { return !content.isEmpty(); }));
		EXPECT_EQ(content, QString::fromUtf8(c.shown));
		EXPECT_TRUE(arena->isVisible());
		// The starting state must be cleared after a failure, or the next press, and the next case
		// of this loop, would be ignored.
		EXPECT_FALSE(arena->IsStarting());
	}
}

TEST_F(ArenaTest, ALateStarStartKeepsTheDialogUntilTheServiceTakesIt)
{
	Configure(kConfigBoth);
	StandInScript late;
	late.method = "POST";
	late.path = "/zub/arena/thumbApplyV2";
	late.status = 200;
	late.body = R"({"ec":0,"em":""})";
	// Much longer than the 300 ms spin below, so the checks in between run while the answer is
	// still outstanding.
	late.delay_ms = 1500;
	late.count = 1;
	ASSERT_TRUE(ls().script(late));
	ReplyEc("/zub/arena/setUserPkBtnStatus", 0, "");
	QSignalSpy thumb(arena.get(), &PKArenaDlg::signal_thumbApply);
	QPushButton *start = Child(arena.get(), "btn_start");
	start->click();
	/* Waiting: the dialog is still there, its button waits, nothing started yet, and a
	 * second press sends nothing more. */
	EXPECT_TRUE(arena->IsStarting());
	EXPECT_TRUE(arena->isVisible());
	EXPECT_FALSE(start->isEnabled());
	// Calls the slot directly, because click() on a disabled button does nothing. This tests the
	// dialog's own guard and not just the greyed button.
	arena->OnStartClicked();
	Spin(300);
	EXPECT_EQ(thumb.count(), 0);
	EXPECT_EQ(ToastCount("开始星光PK"), 0u);
	ASSERT_TRUE(WaitFor([&] { return !arena->isVisible(); }));
	EXPECT_EQ(thumb.count(), 1);
	EXPECT_TRUE(WaitFor([&] { return ToastCount("开始星光PK") == 1; }));
	// Counted after the start has completed, so a second request from the extra press would show
	// up here.
	EXPECT_EQ(Posts("/zub/arena/thumbApplyV2").size(), 1u);
}

TEST_F(ArenaTest, LinkStartOpensTheLinkDialogWithItsEntry)
{
	PKLinkDlg *link = OpenLink();
	ASSERT_NE(link, nullptr);
	EXPECT_FALSE(arena->isVisible());
	EXPECT_TRUE(link->isVisible());
	EXPECT_TRUE(link->isModal());
	EXPECT_EQ(link->pos(), arena->pos());
	EXPECT_EQ(LabelText(link, "lb_title"), QString::fromUtf8("连屏PK"));
	PKOD_LinkDlg_Btn *random = ModeButton(link, "btn_pk_random");
	PKOD_LinkDlg_Btn *friendBtn = ModeButton(link, "btn_pk_friend");
	/* No random sub-button: the dialog's own; the friend sub-button: the service's. */
	EXPECT_EQ(random->Title(), QString::fromUtf8("随机对抗"));
	EXPECT_EQ(random->SubText(), QString::fromUtf8("连屏对抗"));
	EXPECT_EQ(friendBtn->Title(), QString::fromUtf8("好友"));
	EXPECT_TRUE(random->isChecked());
	EXPECT_EQ(LabelText(link, "lian_sheng_lb"), QString::fromUtf8("已3连胜"));
	EXPECT_EQ(Child(link, "btn_start")->text(), QString::fromUtf8("开始匹配"));
	friendBtn->click();
	EXPECT_EQ(Child(link, "btn_start")->text(), QString::fromUtf8("邀请好友"));
	random->click();
	EXPECT_EQ(Child(link, "btn_start")->text(), QString::fromUtf8("开始匹配"));

	/* A second start reuses it. */
	link->hide();
	// The first start hid the arena dialog. Its link mode is still checked, so the start button
	// takes the same way again and must yield the same link dialog pointer.
	arena->show();
	Child(arena.get(), "btn_start")->click();
	EXPECT_EQ(arena->LinkDialog(), link);
	EXPECT_TRUE(link->isVisible());
}

TEST_F(ArenaTest, InvitationsChangeTheFriendSubtitle)
{
	PKLinkDlg *link = OpenLink();
	ASSERT_NE(link, nullptr);
	PKOD_LinkDlg_Btn *friendBtn = ModeButton(link, "btn_pk_friend");
	// Hands the message straight to the API object. A positive applyCount goes into the subtitle,
	// 3 giving "3人邀请你", and shows the red point.
	api().StarPkArenaLink_Apply(
	    "9001", "r", R"({"Link.StarPkArenaLink_Apply.data":{"applyCount":3,"pkType":1}})");
	ASSERT_TRUE(WaitFor([&] { return LabelVisible(link, "lb_red_point"); }));
	EXPECT_EQ(friendBtn->SubText(), QString::fromUtf8("3人邀请你"));
	// A count of -1 hides the red point. The subtitle becomes the dialog's own default, not the
	// "friend sub" that the configuration had sent.
	api().StarPkArenaLink_Apply(
	    "9001", "r", R"({"Link.StarPkArenaLink_Apply.data":{"applyCount":-1,"pkType":1}})");
	ASSERT_TRUE(WaitFor([&] { return !LabelVisible(link, "lb_red_point"); }));
	EXPECT_EQ(friendBtn->SubText(), QString::fromUtf8("和好友一起玩"));
}

TEST_F(ArenaTest, TheHelpButtonOpensTheRulePage)
{
	// The page's address is this origin plus a fixed path, so the hook makes the expected URL
	// independent of the environment.
	SetLiveWebOriginHook([] { return QString("https://web.tavi.test:8443"); });
	UrlRecorder browser;
	PKLinkDlg *link = OpenLink();
	ASSERT_NE(link, nullptr);
	Child(link, "btn_help")->click();
	ASSERT_EQ(browser.urls.size(), 1);
	EXPECT_EQ(browser.urls[0].toString(),
		  "https://web.tavi.test:8443/fep/tavi/fe-live-projects/live-rules/pk-rule.html");
	// The hook is global; cleared here so that later tests do not inherit this origin.
	SetLiveWebOriginHook(nullptr);
}

TEST_F(ArenaTest, FriendStartAsksTheListAndTheInvitationDialogShowsIt)
{
	PKLinkDlg *link = OpenLink();
	ASSERT_NE(link, nullptr);
	// Scripted before the click, which sends the request. The single host in the list accounts for
	// the one row expected below.
	Reply("/zub/arena/waitList",
	      R"({"ec":0,"data":{"isRejectInvite":false,"btnList":[{"type":"1","inviteNum":0,
		"list":[{"taviid":"5","roomid":"6","type":0,"nickname":"five"}]}]}})");
	ModeButton(link, "btn_pk_friend")->click();
	Child(link, "btn_start")->click();
	EXPECT_FALSE(link->isVisible());
	const std::vector<Form> posts = PostsAfter("/zub/arena/waitList", 1);
	ASSERT_EQ(posts.size(), 1u);
	EXPECT_EQ(posts[0].at("pkType"), "1");
	EXPECT_EQ(posts[0].at("pushMode"), "0");
	PKInviteFriendDlg *invite = link->InviteDialog();
	ASSERT_TRUE(WaitFor([&] { return invite->isVisible(); }));
	EXPECT_EQ(invite->RowsInUse().size(), 1u);

	/* Back returns to the link dialog and asks the configuration again. */
	ReplyEc("/zub/arena/config", 0, "");
	Child(invite, "back_btn")->click();
	EXPECT_FALSE(invite->isVisible());
	EXPECT_TRUE(link->isVisible());
	// Two in all: the one OpenLink sent through Configure, and the one from the back button.
	EXPECT_TRUE(WaitPosts("/zub/arena/config", 2));
	/* Close hides both. */
	invite->show();
	// The dialog was shown again just above because back had hidden it. Unlike back, close must
	// not leave the link dialog on screen.
	Child(invite, "btn_close")->click();
	EXPECT_FALSE(invite->isVisible());
	EXPECT_FALSE(link->isVisible());
}

class RandomTest : public ArenaTest
{
      protected:
	void SetUp() override
	{
		ArenaTest::SetUp();
		// Scripted without a count, so it answers every apply until a test scripts something else.
		ReplyEc("/zub/arena/randomApply", 0, "");
		link = OpenLink();
		// A fatal failure in SetUp makes the framework skip the test body, so the tests can use
		// both pointers without checking them again.
		ASSERT_NE(link, nullptr);
		random = link->RandomDialog();
		Child(link, "btn_start")->click();
		ASSERT_TRUE(random->isVisible());
		/* The apply's answer is in before a test scripts others. */
		ASSERT_TRUE(WaitFor([&] { return ToastCount("开始随机匹配") == 1; }));
	}
	PKLinkDlg *link = nullptr;
	RandomPKDlg *random = nullptr;
};

TEST_F(RandomTest, RandomStartAsksAndShowsTheWaitingDialog)
{
	EXPECT_FALSE(link->isVisible());
	EXPECT_EQ(LabelText(random, "lb_title"), QString::fromUtf8("随机对抗"));
	EXPECT_EQ(LabelText(random, "lb_unknown_name"), QString::fromUtf8("正在匹配中"));
	EXPECT_EQ(Child(random, "btn_cancle")->text(), QString::fromUtf8("取消匹配"));
	// This property records which button asked for the cancel. "default" is the value before close
	// or return is pressed, and it decides which dialog is shown once the cancel is answered.
	EXPECT_EQ(random->property("property-cancle-type").toString(), "default");
	const std::vector<Form> posts = PostsAfter("/zub/arena/randomApply", 1);
	ASSERT_EQ(posts.size(), 1u);
	EXPECT_EQ(posts[0].at("pkType"), "1");
	EXPECT_EQ(posts[0].at("src"), "");
}

TEST_F(RandomTest, PicturesFlipFromTheEndNeverTheOwn)
{
	const std::string dir = Folder("random_bk");
	SavePicture(dir + "1.jpg", Qt::red);
	SavePicture(dir + "2.png", Qt::green);
	SavePicture(dir + "x.jpg", Qt::blue);
	// The signed-in host's own id as file name: digits only, so nothing but the own-picture rule
	// keeps it out.
	SavePicture(dir + std::string(battletest::kOwnId) + ".jpg", Qt::yellow);
	random->SetImageDir(QString::fromStdString(dir));
	/* The middle of the round picture on the right. */
	auto shown = [&] {
		// The picture is cut round, so a corner could be blank; the centre always carries the fill
		// colour.
		return QColor(
		    random->findChild<QLabel *>("lb_unknown_icon")->pixmap()->toImage().pixel(24, 24));
	};
	/* JPEG keeps colours only nearly. */
	auto near = [](QColor a, QColor b) {
		return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
		       std::abs(a.blue() - b.blue()) < 8;
	};
	// Ticks are driven by hand. Usable are 1.jpg (red) and 2.png (green), taken from the end:
	// green, then red. That empties the list, so the third tick reads the folder again and shows
	// green.
	random->OnTimer();
	EXPECT_TRUE(near(shown(), Qt::green));
	random->OnTimer();
	EXPECT_TRUE(near(shown(), Qt::red));
	random->OnTimer(); /* the folder again */
	EXPECT_TRUE(near(shown(), Qt::green));
}

TEST_F(RandomTest, CloseCancelsAndHidesBothOnTheAnswer)
{
	ReplyEc("/zub/arena/randomCancel", 0, "");
	Child(random, "btn_close")->click();
	EXPECT_EQ(random->property("property-cancle-type").toString(), "close");
	// Closing only sends the cancel. Hiding at once would drop the dialog while the service may
	// still be matching.
	EXPECT_TRUE(random->isVisible()); /* until the answer */
	const std::vector<Form> posts = PostsAfter("/zub/arena/randomCancel", 1);
	ASSERT_EQ(posts.size(), 1u);
	EXPECT_EQ(posts[0].at("pkType"), "1");
	EXPECT_EQ(posts[0].at("reason"), "1");
	ASSERT_TRUE(WaitFor([&] { return !random->isVisible(); }));
	EXPECT_FALSE(link->isVisible());
	EXPECT_EQ(ToastCount("取消匹配"), 1u);
}

TEST_F(RandomTest, ReturnShowsTheLinkDialogAgain)
{
	ReplyEc("/zub/arena/randomCancel", 0, "");
	Child(random, "btn_return")->click();
	EXPECT_EQ(random->property("property-cancle-type").toString(), "return");
	// Return differs from close only after the answer: the random dialog goes in both cases, but
	// here the link dialog comes back.
	ASSERT_TRUE(WaitFor([&] { return link->isVisible(); }));
	EXPECT_FALSE(random->isVisible());
}

TEST_F(RandomTest, ARefusedCancelIsRetriedThreeTimesAtMost)
{
	// Refuses every attempt, so only the dialog's own limit can end the retries.
	ReplyEc("/zub/arena/randomCancel", 9, "cannot cancel");
	Child(random, "btn_cancle")->click();
	ASSERT_TRUE(WaitFor([&] { return !random->isVisible(); }));
	EXPECT_FALSE(link->isVisible());
	// Gives a surplus attempt time to reach the journal before the exact count is taken.
	Spin(300);
	EXPECT_EQ(Posts("/zub/arena/randomCancel").size(),
		  static_cast<size_t>(RandomPKDlg::kMaxCancelAttempts));
	// One toast per refused attempt. After the last one the dialog hides anyway, without the toast
	// of a successful cancel.
	EXPECT_EQ(ToastCount("cannot cancel"), 3u);
	EXPECT_EQ(ToastCount("取消匹配"), 0u);
}

TEST_F(RandomTest, AFailedApplyCancels)
{
	random->hide();
	// The set-up's success was scripted without a limit; the test relies on this later refusal
	// answering the second start.
	ReplyEc("/zub/arena/randomApply", 12, "no hosts");
	ReplyEc("/zub/arena/randomCancel", 0, "");
	// The first start hid the link dialog, so it is shown again before its button is pressed.
	link->show();
	Child(link, "btn_start")->click();
	ASSERT_TRUE(WaitFor([&] { return ToastCount("no hosts") == 1; }));
	EXPECT_TRUE(WaitPosts("/zub/arena/randomCancel", 1));
	EXPECT_TRUE(WaitFor([&] { return !random->isVisible(); }));
}

TEST_F(RandomTest, AMatchShowsTheOpponentOnlyWhileShown)
{
	PK::IM_MSG::StarPkLinkSuccess::MainStruct match;
	match.groups.emplace_back();
	match.groups.back().taviid = "4242";
	match.groups.back().nick = "<b>rival</b>";
	// Emitted directly on the API object. The slot runs within the emit, so the checks below need
	// no waiting.
	emit api().signal_im_StarPkLinkSuccess(match);
	EXPECT_FALSE(random->isVisible());
	EXPECT_EQ(random->OpponentId(), "4242");
	// The nickname comes from another user. Tags must appear as typed, and the plain text format
	// keeps QLabel from detecting and rendering them as rich text.
	EXPECT_EQ(LabelText(random, "lb_unknown_name"), "<b>rival</b>");
	EXPECT_EQ(random->findChild<QLabel *>("lb_unknown_name")->textFormat(), Qt::PlainText);

	/* Hidden: nothing changes. */
	match.groups.back().taviid = "777";
	emit api().signal_im_StarPkLinkSuccess(match);
	EXPECT_EQ(random->OpponentId(), "4242");
	/* Shown, a match without groups changes nothing either. */
	random->show();
	// An empty group list has no first entry to read, so the dialog must test for that before it
	// takes the opponent; it also keeps waiting on screen.
	emit api().signal_im_StarPkLinkSuccess(PK::IM_MSG::StarPkLinkSuccess::MainStruct());
	EXPECT_TRUE(random->isVisible());
}

#include "test-pk-arena.moc"
