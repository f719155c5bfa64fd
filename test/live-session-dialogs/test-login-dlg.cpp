/* The verification-code login dialog against the live-service stand-in: digits-only fields,
 * the empty-account refusal, the resend count-down, the replies of both requests, the
 * account reported after the field changed, the ways a run ends, and the dialog as the
 * login module's dialog. */
#include "dialog-fixture.h"

#include "chat-room-manager.h"
#include "encrypt-decrypted.h"
#include "login-dlg.h"
#include "login-replies.h"
#include "machine-identity.h"
#include "widget-test.h"
#include "window-kit-hooks.h"

#include "log-capture.h"
#include "process-events-until.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

const char *const kVcode = "/zub/register/vcode";
const char *const kLogin = "/zub/register/login";

/* Calls a function on each timer event its object receives, before the object handles it. */
class TimerEventWatch : public QObject
{
      public:
	explicit TimerEventWatch(std::function<void()> seen) : seen_(std::move(seen)) {}
	// Runs seen_ ahead of the watched object's own handling, so a QTimer has not yet emitted
	// timeout. Returning false lets the event go on; true would swallow the tick and stop the
	// count-down.
	bool eventFilter(QObject *, QEvent *e) override
	{
		if (e->type() == QEvent::Timer)
			seen_();
		return false;
	}

      private:
	std::function<void()> seen_;
};

class LoginDlgTest : public DialogTest
{
      protected:
	// The time scale is shared by the whole process, so it is put back here, where it also happens
	// after a failed assertion left the test early.
	void TearDown() override
	{
		SetWindowKitTimeScale(1);
		DialogTest::TearDown();
	}

	static QLineEdit *Account(LoginDlg &d) { return Child<QLineEdit>(&d, "taviid_le"); }
	static QLineEdit *Code(LoginDlg &d) { return Child<QLineEdit>(&d, "verification_code_le"); }
	static QPushButton *CodeButton(LoginDlg &d)
	{
		return Child<QPushButton>(&d, "get_verification_code_btn");
	}
	static QLabel *Countdown(LoginDlg &d)
	{
		return Child<QLabel>(&d, "verification_code_countdown_lb");
	}
	static QString Tip(LoginDlg &d) { return Child<QLabel>(&d, "tip_lb")->text(); }

	/* Types the account and the code into empty fields, then clicks the button. */
	static void Fill(LoginDlg &d, const char *account, const char *code)
	{
		// keyClicks adds to what a field holds, so both are emptied first. Real key events are
		// used so that the fields' digit filter applies.
		Account(d)->clear();
		Code(d)->clear();
		QTest::keyClicks(Account(d), account);
		QTest::keyClicks(Code(d), code);
	}
	/* Clicks the button and waits for the answer of the request it sent, if any. */
	static void Click(LoginDlg &d, const char *button)
	{
		// The click is handled before mouseClick returns, so IsAsking() already tells whether a
		// request went out. If none did, the wait ends at once.
		QTest::mouseClick(Child<QPushButton>(&d, button), Qt::LeftButton);
		EXPECT_TRUE(process_events_until([&d] { return !d.IsAsking(); }, 10000));
	}
};

} // namespace

