/* The account card: its form, the head image downloaded once from the stand-in's image
 * host and shown round, the file names and URLs it accepts, closing when it loses
 * activation, and the logout (refused while live; otherwise the saved account emptied, the
 * title bar signed out, the signal, the room IM client closed, the main window's
 * "on_user_logout", the card hidden). */
#include "dialog-fixture.h"

#include "chat-room-manager.h"
#include "config-dirs.h"
#include "head-image-file.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "main-title-bar.h"
#include "main-window-services.h"
#include "my-info-dlg.h"
#include "session-hook.h"
#include "toast.h"
#include "window-kit-hooks.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

namespace
{

/* The main window as the card reaches it: streaming flag, title bar child, logout slot. */
class MainWindowDouble : public QWidget, public MainWindowServices
{
	Q_OBJECT

      public:
	MainWindowDouble() { resize(800, 500); }
	void SetDisplayAffinity(QWidget *) override {}

	int logouts = 0;

      public slots:
	// Being a slot in a Q_OBJECT class, this can also be reached by name through the meta-object,
	// so renaming it could break a caller without a compile error. It only counts, which lets a
	// test tell one logout from none or two.
	void on_user_logout() { logouts++; }
};

// The window the owner hook hands out. It sits at namespace scope so that a lambda without
// captures can read it; the tests point it at a window on their own stack and never own anything
// through it.
MainWindowDouble *main_window = nullptr;

class MyInfoDlgTest : public DialogTest
{
      protected:
	void SetUp() override
	{
		DialogTest::SetUp();
		// Cleared first, because the previous test may have left the address of a window that died
		// with its test body. Tests that set nothing therefore run with a null owner.
		main_window = nullptr;
		InstallLiveSessionHook();
		// The lambda reads the variable at each call, so a test may set main_window after SetUp
		// has run.
		SetLiveOwnerHook([]() -> QWidget * { return main_window; });
	}
	void TearDown() override
	{
		// Taken out before the base class tears down, since by now the test's window is destroyed
		// and main_window may still hold its address.
		SetLiveOwnerHook(nullptr);
		DialogTest::TearDown();
	}

	// Encodes a plain 100x100 picture in memory. It is larger than the 80x80 head label, so a
	// shown size of 80x80 proves scaling, and the single colour makes the centre pixel
	// predictable.
	static std::string PngBytes(QColor colour)
	{
		QImage image(100, 100, QImage::Format_ARGB32);
		image.fill(colour);
		QByteArray bytes;
		QBuffer buffer(&bytes);
		buffer.open(QIODevice::WriteOnly);
		image.save(&buffer, "PNG");
		return bytes.toStdString();
	}

	static int ImageRequests()
	{
		int n = 0;
		// The comparison adds 1 only for a target that begins with "/album/"; a match further on,
		// or none at all, adds 0.
		for (const StandInRequest &r : ls().journal())
			n += r.target.find("/album/") == 0;
		return n;
	}
};

} // namespace

