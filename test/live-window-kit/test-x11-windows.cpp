/* The window kit on a real X server: pointer drags made with xdotool move a box and a
 * title bar's owner by the pointer's distance, the left band stops at the minimum width,
 * a dark message box's Chinese text reaches the screen in the CJK font, and under a
 * compositor (xcompmgr) the see-through box's shadow and arrows show over a white window
 * with their alphas and at their places; without one a shadowed box, a menu, a reminder box,
 * a tip bubble and an arrow popup show no black (a plain border instead of the box's
 * shadow), following the compositor as it comes and goes. */
#include "arrow-widget.h"
#include "base-wnd.h"
#include "compositor-watch.h"
#include "menu.h"
#include "wnd-remind.h"
#include "wnd-tooltips.h"
#include "tavi-message-box.h"
#include "title-bar.h"
#include "widget-test.h"
#include "window-kit-fixture.h"
#include "x11-backdrop.h"
#include "x11-screen-image.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QWindow>
#include <QtTest/QTest>

#include <fstream>
#include <functional>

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

namespace
{

/* An XWD file of a w x h picture whose pixel (x, y) is pixel(x, y): ZPixmap, no colours,
 * bpp bits a pixel in rows of line bytes, least significant byte first unless msb. */
std::string xwd_file(uint32_t w, uint32_t h, uint32_t bpp, uint32_t line, bool msb,
		     const std::function<uint32_t(uint32_t, uint32_t)> &pixel)
{
	std::string bytes(100, '\0');
	auto put32 = [&](size_t at, uint32_t v) {
		for (int i = 0; i < 4; i++)
			bytes[at + i] = char(v >> (24 - 8 * i));
	};
	put32(0, 100);
	put32(8, 2);
	put32(12, 24);
	put32(16, w);
	put32(20, h);
	put32(28, msb);
	put32(44, bpp);
	put32(48, line);
	put32(56, 0xFF0000);
	put32(60, 0x00FF00);
	put32(64, 0x0000FF);
	for (uint32_t y = 0; y < h; y++) {
		std::string row(line, '\x5a'); // padding the reader must skip
		for (uint32_t x = 0; x < w; x++)
			for (uint32_t i = 0; i < bpp / 8; i++)
				row[x * (bpp / 8) + i] =
				    char(pixel(x, y) >> (msb ? 8 * (bpp / 8 - 1 - i) : 8 * i));
		bytes += row;
	}
	return bytes;
}

} // namespace

/* The layouts the screenshot reader meets: xwd's of one visual (32 bits), xwd's of several
 * visuals (24 bits packed in rows of four bytes a pixel), ImageMagick's (24 bits, most
 * significant byte first, rows padded to 4 bytes); each pixel comes back, on widths where
 * the row length alone would suggest four bytes a pixel too. */
TEST(ScreenshotReader, ReadsEachPixelOfEachLayout)
{
	struct Case {
		const char *layout;
		uint32_t bpp;
		bool msb;
		std::function<uint32_t(uint32_t)> line; // of the width
	} cases[] = {
	    {"xwd, one visual", 32, false, [](uint32_t w) { return 4 * w; }},
	    {"xwd, several visuals", 24, false, [](uint32_t w) { return 4 * w; }},
	    {"import", 24, true, [](uint32_t w) { return (3 * w + 3) / 4 * 4; }},
	};
	auto pixel = [](uint32_t x, uint32_t y) { return 0x102030u * (x + 1) + 0x0B0507u * y; };
	const std::string path = x11test::shot_path();
	for (const Case &c : cases) {
		for (uint32_t w : {1u, 2u, 3u, 7u, 1024u}) {
			const uint32_t h = 3;
			std::ofstream(path, std::ios::binary)
			    << xwd_file(w, h, c.bpp, c.line(w), c.msb, pixel);
			x11test::xwd_image image;
			ASSERT_TRUE(image.load(path)) << c.layout << " width " << w;
			ASSERT_EQ(image.width, w);
			ASSERT_EQ(image.pixels.size(), size_t(w) * h);
			for (uint32_t y = 0; y < h; y++)
				for (uint32_t x = 0; x < w; x++)
					ASSERT_EQ(image.pixels[y * w + x], pixel(x, y) & 0xFFFFFF)
					    << c.layout << " width " << w << " at " << x << ", " << y;
		}
	}
	/* A file cut short is refused. */
	std::ofstream(path, std::ios::binary)
	    << xwd_file(4, 3, 24, 16, false, pixel).substr(0, 100 + 16 * 2);
	x11test::xwd_image image;
	EXPECT_FALSE(image.load(path));
	unlink(path.c_str());
}