TEST_F(LoginDlgTest, FormHasTheNamedWidgetsTextsAndGeometry)
{
	LoginDlg d(nullptr);
	EXPECT_EQ(d.size(), QSize(370, 350));
	// The result is 2 before anything has happened, the same value the close button gives.
	EXPECT_EQ(d.ResultCode(), 2);
	EXPECT_TRUE(d.IsAutoLogin());
	// The shadow band of 10 on each side leaves 350 x 330 of the dialog's 370 x 350. The widgets
	// in the table below are placed relative to their page instead, which is why the parent is
	// checked too.
	EXPECT_EQ(Child<QWidget>(&d, "content_wgt")->geometry(), QRect(10, 10, 350, 330));
	EXPECT_EQ(Child<QWidget>(&d, "title_wgt")->height(), 30);
	EXPECT_EQ(Child<QWidget>(&d, "close_btn")->size(), QSize(26, 26));
	EXPECT_EQ(Child<QWidget>(&d, "close_btn")->focusPolicy(), Qt::NoFocus);
	EXPECT_EQ(Child<QPushButton>(&d, "yan_zheng_ma_deng_lu_btn")->text(), "验证码登录");
	EXPECT_TRUE(Child<QPushButton>(&d, "yan_zheng_ma_deng_lu_btn")->isChecked());
	struct {
		const char *name;
		QRect geometry;
		const char *text;
	} widgets[] = {
	    {"taviid_le", QRect(35, 50, 280, 40), "请输入Tavi号"},
	    {"verification_code_le", QRect(35, 110, 150, 40), "请输入验证码"},
	    {"get_verification_code_btn", QRect(200, 112, 115, 36), "获取验证码"},
	    {"verification_code_countdown_lb", QRect(200, 112, 115, 36), ""},
	    {"auto_login_cb", QRect(40, 160, 100, 20), "自动登录"},
	    {"tip_lb", QRect(40, 190, 270, 20), ""},
	    {"login_btn", QRect(65, 220, 220, 36), "登     录"},
	};
	QWidget *page = Child<QWidget>(&d, "page_yan_zheng_ma");
	for (const auto &w : widgets) {
		QWidget *child = Child<QWidget>(&d, w.name);
		ASSERT_TRUE(child);
		EXPECT_EQ(child->parentWidget(), page) << w.name;
		EXPECT_EQ(child->geometry(), w.geometry) << w.name;
		QString text = child->property("text").toString();
		// A line edit starts empty, so for the two fields the text column means the placeholder.
		if (auto *edit = qobject_cast<QLineEdit *>(child))
			text = edit->placeholderText();
		EXPECT_EQ(text, QString::fromUtf8(w.text)) << w.name;
	}
	// isHidden() is used because the dialog is never shown here, and isVisible() would be false
	// for every child. The label shares its rectangle with the code button, so only one of them
	// may show at a time.
	EXPECT_TRUE(Countdown(d)->isHidden());
	EXPECT_TRUE(Child<QWidget>(&d, "page_2"));
}

TEST_F(LoginDlgTest, FieldsTakeDigitsOnly)
{
	LoginDlg d(nullptr);
	for (QLineEdit *edit : {Account(d), Code(d)}) {
		// Refused keys are skipped one by one and do not end the input, so the digits after them
		// still arrive: "12ab3XY-4 5" leaves "12345".
		QTest::keyClicks(edit, "12ab3XY-4 5");
		EXPECT_EQ(edit->text(), "12345") << edit->objectName().toStdString();
	}
}

TEST_F(LoginDlgTest, EmptyFieldsAreRefusedWithoutARequest)
{
	LoginDlg d(nullptr);
	// The account is checked first by both buttons, and the code only by the login button once an
	// account is there. No request may go out, and the result stays 2.
	Click(d, "get_verification_code_btn");
	EXPECT_EQ(Tip(d), "提示：请输入Tavi号");
	Click(d, "login_btn");
	EXPECT_EQ(Tip(d), "提示：请输入Tavi号");
	QTest::keyClicks(Account(d), "123456");
	Click(d, "login_btn");
	EXPECT_EQ(Tip(d), "提示：请输入验证码");
	EXPECT_TRUE(Targets().empty());
	EXPECT_EQ(d.ResultCode(), 2);
}

TEST_F(LoginDlgTest, CountdownRunsFromSixtyToOneThenTheButtonReturns)
{
	// Shrinks the kit's times so that all sixty ticks fit easily into the 10-second wait below.
	SetWindowKitTimeScale(0.005);
	LoginDlg d(nullptr);
	d.show();
	QTest::keyClicks(Account(d), "123456");
	QTimer *timer = d.findChild<QTimer *>();
	ASSERT_TRUE(timer);
	/* What the label says just before and just after each tick: on a busy machine the
	 * first tick may come before the click's wait returns, so "60s" is read before it. */
	QStringList before, shown;
	TimerEventWatch watch([&] { before << Countdown(d)->text(); });
	// The filter sees the label before each tick is handled. The slot connected next runs after
	// the dialog's own, since slots run in the order they were connected, and so sees the new
	// text.
	timer->installEventFilter(&watch);
	QObject::connect(timer, &QTimer::timeout, [&] { shown << Countdown(d)->text(); });

	Click(d, "get_verification_code_btn");
	EXPECT_EQ(Targets(), std::vector<std::string>{"/zub/register/vcode?taviid=123456"});
	EXPECT_TRUE(CodeButton(d)->isHidden());
	EXPECT_TRUE(Countdown(d)->isVisible());
	EXPECT_EQ(Tip(d), "请打开TaviAPP查看验证码");
	EXPECT_EQ(d.Account(), "123456");

	ASSERT_TRUE(QTest::qWaitFor([&] { return CodeButton(d)->isVisible(); }, 10000));
	QStringList expectedBefore, expected;
	// Sixty ticks give sixty texts on each side: 60 down to 1 before them, and 59 down to 1
	// followed by an empty label after them.
	for (int s = 60; s >= 1; s--)
		expectedBefore << QString("%1s重新获取").arg(s);
	for (int s = 59; s >= 1; s--)
		expected << QString("%1s重新获取").arg(s);
	expected << "";
	EXPECT_EQ(before, expectedBefore);
	EXPECT_EQ(shown, expected);
	EXPECT_TRUE(Countdown(d)->isHidden());
	EXPECT_FALSE(timer->isActive());
	EXPECT_EQ(Tip(d), "");
}

