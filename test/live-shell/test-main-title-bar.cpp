/* The main title bar: its strip after the inserts, the more menu, popups carried along by
 * a drag, the signed-out pictures, ResetToLoggedOut's order, and the head image fetched
 * from the stand-in through the owner's download thread. */
#include "shell-fixture.h"

#include "common-tools.h"
#include "config-dirs.h"
#include "image-file-names.h"
#include "live-service-runner.h"
#include "main-title-bar.h"
#include "md5.h"
#include "menu.h"
#include "qt-tls.h"

#include "util/tls-ca.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace
{

using shelltest::OwnerDouble;

// Looks a button up by object name at any depth below the bar. findChild gives null when no name
// matches, and most callers dereference the result at once, so a renamed button crashes the test
// instead of failing an expectation.
QToolButton *button(QWidget *bar, const char *name)
{
	return bar->findChild<QToolButton *>(name);
}

/* What one item of the strip is: an object name, "label" for the rule label, "space N" or
 * "stretch". */
std::string describe(QLayoutItem *item)
{
	// A widget without an object name is reported by its class name, which is how the unnamed
	// label in the strip comes to read "QLabel".
	if (QWidget *w = item->widget())
		return w->objectName().isEmpty() ? std::string(w->metaObject()->className())
						 : w->objectName().toStdString();
	if (QSpacerItem *s = item->spacerItem())
		return s->expandingDirections() & Qt::Horizontal
			   ? std::string("stretch")
			   : "space " + std::to_string(s->sizeHint().width());
	// An item that is neither widget nor spacer, such as a nested layout, ends here and so shows
	// up as a mismatch in the compared strip.
	return "?";
}

TEST(MainTitleBar, StripReadsInTheInsertedOrder)
{
	OwnerDouble owner;
	CMainTitleBar bar(&owner);
	std::vector<std::string> strip;
	for (int i = 0; i < bar.layout()->count(); ++i)
		strip.push_back(describe(bar.layout()->itemAt(i)));
	const std::vector<std::string> expected = {"title_icon",
						   "space 0",
						   "title_text",
						   "space 0",
						   "title_rule",
						   "space 5",
						   "QLabel",
						   "space 15",
						   "stretch",
						   "main_title_head",
						   "space 5",
						   "main_title_nickname",
						   "main_title_settings",
						   "main_title_more",
						   "main_title_separator",
						   "space 0",
						   "title_min",
						   "title_max",
						   "title_close"};
	EXPECT_EQ(strip, expected);
	EXPECT_TRUE(owner.windowFlags() & Qt::FramelessWindowHint);
	EXPECT_EQ(bar.findChild<QLabel *>("title_text")->text(), "Tavicast");
	EXPECT_EQ(button(&bar, "main_title_settings")->toolTip(), QString::fromUtf8("设置"));
	EXPECT_EQ(button(&bar, "main_title_more")->toolTip(), QString::fromUtf8("关于"));
	EXPECT_EQ(button(&bar, "main_title_settings")->size(), QSize(24, 24));

	// The spy records only from its construction on, so it has to exist before the click.
	QSignalSpy setting(&bar, &CTitleBar::OnSetting);
	QTest::mouseClick(button(&bar, "main_title_settings"), Qt::LeftButton);
	EXPECT_EQ(setting.count(), 1);
}

TEST(MainTitleBar, MoreMenuOpensBelowLeftAndReportsOnlyChosenEntries)
{
	OwnerDouble owner;
	auto *layout = new QVBoxLayout(&owner);
	// Adding the bar to the layout makes it a child of owner, which deletes it; hence the heap
	// here, while owner sits on the stack.
	auto *bar = new CMainTitleBar(&owner);
	layout->addWidget(bar);
	layout->addStretch();
	owner.move(200, 150);
	owner.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
	Menu *menu = bar->findChild<Menu *>();
	ASSERT_TRUE(menu);
	QStringList texts;
	for (QAction *a : menu->actions())
		texts << a->text();
	EXPECT_EQ(texts, QStringList({QString::fromUtf8("直播学院"), QString::fromUtf8("意见反馈"),
				      QString::fromUtf8("关于")}));

	std::vector<QAction *> triggered;
	QObject::connect(bar, &CMainTitleBar::OnMenuTriggered,
			 [&](QAction *action) { triggered.push_back(action); });
	QToolButton *more = button(bar, "main_title_more");
	// The menu is expected a quarter of the hint height left of the button and 10 px below that
	// height. With h = 24 that is (-6, 34) in the button's coordinates.
	const int h = more->sizeHint().height();
	const QPoint expected = more->mapToGlobal(QPoint(-(h / 4), h + 10));

	struct Case {
		const char *name;
		int entry; /* -1: dismissed with Escape */
	} cases[] = {{"dismissed", -1}, {"second entry", 1}, {"third entry", 2}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		triggered.clear();
		QPoint shown_at;
		bool was_open = false;
		// The timer has to be armed before on_more_clicked, because that call blocks until the
		// menu closes and only the menu's own event loop can run this callback. The captures by
		// reference hold for the same reason: the locals outlive the blocked call.
		QTimer::singleShot(200, [&]() {
			QWidget *popup = QApplication::activePopupWidget();
			// Results are only noted here and checked after the menu has closed; the callback must
			// get as far as closing it, or the call below would not return.
			was_open = popup == menu;
			shown_at = menu->pos();
			if (c.entry < 0)
				QTest::keyClick(menu, Qt::Key_Escape);
			else
				QTest::mouseClick(
				    menu, Qt::LeftButton, Qt::NoModifier,
				    menu->actionGeometry(menu->actions()[c.entry]).center());
		});
		bar->on_more_clicked(); /* returns when the menu closes */
		EXPECT_TRUE(was_open);
		EXPECT_EQ(shown_at, expected);
		if (c.entry < 0) {
			EXPECT_TRUE(triggered.empty());
		} else {
			ASSERT_EQ(triggered.size(), 1u);
			EXPECT_EQ(triggered[0], menu->actions()[c.entry]);
		}
	}
}

void send_mouse(QWidget *w, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
		Qt::MouseButtons buttons)
{
	// The local position is worked out anew for each event, since the bar itself moves under the
	// pointer during a drag. A position kept from the press would no longer agree with the global
	// one.
	QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
	QApplication::sendEvent(w, &e);
}

/* Drags the bar from start by each step with the given button held. */
void drag(QWidget *bar, const QPoint &start, const std::vector<QPoint> &steps, Qt::MouseButton b)
{
	send_mouse(bar, QEvent::MouseButtonPress, start, b, b);
	QPoint at = start;
	for (const QPoint &step : steps) {
		at += step;
		// As in Qt's own move events, no button is named as the cause and the held one appears
		// only in the button set; the release below does the reverse.
		send_mouse(bar, QEvent::MouseMove, at, Qt::NoButton, b);
		// Lets the window moves caused by this step be processed before the next event is mapped
		// to the bar.
		QTest::qWait(20);
	}
	send_mouse(bar, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
}

TEST(MainTitleBar, DragCarriesThePinnedAndTheRememberedPopups)
{
	OwnerDouble owner;
	auto *layout = new QVBoxLayout(&owner);
	auto *bar = new CMainTitleBar(&owner);
	bar->setFixedHeight(45);
	layout->addWidget(bar);
	layout->addStretch();
	owner.move(100, 100);
	owner.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

	QWidget pinned, once, twice, removed;
	const std::vector<QWidget *> popups = {&pinned, &once, &twice, &removed};
	int y = 560;
	for (QWidget *p : popups) {
		p->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
		p->resize(80, 40);
		// y grows before it is used, so the popups stand at 610, 660, 710 and 760; being 40 high,
		// they do not overlap.
		p->move(720, y += 50);
		p->show();
	}
	bar->SetPinnedPopup(&pinned);
	bar->AddPopup(&once);
	bar->AddPopup(&twice);
	// The second add is deliberate: a popup entered twice is moved twice per step, which the
	// factor 2 below expects.
	bar->AddPopup(&twice);
	bar->AddPopup(&removed);
	bar->RemovePopup(&removed);
	bar->RemovePopup(&owner); /* absent: nothing */
	QTest::qWait(50);

	// The order, owner first and then popups, must match the order of the factors in each case.
	auto positions = [&]() {
		std::vector<QPoint> at = {owner.pos()};
		for (QWidget *p : popups)
			at.push_back(p->pos());
		return at;
	};
	struct Case {
		const char *name;
		Qt::MouseButton button;
		std::vector<QPoint> steps;
		/* multiples of the total distance for owner, pinned, once, twice, removed */
		std::vector<int> factors;
	} cases[] = {
	    {"left drag", Qt::LeftButton, {{30, 20}, {5, -7}, {-12, 3}}, {1, 1, 1, 2, 0}},
	    {"right button", Qt::RightButton, {{40, 40}}, {0, 0, 0, 0, 0}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const std::vector<QPoint> before = positions();
		// The left drag adds up to (30+5-12, 20-7+3) = (23, 16), so "twice" should travel (46, 32)
		// and "removed" not at all.
		QPoint total;
		for (const QPoint &s : c.steps)
			total += s;
		drag(bar, bar->mapToGlobal(QPoint(200, 20)), c.steps, c.button);
		QTest::qWait(50);
		const std::vector<QPoint> after = positions();
		// Distances are compared, not places, because the second case starts wherever the first
		// one left the windows.
		for (size_t i = 0; i < after.size(); ++i)
			EXPECT_EQ(after[i] - before[i], total * c.factors[i]) << "window " << i;
	}

	/* One RemovePopup takes one of the two entries. */
	bar->RemovePopup(&twice);
	const QPoint twice_before = twice.pos();
	drag(bar, bar->mapToGlobal(QPoint(200, 20)), {{10, 0}}, Qt::LeftButton);
	QTest::qWait(50);
	// With one entry left the popup follows at single distance: 10 px, not 20.
	EXPECT_EQ(twice.pos() - twice_before, QPoint(10, 0));
}

// Puts a fake session behind the live hooks for as long as an object lives. The state is static,
// so the lambdas need no captures and a test can change a value at any time, the hooks reading it
// when called. Only the call list is cleared on construction; the login state and account texts
// carry over between tests, so each test sets those it depends on.
class SessionHooks
{
      public:
	static inline std::vector<std::string> calls;
	static inline bool logged_in = false;
	static inline std::string avatar, tavi_id, nickname;

	SessionHooks()
	{
		calls.clear();
		LiveSessionHook hook;
		hook.get_login_status = [] { return logged_in; };
		hook.set_login_status = [](bool v) {
			calls.push_back(std::string("set_login_status ") + (v ? "true" : "false"));
			logged_in = v;
		};
		hook.get_avatar = [] { return avatar; };
		hook.get_tavi_id = [] { return tavi_id; };
		hook.get_nickname = [] { return nickname; };
		SetLiveSessionHook(hook);
		SetBeautySettingHooks(nullptr, [] { calls.push_back("save beauty"); });
	}
	~SessionHooks()
	{
		// Empty hooks go back in, so later tests do not run against this fake session.
		SetLiveSessionHook(LiveSessionHook());
		SetBeautySettingHooks(nullptr, nullptr);
	}
};

TEST(MainTitleBar, SignedOutPicturesAndResetToLoggedOut)
{
	// Declared before the owner and the bar and thus destroyed after them, so the hooks stay in
	// place for the bar's whole life.
	SessionHooks hooks;
	SessionHooks::logged_in = false;
	OwnerDouble owner;
	CMainTitleBar bar(&owner);
	QToolButton *head = button(&bar, "main_title_head");
	QToolButton *nickname = button(&bar, "main_title_nickname");
	EXPECT_TRUE(owner.queued.empty());
	EXPECT_TRUE(head->isHidden());
	EXPECT_TRUE(nickname->isHidden());
	EXPECT_EQ(head->styleSheet(),
		  "image: url(:/UI/images/res/float-person.fd573275.svg); "
		  "border-radius:14px;border-style:flat;background-color:rgba(56,56,"
		  "56,1);");
	EXPECT_EQ(nickname->text(), QString::fromUtf8("点击登录"));
	EXPECT_EQ(nickname->size(), QSize(94, 36));
	// The style sheet comparison only proves the text; loading the picture proves that the
	// resource exists and can be decoded.
	EXPECT_FALSE(QPixmap(":/UI/images/res/float-person.fd573275.svg").isNull());

	// Gives the reset something to undo. Assigning the flag directly bypasses the hook, so it
	// leaves no entry in the recorded calls.
	SessionHooks::logged_in = true;
	nickname->setText("someone");
	bar.ResetToLoggedOut();
	EXPECT_EQ(head->styleSheet(),
		  "image: url(:/UI/images/res/people.a36257ff.svg); "
		  "border-radius:14px;border-style:flat;background-color:rgba(56,56,"
		  "56,1);");
	EXPECT_EQ(head->size(), QSize(28, 28));
	EXPECT_EQ(nickname->text(), QString::fromUtf8("点击登录"));
	// Comparing the whole list fixes the order, beauty settings saved before the login status is
	// cleared, and rules out further recorded calls.
	EXPECT_EQ(SessionHooks::calls,
		  std::vector<std::string>({"save beauty", "set_login_status false"}));
	EXPECT_FALSE(SessionHooks::logged_in);
	EXPECT_FALSE(QPixmap(":/UI/images/res/people.a36257ff.svg").isNull());
}

TEST(MainTitleBar, HeadImagePathUsesForwardSlashes)
{
	OwnerDouble owner;
	CMainTitleBar bar(&owner);
	QWidget target;
	// The doubled backslashes are C++ escapes for single ones. In a style sheet a backslash starts
	// an escape, so the path must reach url() with forward slashes.
	bar.UpdateHeadImage("C:\\tavi\\head\\42.jpg", &target);
	EXPECT_EQ(target.styleSheet(),
		  "border-image: url(C:/tavi/head/42.jpg); border-radius:14px;border-style:flat;");
}

/* Signed in: the head image of the account is queued on the owner's download thread,
 * fetched from the stand-in and applied through the queued call. */
TEST(MainTitleBar, SignedInHeadImageComesFromTheStandIn)
{
	LiveServiceRunner service;
	ASSERT_TRUE(service.start());
	// The avatar address is https, so the runner's CA bundle is set up before any download starts.
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	ASSERT_TRUE(InstallLiveCaBundle());
	const std::string root = service.dir() + "/config-root";
	setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);

	// A real JPEG is encoded in memory, so that the file saved by the download can be decoded
	// again at the end of each case.
	QImage image(16, 16, QImage::Format_RGB32);
	image.fill(Qt::green);
	QByteArray jpeg;
	QBuffer buffer(&jpeg);
	buffer.open(QIODevice::WriteOnly);
	image.save(&buffer, "JPG");
	StandInScript s;
	s.path = "/avatar/7.jpg";
	s.body = jpeg.toStdString();
	ASSERT_TRUE(service.script(s));

	SessionHooks hooks;
	SessionHooks::logged_in = true;
	SessionHooks::avatar =
	    QString("https://127.0.0.1:%1/avatar/7.jpg").arg(service.port()).toStdString();
	SessionHooks::nickname = "主播小七";

	// A plain id names the file itself. "../10087" would lead out of the head-image folder, so its
	// MD5 in hex is expected as the name instead.
	struct Case {
		std::string tavi_id;
		QString file; /* under the head-image folder */
	} cases[] = {
	    {"10086", "10086.jpg"},
	    {"../10087", QString::fromStdString(MD5HexString("../10087")) + ".jpg"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.tavi_id);
		SessionHooks::tavi_id = c.tavi_id;
		OwnerDouble owner;
		// The thread must be there before the bar is built, because the bar queues its download
		// while being constructed.
		owner.downloads = std::make_unique<DownloadThread>();
		CMainTitleBar bar(&owner);
		QToolButton *head = button(&bar, "main_title_head");
		EXPECT_EQ(button(&bar, "main_title_nickname")->text(),
			  QString::fromUtf8("主播小七"));
		ASSERT_EQ(owner.queued.size(), 1u);
		const QString path = QString::fromStdString(root) + "/tavi/head/" + c.file;
		EXPECT_EQ(owner.queued[0].file_path, path);
		EXPECT_EQ(owner.queued[0].target, head);
		EXPECT_EQ(owner.queued[0].owner, &bar);
		const QString expected =
		    QString("border-image: url(%1); border-radius:14px;border-style:flat;")
			.arg(path);
		// Waiting this way keeps the event loop running, without which the queued call that
		// applies the style would not be delivered. It gives up after 10 s and prints the style
		// found.
		EXPECT_TRUE(QTest::qWaitFor([&] { return head->styleSheet() == expected; }, 10000))
		    << head->styleSheet().toStdString();
		EXPECT_FALSE(QImage(path).isNull());
		// Ends the thread while the bar and its head button still exist; at the end of the scope
		// the bar would be destroyed before the owner.
		owner.downloads.reset();
	}

	/* Without a head-image folder (the root cannot be made) nothing is queued. */
	const std::string blocker = service.dir() + "/plain-file";
	// A regular file as the parent makes creating the root below it fail, whatever rights the test
	// runs with.
	FILE *f = fopen(blocker.c_str(), "w");
	fclose(f);
	setenv("TAVI_CONFIG_ROOT", (blocker + "/root").c_str(), 1);
	{
		// The fake session is still signed in with an avatar, so the unusable folder is the only
		// thing that changed.
		OwnerDouble owner;
		CMainTitleBar bar(&owner);
		EXPECT_TRUE(owner.queued.empty());
	}
	unsetenv("TAVI_CONFIG_ROOT");
}

} // namespace
