/* The splash on a real X server: the splash window's screenshot holds the picture's
 * pixels at their places, and once the main window shows the splash window is gone. */
#include "application-dir.h"
#include "pre-main-frame.h"
#include "splash.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QtTest/QTest>

TEST(SplashX11, ScreenShowsThePictureUntilTheMainWindowShows)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	const std::string display = widgettest::xvfb_display();
	const QImage picture(QString(TAVI_SPLASH_RUN_TREE) + "/resources/pre-main-frame/welcome.png");
	ASSERT_FALSE(picture.isNull());

	SetLiveApplicationDir(TAVI_SPLASH_RUN_TREE);
	PreMainFrame &frame = Singleton<PreMainFrame>::get_instance();
	frame.CreateSplash();
	ASSERT_EQ(frame.ShowSplash(), 0);
	Splash *splash = nullptr;
	for (QWidget *w : QApplication::topLevelWidgets())
		if (auto *s = dynamic_cast<Splash *>(w))
			splash = s;
	ASSERT_NE(splash, nullptr);
	ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
	QTest::qWait(200);
	const unsigned long id = splash->winId();

	x11test::xwd_image screen;
	ASSERT_TRUE(x11test::screenshot_pixels(display, id, screen));
	ASSERT_EQ(QSize(screen.width, screen.height), picture.size());
	/* The corners, the centre square and the bar below it. */
	for (QPoint p : {QPoint(5, 5), QPoint(470, 260), QPoint(240, 135), QPoint(240, 203)}) {
		const uint32_t got = screen.pixels[p.y() * screen.width + p.x()] & 0xffffff;
		EXPECT_EQ(got, picture.pixel(p) & 0xffffff) << p.x() << "," << p.y();
	}

	QWidget main_window;
	main_window.resize(300, 200);
	main_window.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));
	ASSERT_EQ(frame.FinishSplash(&main_window), 0);
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	QTest::qWait(200);
	/* The window no longer exists on the server. */
	EXPECT_NE(x11test::run({"xwininfo", "-display", display, "-id", std::to_string(id)}), 0);
	SetLiveApplicationDir("");
}
