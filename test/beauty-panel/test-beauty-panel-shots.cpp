/* The beauty panel's controls and pages as the X server shows them: the choice button's
 * ring and round picture read back from screenshots, the pages with the shipped
 * configuration alone and inside the panel (kept as artifacts in
 * tests/artifacts/beauty-panel/), and the wheel over a slider turned by the X server. */
#include "panel-fixture.h"

#include "beauty-common-chose-btn.h"
#include "beauty-filter-wgt.h"
#include "beauty-makeup-connon-ctrl-wgt.h"
#include "beauty-makeup-wgt.h"
#include "beauty-param-wgt.h"
#include "beauty-set-wgt.h"
#include "slider.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{

const QColor kBackground(10, 10, 10);

void Pump(int ms = 50)
{
	QElapsedTimer clock;
	clock.start();
	while (clock.elapsed() < ms)
		QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void ShowOnScreen(QWidget &w)
{
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
	Pump(200);
}

QColor PixelAt(const x11test::xwd_image &image, const QPoint &p)
{
	const uint32_t v = image.pixels[size_t(p.y()) * image.width + p.x()];
	return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

bool Near(const QColor &a, const QColor &b, int tolerance = 3)
{
	return std::abs(a.red() - b.red()) <= tolerance &&
	       std::abs(a.green() - b.green()) <= tolerance &&
	       std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Describe(const QColor &c)
{
	return "rgb(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
	       std::to_string(c.blue()) + ")";
}

/* The colour of a over b at a's alpha. */
QColor Over(const QColor &a, const QColor &b)
{
	const double t = a.alphaF();
	return QColor(int(a.red() * t + b.red() * (1 - t) + 0.5),
		      int(a.green() * t + b.green() * (1 - t) + 0.5),
		      int(a.blue() * t + b.blue() * (1 - t) + 0.5));
}

/* The ring's top pixel row: the pink fill over the background, half covered by the dark
 * outline of the inner disc that straddles the ring's inner edge. */
QColor RingOver(const QColor &background)
{
	const QColor pink = Over(QColor(243, 42, 121, 204), background);
	const QColor dark(38, 35, 44);
	return QColor((pink.red() + dark.red()) / 2, (pink.green() + dark.green()) / 2,
		      (pink.blue() + dark.blue()) / 2);
}

/* The window's screenshot as an image, saved under tests/artifacts/beauty-panel/name. */
QImage KeepShot(QWidget &window, const char *name)
{
	x11test::xwd_image shot;
	EXPECT_TRUE(x11test::screenshot_pixels(widgettest::xvfb_display(), window.winId(), shot));
	QImage image(int(shot.width), int(shot.height), QImage::Format_RGB32);
	for (uint32_t y = 0; y < shot.height; y++)
		for (uint32_t x = 0; x < shot.width; x++)
			image.setPixel(int(x), int(y), 0xff000000 | shot.pixels[y * shot.width + x]);
	QDir().mkpath("artifacts/beauty-panel");
	EXPECT_TRUE(image.save(QString("artifacts/beauty-panel/") + name));
	return image;
}

TEST_F(PanelTest, ChoiceButtonsShowRingAndRoundPicture)
{
	/* The buttons read their pictures below the current folder's "beauty_res". */
	QTemporaryDir folder;
	ASSERT_TRUE(QDir(folder.path()).mkpath("beauty_res/shots"));
	QImage solid(48, 48, QImage::Format_RGB32);
	solid.fill(QColor(0, 200, 0));
	ASSERT_TRUE(solid.save(folder.path() + "/beauty_res/shots/solid.png"));
	QImage wide(60, 40, QImage::Format_RGB32);
	wide.fill(QColor(0, 0, 255));
	ASSERT_TRUE(wide.save(folder.path() + "/beauty_res/shots/wide.png"));
	const QString previous = QDir::currentPath();
	ASSERT_TRUE(QDir::setCurrent(folder.path()));

	QWidget window;
	window.setAutoFillBackground(true);
	QPalette palette = window.palette();
	palette.setColor(QPalette::Window, kBackground);
	window.setPalette(palette);
	auto *row = new QHBoxLayout(&window);
	row->setContentsMargins(0, 0, 0, 0);
	row->setSpacing(10);
	BeautyCommonChoseBtn checked("a", "1", "k", "/shots/solid.png");
	BeautyCommonChoseBtn unchecked("b", "2", "k", "/shots/solid.png");
	BeautyCommonChoseBtn empty("无图", "3", "k", "");
	BeautyCommonChoseBtn wideButton("d", "4", "k", "/shots/wide.png");
	for (BeautyCommonChoseBtn *b : {&checked, &unchecked, &empty, &wideButton})
		row->addWidget(b);
	checked.setChecked(true);
	empty.setChecked(true);
	ShowOnScreen(window);
	x11test::xwd_image shot;
	ASSERT_TRUE(x11test::screenshot_pixels(widgettest::xvfb_display(), window.winId(), shot));
	QDir::setCurrent(previous);
	KeepShot(window, "choice-buttons.png");

	auto at = [&](QWidget &b, int x, int y) {
		return PixelAt(shot, b.mapTo(&window, QPoint(x, y)));
	};
	/* Checked: the pink ring round the dark inner disc, the picture in the middle. */
	const QColor ring = at(checked, 25, 1);
	EXPECT_TRUE(Near(ring, RingOver(kBackground), 16)) << Describe(ring);
	EXPECT_TRUE(Near(at(checked, 25, 3), QColor(38, 35, 44), 4))
	    << Describe(at(checked, 25, 3));
	EXPECT_TRUE(Near(at(checked, 25, 25), QColor(0, 200, 0)));
	/* Unchecked: only the round picture. */
	EXPECT_TRUE(Near(at(unchecked, 25, 1), kBackground)) << Describe(at(unchecked, 25, 1));
	EXPECT_TRUE(Near(at(unchecked, 25, 3), kBackground)) << Describe(at(unchecked, 25, 3));
	EXPECT_TRUE(Near(at(unchecked, 25, 25), QColor(0, 200, 0)));
	EXPECT_TRUE(Near(at(unchecked, 5, 5), kBackground)) << "cut to the circle";
	/* An empty icon: no ring, no picture, only the name. */
	int named = 0;
	for (int y = 0; y < 51; y++)
		for (int x = 0; x < 50; x++)
			EXPECT_TRUE(Near(at(empty, x, y), kBackground)) << x << "," << y;
	for (int y = 51; y < 65; y++)
		for (int x = 0; x < 50; x++)
			named += !Near(at(empty, x, y), kBackground, 20);
	EXPECT_GT(named, 10);
	/* 60 x 40 on the 60 x 60 black disc, shown at 42 x 42 from (4, 4): the picture covers
	 * rows 11 to 38, the disc above and below it. */
	EXPECT_TRUE(Near(at(wideButton, 25, 9), QColor(0, 0, 0))) << Describe(at(wideButton, 25, 9));
	EXPECT_TRUE(Near(at(wideButton, 25, 12), QColor(0, 0, 255)));
	EXPECT_TRUE(Near(at(wideButton, 25, 37), QColor(0, 0, 255)));
	EXPECT_TRUE(Near(at(wideButton, 25, 41), QColor(0, 0, 0))) << Describe(at(wideButton, 25, 41));
	EXPECT_TRUE(Near(at(wideButton, 5, 25), QColor(0, 0, 255)));
	EXPECT_TRUE(Near(at(wideButton, 3, 25), kBackground));
}

/* The count of pixels of the image's rectangle that differ from colour. */
int Differing(const QImage &image, const QRect &r, const QColor &colour)
{
	int n = 0;
	for (int y = r.top(); y <= r.bottom(); y++)
		for (int x = r.left(); x <= r.right(); x++)
			n += !Near(image.pixelColor(x, y), colour, 10);
	return n;
}

TEST_F(PanelTest, PagesWithTheShippedConfiguration)
{
	const QColor page(0x26, 0x23, 0x2c);
	BeautyParamWgt retouch;
	JsonDoc beauty(ShippedTavicastMember("beauty"));
	retouch.LoadParams(beauty.root);
	retouch.resize(242, 560);
	ShowOnScreen(retouch);
	const QImage params = KeepShot(retouch, "retouch-page.png");
	auto *title = retouch.findChild<QLabel *>("lb_base");
	EXPECT_TRUE(QFontInfo(title->font()).family().contains("Noto Sans CJK"))
	    << QFontInfo(title->font()).family().toStdString();
	EXPECT_GT(Differing(params, title->geometry().translated(title->mapTo(&retouch, QPoint()) -
								    title->pos()),
			    page),
		  20);
	QWidget *smooth = retouch.findChild<QWidget *>("widget_mo_pi");
	const QRect row(smooth->mapTo(&retouch, QPoint()), smooth->size());
	EXPECT_GT(Differing(params, row, page), 50) << "icon, name, slider and number";

	BeautyFilterWgt filters;
	JsonDoc filter(ShippedTavicastMember("filter"));
	filters.LoadFilters(filter.root);
	ShowOnScreen(filters);
	const QImage grid = KeepShot(filters, "filter-page.png");
	BeautyCommonChoseBtn *first = filters.buttons().front();
	ASSERT_TRUE(first->isChecked());
	const QPoint ringAt = first->mapTo(&filters, QPoint(25, 1));
	const QColor ring = grid.pixelColor(ringAt);
	EXPECT_TRUE(Near(ring, RingOver(page), 16)) << Describe(ring);
	auto *name = filters.findChild<QLabel *>("lb_filter_title");
	EXPECT_EQ(name->text(), QString::fromUtf8("选择滤镜"));
}

/* Pixels of column x, rows top to bottom, that stand out from colour. */
int InkInColumn(const QImage &image, int x, int top, int bottom, const QColor &colour)
{
	int n = 0;
	for (int y = top; y <= bottom; y++)
		n += !Near(image.pixelColor(x, y), colour, 24);
	return n;
}

/* The four pages as the host sees them: inside the panel, on its dark face.  The numbers
 * of the rows can be read, the filter buttons preview their filters on the sample
 * portrait, and the make-up choices carry whole display names. */
TEST_F(PanelTest, PanelPagesOnThePanelsOwnFace)
{
	const QColor face(0x26, 0x23, 0x2c);
	BeautySetWgt panel;
	ShowOnScreen(panel);
	const struct {
		const char *button, *page, *shot;
	} pages[] = {{"btn_beauty", "page_beauty", "panel-retouch.png"},
		     {"btn_filter", "page_filter", "panel-filter.png"},
		     {"btn_beauty_makeup", "page_beauty_makeup", "panel-makeup.png"},
		     {"btn_style_makeup", "page_style_makeup", "panel-style.png"}};
	QImage shots[4];
	for (int i = 0; i < 4; i++) {
		panel.findChild<QPushButton *>(pages[i].button)->click();
		Pump(200);
		shots[i] = KeepShot(panel, pages[i].shot);
		QWidget *page = panel.findChild<QWidget *>(pages[i].page);
		ASSERT_TRUE(page && page->isVisible()) << pages[i].page;
		const QRect area(page->mapTo(&panel, QPoint()), page->size());
		EXPECT_GT(Differing(shots[i], area, face), 0) << pages[i].page;
		EXPECT_LT(Differing(shots[i], area, face), area.width() * area.height() / 2)
		    << pages[i].page << ": mostly the panel's own face";
	}

	/* Retouch: each row's number stands out like its name. */
	const auto numbers =
	    panel.findChild<QWidget *>("page_beauty")->findChildren<QLabel *>("lb_num");
	ASSERT_FALSE(numbers.isEmpty());
	for (QLabel *number : numbers) {
		if (!number->isVisible())
			continue;
		const QRect r(number->mapTo(&panel, QPoint()), number->size());
		int brightest = 0;
		for (int y = r.top(); y <= r.bottom(); y++)
			for (int x = r.left(); x <= r.right(); x++)
				brightest = std::max(brightest, shots[0].pixelColor(x, y).red());
		EXPECT_GT(brightest, 0x90) << number->text().toStdString();
	}

	/* Filter: every button shows a picture with many colours (a portrait, not a plain
	 * disc), and no two of the first row show the same. */
	auto *filterPage = panel.findChild<BeautyFilterWgt *>();
	ASSERT_GE(filterPage->buttons().size(), 8u);
	std::vector<QColor> centres;
	for (size_t i = 0; i < 4; i++) {
		BeautyCommonChoseBtn *b = filterPage->buttons()[i];
		const QPoint at = b->mapTo(&panel, QPoint(4, 4));
		std::set<QRgb> colours;
		for (int y = 0; y < 42; y++)
			for (int x = 0; x < 42; x++)
				colours.insert(shots[1].pixel(at.x() + x, at.y() + y));
		EXPECT_GT(colours.size(), 40u) << i;
		centres.push_back(shots[1].pixelColor(b->mapTo(&panel, QPoint(25, 14))));
	}
	for (size_t i = 1; i < centres.size(); i++)
		EXPECT_FALSE(Near(centres[i], centres[0], 6)) << i << " " << Describe(centres[i]);

	/* Make-up: the names are display names, whole inside their buttons (no ink on the
	 * first or last column of the name). */
	panel.findChild<QPushButton *>("btn_beauty_makeup")->click();
	Pump(100);
	auto *makeup = panel.findChild<BeautyMakeUpWgt *>();
	ASSERT_FALSE(makeup->sections().empty());
	int names = 0;
	for (BeautyMakeUpConnonCtrlWgt *section : makeup->sections()) {
		for (BeautyCommonChoseBtn *b : section->buttons()) {
			auto *name = b->findChild<QLabel *>();
			const QString text = name->text();
			EXPECT_FALSE(text.contains(QRegularExpression("[a-z]"))) << text.toStdString();
			EXPECT_LE(name->fontMetrics().horizontalAdvance(text), name->width())
			    << text.toStdString();
			if (name->visibleRegion().boundingRect() != name->rect())
				continue; /* scrolled out of the page, wholly or partly */
			const QRect r(name->mapTo(&panel, QPoint()), name->size());
			EXPECT_EQ(InkInColumn(shots[2], r.left(), r.top(), r.bottom(), face), 0)
			    << text.toStdString();
			EXPECT_EQ(InkInColumn(shots[2], r.right(), r.top(), r.bottom(), face), 0)
			    << text.toStdString();
			names++;
		}
	}
	EXPECT_GT(names, 4);
}

TEST_F(PanelTest, WheelOverASliderScrollsThePage)
{
	BeautyParamWgt page;
	JsonDoc beauty(ShippedTavicastMember("beauty"));
	page.LoadParams(beauty.root);
	page.resize(242, 300);
	ShowOnScreen(page);
	auto *scroll = page.findChild<QScrollArea *>("scroll_area_content");
	ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
	Slider *slider = page.findChild<QWidget *>("widget_mo_pi")->findChild<Slider *>("slider");
	const int before = slider->value();
	Clear();

	const QPoint p = slider->mapToGlobal(QPoint(slider->width() / 2, slider->height() / 2));
	ASSERT_EQ(x11test::run({"xdotool", "mousemove", std::to_string(p.x()),
				std::to_string(p.y())}),
		  0);
	ASSERT_EQ(x11test::run({"xdotool", "click", "5"}), 0);
	Pump(300);
	EXPECT_EQ(slider->value(), before);
	EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
	EXPECT_TRUE(Sent().empty());
}

} // namespace
