/* The reminder box, the tip bubble, the title bar and CreateDialogTitleBar, the crash
 * notice and the menu. */
#include "crash-msg-box.h"
#include "menu.h"
#include "title-bar.h"
#include "widget-test.h"
#include "window-kit-fixture.h"
#include "wnd-remind.h"
#include "wnd-tooltips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

namespace
{

// Drives each small window through its child widgets, found by object name, so renaming a child
// breaks these tests. Clicks, keys and synthetic mouse events go in; signals, geometry, style
// sheets and rendered pixels are checked. Modal windows are answered by a callback registered
// before the blocking call, and the others are used directly. The time scale, the handler for file
// URLs and the menu's shadow flag belong to the whole process; the first two are put back after
// use.
QToolButton *tool(QWidget *w, const char *name)
{
	return w->findChild<QToolButton *>(name);
}

/* Receives the URLs that the desktop services would open. */
class UrlCatcher : public QObject
{
	Q_OBJECT

      public:
	QList<QUrl> urls;

      public slots:
	// QDesktopServices calls this by its name, so it has to be a slot of a Q_OBJECT class; the
	// .moc file included at the end supplies the meta-object code.
	void open(const QUrl &url) { urls << url; }
};

// Takes a global point and works out the local one at each call, because a drag moves the widget
// under the pointer. For a move, button is NoButton and held tells what is down; for a release,
// held no longer contains the released button.
void send_mouse(QWidget *w, QEvent::Type type, QPoint global, Qt::MouseButton button,
		Qt::MouseButtons held)
{
	QMouseEvent e(type, w->mapFromGlobal(global), global, button, held, Qt::NoModifier);
	QApplication::sendEvent(w, &e);
}

} // namespace

TEST(CWndRemind, AskAnswersWhetherTheConfirmButtonEndedIt)
{
	// An empty text gives false at once without opening a window. No answer is registered here, so
	// a window that did open would block the test.
	EXPECT_FALSE(CWndRemind::Ask(QString::fromUtf8("注意"), QString(), nullptr, "确定"));
	EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

	struct Case {
		const char *press;
		bool expected;
	} cases[] = {{"remind_ok", true}, {"title_close", false}, {"escape", false}};
	for (const Case &c : cases) {
		QSize size;
		QRect frame;
		QString text, title;
		widgettest::answer_next_modal([&](QWidget *modal) {
			// Everything is copied out before the press, since Ask returns just a bool and leaves
			// the test no pointer to its window.
			size = modal->size();
			frame = modal->findChild<QFrame *>("remind_frame")->geometry();
			text = modal->findChild<QLabel *>("remind_text")->text();
			title = modal->findChild<QLabel *>("title_text")->text();
			if (std::string(c.press) == "escape")
				QTest::keyClick(modal, Qt::Key_Escape);
			else
				tool(modal, c.press)->click();
		});
		EXPECT_EQ(CWndRemind::Ask(QString::fromUtf8("注意"),
					  QString::fromUtf8("请关闭直播再打开设置"), nullptr,
					  "确定"),
			  c.expected)
		    << c.press;
		// The frame leaves 40 px on each side: 40 + 300 + 40 = 380 and 40 + 170 + 40 = 250.
		EXPECT_EQ(size, QSize(380, 250));
		EXPECT_EQ(frame, QRect(40, 40, 300, 170));
		EXPECT_EQ(text, QString::fromUtf8("请关闭直播再打开设置"));
		EXPECT_EQ(title, QString::fromUtf8("注意"));
	}
}

