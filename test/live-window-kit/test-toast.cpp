/* The toast: phases and placement, wrapping at 500 px, the anchor rule, ShowNotReplace
 * during a fade-out, and a new message cancelling the previous notice's hold. */
#include "toast.h"
#include "widget-test.h"
#include "window-kit-fixture.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPropertyAnimation>
#include <QtTest/QTest>

namespace
{

// Follows a notice through fade-in, hold and fade-out to hidden, all on the single dialog of the
// process-wide Toast. The dialog does not exist before the first message, so the lookups below
// need a Show call first. Each test leaves the dialog hidden for the next one, while the anchor
// stays in place for the rest of the suite. Durations shrink with the time scale, so its value
// when a phase begins decides how long that phase lasts.
ToastDlg *dialog()
{
	return Singleton<Toast>::get_instance().Dialog();
}

MessageBoxModule::ContentLabel *label()
{
	return dialog()->findChild<MessageBoxModule::ContentLabel *>();
}

QPropertyAnimation *animation(const char *name)
{
	return dialog()->findChild<QPropertyAnimation *>(name);
}

QTimer *hold_timer()
{
	return dialog()->findChild<QTimer *>("toast_hold_timer");
}

bool wait_hidden()
{
	return QTest::qWaitFor([]() { return dialog()->isHidden(); }, 10000);
}

/* Tests of this file share the one Toast of their process; all but the first give it an
 * anchor, an 800 x 600 window at (100, 100), when it has none. */
class ToastTest : public ::testing::Test
{
      protected:
	void SetUp() override { kittest::start_log_capture(); }
	static void ensure_anchor()
	{
		// The anchor is made on first use and not in SetUp, because the first test has to see the
		// toast without one.
		if (anchor)
			return;
		anchor = new QWidget;
		anchor->setGeometry(100, 100, 800, 600);
		anchor->show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(anchor));
		Singleton<Toast>::get_instance().UpdateParent(anchor);
	}
	static void TearDownTestSuite()
	{
		// Runs after the suite's last test; clearing the pointer lets a repeated run build a new
		// anchor.
		delete anchor;
		anchor = nullptr;
	}
	void TearDown() override
	{
		// The wait comes before the scale is put back, so the remaining phases still run fast and
		// the next test starts with a hidden dialog.
		if (dialog())
			EXPECT_TRUE(wait_hidden());
		SetWindowKitTimeScale(1.0);
	}
	static inline QWidget *anchor = nullptr;
};

} // namespace

TEST(ToastGeometry, PhasesAndPlacement)
{
	// A fade is a tenth of the total and the hold three fades, so 1000 gives 100 + 300 + 100. For
	// 15 the fade is cut to 1 and the hold is 3, not the 4 that 15 * 3 / 10 would give.
	struct Phase {
		int total, fade, hold;
	} phases[] = {{1000, 100, 300}, {3000, 300, 900}, {2000, 200, 600}, {15, 1, 3}};
	for (const Phase &p : phases) {
		ToastPhases got = ToastPhasesOf(p.total);
		EXPECT_EQ(got.fade_in, p.fade);
		EXPECT_EQ(got.hold, p.hold);
		EXPECT_EQ(got.fade_out, p.fade);
	}
	const QRect main_window(100, 100, 800, 600);
	const QSize size(201, 61);
	// The point (-1, -1) asks for centring: (800 - 201) / 2 = 299 plus a shift of 40 to the right,
	// and (600 - 61) / 2 = 269, each added to the window's corner at 100.
	QPoint centred = ToastPosition(main_window, size, QPoint(-1, -1));
	EXPECT_EQ(centred, QPoint(100 + 299 + 40, 100 + 269));
	// A real point is the middle of the toast's bottom edge: x = 800 - 201 / 2 = 700 and y = 600 -
	// 61 = 539. The main window's position plays no part.
	QPoint above = ToastPosition(main_window, size, QPoint(800, 600));
	EXPECT_EQ(above, QPoint(800 - 100, 600 - 61));
}

// Must stay the first ToastTest: once another one has given the Toast its anchor, the state
// without an anchor can't be reached again.
TEST_F(ToastTest, NothingIsShownOrKeptBeforeTheMainWindowGivesAnAnchor)
{
	Toast &toast = Singleton<Toast>::get_instance();
	toast.Show(QString::fromUtf8("开播成功"));
	ASSERT_NE(dialog(), nullptr);
	EXPECT_TRUE(dialog()->isHidden());
	EXPECT_TRUE(kittest::log_lines().empty());

	ensure_anchor();
	// Lets the event loop run, so that a message kept back until the anchor came would show up
	// here.
	QTest::qWait(20);
	EXPECT_TRUE(dialog()->isHidden()) << "the earlier message is not kept";

	toast.Show(QString());
	EXPECT_TRUE(dialog()->isHidden()) << "an empty message is ignored";
	EXPECT_TRUE(kittest::log_lines().empty());
}