TEST_F(MyInfoDlgTest, CardFormAndBaseSettings)
{
	MyInfoDlg card(nullptr);
	EXPECT_EQ(card.size(), QSize(220, 250));
	EXPECT_FALSE(card.isModal());
	EXPECT_EQ(card.windowModality(), Qt::NonModal);
	EXPECT_FALSE(card.property("bw_move_on").toBool());
	EXPECT_TRUE(card.property("bw_shadow_on").toBool());
	EXPECT_EQ(card.property("bw_shadow_width").toInt(), 12);
	EXPECT_EQ(card.property("bw_shadow_radius").toInt(), 12);
	EXPECT_TRUE(card.property("bw_left_arrow_show").toBool());
	EXPECT_EQ(card.property("bw_arrow_y").toInt(), 40);
	EXPECT_EQ(card.property("bw-left-arrow-layout-space").toInt(), 10);
	// The geometry is compared for exact equality, so moving a widget in the card's form means
	// changing its row here too.
	struct {
		const char *name;
		QRect geometry;
	} widgets[] = {{"head_lb", QRect(60, 20, 80, 80)},
		       {"nicl_lb", QRect(10, 110, 180, 30)},
		       {"taviid_lb", QRect(10, 145, 180, 20)},
		       {"exit_load_btn", QRect(60, 190, 80, 30)}};
	for (const auto &w : widgets)
		EXPECT_EQ(Child<QWidget>(&card, w.name)->geometry(), w.geometry) << w.name;
	auto *logout = Child<QPushButton>(&card, "exit_load_btn");
	EXPECT_EQ(logout->text(), "退出登录");
	EXPECT_EQ(logout->focusPolicy(), Qt::NoFocus);
	EXPECT_EQ(logout->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(MyInfoDlgTest, HeadImageIsDownloadedOnceAndShownRound)
{
	ASSERT_TRUE(ls().put_file("album/12/34/123456_S.png", PngBytes(Qt::red)));
	const QString avatar = QString::fromStdString(ls().image_url("/album/12/34/123456_S.png"));
	const std::string file = GetHeadImageDir() + "123456.png";
	// A file left by an earlier run could be shown without any request, and the count of 1 at the
	// end would then fail.
	unlink(file.c_str());

	MyInfoDlg card(nullptr);
	auto *head = Child<QLabel>(&card, "head_lb");
	// The first round has to download, the second has to manage with what the first one stored.
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		// Without this the pixmap of round 0 would satisfy the wait of round 1 at once, and the
		// second round would prove nothing.
		head->clear();
		card.SetUserInfo(avatar, "主播甲", "123456");
		ASSERT_TRUE(QTest::qWaitFor(
		    [&] { return head->pixmap() && !head->pixmap()->isNull(); }, 10000));
		const QImage shown = head->pixmap()->toImage();
		EXPECT_EQ(shown.size(), QSize(80, 80));
		EXPECT_EQ(QColor(shown.pixel(40, 40)), QColor(Qt::red));
		// The circle has its centre at (40, 40) and a radius of 40. The point (2, 2) lies 38 away
		// on both axes, about 53.7 in all, so it must be fully transparent.
		EXPECT_EQ(qAlpha(shown.pixel(2, 2)), 0); /* outside the circle */
		EXPECT_EQ(Child<QLabel>(&card, "nicl_lb")->text(), "主播甲");
		EXPECT_EQ(Child<QLabel>(&card, "taviid_lb")->text(), "Tavi号:123456");
	}
	EXPECT_TRUE(exists(file));
	EXPECT_EQ(ImageRequests(), 1);
}

TEST_F(MyInfoDlgTest, OnlyImageHostUrlsAreFetchedIntoSafeNames)
{
	const std::string good = ls().image_url("/album/65/43/654321_S.jpg");
	// The body is PNG under a .jpg name, so the wait below succeeds only if the image is decoded
	// by its content and not by its suffix.
	ASSERT_TRUE(ls().put_file("album/65/43/654321_S.jpg", PngBytes(Qt::blue)));
	MyInfoDlg card(nullptr);
	/* Plain http on the image host, another host, a host that only starts like it. */
	for (const std::string &url :
	     {"http://" + good.substr(8), std::string("https://evil.test/album/a.jpg"),
	      GetLiveEndpoints().image_base + ".evil.test/album/a.jpg"})
		card.SetUserInfo(QString::fromStdString(url), "x", "654321");
	card.SetUserInfo(QString::fromStdString(good), "主播乙", "654321");
	auto *head = Child<QLabel>(&card, "head_lb");
	ASSERT_TRUE(
	    QTest::qWaitFor([&] { return head->pixmap() && !head->pixmap()->isNull(); }, 10000));
	// Four URLs were offered for the same account and one /album/ request arrived, so the refused
	// ones neither reached this host nor blocked the good one that followed.
	EXPECT_EQ(ImageRequests(), 1);

	const QString dir = "/tmp/heads/";
	// The rows fix two rules. A known suffix is kept in lower case, so "JPEG" becomes ".jpeg",
	// while ".exe", ".bmp" or a path after the suffix falls back to ".jpg". The account loses
	// separators, dots, blanks and non-ASCII characters, so "../../etc/x" becomes "etcx" and
	// cannot leave the directory.
	struct {
		const char *account, *url;
		QString path;
	} names[] = {
	    {"123456", "https://i/a/b.JPEG", dir + "123456.jpeg"},
	    {"123456", "https://i/a/b.webp", dir + "123456.webp"},
	    {"123456", "https://i/a/b.exe", dir + "123456.jpg"},
	    {"123456", "https://i/a/b.bmp", dir + "123456.jpg"},
	    {"123456", "https://i/a/b.png/../../x", dir + "123456.jpg"},
	    {"../../etc/x", "https://i/a.png", dir + "etcx.png"},
	    {"帐号 1", "https://i/a.gif", dir + "1.gif"},
	};
	for (const auto &n : names)
		EXPECT_EQ(HeadImagePath(dir, n.account, n.url), n.path)
		    << n.account << " " << n.url;
	EXPECT_EQ(HeadImagePath("", "123456", "https://i/a.png"), "");
	// Nothing of "../.." survives the stripping, and an empty name gives an empty path instead of
	// a bare ".png" in the directory.
	EXPECT_EQ(HeadImagePath(dir, "../..", "https://i/a.png"), "");
}

TEST_F(MyInfoDlgTest, CardClosesWhenItLosesActivation)
{
	QWidget other;
	other.resize(200, 100);
	other.show();
	MyInfoDlg card(nullptr);
	card.show();
	card.activateWindow();
	// The card must really be active first; otherwise activating the other window would take
	// nothing from it and the close would never be triggered.
	ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
	other.activateWindow();
	EXPECT_TRUE(QTest::qWaitFor([&] { return !card.isVisible(); }, 5000));

	/* Shown again by its owner, it works as before. */
	card.show();
	card.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
	EXPECT_TRUE(card.isVisible());
}

TEST_F(MyInfoDlgTest, LogoutWhileLiveShowsTheToastAndChangesNothing)
{
	ConfigFile config(ls().dir());
	config.Set("saved-account");
	// The raw bytes are kept, not just the account, so that any rewrite of the file by a refused
	// logout would show.
	const std::string before = config.Bytes();
	MainWindowDouble window;
	main_window = &window;
	auto *title_bar = new CMainTitleBar(&window);
	window.m_bStreaming = true;
	Toast::get_instance().UpdateParent(&window);
	window.show();
	chatRoomManager &store = Singleton<chatRoomManager>::get_instance();
	store.SetLoginStatus(true);

	MyInfoDlg card(&window);
	int flushes = 0;
	QObject::connect(&card, &MyInfoDlg::signal_flush_login, [&] { flushes++; });
	card.show();
	QTest::mouseClick(Child<QPushButton>(&card, "exit_load_btn"), Qt::LeftButton);

	ToastDlg *toast = Toast::get_instance().Dialog();
	ASSERT_TRUE(toast);
	EXPECT_TRUE(toast->isVisible());
	// The text is looked for in every label of the toast, so the check does not depend on object
	// names or on the layout.
	bool said = false;
	for (QLabel *label : toast->findChildren<QLabel *>())
		said = said || label->text() == "开播过程中不能退出登录!";
	EXPECT_TRUE(said);
	EXPECT_EQ(config.Bytes(), before);
	EXPECT_EQ(config.Saved(), "saved-account");
	EXPECT_TRUE(store.GetLoginStatus());
	EXPECT_EQ(flushes, 0);
	EXPECT_EQ(window.logouts, 0);
	EXPECT_TRUE(card.isVisible());
	(void)title_bar;
	toast->hide();
}

TEST_F(MyInfoDlgTest, LogoutEmptiesTheSavedAccountAndSignsOutEverywhere)
{
	ConfigFile config(ls().dir());
	config.Set("saved-account");
	chatRoomManager &store = Singleton<chatRoomManager>::get_instance();
	store.SetLoginStatus(true);
	store.SetNickName("主播甲");
	MainWindowDouble window;
	main_window = &window;
	new CMainTitleBar(&window);
	window.show();
	QToolButton *nickname = nullptr;
	// The button is found by the nickname put in the store before the title bar was built. If no
	// text matches, the pointer stays null and the assertion stops the test before the lambda
	// below uses it.
	for (QToolButton *b : window.findChildren<QToolButton *>())
		if (b->text() == "主播甲")
			nickname = b;
	ASSERT_TRUE(nickname);

	ImSettings im;
	im.host = "127.0.0.1:9";
	im.plug_port = 0;
	SetImSettings(im);
	CIMtavi::CreateInstance(nullptr);
	// Checked up front, because the null expected after the logout means nothing unless a server
	// existed before it.
	ASSERT_NE(CIMtavi::Instance()->LocalServer(), nullptr);

	MyInfoDlg card(&window);
	// Sampled inside the signal handler, since checks made after the click could not tell whether
	// the sign-out came before or after the signal.
	bool signed_out_at_signal = false;
	int flushes = 0;
	QObject::connect(&card, &MyInfoDlg::signal_flush_login, [&] {
		flushes++;
		signed_out_at_signal = !store.GetLoginStatus() && nickname->text() == "点击登录";
	});
	card.show();
	QTest::mouseClick(Child<QPushButton>(&card, "exit_load_btn"), Qt::LeftButton);

	EXPECT_EQ(config.Saved(), "");
	// The key stays in the file with an empty value; only the account text has to be gone.
	EXPECT_NE(config.Bytes().find("taviCode="), std::string::npos);
	EXPECT_EQ(config.Bytes().find("saved-account"), std::string::npos);
	EXPECT_EQ(flushes, 1);
	EXPECT_TRUE(signed_out_at_signal);
	EXPECT_EQ(window.logouts, 1);
	EXPECT_FALSE(card.isVisible());
	EXPECT_FALSE(store.GetLoginStatus());
	// The instance itself outlives the logout and only its server goes, so the test still has to
	// destroy it.
	EXPECT_EQ(CIMtavi::Instance()->LocalServer(), nullptr) << "the room IM client is closed";
	CIMtavi::DestroyInstance();
}

TEST_F(MyInfoDlgTest, LogoutWithoutAMainWindowStillSignsOut)
{
	ConfigFile config(ls().dir());
	config.Set("saved-account");
	// With no parent and a null owner from the hook, the card finds no window to notify, yet the
	// account, the signal and the hiding must work as usual.
	MyInfoDlg card(nullptr);
	int flushes = 0;
	QObject::connect(&card, &MyInfoDlg::signal_flush_login, [&] { flushes++; });
	card.show();
	QTest::mouseClick(Child<QPushButton>(&card, "exit_load_btn"), Qt::LeftButton);
	EXPECT_EQ(config.Saved(), "");
	EXPECT_EQ(flushes, 1);
	EXPECT_FALSE(card.isVisible());
}

#include "test-my-info-dlg.moc"