TEST(CWndToolTips, ClosesOnceAfterItsTimeAndOpensThePathWithSlashes)
{
	// Set before the bubble is built, because nothing but the constructor is called below, so the
	// closing time starts there.
	SetWindowKitTimeScale(0.01);
	{
		CWndToolTips tips(nullptr);
		QSignalSpy closed(&tips, &CWndToolTips::on_close);
		EXPECT_TRUE(closed.wait(5000));
		// Keeps the event loop running a little longer so that a second on_close would be caught
		// by the count.
		QTest::qWait(250);
		ASSERT_EQ(closed.count(), 1);
		EXPECT_EQ(closed.at(0).at(0).value<QWidget *>(), &tips);
	}
	SetWindowKitTimeScale(1.0);

	UrlCatcher catcher;
	// Until the handler is unset, file URLs go to the catcher and not to the desktop. The
	// registration is global and the catcher a local, so it has to be removed before the test
	// returns.
	QDesktopServices::setUrlHandler("file", &catcher, "open");
	// Backslashes turn into slashes, while a path that already has slashes keeps its form, the one
	// at the end included.
	struct Case {
		QString path, opened;
	} cases[] = {
	    {"\\tmp\\rec\\2026-12-14 02-00-00.flv", "/tmp/rec/2026-12-14 02-00-00.flv"},
	    {"/home/host/videos/", "/home/host/videos/"},
	};
	for (const Case &c : cases) {
		CWndToolTips tips(nullptr);
		QSignalSpy closed(&tips, &CWndToolTips::on_close);
		tips.SetArrow(3, 76, 10, 10);
		tips.SetFilePath(c.path);
		tool(&tips, "tooltips_link")->click();
		EXPECT_EQ(closed.count(), 1);
		ASSERT_FALSE(catcher.urls.isEmpty());
		// Taking the URL out empties the list again, so the check above proves a new opening in
		// each round.
		EXPECT_EQ(catcher.urls.takeLast(), QUrl::fromLocalFile(c.opened));
	}
	QDesktopServices::unsetUrlHandler("file");
}

TEST(CWndToolTips, BubbleAndArrowAreFilledWithTheFaceColour)
{
	CWndToolTips tips(nullptr);
	// Removes the effect so that the pixels read below come from the bubble's own painting alone.
	tips.setGraphicsEffect(nullptr);
	tips.resize(172, 50);
	tips.SetArrow(3, 76, 10, 10);
	QImage image(tips.size(), QImage::Format_ARGB32);
	// A new QImage has undefined contents; starting from transparent, an alpha of 0 means that
	// nothing was painted there.
	image.fill(Qt::transparent);
	// With DrawWindowBackground as the only flag, child widgets are left out and can't cover the
	// sampled points.
	tips.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
	// The arrow is set at x = 76 with a size of 10, so x = 81 is its middle and x = 70 lies to its
	// left. Row 44 is within the bottom 10 px of the 50 px height.
	EXPECT_EQ(image.pixel(81, 44), qRgba(65, 58, 75, 255)) << "inside the arrow";
	EXPECT_EQ(qAlpha(image.pixel(70, 44)), 0) << "beside the arrow";
	EXPECT_EQ(image.pixel(10, 20), qRgba(65, 58, 75, 255)) << "the dark face";
}

