/* The floating chat on a real X server: while locked, a click over the chat reaches the
 * window below and the lock button still answers, after which the chat takes clicks again;
 * the lock button's window follows moves and resizes and hides with the window; and the
 * window grabbed at both ends of the transparency (kept as artifacts beside an xwd shot of
 * the screen); without a compositor the lock is a dark disc that shows no black. */
#include "floating-chat-fixture.h"
#include "compositor-watch.h"
#include "suspension-interactive-lock-btn.h"
#include "widget-test.h"
#include "x11-backdrop.h"
#include "x11-screen-image.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QtTest/QTest>

#include <string>

namespace
{

/* Counts the presses a widget receives. */
class PressCounter : public QObject
{
      public:
	int presses = 0;

      protected:
	bool eventFilter(QObject *, QEvent *e) override
	{
		if (e->type() == QEvent::MouseButtonPress)
			++presses;
		return false;
	}
};

void ClickAt(QPoint global)
{
	EXPECT_EQ(x11test::run({"xdotool", "mousemove", std::to_string(global.x()),
				std::to_string(global.y()), "click", "1"}),
		  0);
}

QPoint CentreOf(QWidget *w)
{
	return w->mapToGlobal(w->rect().center());
}

/* Where the X server has a window, from xdotool. */
QPoint ServerPosition(QWidget *w)
{
	const peer::Result r =
	    peer::run({"xdotool", "getwindowgeometry", "--shell", std::to_string(w->winId())});
	int x = -1, y = -1;
	for (const QString &line : QString::fromStdString(r.output).split('\n')) {
		if (line.startsWith("X="))
			x = line.mid(2).toInt();
		else if (line.startsWith("Y="))
			y = line.mid(2).toInt();
	}
	return QPoint(x, y);
}

QPoint ExpectedLockPlace(const QWidget &dlg)
{
	return QPoint(dlg.x() + dlg.width() - 110, dlg.y() + 5);
}

/* The flags of the widget and of its native window agree. */
bool Locked(const QWidget &dlg)
{
	const Qt::WindowFlags flags = dlg.windowHandle()->flags();
	EXPECT_EQ(flags, dlg.windowFlags());
	return flags & Qt::WindowTransparentForInput;
}

} // namespace

TEST(FloatingChatX11, TheLockLetsClicksThroughWhileItsButtonAnswers)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	QWidget below;
	below.setWindowFlags(Qt::FramelessWindowHint);
	below.setGeometry(100, 100, 330, 620);
	PressCounter belowPresses;
	below.installEventFilter(&belowPresses);
	below.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));

	SuspensionInteractiveDlg dlg;
	PressCounter chatPresses;
	dlg.ListView()->viewport()->installEventFilter(&chatPresses);
	dlg.move(100, 100);
	dlg.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
	SuspensionInteractiveDlgChild::LockBtn *lock = dlg.LockButton();
	ASSERT_TRUE(
	    QTest::qWaitFor([&]() { return ServerPosition(lock) == ExpectedLockPlace(dlg); }));

	const QPoint chat = CentreOf(dlg.ListView());
	ClickAt(chat);
	ASSERT_TRUE(QTest::qWaitFor([&]() { return chatPresses.presses == 1; }));
	EXPECT_EQ(belowPresses.presses, 0);

	/* Lock: the window keeps its place and its native window. */
	const WId native = dlg.winId();
	ClickAt(CentreOf(lock));
	ASSERT_TRUE(QTest::qWaitFor([&]() { return Locked(dlg) && dlg.isVisible(); }));
	EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
	EXPECT_TRUE(lock->Button()->isChecked());
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
	EXPECT_EQ(dlg.pos(), QPoint(100, 100));
	EXPECT_EQ(dlg.winId(), native);
	ASSERT_TRUE(
	    QTest::qWaitFor([&]() { return ServerPosition(lock) == ExpectedLockPlace(dlg); }));
	QTest::qWait(100);
	ClickAt(chat);
	EXPECT_TRUE(QTest::qWaitFor([&]() { return belowPresses.presses == 1; }));
	EXPECT_EQ(chatPresses.presses, 1);

	/* The lock button still takes the click that unlocks. */
	ClickAt(CentreOf(lock));
	ASSERT_TRUE(QTest::qWaitFor([&]() { return !Locked(dlg) && dlg.isVisible(); }));
	EXPECT_FALSE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
	EXPECT_FALSE(lock->Button()->isChecked());
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
	QTest::qWait(100);
	ClickAt(chat);
	EXPECT_TRUE(QTest::qWaitFor([&]() { return chatPresses.presses == 2; }));
	EXPECT_EQ(belowPresses.presses, 1);
}

