/* The tool group on a real X server: the pointer moved with xdotool gives the hover look,
 * a click the active one that hover and leave keep, the PK invitation's red dot; each read
 * back from a screenshot of the window, the captions in the CJK font. */
#include "live-tool-group.h"
#include "live-tool-item.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QStyleHints>
#include <QListWidget>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <cstdlib>
#include <functional>

namespace
{

struct Rgb {
	int r, g, b;
};

Rgb At(const x11test::xwd_image &image, QPoint p)
{
	const uint32_t v = image.pixels[(size_t)p.y() * image.width + p.x()];
	return {int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)};
}

bool Near(Rgb a, Rgb b, int tolerance)
{
	return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
	       std::abs(a.b - b.b) <= tolerance;
}

std::string Str(Rgb c)
{
	return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

/* The brightest pixel of the caption: full-coverage text in the caption's colour over the
 * group's #26232c. */
Rgb CaptionColour(const x11test::xwd_image &image, QWidget *window, QLabel *caption)
{
	const QPoint origin = caption->mapTo(window, QPoint(0, 0));
	Rgb best{0, 0, 0};
	for (int y = 0; y < caption->height(); y++)
		for (int x = 0; x < caption->width(); x++) {
			Rgb c = At(image, origin + QPoint(x, y));
			if (c.r + c.g + c.b > best.r + best.g + best.b)
				best = c;
		}
	return best;
}

/* Over the group's background at alpha. */
Rgb Blend(Rgb c, double alpha)
{
	const Rgb bg{0x26, 0x23, 0x2c};
	return {int(c.r * alpha + bg.r * (1 - alpha) + 0.5),
		int(c.g * alpha + bg.g * (1 - alpha) + 0.5),
		int(c.b * alpha + bg.b * (1 - alpha) + 0.5)};
}

/* The pointer positions the application has taken in as mouse moves. */
class MoveLog : public QObject
{
      public:
	MoveLog() { qApp->installEventFilter(this); }
	~MoveLog() override { qApp->removeEventFilter(this); }
	bool Seen(QPoint global) const { return seen_.contains(global); }

      protected:
	bool eventFilter(QObject *watched, QEvent *e) override
	{
		if (e->type() == QEvent::MouseMove && watched->isWindowType())
			seen_.append(static_cast<QMouseEvent *>(e)->globalPos());
		return false;
	}

      private:
	QList<QPoint> seen_;
};

void Pointer(QPoint global)
{
	EXPECT_EQ(x11test::run({"xdotool", "mousemove", std::to_string(global.x()),
				std::to_string(global.y())}),
		  0);
}

class ToolbarScreen : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_FALSE(widgettest::xvfb_display().empty());
		group.setGeometry(60, 60, 240, 170);
		group.show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
		Pointer(QPoint(700, 600));
	}
	/* The window as the X server shows it once it shows the look that shows() tells
	 * (the repaint after a change reaches the server in its own time), within a bound;
	 * the last screenshot when it never does. */
	x11test::xwd_image Shot(const std::function<bool(const x11test::xwd_image &)> &shows)
	{
		x11test::xwd_image image;
		QTest::qWaitFor(
		    [&] {
			    image = {};
			    return x11test::screenshot_pixels(widgettest::xvfb_display(),
							      group.winId(), image) &&
				   !image.pixels.empty() && shows(image);
		    },
		    5000);
		EXPECT_FALSE(image.pixels.empty()) << "no screenshot of the window";
		return image;
	}
	/* The look of an item: its icon background near this colour. */
	std::function<bool(const x11test::xwd_image &)> IconShows(CWndLiveToolItem *item, Rgb colour)
	{
		const QPoint at = IconBackground(item);
		return [at, colour](const x11test::xwd_image &image) {
			return Near(At(image, at), colour, 2);
		};
	}
	/* A point inside the icon's circle but clear of its glyph. */
	QPoint IconBackground(CWndLiveToolItem *item)
	{
		return item->IconLabel()->mapTo(&group, QPoint(20, 4));
	}
	CWndLiveToolGroup group;
	MoveLog moves;
};

} // namespace

