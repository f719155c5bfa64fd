/* The three session dialogs on a real X server: screenshots show the named widgets where
 * the form puts them (found by their colours), the panels in their colours, and Chinese
 * glyphs drawn in the labels and buttons. */
#include "exit-tip-dlg.h"
#include "login-dlg.h"
#include "my-info-dlg.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>

namespace
{

constexpr uint32_t kLoginPanel = 0x342d3d;
constexpr uint32_t kExitPanel = 0x26232c;
constexpr uint32_t kPink = 0xf32a79;

struct Shot {
	x11test::xwd_image image;

	uint32_t at(int x, int y) const { return image.pixels[y * image.width + x]; }

	/* The bounding box of the pixels of colour (each channel within 6) inside area. */
	QRect Extent(uint32_t colour, const QRect &area) const
	{
		auto near = [](uint32_t a, uint32_t b) {
			for (int s = 0; s < 24; s += 8)
				if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 6)
					return false;
			return true;
		};
		QRect box;
		for (int y = area.top(); y <= area.bottom(); y++)
			for (int x = area.left(); x <= area.right(); x++)
				if (near(at(x, y), colour))
					box |= QRect(x, y, 1, 1);
		return box;
	}

	/* How many pixels inside area are light (all channels above 160): glyph strokes on
	 * the dark panels and the pink buttons. */
	int Light(const QRect &area) const
	{
		int n = 0;
		for (int y = area.top(); y <= area.bottom(); y++)
			for (int x = area.left(); x <= area.right(); x++) {
				const uint32_t p = at(x, y);
				n += ((p >> 16) & 255) > 160 && ((p >> 8) & 255) > 160 &&
				     (p & 255) > 160;
			}
		return n;
	}
};

/* Shows the dialog at (100, 100) and takes its screenshot. */
Shot Take(QWidget &dialog)
{
	dialog.move(100, 100);
	dialog.show();
	EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	QTest::qWait(200);
	Shot shot;
	EXPECT_TRUE(
	    x11test::screenshot_pixels(widgettest::xvfb_display(), dialog.winId(), shot.image));
	EXPECT_EQ(shot.image.width, (uint32_t)dialog.width());
	return shot;
}

/* The rectangle of a named widget in the dialog's coordinates. */
QRect Place(QWidget &dialog, const char *name)
{
	QWidget *w = dialog.findChild<QWidget *>(name);
	EXPECT_TRUE(w) << name;
	return w ? QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()) : QRect();
}

void ExpectNear(const QRect &found, const QRect &expected, const char *what)
{
	EXPECT_LE(std::abs(found.left() - expected.left()), 2) << what;
	EXPECT_LE(std::abs(found.top() - expected.top()), 2) << what;
	EXPECT_LE(std::abs(found.right() - expected.right()), 2) << what;
	EXPECT_LE(std::abs(found.bottom() - expected.bottom()), 2) << what;
}

} // namespace

TEST(SessionDialogScreens, LoginDialog)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	LoginDlg d(nullptr);
	Shot shot = Take(d);
	ASSERT_EQ(shot.image.height, 350u);
	/* Form page at (10, 40) in the dialog: content margin 10, title row 30. */
	const QPoint page(10, 40);
	EXPECT_EQ(shot.at(20, 330), kLoginPanel);
	EXPECT_EQ(shot.at(340, 200), kLoginPanel);
	ExpectNear(shot.Extent(kPink, QRect(10, 220, 350, 120)),
		   QRect(page + QPoint(65, 220), QSize(220, 36)), "login_btn");
	EXPECT_EQ(Place(d, "login_btn"), QRect(page + QPoint(65, 220), QSize(220, 36)));
	ExpectNear(shot.Extent(kPink, QRect(200, 140, 160, 60)),
		   QRect(page + QPoint(200, 112), QSize(115, 36)), "get_verification_code_btn");
	ExpectNear(Place(d, "taviid_le"), QRect(page + QPoint(35, 50), QSize(280, 40)),
		   "taviid_le");
	EXPECT_EQ(Place(d, "close_btn").size(), QSize(26, 26));
	EXPECT_GT(shot.Light(QRect(page + QPoint(65, 220), QSize(220, 36))), 40) << "登     录";
	EXPECT_GT(shot.Light(Place(d, "yan_zheng_ma_deng_lu_btn")), 40) << "验证码登录";
	EXPECT_GT(shot.Light(Place(d, "auto_login_cb")), 30) << "自动登录";
	EXPECT_GT(shot.Light(Place(d, "close_btn")), 5) << "close icon";
}

TEST(SessionDialogScreens, AccountCard)
{
	MyInfoDlg card(nullptr);
	card.SetUserInfo("", "主播甲", "123456");
	Shot shot = Take(card);
	ASSERT_EQ(shot.image.height, 250u);
	EXPECT_EQ(shot.at(15, 200), kLoginPanel);
	EXPECT_EQ(shot.at(200, 20), kLoginPanel);
	const QRect logout(QPoint(70, 200), QSize(80, 30));
	EXPECT_EQ(Place(card, "exit_load_btn"), logout);
	ExpectNear(shot.Extent(kPink, QRect(20, 180, 190, 60)), logout, "exit_load_btn");
	EXPECT_GT(shot.Light(Place(card, "nicl_lb")), 40) << "主播甲";
	EXPECT_GT(shot.Light(Place(card, "taviid_lb")), 0) << "Tavi号";
}

TEST(SessionDialogScreens, ExitDialog)
{
	ExitTipDlg d(nullptr);
	Shot shot = Take(d);
	ASSERT_EQ(shot.image.height, 220u);
	/* Main part at (10, 40): content margin 10, title row 30. */
	const QPoint main(10, 40);
	EXPECT_EQ(shot.at(20, 205), kExitPanel);
	EXPECT_EQ(shot.at(320, 100), kExitPanel);
	ExpectNear(shot.Extent(kPink, QRect(10, 140, 320, 70)),
		   QRect(main + QPoint(50, 120), QSize(90, 36)), "ok_btn");
	EXPECT_EQ(Place(d, "cancle_btn"), QRect(main + QPoint(180, 120), QSize(90, 36)));
	EXPECT_EQ(Place(d, "only_exit_rbtn"), QRect(main + QPoint(50, 30), QSize(220, 30)));
	EXPECT_GT(shot.Light(Place(d, "title_lb")), 20) << "提示";
	EXPECT_GT(shot.Light(Place(d, "only_exit_rbtn")), 40) << "退出程序";
	EXPECT_GT(shot.Light(Place(d, "all_exit_rbtn")), 80) << "退出程序，并退出登录";
	EXPECT_GT(shot.Light(Place(d, "ok_btn")), 30) << "确  定";
	EXPECT_GT(shot.Light(Place(d, "cancle_btn")), 30) << "取  消";
}
