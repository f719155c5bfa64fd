/* The widget harness on its own Xvfb server: a window showing "提示" in the interface's
 * font reaches the screen as CJK glyphs, checked on an xwd screenshot. */
#include "widget-test.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QtTest/QTest>

#include <unistd.h>

static bool dark(uint32_t rgb)
{
	return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) < 3 * 96;
}

TEST(WidgetHarnessX11, ScreenshotOfAWindowShowingCjkTextHoldsItsGlyphs)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	ASSERT_FALSE(widgettest::xvfb_display().empty());

	QLabel label(QString::fromUtf8("提示"));
	QFont font(QString::fromUtf8("Microsoft YaHei"));
	font.setPixelSize(64);
	label.setFont(font);
	label.setStyleSheet("QLabel { background: white; color: black; }");
	label.setAlignment(Qt::AlignCenter);
	label.setGeometry(0, 0, 240, 120);
	label.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
	for (int i = 0; i < 5; i++)
		QTest::qWait(20);

	EXPECT_EQ(QFontInfo(label.font()).family(), "Noto Sans CJK SC");
	QFontMetrics metrics(label.font());
	EXPECT_TRUE(metrics.inFontUcs4(0x63D0));
	EXPECT_TRUE(metrics.inFontUcs4(0x793A));

	const std::string path = "ui-app-x11-cjk-" + std::to_string(getpid()) + ".xwd";
	ASSERT_TRUE(x11test::screenshot_window(widgettest::xvfb_display(), label.winId(), path));
	x11test::xwd_image shot;
	ASSERT_TRUE(shot.load(path));
	unlink(path.c_str());
	ASSERT_EQ(shot.width, 240u);
	ASSERT_EQ(shot.height, 120u);

	/* What Qt drew for the label, pixel for pixel, against what the server shows. */
	QImage drawn = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
	ASSERT_EQ(drawn.size(), QSize(240, 120));
	int ink = 0, differing = 0, ink_outside_text = 0;
	const QRect text = metrics.boundingRect(label.rect(), Qt::AlignCenter, label.text());
	for (uint32_t y = 0; y < shot.height; y++) {
		for (uint32_t x = 0; x < shot.width; x++) {
			uint32_t screen = shot.pixels[y * shot.width + x];
			uint32_t own = drawn.pixel(x, y) & 0xFFFFFF;
			if (dark(screen)) {
				ink++;
				if (!text.adjusted(-2, -2, 2, 2).contains((int)x, (int)y))
					ink_outside_text++;
			}
			if (dark(screen) != dark(own))
				differing++;
		}
	}
	/* Two 64-pixel glyphs leave hundreds of dark pixels, all within the text's box. */
	EXPECT_GT(ink, 500);
	EXPECT_EQ(ink_outside_text, 0);
	EXPECT_LT(differing, ink / 50);
}