TEST_F(ToolbarScreen, HoverActiveAndLeaveOnScreen)
{
	CWndLiveToolItem *chat = group.Item(kToolChat);
	const Rgb idleCaption = Blend({212, 212, 212}, 0.9);
	x11test::xwd_image idle = Shot(IconShows(chat, {0x26, 0x23, 0x2c}));
	ASSERT_FALSE(idle.pixels.empty());
	EXPECT_TRUE(Near(At(idle, IconBackground(chat)), {0x26, 0x23, 0x2c}, 2))
	    << Str(At(idle, IconBackground(chat)));
	EXPECT_TRUE(Near(CaptionColour(idle, &group, chat->CaptionLabel()), idleCaption, 6))
	    << Str(CaptionColour(idle, &group, chat->CaptionLabel()));

	const QPoint centre = chat->mapToGlobal(chat->rect().center());
	Pointer(centre);
	ASSERT_TRUE(QTest::qWaitFor(
	    [&] { return chat->IconLabel()->styleSheet().contains("47,47,47"); }, 5000));
	x11test::xwd_image hover = Shot(IconShows(chat, {47, 47, 47}));
	EXPECT_TRUE(Near(At(hover, IconBackground(chat)), {47, 47, 47}, 2))
	    << Str(At(hover, IconBackground(chat)));
	EXPECT_TRUE(Near(CaptionColour(hover, &group, chat->CaptionLabel()),
			 Blend({212, 212, 212}, 0.7), 6))
	    << Str(CaptionColour(hover, &group, chat->CaptionLabel()));

	EXPECT_EQ(x11test::run({"xdotool", "click", "1"}), 0);
	ASSERT_TRUE(QTest::qWaitFor([&] { return chat->IsActive(); }, 5000));
	Pointer(centre + QPoint(3, 3));
	Pointer(QPoint(700, 600));
	x11test::xwd_image active = Shot(IconShows(chat, {18, 18, 18}));
	EXPECT_TRUE(Near(At(active, IconBackground(chat)), {18, 18, 18}, 2))
	    << Str(At(active, IconBackground(chat)));
	EXPECT_TRUE(Near(CaptionColour(active, &group, chat->CaptionLabel()), {250, 206, 111}, 6))
	    << Str(CaptionColour(active, &group, chat->CaptionLabel()));

	/* A second click makes it idle; leaving then keeps the idle look.  It is a click of
	 * its own, not the second half of a double click (which the list view takes as a
	 * double click and reports no click for): the pointer first moves inside the window
	 * farther than the double-click distance from where the first click pressed, which
	 * ends the pair whatever time has passed.  The interval is made long here, as a busy
	 * machine makes it, so that only the move can end the pair. */
	QStyleHints *hints = QGuiApplication::styleHints();
	const int interval = hints->mouseDoubleClickInterval();
	hints->setMouseDoubleClickInterval(60000);
	const int apart = hints->mouseDoubleClickDistance() + 4;
	Pointer(centre + QPoint(apart, apart));
	ASSERT_TRUE(QTest::qWaitFor([&] { return moves.Seen(centre + QPoint(apart, apart)); }, 5000));
	Pointer(centre);
	EXPECT_EQ(x11test::run({"xdotool", "click", "1"}), 0);
	const bool madeIdle = QTest::qWaitFor([&] { return !chat->IsActive(); }, 5000);
	hints->setMouseDoubleClickInterval(interval);
	ASSERT_TRUE(madeIdle);
	Pointer(QPoint(700, 600));
	ASSERT_TRUE(QTest::qWaitFor(
	    [&] { return !chat->IconLabel()->styleSheet().contains("47,47,47"); }, 5000));
	x11test::xwd_image left = Shot(IconShows(chat, {0x26, 0x23, 0x2c}));
	EXPECT_TRUE(Near(At(left, IconBackground(chat)), {0x26, 0x23, 0x2c}, 2));
}

TEST_F(ToolbarScreen, PkDotAndCjkCaptions)
{
	CWndLiveToolItem *pk = group.Item(kToolPk);
	pk->ShowDot(true);
	const QPoint dot = pk->IconLabel()->mapTo(&group, QPoint(36, 1));
	x11test::xwd_image shot = Shot([dot](const x11test::xwd_image &image) {
		const Rgb c = At(image, dot);
		return c.r > 180 && c.g < 120 && c.b > 90;
	});
	ASSERT_FALSE(shot.pixels.empty());
	/* Every pixel of the 4 x 4 square but its four corners (cut by the radius) is the dot's
	 * pink, softened by the antialiased round edge that a dot this small is all made of. */
	int closest = 1000;
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++) {
			if ((x == 0 || x == 3) && (y == 0 || y == 3))
				continue;
			const Rgb c = At(shot, pk->IconLabel()->mapTo(&group, QPoint(35 + x, y)));
			EXPECT_TRUE(c.r > 180 && c.g < 120 && c.b > 90)
			    << x << "," << y << ": " << Str(c);
			closest = std::min(closest, std::abs(c.r - 0xf3) + std::abs(c.g - 0x2a) +
							std::abs(c.b - 0x79));
		}
	EXPECT_LE(closest, 40);
	const Rgb beside = At(shot, pk->IconLabel()->mapTo(&group, QPoint(33, 1)));
	EXPECT_FALSE(Near(beside, {0xf3, 0x2a, 0x79}, 40)) << "the dot is 4 x 4 at (35, 0)";
	EXPECT_EQ(QFontInfo(pk->CaptionLabel()->font()).family(), "Noto Sans CJK SC");
}