/* xwd's own picture of a screen holding a see-through window (a second visual) read back:
 * a window of one colour beside it shows that colour, as in the one-request grab. */
TEST(ScreenshotReader, ReadsXwdsPictureOfAScreenOfSeveralVisuals)
{
	QWidget plain;
	plain.setWindowFlags(Qt::FramelessWindowHint);
	plain.setStyleSheet("background: #c08040;");
	plain.setGeometry(20, 20, 120, 90);
	plain.show();
	BaseWnd box(nullptr);
	box.setGeometry(200, 40, 100, 100);
	box.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
	ASSERT_TRUE(box.windowHandle()->format().hasAlpha());

	const std::string path = x11test::shot_path();
	x11test::xwd_image xwd, grab;
	const bool shown = QTest::qWaitFor(
	    [&] {
		    QApplication::processEvents();
		    xwd = x11test::xwd_image();
		    return x11test::run({"xwd", "-silent", "-display", widgettest::xvfb_display(),
					 "-root", "-out", path}) == 0 &&
			   xwd.load(path) && xwd.pixels[60 * xwd.width + 60] == 0xC08040;
	    },
	    30000);
	std::ifstream in(path, std::ios::binary);
	unsigned char header[48] = {};
	in.read(reinterpret_cast<char *>(header), sizeof header);
	unlink(path.c_str());
	EXPECT_EQ(header[47], 24) << "xwd wrote a picture of one visual";
	ASSERT_TRUE(shown) << "xwd's picture does not show the window's colour";
	ASSERT_TRUE(x11test::root_pixels(widgettest::xvfb_display(), grab));
	ASSERT_EQ(grab.width, xwd.width);
	for (QPoint p : {QPoint(20, 20), QPoint(139, 109), QPoint(80, 60)})
		EXPECT_EQ(xwd.pixels[p.y() * xwd.width + p.x()],
			  grab.pixels[p.y() * grab.width + p.x()])
		    << p.x() << ", " << p.y();
}

namespace
{

/* A white window under the boxes, and a compositor that blends see-through windows with
 * what lies under them; both end with the test. */
class ComposedScreen : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_EQ(QGuiApplication::platformName(), "xcb");
		ASSERT_TRUE(compositor.start({"xcompmgr", "-d", widgettest::xvfb_display()}));
		white.setWindowFlags(Qt::FramelessWindowHint);
		white.setStyleSheet("background: #ffffff;");
		white.setGeometry(0, 0, 500, 400);
		white.show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&white));
	}

	/* Shows box at geometry over the white window and waits until the screen shows it
	 * blended: its see-through point `clear` is white (without a compositor it shows black)
	 * and its point `drawn` is not.  The box's part of the screen, or a null image. */
	QImage composed(BaseWnd &box, QRect geometry, QPoint clear, QPoint drawn)
	{
		box.setGeometry(geometry);
		box.show();
		EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
		/* The see-through background takes a window of a visual with alpha. */
		EXPECT_TRUE(box.windowHandle()->format().hasAlpha());
		QImage part;
		const bool shown = QTest::qWaitFor(
		    [&] {
			    part = x11test::screen_part(widgettest::xvfb_display(), geometry);
			    return !part.isNull() && part.pixel(clear) == 0xFFFFFFFFu &&
				   part.pixel(drawn) != 0xFFFFFFFFu;
		    },
		    30000);
		EXPECT_TRUE(shown) << "the screen did not show the box blended over white";
		return shown ? part : QImage();
	}

	peer::Process compositor;
	QWidget white;
};

} // namespace