TEST_F(ToastTest, ShortMessageIsOneCentredLineRightOfTheAnchorsCentre)
{
	ensure_anchor();
	SetWindowKitTimeScale(0.05);
	// Calls Show by its name, so the method must stay invokable with a QString and an int. In the
	// same thread the call is direct, and the dialog is visible on return.
	QMetaObject::invokeMethod(&Singleton<Toast>::get_instance(), "Show", Qt::AutoConnection,
				  Q_ARG(QString, QString::fromUtf8("已复制")), Q_ARG(int, 1000));
	ASSERT_TRUE(dialog()->isVisible());
	EXPECT_EQ(label()->alignment(), Qt::AlignCenter);
	EXPECT_FALSE(label()->text().contains('\n'));
	EXPECT_EQ(dialog()->property("toast_msec").toInt(), 1000);
	EXPECT_TRUE(dialog()->windowFlags() & Qt::WindowStaysOnTopHint);
	/* A tip window: no window manager puts a title bar on it. */
	EXPECT_EQ(dialog()->windowType(), Qt::ToolTip);
	EXPECT_TRUE(dialog()->windowFlags() & Qt::FramelessWindowHint);
	QPoint p = dialog()->pos();
	QSize size = dialog()->size();
	/* The anchor's position is its window's (frame included where there is one). */
	EXPECT_EQ(p.x(), anchor->pos().x() + (800 - size.width()) / 2 + 40);
	EXPECT_EQ(p.y(), anchor->pos().y() + (600 - size.height()) / 2);
	EXPECT_EQ(kittest::log_lines().at(0).second, "ToastDlg::SetMsg:已复制");
	EXPECT_EQ(kittest::log_lines().at(0).first, 250);
}

TEST_F(ToastTest, AWideMessageWrapsAt500PxAndAPointPlacesItAbove)
{
	ensure_anchor();
	SetWindowKitTimeScale(0.05);
	QFont font("Microsoft YaHei UI");
	font.setPixelSize(16);
	QFontMetrics metrics(font);
	QString msg;
	// A width just over 620 px is more than one line of 500 and less than two, so exactly one
	// break is expected. With glyphs 16 px wide this stops at 39 of them, 624 px.
	while (metrics.horizontalAdvance(msg) < 620)
		msg += QString::fromUtf8("礼");
	Singleton<Toast>::get_instance().Show(msg, QPoint(800, 600), 1000);
	EXPECT_EQ(label()->width(), 500);
	EXPECT_EQ(label()->text().count('\n'), 1);
	EXPECT_EQ(label()->alignment(), Qt::AlignLeft | Qt::AlignTop);
	// The label's 500 px plus 60 px around it. Centred on x = 800, the toast starts at 800 - 280 =
	// 520.
	EXPECT_EQ(dialog()->width(), 500 + 40 + 20);
	QPoint p = dialog()->pos();
	EXPECT_EQ(p.y() + dialog()->height(), 600);
	EXPECT_EQ(p.x() + dialog()->width() / 2, 800);
}

TEST_F(ToastTest, PhasesOfAThousandMillisecondsAndTheHiddenEnd)
{
	ensure_anchor();
	Singleton<Toast>::get_instance().Show(QString::fromUtf8("已保存"), 1000);
	// Read at scale 1.0, so this is the plain tenth of 1000 ms.
	EXPECT_EQ(animation("toast_show_animation")->duration(), 100);
	EXPECT_EQ(animation("toast_show_animation")->state(), QAbstractAnimation::Running);
	SetWindowKitTimeScale(0.05);
	ASSERT_TRUE(QTest::qWaitFor([]() { return hold_timer()->isActive(); }, 5000));
	// Back to full scale before the fade-out starts, so that its duration too can be compared with
	// 100.
	SetWindowKitTimeScale(1.0);
	// Stopped so that the timer can't start the fade-out by itself before the call below does.
	hold_timer()->stop();
	QMetaObject::invokeMethod(dialog(), "onToastHide");
	EXPECT_EQ(animation("toast_hide_animation")->duration(), 100);
	SetWindowKitTimeScale(0.05);
	hold_timer()->start(1);
	EXPECT_TRUE(wait_hidden());
}

TEST_F(ToastTest, ShowNotReplaceIsDroppedDuringAFadeOutAndShownAfter)
{
	ensure_anchor();
	// At this scale the 100 ms fade-out still lasts about 20 ms; at 0.05 it would be 5 ms, and the
	// polling wait could easily miss it.
	SetWindowKitTimeScale(0.2);
	Toast &toast = Singleton<Toast>::get_instance();
	toast.Show(QString::fromUtf8("第一条"), 1000);
	ASSERT_TRUE(QTest::qWaitFor(
	    []() {
		    return animation("toast_hide_animation")->state() ==
			   QAbstractAnimation::Running;
	    },
	    5000));
	// The message is dropped, not queued: once the dialog is hidden, it takes a second call to
	// show it.
	toast.ShowNotReplace(QString::fromUtf8("第二条"));
	EXPECT_EQ(label()->text_, QString::fromUtf8("第一条"));
	ASSERT_TRUE(wait_hidden());
	toast.ShowNotReplace(QString::fromUtf8("第二条"), 1000);
	EXPECT_TRUE(dialog()->isVisible());
	EXPECT_EQ(label()->text_, QString::fromUtf8("第二条"));
	toast.ShowNotReplace(QString::fromUtf8("第三条"));
	EXPECT_EQ(label()->text_, QString::fromUtf8("第二条")) << "a notice is on screen";
	// One line for 第一条 and one for the accepted 第二条; the two dropped calls leave none.
	ASSERT_EQ(kittest::log_lines().size(), 2u);
}

TEST_F(ToastTest, ANewMessageCancelsThePreviousHold)
{
	ensure_anchor();
	SetWindowKitTimeScale(0.05);
	Toast &toast = Singleton<Toast>::get_instance();
	toast.Show(QString::fromUtf8("旧消息"), 1000);
	ASSERT_TRUE(QTest::qWaitFor([]() { return hold_timer()->isActive(); }, 5000));
	toast.Show(QString::fromUtf8("新消息"), 1000);
	// If the old hold went on, its end would start the fade-out of the new message too early.
	EXPECT_FALSE(hold_timer()->isActive());
	EXPECT_EQ(animation("toast_hide_animation")->state(), QAbstractAnimation::Stopped);
	EXPECT_EQ(animation("toast_show_animation")->state(), QAbstractAnimation::Running);
	EXPECT_EQ(label()->text_, QString::fromUtf8("新消息"));
}
