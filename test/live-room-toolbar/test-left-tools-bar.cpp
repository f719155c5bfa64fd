/* The left tool bar: the signed-out look and its refusals, the login started from the head
 * or the name through the real login dialog (answered here), the nickname elided with the
 * full name as tip, the head from the stand-in's image host as a 40 px circle, the account
 * card reused and placed at the head's right, the card's logout, a cancelled login, the
 * badge's pixels, and a bar destroyed while its head download is still running. */
#include "toolbar-fixture.h"

#include "common-tools.h"
#include "login-dlg.h"
#include "login-module.h"
#include "main-window-left-tools-bar.h"
#include "my-info-dlg.h"
#include "personal-message-dlg.h"
#include "personal-message.h"
#include "toast.h"
#include "widget-test.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace
{

const char *const kDefaultHead = ":/res/images/res/mainwindow/left_tools_bar/def-head-icon.png";
const QColor kServedHead(20, 160, 90);

QImage HeadImage(MainWindowLeftToolsBar &bar)
{
	auto *head = bar.findChild<QPushButton *>("btn_user_head");
	// One fixed format for both sides of an image comparison, with the alpha channel that the
	// corner check in ShowsCircleOf reads.
	return head->icon().pixmap(40, 40).toImage().convertToFormat(QImage::Format_ARGB32);
}

QPushButton *Button(QWidget &bar, const char *name)
{
	return bar.findChild<QPushButton *>(name);
}

/* Fills the login dialog shown next with the account and its code and logs in, or
 * closes it. */
void AnswerLogin(const char *account, const char *code)
{
	// The callback runs later, inside the dialog's modal loop, and captures only the pointers, so
	// the strings must live until then; the callers pass literals.
	widgettest::answer_next_modal([account, code](QWidget *modal) {
		auto *d = static_cast<LoginDlg *>(modal);
		// A null account selects the cancel path, and the code is then not used.
		if (!account) {
			d->findChild<QPushButton *>("close_btn")->click();
			return;
		}
		d->findChild<QLineEdit *>("taviid_le")->setText(account);
		d->findChild<QLineEdit *>("verification_code_le")->setText(code);
		d->findChild<QPushButton *>("login_btn")->click();
	});
}

bool ToastSays(const QString &text)
{
	ToastDlg *toast = Toast::get_instance().Dialog();
	// A missing or hidden toast counts as not said yet, so this can be polled while the toast is
	// still to come.
	if (!toast || !toast->isVisible())
		return false;
	for (QLabel *label : toast->findChildren<QLabel *>())
		if (label->text() == text)
			return true;
	return false;
}

} // namespace

class LeftToolsBarTest : public ToolbarTest
{
      protected:
	void SetUp() override
	{
		ToolbarTest::SetUp();
		RegisterLoginDialog();
		AddAccount("123456", "8888", "主播甲", "/album/head-123456.png");
		// The file is stored without a leading slash, while the avatar path that becomes its URL
		// has one.
		ASSERT_TRUE(ls().put_file("album/head-123456.png", EncodedImage(kServedHead)));
	}
	void TearDown() override
	{
		// LoginModule holds the runner outside the fixture, so it would stay in place for later
		// tests if it were not cleared.
		LoginModule::SetLoginDialogRunner(nullptr);
		ToolbarTest::TearDown();
	}
	static void AddAccount(const char *taviid, const char *vcode, const char *name,
			       const std::string &avatar_path)
	{
		StandInAccount a;
		a.taviid = taviid;
		a.vcode = vcode;
		// The credentials are built from the tavi id, as in AT-123456 and S-123456, so two
		// accounts never share one.
		a.access_token = std::string("AT-") + taviid;
		a.session_id = std::string("S-") + taviid;
		a.room_id = std::string("R-") + taviid;
		a.token = std::string("T-") + taviid;
		a.name = name;
		a.avatar = ls().image_url(avatar_path);
		ASSERT_TRUE(ls().add_account(a));
	}
	static int HeadRequests()
	{
		int n = 0;
		// Each comparison adds 1 or 0, so this counts requests for any picture under /album/, not
		// just one head.
		for (const StandInRequest &r : ls().journal())
			n += r.target.rfind("/album/", 0) == 0;
		return n;
	}
	static bool ShowsCircleOf(MainWindowLeftToolsBar &bar, QColor colour)
	{
		const QImage head = HeadImage(bar);
		// The head is 40 px wide with a radius of 20. The centre shows the picture's colour, while
		// (1, 1) lies about 26 px from the centre and must be transparent; an uncut square picture
		// fails there.
		return head.pixelColor(20, 20) == colour && head.pixelColor(1, 1).alpha() == 0;
	}
};