TEST_F(ComposedScreen, ShadowOutlinesReachTheScreenWithTheirAlphas)
{
	struct Case {
		int width;
		std::vector<int> alphas;
	} cases[] = {
	    {10, {150, 100, 79, 63, 50, 38, 27, 17, 8, 0}},
	    {12, {150, 100, 79, 63, 50, 38, 27, 17, 8, 0, 0, 0}},
	    {1, {150}},
	};
	for (const Case &c : cases) {
		BaseWnd box(nullptr);
		BaseWnd::SetShadow(&box, c.width, 4);
		/* The innermost outline at the left edge's row 40 is drawn, the middle is not. */
		QImage part =
		    composed(box, QRect(100, 60, 120, 80), QPoint(60, 40), QPoint(c.width, 40));
		ASSERT_FALSE(part.isNull()) << "width " << c.width;
		std::vector<int> read = kittest::outline_alphas(part, c.width, 40);
		ASSERT_EQ(read.size(), c.alphas.size());
		for (size_t i = 0; i < read.size(); i++)
			EXPECT_NEAR(read[i], c.alphas[i], 2)
			    << "width " << c.width << " outline " << i;
	}
}

TEST_F(ComposedScreen, ArrowsReachTheScreenAtTheirPlaces)
{
	struct Case {
		int bottom_space;
		QRect bottom;
	} cases[] = {
	    {4, QRect(60, 90, 20, 10)}, {10, QRect(60, 90, 20, 10)}, {30, QRect(60, 70, 20, 10)}};
	for (const Case &c : cases) {
		BaseWnd box(nullptr);
		BaseWnd::ShowBottomArrow(&box, 60);
		BaseWnd::SetBottomArrowSpace(&box, c.bottom_space);
		QImage part =
		    composed(box, QRect(120, 80, 160, 100), QPoint(20, 20), c.bottom.center());
		ASSERT_FALSE(part.isNull()) << "space " << c.bottom_space;
		EXPECT_TRUE(kittest::arrow_at(part, c.bottom)) << "space " << c.bottom_space;
		/* Beside the arrow the white window shows through. */
		EXPECT_EQ(part.pixel(c.bottom.center() + QPoint(20, 0)), 0xFFFFFFFFu);
	}

	BaseWnd box(nullptr);
	box.setProperty("bw_top_arrow_show", true);
	box.setProperty("bw_right_arrow_show", true);
	BaseWnd::SetLeftArrowSpace(&box, 20);
	BaseWnd::ShowLeftArrow(&box, 40);
	QImage part =
	    composed(box, QRect(120, 80, 160, 100), QPoint(60, 60), QRect(100, 0, 20, 10).center());
	ASSERT_FALSE(part.isNull());
	EXPECT_TRUE(kittest::arrow_at(part, QRect(100, 0, 20, 10)));
	EXPECT_TRUE(kittest::arrow_at(part, QRect(10, 40, 10, 20)));
	EXPECT_TRUE(kittest::arrow_at(part, QRect(150, 40, 10, 20)));
	EXPECT_FALSE(kittest::arrow_at(part, QRect(60, 90, 20, 10))) << "no bottom arrow";
	EXPECT_EQ(part.pixel(QPoint(60, 95)), 0xFFFFFFFFu);
}