TEST(CTitleBar, SignalsDoubleClickAndDragOfTheOwner)
{
	QWidget owner;
	owner.setWindowFlags(Qt::Window);
	CTitleBar *bar = new CTitleBar("直播工具", &owner);
	// Building the bar adds the frameless flag to its owner's window flags. Qt hides a widget when
	// its flags change, so the owner is shown only afterwards.
	EXPECT_TRUE(owner.windowFlags() & Qt::FramelessWindowHint);
	EXPECT_TRUE(owner.windowFlags() & Qt::Window) << "the owner's other flags stay";
	owner.setGeometry(200, 200, 400, 300);
	bar->setGeometry(0, 0, 400, 45);
	owner.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

	QSignalSpy close(bar, &CTitleBar::OnClose), min(bar, &CTitleBar::OnMin),
	    max(bar, &CTitleBar::OnMax), rule(bar, &CTitleBar::OnRule);
	tool(bar, "title_close")->click();
	tool(bar, "title_min")->click();
	tool(bar, "title_max")->click();
	bar->SetRuleButton(false, QString::fromUtf8("规则"), "color:red;");
	tool(bar, "title_rule")->click();
	EXPECT_EQ(close.count(), 1);
	EXPECT_EQ(min.count(), 1);
	EXPECT_EQ(max.count(), 1);
	EXPECT_EQ(rule.count(), 1);

	bar->SetMaxHidden(true);
	QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
	// The count goes from 1 to 2: hiding the button takes away the button but not the
	// double-click.
	EXPECT_EQ(max.count(), 2) << "a double-click maximises with the button hidden";

	const QPoint start = owner.pos();
	// Taken once, before any drag. It stays a fixed screen point while the bar moves, so all
	// offsets below are measured from the same press.
	const QPoint at = bar->mapToGlobal(QPoint(200, 20));
	/* Right button held without a left press: nothing moves. */
	send_mouse(bar, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
	send_mouse(bar, QEvent::MouseMove, at + QPoint(40, 30), Qt::NoButton, Qt::RightButton);
	send_mouse(bar, QEvent::MouseButtonRelease, at + QPoint(40, 30), Qt::RightButton,
		   Qt::NoButton);
	EXPECT_EQ(owner.pos(), start);
	/* A left drag moves the owner by the pointer's distance, step by step. */
	send_mouse(bar, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
	send_mouse(bar, QEvent::MouseMove, at + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
	// The offset counts from the press, not from the last move: after (40, 30) and then (-10, 50)
	// the owner stands at start + (-10, 50), not at the sum (30, 80).
	send_mouse(bar, QEvent::MouseMove, at + QPoint(-10, 50), Qt::NoButton, Qt::LeftButton);
	send_mouse(bar, QEvent::MouseButtonRelease, at + QPoint(-10, 50), Qt::LeftButton,
		   Qt::NoButton);
	EXPECT_EQ(owner.pos(), start + QPoint(-10, 50));
	send_mouse(bar, QEvent::MouseMove, at + QPoint(100, 100), Qt::NoButton, Qt::NoButton);
	EXPECT_EQ(owner.pos(), start + QPoint(-10, 50)) << "released";
}

TEST(CTitleBar, TitleStylesAndIconSetters)
{
	QWidget owner;
	// The bar lives on the stack with an owner as parent, so it must come after the owner and be
	// destroyed before it.
	CTitleBar bar("", &owner);
	QLabel *title = bar.findChild<QLabel *>("title_text");
	// A null style selects the built-in title style; any other string is used word for word in its
	// place.
	struct Case {
		const char *style;
		QString expected;
	} cases[] = {
	    {nullptr, "font-size:14px;font-family:AvenirNext-Bold;font-weight:bold;color:rgba(255, "
		      "255, 255, 1);line-height:19px;"},
	    {"font-size:12px;color:red;", "font-size:12px;color:red;"},
	};
	for (const Case &c : cases) {
		bar.SetTitle(QString::fromUtf8("礼物"), c.style);
		EXPECT_EQ(title->styleSheet(), c.expected);
		EXPECT_EQ(title->text(), QString::fromUtf8("礼物"));
	}
	// Checked before the setters run: they replace the whole sheet, so the hover rule is gone
	// afterwards, as the exact comparison shows.
	EXPECT_TRUE(tool(&bar, "title_close")->styleSheet().contains("QToolButton:hover"));
	bar.SetCloseIcon(":/x.svg");
	bar.SetMaxIcon(":/y.svg");
	bar.SetMinIcon(":/z.svg");
	EXPECT_EQ(tool(&bar, "title_close")->styleSheet(),
		  "border-image: url(:/x.svg);background-color:rgba(76,155,255,0);");
	EXPECT_EQ(tool(&bar, "title_max")->styleSheet(),
		  "border-image: url(:/y.svg);background-color:rgba(76,155,255,0);");
	EXPECT_EQ(tool(&bar, "title_min")->styleSheet(),
		  "border-image: url(:/z.svg);background-color:rgba(76,155,255,0);");
	bar.SetIcon(":/res/images/res/logo.png");
	EXPECT_EQ(bar.findChild<QLabel *>("title_icon")->styleSheet(),
		  "background-color:rgba(0,0,0,0);image: url(:/res/images/res/logo.png);");
	// The owner is never shown here, so isVisible would be false for every child; isHidden tells
	// that this button itself was hidden.
	EXPECT_TRUE(tool(&bar, "title_rule")->isHidden());
}

TEST(CTitleBar, CreateDialogTitleBarShowsOnlyTheTitleAndClose)
{
	QDialog dialog;
	CTitleBar *bar = CreateDialogTitleBar(&dialog, QString::fromUtf8("提示"), "color:white;");
	dialog.resize(300, 170);
	bar->setFixedWidth(300);
	dialog.show();
	// The visibility checks need the dialog on screen, since a child counts as visible only when
	// its ancestors are shown.
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
	EXPECT_EQ(bar->height(), 30);
	EXPECT_FALSE(tool(bar, "title_max")->isVisible());
	EXPECT_FALSE(tool(bar, "title_min")->isVisible());
	EXPECT_FALSE(bar->findChild<QLabel *>("title_icon")->isVisible());
	EXPECT_TRUE(tool(bar, "title_close")->isVisible());
	EXPECT_EQ(tool(bar, "title_close")->styleSheet(),
		  "border-image: url(:/UI/images/res/close.951fe363.svg);background-color:rgba(76,"
		  "155,255,0);");
	EXPECT_EQ(bar->findChild<QLabel *>("title_text")->styleSheet(), "color:white;");
	EXPECT_EQ(bar->styleSheet(), "background-color:rgba(54,54,54,1);border-radius: 2px;");
	// Qt paints a style sheet background on a plain QWidget subclass only with this attribute set.
	EXPECT_TRUE(bar->testAttribute(Qt::WA_StyledBackground));
	QSignalSpy close(bar, &CTitleBar::OnClose);
	tool(bar, "title_close")->click();
	EXPECT_EQ(close.count(), 1);
	// A null pixmap would mean that the resource isn't linked in or that Qt's SVG image support is
	// missing.
	EXPECT_FALSE(QPixmap(":/UI/images/res/close.951fe363.svg").isNull());
	EXPECT_FALSE(QPixmap(":/UI/images/res/minimize.d7bdd6ec.svg").isNull());
	EXPECT_FALSE(QPixmap(":/UI/images/res/maximize2.dfeff0c5.svg").isNull());
}

TEST(CrashMsgBox, GeometryTextAndOk)
{
	CrashMsgBox box(nullptr);
	EXPECT_EQ(box.size(), QSize(274, 183));
	EXPECT_TRUE(box.property("bw_shadow_on").toBool());
	EXPECT_EQ(box.property("bw-move-event-recv-area").toRect(), QRect(10, 10, 264, 183));
	// Positions are relative to each child's parent. The background leaves 10 px around it in the
	// 274 x 183 box, and the other parts fit its width of 254: 67 + 120 + 67 for the title, 77 +
	// 100 + 77 for the button.
	struct Child {
		const char *name;
		QRect geometry;
	} children[] = {{"crash_background", QRect(10, 10, 254, 163)},
			{"crash_title", QRect(67, 24, 120, 30)},
			{"crash_text", QRect(0, 73, 254, 23)},
			{"crash_ok", QRect(77, 107, 100, 36)}};
	for (const Child &c : children)
		EXPECT_EQ(box.findChild<QWidget *>(c.name)->geometry(), c.geometry) << c.name;
	EXPECT_EQ(box.findChild<QLabel *>("crash_text")->text(),
		  QString::fromUtf8("系统崩溃，请您稍后进行重启"));
	EXPECT_FALSE(box.findChild<QLabel *>("crash_title")->pixmap()->isNull());

	QSignalSpy ok(&box, &CrashMsgBox::signal_ok);
	widgettest::answer_next_modal(
	    [](QWidget *modal) { modal->findChild<QPushButton *>("crash_ok")->click(); });
	box.exec();
	EXPECT_EQ(ok.count(), 1);
	EXPECT_FALSE(box.isVisible());
}

TEST(Menu, StyledPopupAndTheOncePerProcessNativeWindowFlag)
{
	// Holds only while no menu has been popped up in this process, so another test that shows a
	// Menu earlier would break it.
	EXPECT_FALSE(Menu::DropShadowRemoved());
	Menu menu(nullptr);
	EXPECT_EQ(menu.objectName(), "CustomMenu");
	EXPECT_TRUE(menu.windowFlags() & Qt::FramelessWindowHint);
	EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground));
	EXPECT_TRUE(menu.styleSheet().contains("#342d3d"));
	EXPECT_EQ(menu.font().family(), "consolas");
	menu.addAction(QString::fromUtf8("删除"));
	menu.popup(QPoint(10, 10));
	// popup returns at once, and the flag may change only when the event loop has run, hence the
	// wait.
	EXPECT_TRUE(QTest::qWaitFor([]() { return Menu::DropShadowRemoved(); }, 5000));
	menu.close();
}

#include "test-small-windows.moc"