TEST_F(LeftToolsBarTest, SignedOutLookAndRefusals)
{
	MainWindowLeftToolsBar bar(nullptr);
	Toast::get_instance().UpdateParent(&bar);
	bar.show();
	EXPECT_EQ(bar.width(), 80);
	EXPECT_EQ(Button(bar, "btn_name")->text(), QString::fromUtf8("点击登录"));
	EXPECT_EQ(HeadImage(bar), CommonTools::CirclePixmap(kDefaultHead, 40)
				      .toImage()
				      .convertToFormat(QImage::Format_ARGB32));
	// Centred in the 80 px bar: 20 + 40 + 20.
	EXPECT_EQ(Button(bar, "btn_user_head")->geometry(), QRect(20, 10, 40, 40));
	EXPECT_EQ(Button(bar, "btn_name")->geometry(), QRect(0, 54, 80, 14));
	EXPECT_EQ(bar.PersonalMessageButton()->geometry(), QRect(20, 88, 40, 40));
	EXPECT_EQ(bar.findChild<QLabel *>("lb_btn_personal_msg")->text(),
		  QString::fromUtf8("聊天私信"));
	EXPECT_TRUE(Button(bar, "btn_watch_live")->isHidden());
	EXPECT_TRUE(bar.findChild<QLabel *>("lb_watch_live")->isHidden());

	bar.PersonalMessageButton()->click();
	EXPECT_TRUE(QTest::qWaitFor([] { return ToastSays(QString::fromUtf8("请先登录")); }, 3000));
	// The refusal is more than a toast: the message window must stay closed.
	EXPECT_TRUE(bar.PersonalMessageWindow()->isHidden());
}

TEST_F(LeftToolsBarTest, NameOrHeadStartsTheLoginAndACancelEmitsNothing)
{
	MainWindowLeftToolsBar bar(nullptr);
	bar.show();
	QSignalSpy logins(&bar, &MainWindowLeftToolsBar::signal_login);

	AnswerLogin(nullptr, nullptr);
	Button(bar, "btn_name")->click();
	EXPECT_EQ(logins.count(), 0);
	EXPECT_FALSE(chatRoomManager::get_instance().GetLoginStatus());
	EXPECT_EQ(Button(bar, "btn_name")->text(), QString::fromUtf8("点击登录"));
	// The card is made on demand, so a cancelled login leaves none behind.
	EXPECT_EQ(bar.AccountCard(), nullptr);

	AnswerLogin("123456", "8888");
	Button(bar, "btn_user_head")->click();
	EXPECT_EQ(logins.count(), 1);
	EXPECT_TRUE(chatRoomManager::get_instance().GetLoginStatus());
	EXPECT_EQ(Button(bar, "btn_name")->text(), QString::fromUtf8("主播甲"));
	EXPECT_EQ(Button(bar, "btn_name")->toolTip(), QString::fromUtf8("主播甲"));
	EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsCircleOf(bar, kServedHead); }, 10000));
	// One login fetches the head once; a second request would mean that the bar loads it twice.
	EXPECT_EQ(HeadRequests(), 1);
	const QString file = MainWindowLeftToolsBar::HeadFilePath("123456");
	// The saved name is the tavi id with .jpg, although the served path ends in .png.
	EXPECT_TRUE(file.endsWith("/123456.jpg")) << file.toStdString();
	EXPECT_TRUE(QFile::exists(file));
}

TEST_F(LeftToolsBarTest, LongNicknameIsElidedWithTheWholeNameAsTip)
{
	const QString nick = QString::fromUtf8("主播甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未");
	// Guards the literal: at a pixel size of 10, twenty full-width characters need about 200 px,
	// far more than the 80 available, so the name has to be elided.
	ASSERT_EQ(nick.size(), 20);
	chatRoomManager &store = chatRoomManager::get_instance();
	store.SetTaviid("777");
	store.SetNickName(nick.toUtf8().constData());
	store.SetLoginStatus(true);
	MainWindowLeftToolsBar bar(nullptr);
	QPushButton *name = Button(bar, "btn_name");
	EXPECT_EQ(name->toolTip(), nick);
	EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
	// The last character is the single ellipsis U+2026; what is left without it must be the start
	// of the full name.
	EXPECT_TRUE(nick.startsWith(name->text().chopped(1)));
	EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(name->text()), 80);
	EXPECT_EQ(name->font().pixelSize(), 10);
}