TEST_F(LoginDlgTest, CodeRequestReplies)
{
	// ec counts as a number or as a text holding one. A refusal or a failed request keeps the
	// result at 2, while a reply that cannot be understood sets it to 1. Only an accepted request
	// starts the count-down.
	struct {
		const char *what;
		int status;
		const char *body;
		bool drop;
		const char *tip;
		bool counting;
		int result;
	} cases[] = {
	    {"ec 0", 200, R"({"ec":0,"em":""})", false, "请打开TaviAPP查看验证码", true, 2},
	    {"ec as the text 0", 200, R"({"ec":"0"})", false, "请打开TaviAPP查看验证码", true, 2},
	    {"refused", 200, R"({"ec":3,"em":"账号不存在"})", false, "错误：账号不存在", false, 2},
	    {"refused as text", 200, R"({"ec":"3","em":"稍后再试"})", false, "错误：稍后再试",
	     false, 2},
	    {"server error", 500, "", false, "获取验证码失败, 请检查网络是否正常", false, 2},
	    {"no reply", 200, "", true, "获取验证码失败, 请检查网络是否正常", false, 2},
	    {"not JSON", 200, "<html>", false, "错误：无法连接到服务器", false, 1},
	    {"no ec", 200, R"({"em":"ok"})", false, "错误：无法连接到服务器", false, 1},
	    {"ec not a number", 200, R"({"ec":"zero"})", false, "错误：无法连接到服务器", false, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Drops the script and journal of the previous case, so the single target checked at the
		// end is this case's own.
		ASSERT_TRUE(ls().reset());
		StandInScript s = reply(kVcode, c.status, c.body);
		s.drop = c.drop;
		ASSERT_TRUE(ls().script(s));
		LoginDlg d(nullptr);
		// The dialog has to be shown, because isVisible() below is true only for children of a
		// visible window.
		d.show();
		QTest::keyClicks(Account(d), "123456");
		Click(d, "get_verification_code_btn");
		EXPECT_EQ(Tip(d), QString::fromUtf8(c.tip));
		EXPECT_EQ(Countdown(d)->isVisible(), c.counting);
		EXPECT_EQ(CodeButton(d)->isVisible(), !c.counting);
		EXPECT_EQ(d.findChild<QTimer *>()->isActive(), c.counting);
		EXPECT_EQ(d.ResultCode(), c.result);
		EXPECT_EQ(Targets().size(), 1u);
	}
}

TEST_F(LoginDlgTest, LoginReplies)
{
	const std::string accepted =
	    R"({"ec":0,"em":"","data":{"sessionid":"S-9","roomid":"R-9","token":"T-9","accessToken":"AT-9"}})";
	// Unlike the code request, each failure here gives result 1, whether the service refused,
	// failed or sent something unreadable. Success gives 0, even when data is empty.
	struct {
		const char *what;
		int status;
		std::string body;
		bool drop;
		const char *tip;
		int result;
	} cases[] = {
	    {"ec 0", 200, accepted, false, "", 0},
	    {"ec as the text 0", 200, R"({"ec":"0","data":{}})", false, "", 0},
	    {"refused", 200, R"({"ec":5,"em":"验证码错误"})", false, "错误：验证码错误", 1},
	    {"refused without em", 200, R"({"ec":5})", false, "错误：", 1},
	    {"server error", 500, "", false, "错误：验证码错误，请重新登录,错误号:500", 1},
	    {"no reply", 200, "", true, "错误：无法连接到服务器，请检查网络", 1},
	    {"not JSON", 200, "<html>", false, "错误：登录失败，请重新登录", 1},
	    {"no ec", 200, R"({"em":"","data":{}})", false, "错误：登录失败，请重新登录", 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(ls().reset());
		StandInScript s = reply(kLogin, c.status, c.body);
		s.drop = c.drop;
		ASSERT_TRUE(ls().script(s));
		// Starts capturing before the dialog exists, so anything logged while it is built is
		// caught as well.
		LogCapture log;
		LoginDlg d(nullptr);
		// The colon shows that the address is encoded, as a%3Ab in the target. The account given
		// here is empty, yet userid carries 123456: it follows the field.
		d.SetAccountAndMac("", "a:b");
		d.show();
		Fill(d, "123456", "8888");
		Click(d, "login_btn");
		EXPECT_EQ(Targets(),
			  std::vector<std::string>{
			      "/zub/register/login?taviid=123456&vcode=8888&userid=123456&"
			      "mac_addr=a%3Ab"});
		EXPECT_EQ(Tip(d), QString::fromUtf8(c.tip));
		EXPECT_EQ(d.ResultCode(), c.result);
		/* A success closes the dialog; a failure leaves it open to try again. */
		EXPECT_EQ(d.isVisible(), c.result != 0);
		// The raw reply and the account are handed out only after a success; every failure leaves
		// both empty, so a caller cannot pick up a half-finished login.
		EXPECT_EQ(d.LoginBody(), c.result == 0 ? c.body : "");
		EXPECT_EQ(d.Account(), c.result == 0 ? "123456" : "");
		// Neither the typed code nor the service's reply, which carries the tokens, may appear in
		// a log line.
		for (const LogCapture::Line &line : log.lines()) {
			EXPECT_EQ(line.second.find("8888"), std::string::npos) << line.second;
			EXPECT_EQ(line.second.find("\"ec\""), std::string::npos) << line.second;
		}
	}
}

TEST_F(LoginDlgTest, BothRequestsLeaveTheWindowAnsweringWhileTheServiceIsLate)
{
	/* Later than the request's own bound: the answer that comes is that none came. */
	const struct {
		const char *path;
		const char *button;
		const char *tip;
	} cases[] = {
	    {kVcode, "get_verification_code_btn", "获取验证码失败, 请检查网络是否正常"},
	    {kLogin, "login_btn", "错误：无法连接到服务器，请检查网络"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.button);
		ASSERT_TRUE(ls().reset());
		StandInScript s = reply(c.path, 200, R"({"ec":0})");
		// Six seconds is beyond the 3-second limit of a request, so the scripted success never
		// counts and the tip is the one for no reply.
		s.delay_ms = 6000;
		ASSERT_TRUE(ls().script(s));
		LoginDlg d(nullptr);
		d.show();
		Fill(d, "123456", "8888");
		QElapsedTimer click;
		click.start();
		// Clicks directly instead of through Click(), which would wait for the answer and hide the
		// state in between.
		QTest::mouseClick(Child<QPushButton>(&d, c.button), Qt::LeftButton);
		// The limit is half of the request's 3 seconds: a click that blocked until the request
		// gave up would exceed it, while a slow machine stays below.
		EXPECT_LT(click.elapsed(), 1500) << "the click waited on the service";
		EXPECT_TRUE(d.IsAsking());
		// Both buttons are off while either request runs, so a second one cannot be started on top
		// of it.
		EXPECT_FALSE(Child<QPushButton>(&d, "login_btn")->isEnabled());
		EXPECT_FALSE(CodeButton(d)->isEnabled());
		/* The window goes on meanwhile: its timers fire. */
		bool ticked = false;
		QTimer::singleShot(50, [&ticked] { ticked = true; });
		EXPECT_TRUE(process_events_until([&ticked] { return ticked; }, 1000));
		EXPECT_TRUE(d.IsAsking());
		ASSERT_TRUE(process_events_until([&d] { return !d.IsAsking(); }, 15000));
		EXPECT_EQ(Tip(d), QString::fromUtf8(c.tip));
		EXPECT_TRUE(Child<QPushButton>(&d, "login_btn")->isEnabled());
	}
}

TEST_F(LoginDlgTest, ChangedAccountReportsTheAccountThatLoggedIn)
{
	LoginDlg d(nullptr);
	// The preset account, the one a code is asked for and the one that logs in all differ, so a
	// value kept from an earlier step would show in the target or in Account().
	d.SetAccountAndMac("111", "1");
	d.show();
	QTest::keyClicks(Account(d), "123456");
	Click(d, "get_verification_code_btn");
	EXPECT_EQ(d.Account(), "123456");
	Fill(d, "654321", "7777");
	Click(d, "login_btn");
	ASSERT_EQ(d.ResultCode(), 0) << Tip(d).toStdString();
	// The first target is the code request, so the login is the last one. The code 7777 belongs to
	// 654321 in the fixture.
	EXPECT_EQ(Targets().back(),
		  "/zub/register/login?taviid=654321&vcode=7777&userid=654321&mac_addr=1");
	EXPECT_EQ(d.Account(), "654321");
}

TEST_F(LoginDlgTest, CloseButtonEndsWithTwoAndOtherEndsKeepTheResult)
{
	{
		LoginDlg d(nullptr);
		// exec() blocks, so the answer is prepared beforehand and runs once the dialog is up.
		widgettest::answer_next_modal([](QWidget *modal) {
			QTest::mouseClick(modal->findChild<QPushButton *>("close_btn"),
					  Qt::LeftButton);
		});
		EXPECT_EQ(d.exec(), QDialog::Rejected);
		EXPECT_EQ(d.ResultCode(), 2);
	}
	{
		/* Escape is the base dialog's no-op; a failed attempt then a close of the window
		 * keeps 1, so the login module shows a new dialog. */
		LoginDlg d(nullptr);
		bool open_after_escape = false;
		widgettest::answer_next_modal([&](QWidget *modal) {
			auto *dialog = static_cast<LoginDlg *>(modal);
			// The fixture's code for this account is 8888, so 1111 is refused and the result
			// becomes 1.
			Fill(*dialog, "123456", "1111");
			Click(*dialog, "login_btn");
			QTest::keyClick(dialog, Qt::Key_Escape);
			open_after_escape = dialog->isVisible();
			dialog->close();
		});
		d.exec();
		EXPECT_TRUE(open_after_escape);
		EXPECT_EQ(d.ResultCode(), 1);
		// No login succeeded, so no account is reported although the field still holds one.
		EXPECT_EQ(d.Account(), "");
	}
	{
		/* After a failed login, the close button still ends with 2. */
		LoginDlg d(nullptr);
		widgettest::answer_next_modal([&](QWidget *modal) {
			auto *dialog = static_cast<LoginDlg *>(modal);
			Fill(*dialog, "123456", "1111");
			Click(*dialog, "login_btn");
			Click(*dialog, "close_btn");
		});
		d.exec();
		EXPECT_EQ(d.ResultCode(), 2);
	}
}

TEST_F(LoginDlgTest, AsTheLoginModulesDialogItSavesTheAccountThatSignedIn)
{
	ConfigFile config(ls().dir());
	// An earlier value shows later that the login really replaced it.
	config.Set("an-older-account");
	RegisterLoginDialog();
	/* First showing: a wrong code, then the window is closed (result 1: a new dialog);
	 * second: a code for one account, the field changed, the other account logs in. */
	widgettest::answer_next_modal([](QWidget *modal) {
		auto *d = static_cast<LoginDlg *>(modal);
		Fill(*d, "123456", "1");
		Click(*d, "login_btn");
		// Prepared before the first dialog closes, since the module opens the next one while
		// LoginWithDialog is still running. Each call answers a single dialog.
		widgettest::answer_next_modal([](QWidget *next) {
			auto *d2 = static_cast<LoginDlg *>(next);
			// Asking for a code needs the account only, so the code field is left empty here.
			Fill(*d2, "123456", "");
			Click(*d2, "get_verification_code_btn");
			Fill(*d2, "654321", "7777");
			Click(*d2, "login_btn");
		});
		d->close();
	});
	ASSERT_TRUE(LoginModule::LoginWithDialog(nullptr));
	chatRoomManager &store = Singleton<chatRoomManager>::get_instance();
	EXPECT_EQ(store.GetTaviid(), "654321");
	EXPECT_STREQ(store.GetNickName(), "主播乙");
	EXPECT_TRUE(store.GetLoginStatus());
	// The saved text is encrypted with this machine's address as the key. Decrypted, it begins
	// with the access token and account of the one who signed in, not the one the code was asked
	// for.
	EXPECT_EQ(DecryptString(config.Saved(), GetMacAddress()), "AT-2:654321:1");

	/* The saved account signs in at the next start. */
	store.SetLoginStatus(false);
	EXPECT_TRUE(LoginModule::LoginAtStartup(config.Saved()));
	EXPECT_EQ(store.GetTaviid(), "654321");
}

TEST_F(LoginDlgTest, ClosedDialogLeavesTheModuleSignedOut)
{
	ConfigFile config(ls().dir());
	config.Set("kept");
	RegisterLoginDialog();
	widgettest::answer_next_modal([](QWidget *modal) {
		auto *d = static_cast<LoginDlg *>(modal);
		// The tick is taken over even though the dialog is then closed without a login, which the
		// last check relies on. The saved account stays as it was.
		Child<QCheckBox>(d, "auto_login_cb")->setChecked(false);
		Click(*d, "close_btn");
	});
	EXPECT_FALSE(LoginModule::LoginWithDialog(nullptr));
	EXPECT_EQ(config.Saved(), "kept");
	EXPECT_FALSE(LoginModule::AutoLoginChoice());
}

// A space becomes +, & becomes %26, a line break %0D%0A and a colon %3A, so no value can add a
// parameter or break the request line. The account goes out twice, as taviid and as userid.
TEST(LoginReplies, UrlsEncodeEveryValue)
{
	EXPECT_EQ(VerificationCodeUrl("api.tavi.test:1", "12 3&x"),
		  "https://api.tavi.test:1/zub/register/vcode?taviid=12+3%26x");
	EXPECT_EQ(LoginUrl("h", "1", "2\r\n", "00:1A"),
		  "https://h/zub/register/login?taviid=1&vcode=2%0D%0A&userid=1&mac_addr=00%3A1A");
}

TEST_F(LoginDlgTest, TheProfileAfterTheDialogLeavesTheWindowAnsweringWhileTheServiceIsLate)
{
	ConfigFile config(ls().dir());
	config.Set("kept");
	RegisterLoginDialog();
	/* Later than the request's own bound: the profile fails and the dialog comes back. */
	StandInScript s = reply("/zub/user/profile", 200, R"({"ec":0,"data":{}})");
	s.delay_ms = 6000;
	ASSERT_TRUE(ls().script(s));
	/* The first dialog signs in, the second is closed. */
	std::vector<QPointer<QWidget>> seen;
	// Click() processes events while it waits, so this timer fires again inside its own handler.
	// The flag makes those nested calls return at once.
	bool answering = false;
	QTimer dialogs;
	QObject::connect(&dialogs, &QTimer::timeout, [&]() {
		auto *d = qobject_cast<LoginDlg *>(QApplication::activeModalWidget());
		if (answering || !d || !d->isVisible())
			return;
		for (const QPointer<QWidget> &done : seen)
			if (done == d)
				return;
		// Recorded before the clicks, so a dialog that is still open after them is not answered a
		// second time.
		seen.push_back(d);
		answering = true;
		if (seen.size() == 1) {
			Fill(*d, "654321", "");
			Click(*d, "get_verification_code_btn");
			Fill(*d, "654321", "7777");
			Click(*d, "login_btn");
		} else {
			Click(*d, "close_btn");
		}
		answering = false;
	});
	dialogs.start(20);
	/* The longest the interface thread went without running a 50 ms timer. */
	QElapsedTimer clock;
	clock.start();
	// last is when the probe ran most recently and worst the longest gap so far. An event loop
	// that keeps running gives gaps of about 50 ms; a blocked one gives a gap as long as the
	// block.
	qint64 last = 0, worst = 0;
	QTimer probe;
	QObject::connect(&probe, &QTimer::timeout, [&]() {
		worst = std::max(worst, clock.elapsed() - last);
		last = clock.elapsed();
	});
	probe.start(50);
	EXPECT_FALSE(LoginModule::LoginWithDialog(nullptr));
	// Counts the stretch since the last probe too, in which the timer may not have fired again
	// before the call returned.
	worst = std::max(worst, clock.elapsed() - last);
	// Exactly two dialogs: one that signed in and, after the profile failed, one that was closed.
	EXPECT_EQ(seen.size(), 2u);
	/* A busy scheduler delays a timer by far less; the request's bound is 3 s. */
	EXPECT_LT(worst, 2500) << "the window waited on the profile";
	// The login itself succeeded, but without a profile the account is not saved and the earlier
	// value remains.
	EXPECT_EQ(config.Saved(), "kept");
}