TEST(WindowKitX11, SeeThroughWindowsShowNoBlackWithoutACompositorAndFollowItsComings)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	const QRgb white_rgb = 0xFFFFFFFFu, border = 0xFF000000u | BaseWnd::kPlainBorderColor,
		   inside = 0xFF342D3Du;
	QWidget white;
	ASSERT_TRUE(x11test::show_white_backdrop(white, QRect(0, 0, 900, 700)));

	BaseWnd box(nullptr);
	BaseWnd::SetShadow(&box, 10, 4);
	QWidget *content = new QWidget(&box);
	content->setStyleSheet("background: #342d3d;");
	content->setAttribute(Qt::WA_StyledBackground);
	const QRect geometry(100, 60, 120, 80);
	content->setGeometry(10, 10, geometry.width() - 20, geometry.height() - 20);
	box.setGeometry(geometry);
	Menu menu(nullptr);
	menu.addAction("一");
	menu.addAction("二");
	const QPoint menu_at(300, 150);
	CWndRemind remind(nullptr, "提示", "内容", "确定");
	remind.move(520, 40);
	CWndToolTips *tips = new CWndToolTips(nullptr);
	tips->SetArrow(2, 20, 12, 8);
	tips->setGeometry(520, 400, 200, 60);
	ArrowWidget popup(nullptr);
	popup.SetArrow(2, 30, 15, 10);
	popup.setGeometry(520, 520, 200, 100);

	/* The screen's pixels at the box's far shadow, its last outline but one, its content
	 * and the menu's corner. */
	struct Look {
		QRgb far_shadow, outline, content, menu_corner, remind_margin, remind_frame,
		    tips_corner, tips_face, popup_corner, popup_face;
	};
	auto look = [&]() {
		x11test::xwd_image shot;
		if (!x11test::root_pixels(widgettest::xvfb_display(), shot))
			return Look{};
		auto at = [&](QPoint p) {
			return 0xFF000000u | shot.pixels[p.y() * shot.width + p.x()];
		};
		return Look{
		    at(geometry.topLeft() + QPoint(2, 40)),  at(geometry.topLeft() + QPoint(9, 40)),
		    at(geometry.topLeft() + QPoint(60, 40)), at(menu.pos()),
		    at(remind.pos() + QPoint(5, 100)),       at(remind.pos() + QPoint(60, 200)),
		    at(tips->pos() + QPoint(1, 1)),          at(tips->pos() + QPoint(9, 15)),
		    at(popup.pos() + QPoint(1, 1)),          at(popup.pos() + QPoint(20, 95))};
	};
	auto plain = [&](const Look &l) {
		return l.far_shadow == white_rgb && l.outline == border && l.content == inside &&
		       l.menu_corner == white_rgb && l.remind_margin == white_rgb &&
		       l.remind_frame == 0xFF2E2E2Eu && l.tips_corner == white_rgb &&
		       l.tips_face == 0xFF413A4Bu && l.popup_corner == white_rgb &&
		       l.popup_face == 0xFF222222u;
	};
	auto shadowed = [&](const Look &l) {
		/* The outline is black at alpha 100 over white; the far one nearly white. */
		return qRed(l.outline) > 140 && qRed(l.outline) < 170 &&
		       qRed(l.outline) == qBlue(l.outline) && qRed(l.far_shadow) > 200 &&
		       qRed(l.far_shadow) < 255 && l.content == inside;
	};
	auto wait_for_look = [&](std::function<bool(const Look &)> expected, const char *what) {
		Look l{};
		const bool seen = QTest::qWaitFor(
		    [&] {
			    l = look();
			    return expected(l);
		    },
		    30000);
		EXPECT_TRUE(seen) << what << std::hex << ": far " << l.far_shadow << " outline "
				  << l.outline << " content " << l.content << " menu corner "
				  << l.menu_corner << " remind " << l.remind_margin << " "
				  << l.remind_frame << " tips " << l.tips_corner << " "
				  << l.tips_face << " popup " << l.popup_corner << " "
				  << l.popup_face;
	};

	ASSERT_TRUE(QTest::qWaitFor([] { return !CompositorWatch::Composited(); }, 15000));
	box.show();
	remind.show();
	tips->show();
	popup.show();
	menu.popup(menu_at);
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
	wait_for_look(plain, "without a compositor");

	{
		peer::Process compositor;
		ASSERT_TRUE(compositor.start({"xcompmgr", "-d", widgettest::xvfb_display()}));
		ASSERT_TRUE(QTest::qWaitFor([] { return CompositorWatch::Composited(); }, 15000));
		wait_for_look(shadowed, "with a compositor");
	}
	ASSERT_TRUE(QTest::qWaitFor([] { return !CompositorWatch::Composited(); }, 15000));
	wait_for_look(plain, "after the compositor went");
	menu.close();
	tips->close();
}
