/* The window kit on a real X server: pointer drags made with xdotool move a box and a
 * title bar's owner by the pointer's distance, the left band stops at the minimum width,
 * and a dark message box's Chinese text reaches the screen in the CJK font. */
#include "base-wnd.h"
#include "tavi-message-box.h"
#include "title-bar.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QtTest/QTest>

#include <unistd.h>

namespace
{

/* Presses the left button at from, moves the pointer through each point, releases. */
void pointer_drag(QPoint from, std::vector<QPoint> path)
{
	auto xdo = [](std::vector<std::string> args) {
		args.insert(args.begin(), "xdotool");
		EXPECT_EQ(x11test::run(args), 0);
		QTest::qWait(30);
	};
	xdo({"mousemove", std::to_string(from.x()), std::to_string(from.y())});
	xdo({"mousedown", "1"});
	for (QPoint p : path)
		xdo({"mousemove", std::to_string(p.x()), std::to_string(p.y())});
	xdo({"mouseup", "1"});
}

bool settles_at(QWidget *w, QRect geometry)
{
	return QTest::qWaitFor([&]() { return w->geometry() == geometry; }, 5000);
}

} // namespace

TEST(WindowKitX11, PointerDragsMoveABoxAndATitleBarsOwner)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	BaseWnd box(nullptr);
	box.setStyleSheet("background: #342d3d;");
	box.setGeometry(100, 100, 240, 160);
	BaseWnd::EnableMove(&box);
	box.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
	ASSERT_TRUE(settles_at(&box, QRect(100, 100, 240, 160)));
	pointer_drag(QPoint(150, 120), {QPoint(180, 140), QPoint(230, 170)});
	EXPECT_TRUE(settles_at(&box, QRect(180, 150, 240, 160))) << box.x() << "," << box.y();
	/* Below the move area nothing moves. */
	pointer_drag(QPoint(250, 260), {QPoint(300, 300)});
	QTest::qWait(100);
	EXPECT_EQ(box.pos(), QPoint(180, 150));
	box.close();

	QWidget owner;
	owner.setGeometry(400, 300, 300, 200);
	CTitleBar *bar = new CTitleBar("直播", &owner);
	bar->setGeometry(0, 0, 300, 45);
	owner.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
	ASSERT_TRUE(settles_at(&owner, QRect(400, 300, 300, 200)));
	pointer_drag(QPoint(480, 320), {QPoint(440, 360), QPoint(380, 400)});
	EXPECT_TRUE(settles_at(&owner, QRect(300, 380, 300, 200))) << owner.x() << "," << owner.y();
}

TEST(WindowKitX11, TheLeftBandStopsAtTheMinimumWidth)
{
	BaseWnd box(nullptr);
	box.setStyleSheet("background: #342d3d;");
	box.setGeometry(100, 100, 300, 200);
	box.setMinimumSize(200, 100);
	BaseWnd::EnableStretch(&box, 10);
	box.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
	ASSERT_TRUE(settles_at(&box, QRect(100, 100, 300, 200)));
	pointer_drag(QPoint(105, 200), {QPoint(145, 200), QPoint(185, 200), QPoint(260, 200)});
	/* 40 px in, 40 more, then 75 that would leave 145 px: the window keeps the x of the
	 * step before and takes the minimum width. */
	EXPECT_TRUE(settles_at(&box, QRect(180, 100, 200, 200))) << box.x() << " " << box.width();
}

TEST(WindowKitX11, DarkMessageBoxShowsChineseTextInTheCjkFont)
{
	TAVIMessageBox box(nullptr, true);
	box.AddButton(QString::fromUtf8("确定"), true);
	std::string path = "window-kit-x11-" + std::to_string(getpid()) + ".xwd";
	x11test::xwd_image shot;
	QRect content;
	QString family;
	widgettest::answer_next_modal([&](QWidget *modal) {
		QTest::qWaitForWindowExposed(modal);
		QTest::qWait(100);
		QLabel *label = modal->findChild<QLabel *>("content_lb");
		family = QFontInfo(label->font()).family();
		content = QRect(label->mapTo(modal, QPoint()), label->size());
		EXPECT_TRUE(
		    x11test::screenshot_window(widgettest::xvfb_display(), modal->winId(), path));
		modal->close();
	});
	box.Exec(QString::fromUtf8("提示"), QString::fromUtf8("直播已结束"));
	EXPECT_EQ(family, "Noto Sans CJK SC");
	ASSERT_TRUE(shot.load(path));
	unlink(path.c_str());
	/* The face is #342d3d; the text's grey (#85818a) strokes lie inside the label. */
	int face = 0, ink = 0;
	for (int y = content.top(); y <= content.bottom(); y++) {
		for (int x = content.left(); x <= content.right(); x++) {
			uint32_t p = shot.pixels[y * shot.width + x];
			if (p == 0x342d3d)
				face++;
			else if ((p >> 16 & 0xFF) > 0x60)
				ink++;
		}
	}
	EXPECT_GT(face, ink);
	EXPECT_GT(ink, 40);
}
