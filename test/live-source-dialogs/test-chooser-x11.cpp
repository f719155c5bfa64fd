/* The add-source chooser on the program's own Xvfb, kept as add-source-chooser.png among
 * the test artifacts: at its 600 x 440 the nine tiles lie whole in its panel, and the tile
 * under the real pointer (moved with xdotool) shows its hint in white on the hover
 * purple.  The camera dialog opens over the middle of the main window. */
#include "chose-source-dlg.h"
#include "source-camera-setting-dlg.h"
#include "window-kit-hooks.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QtTest/QTest>

#include <algorithm>

TEST(ChoseSourceDlgX11, TilesFitAndTheHoveredHintIsWhiteOnPurple)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	ChoseSourceDlg chooser(nullptr);
	chooser.move(100, 100);
	chooser.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
	auto *tile = chooser.findChild<ChoseSourceItemWgt *>("she_xiang_tou_wgt");
	const QPoint centre = tile->mapToGlobal(tile->rect().center());
	ASSERT_EQ(x11test::run({"xdotool", "mousemove", std::to_string(centre.x()),
				std::to_string(centre.y())}),
		  0);
	auto *name = tile->findChild<QLabel *>("name_lb");
	ASSERT_TRUE(QTest::qWaitFor(
	    [&] { return name->text() == QString::fromUtf8("双击添加摄像头"); }, 5000));
	QTest::qWait(200);

	x11test::xwd_image shot;
	ASSERT_TRUE(x11test::screenshot_pixels(widgettest::xvfb_display(), chooser.winId(), shot));
	QImage image(int(shot.width), int(shot.height), QImage::Format_RGB32);
	for (uint32_t y = 0; y < shot.height; y++)
		for (uint32_t x = 0; x < shot.width; x++)
			image.setPixel(int(x), int(y), 0xff000000u | shot.pixels[y * shot.width + x]);
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(image.save(TAVI_ARTIFACT_DIR "/add-source-chooser.png"));
	EXPECT_EQ(image.size(), QSize(600, 440));

	/* The last tile's panel corner is still the tile's own dark face, inside the
	 * chooser's panel. */
	auto *last = chooser.findChild<ChoseSourceItemWgt *>("dao_bo_tai_wgt");
	const QPoint corner = last->mapTo(&chooser, QPoint(last->width() - 18, last->height() - 18));
	ASSERT_LT(corner.y(), 430);
	EXPECT_EQ(QColor(image.pixel(corner)), QColor(0x26, 0x23, 0x2c));

	/* The hint's ink: the lightest pixel is white in every channel (a light grey over
	 * the purple keeps its green below 200). */
	const QRect area(name->mapTo(&chooser, QPoint()), name->size());
	int lightest = 0, purple = 0;
	for (int y = area.top(); y <= area.bottom(); y++)
		for (int x = area.left(); x <= area.right(); x++) {
			const QColor c(image.pixel(x, y));
			lightest = std::max(lightest, std::min({c.red(), c.green(), c.blue()}));
			purple += c == QColor(0xb0, 0x52, 0xff);
		}
	EXPECT_GT(purple, area.width() * area.height() / 2) << "the hover face";
	EXPECT_GT(lightest, 235);
}

namespace
{
QWidget *owner = nullptr;
}

/* Without a window manager a window goes where the program puts it: the camera dialog,
 * opened without a parent, goes over the middle of the main window, not to the screen's
 * corner over the main window's title bar. */
TEST(CameraDialogX11, OpensOverTheMiddleOfTheMainWindow)
{
	QWidget main;
	main.setGeometry(180, 120, 800, 560);
	main.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
	owner = &main;
	SetLiveOwnerHook([]() -> QWidget * { return owner; });
	for (int mode : {0, 1}) {
		SourceCameraSettingDlg dialog(mode, nullptr);
		dialog.show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
		EXPECT_EQ(dialog.frameGeometry().center(), main.frameGeometry().center()) << mode;
		/* Where the X server has it. */
		EXPECT_EQ(dialog.mapToGlobal(QPoint()), dialog.pos()) << mode;
		dialog.hide();
	}
	SetLiveOwnerHook(nullptr);
	owner = nullptr;
}