TEST_F(LeftToolsBarTest, CardIsReusedBesideTheHeadAndItsLogoutSignsTheBarOut)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	store.SetTaviid("123456");
	store.SetNickName("主播甲");
	store.SetAvatar(ls().image_url("/album/head-123456.png").c_str());
	store.SetLoginStatus(true);
	MainWindowLeftToolsBar bar(nullptr);
	bar.move(100, 100);
	bar.show();
	ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsCircleOf(bar, kServedHead); }, 10000));
	// A count other than zero, so that the logout below can be seen to clear it.
	bar.on_personal_msg_unread_msg_count(7);
	EXPECT_EQ(bar.PersonalMessageButton()->UnreadCount(), 7);

	QPushButton *head = Button(bar, "btn_user_head");
	head->click();
	MyInfoDlg *card = bar.AccountCard();
	ASSERT_NE(card, nullptr);
	EXPECT_TRUE(card->isVisible());
	const QPoint at = head->mapToGlobal(QPoint(0, 0));
	// The card stands 5 px right of the 40 px head, with its top 40 px above the head's middle.
	// For a head at (120, 110) that is (165, 90).
	EXPECT_EQ(card->pos(), QPoint(at.x() + 40 + 5, at.y() + 20 - 40));
	card->hide();
	head->click();
	EXPECT_EQ(bar.AccountCard(), card);
	// With the same pointer above and a single child here, the second click showed the old card
	// again and built no other.
	EXPECT_EQ(bar.findChildren<MyInfoDlg *>().size(), 1);
	EXPECT_TRUE(card->isVisible());

	card->findChild<QPushButton *>("exit_load_btn")->click();
	EXPECT_EQ(bar.PersonalMessageButton()->UnreadCount(), 0);
	EXPECT_EQ(Button(bar, "btn_name")->text(), QString::fromUtf8("点击登录"));
	EXPECT_FALSE(store.GetLoginStatus());
	// The expected colour is taken from a newly made default circle, so the check holds if that
	// picture changes.
	EXPECT_TRUE(ShowsCircleOf(bar, CommonTools::CirclePixmap(kDefaultHead, 40)
					   .toImage()
					   .pixelColor(20, 20)));

	/* The next head click is the login again. */
	bool asked = false;
	// Capturing asked by reference works because head->click() returns only after the dialog has
	// closed.
	widgettest::answer_next_modal([&asked](QWidget *modal) {
		asked = qobject_cast<LoginDlg *>(modal) != nullptr;
		modal->findChild<QPushButton *>("close_btn")->click();
	});
	head->click();
	EXPECT_TRUE(asked);
}

TEST_F(LeftToolsBarTest, BadgePillIsPinkOnScreen)
{
	MainWindowLeftToolsBar bar(nullptr);
	bar.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
	for (int count : {5, 250}) {
		SCOPED_TRACE(count);
		bar.on_personal_msg_unread_msg_count(count);
		// Gives the bar time to repaint, since the picture is taken from the screen and not from
		// the widget.
		QTest::qWait(100);
		PersonalMessage *button = bar.PersonalMessageButton();
		// The button grows with the text of the badge: 40 px for 5 and 54 px for 250.
		EXPECT_EQ(button->width(), count == 5 ? 40 : 54);
		const QImage shot = Screenshot(&bar);
		ASSERT_FALSE(shot.isNull());
		const QPoint at = button->mapTo(&bar, QPoint(26, 10));
		EXPECT_EQ(shot.pixelColor(at), QColor(243, 42, 121));
		/* Inside the right cap, past the text. */
		const QPoint end = button->mapTo(&bar, QPoint(button->width() - 3, 10));
		// The right end moves with the width, so the probe is at x 37 for 5 and x 51 for 250.
		EXPECT_EQ(shot.pixelColor(end), QColor(243, 42, 121));
		QDir().mkpath("artifacts/left-tools-bar");
		shot.save(QString("artifacts/left-tools-bar/badge-%1.png").arg(count));
	}
}

TEST_F(LeftToolsBarTest, BarDestroyedDuringASlowHeadDownloadIsNotReached)
{
	StandInScript slow;
	slow.path = "/album/slow-head.png";
	slow.body = EncodedImage(kServedHead);
	slow.headers = {{"Content-Type", "image/png"}};
	// The reply is held for two seconds and the bar deleted after about 200 ms, so the deletion
	// falls between request and reply.
	slow.delay_ms = 2000;
	ASSERT_TRUE(ls().script(slow));
	chatRoomManager &store = chatRoomManager::get_instance();
	store.SetTaviid("slow-1");
	store.SetNickName("慢");
	store.SetAvatar(ls().image_url("/album/slow-head.png").c_str());
	store.SetLoginStatus(true);
	auto *bar = new MainWindowLeftToolsBar(nullptr);
	QTest::qWait(200);
	delete bar;
	const QString file = MainWindowLeftToolsBar::HeadFilePath("slow-1");
	// The download outlives the bar and still writes its file, whose appearance shows that the
	// reply has been handled.
	EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(file); }, 10000));
	/* The queued call comes after the file: let it run against the gone bar. */
	QTest::qWait(300);
}