TEST(FloatingChatX11, TheLockButtonFollowsTheWindowAndHidesWithIt)
{
	SuspensionInteractiveDlg dlg;
	dlg.move(50, 40);
	dlg.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
	SuspensionInteractiveDlgChild::LockBtn *lock = dlg.LockButton();
	ASSERT_TRUE(lock->isVisible());
	const struct {
		QRect geometry;
		bool audience; /* toggle the audience panel first */
	} steps[] = {
	    {QRect(200, 60, 330, 620), false},
	    {QRect(10, 10, 400, 600), false},
	    {QRect(10, 10, 650, 600), true},
	    {QRect(300, 100, 500, 500), false},
	};
	for (const auto &step : steps) {
		if (step.audience)
			dlg.findChild<QPushButton *>("show_hide_online_list_btn")->click();
		dlg.setGeometry(step.geometry);
		const QPoint want = ExpectedLockPlace(dlg);
		EXPECT_EQ(lock->pos(), want);
		EXPECT_TRUE(QTest::qWaitFor([&]() { return ServerPosition(lock) == want; }))
		    << ServerPosition(lock).x() << "," << ServerPosition(lock).y();
	}
	dlg.hide();
	EXPECT_FALSE(lock->isVisible());
	dlg.show();
	EXPECT_TRUE(lock->isVisible());
	EXPECT_EQ(lock->pos(), ExpectedLockPlace(dlg));
}

TEST(FloatingChatX11, TheWindowIsGrabbedOpaqueAtZeroAndFaintAtTheEnd)
{
	SuspensionInteractiveDlg dlg;
	for (int i = 0; i < 5; ++i)
		dlg.AppendMessage(floatingtest::LineFor(dlg, QStringLiteral("line %1").arg(i)));
	dlg.move(20, 20);
	dlg.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
	auto *slider = dlg.findChild<QSlider *>("tou_ming_du_slider");
	QWidget *content = dlg.findChild<QWidget *>("content_wgt");
	QWidget *input = dlg.findChild<QWidget *>("input_wgt_content");
	/* Inside the content, clear of the rows, and the input's face. */
	const QPoint empty =
	    content->mapTo(&dlg, QPoint(content->width() / 2, content->height() - 60));
	const QPoint face = input->mapTo(&dlg, QPoint(input->width() / 2, input->height() / 2));

	const struct {
		int value, alpha;
	} ends[] = {{0, 255}, {255, 2}};
	for (const auto &end : ends) {
		slider->setValue(end.value);
		QTest::qWait(50);
		const QImage image = dlg.grab().toImage().convertToFormat(QImage::Format_ARGB32);
		QDir().mkpath(TAVI_ARTIFACT_DIR);
		const std::string name = std::string(TAVI_ARTIFACT_DIR) + "/floating-chat-slider-" +
					 std::to_string(end.value);
		EXPECT_TRUE(image.save(QString::fromStdString(name + ".png")));
		EXPECT_TRUE(x11test::screenshot_window(widgettest::xvfb_display(), dlg.winId(),
						       name + ".xwd"));
		EXPECT_EQ(qAlpha(image.pixel(empty)), end.alpha) << end.value;
		/* The input's face is drawn over the content: its alpha at least the same. */
		EXPECT_GE(qAlpha(image.pixel(face)), end.alpha) << end.value;
		/* Opaque, the list shows the content's colour through it. */
		if (end.alpha == 255)
			EXPECT_EQ(QColor(image.pixel(empty)), QColor(38, 35, 44));
	}
}

/* Without a compositor the lock is a dark disc over the window below: its corners show that
 * window (not black), its face off the icon's lines is the chat's dark colour, and a click
 * there toggles it. */
TEST(FloatingChatX11, TheLockIsADarkDiscWithoutACompositor)
{
	ASSERT_TRUE(QTest::qWaitFor([] { return !CompositorWatch::Composited(); }, 15000));
	QWidget below;
	ASSERT_TRUE(x11test::show_white_backdrop(below, QRect(0, 0, 700, 700)));
	SuspensionInteractiveDlg dlg;
	dlg.move(100, 100);
	dlg.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
	SuspensionInteractiveDlgChild::LockBtn *lock = dlg.LockButton();
	ASSERT_TRUE(
	    QTest::qWaitFor([&]() { return ServerPosition(lock) == ExpectedLockPlace(dlg); }));
	const QPoint at = ExpectedLockPlace(dlg);
	const QPoint corner = at + QPoint(1, 1), face = at + QPoint(5, 13);
	x11test::xwd_image shot;
	QRgb cornerPixel = 0, facePixel = 0;
	const bool seen = QTest::qWaitFor(
	    [&] {
		    if (!x11test::root_pixels(widgettest::xvfb_display(), shot))
			    return false;
		    cornerPixel = shot.pixels[corner.y() * shot.width + corner.x()];
		    facePixel = shot.pixels[face.y() * shot.width + face.x()];
		    return cornerPixel != 0 && facePixel == 0x26232cu;
	    },
	    10000);
	EXPECT_TRUE(seen) << std::hex << "corner " << cornerPixel << " face " << facePixel;
	ClickAt(face);
	EXPECT_TRUE(QTest::qWaitFor([&]() { return lock->Button()->isChecked(); }));
}
