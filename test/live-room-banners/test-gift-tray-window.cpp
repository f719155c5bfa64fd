/* The banner window over a preview on the program's own Xvfb, with and without a
 * compositor (xcompmgr): it stays away until a banner plays and goes when the last one
 * has faded, the screen shows the preview's own pixels around the banner (never black),
 * a click on the banner reaches the preview under it, and it never takes the focus.
 * Screenshots are kept under artifacts/gift-banners/. */
#include "compositor-watch.h"
#include "gift-banner-test.h"
#include "gift-tray-item.h"
#include "gift-tray-manager.h"
#include "widget-test.h"
#include "x11-screen-image.h"

#include <QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace bannertest;

namespace
{

constexpr QRgb kPreview = 0xFFC800C8u;

/* The preview under the banners: one colour, and the places it was pressed at. */
class PreviewStandIn : public QWidget
{
      public:
	PreviewStandIn()
	{
		setWindowFlags(Qt::FramelessWindowHint);
		/* A palette, not a style sheet, which the banner window (its child) would take
		 * on. */
		QPalette colour = palette();
		colour.setColor(QPalette::Window, QColor(kPreview));
		setPalette(colour);
		setAutoFillBackground(true);
	}
	std::vector<QPoint> presses;

      protected:
	void mousePressEvent(QMouseEvent *e) override { presses.push_back(e->pos()); }
};

} // namespace

TEST(GiftTrayWindowX11, OverThePreviewItShowsThePreviewAroundItsBannerAndLetsClicksThrough)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	const struct Case {
		const char *name;
		bool compositor;
	} cases[] = {{"plain-x11", false}, {"composited", true}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		peer::Process compositor;
		if (c.compositor)
			ASSERT_TRUE(
			    compositor.start({"xcompmgr", "-d", widgettest::xvfb_display()}));
		ASSERT_TRUE(
		    WaitFor([&] { return CompositorWatch::Composited() == c.compositor; }, 15000));

		PreviewStandIn preview;
		preview.setGeometry(0, 0, 640, 400);
		preview.show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
		preview.activateWindow();

		GiftTrayManager manager(&preview);
		const QRect area(40, 100, 350, 196);
		manager.move(area.topLeft());
		manager.show();
		EXPECT_FALSE(manager.isVisible()) << "shown with no banner playing";

		/* A large banner holds seven seconds, time for the screen and a click. */
		manager.onNewGiftTray(Tray(120, "alice"));
		ASSERT_TRUE(WaitFor([&] {
			return manager.isVisible() &&
			       manager.Row(1)->AnimationStateValue() == GiftTrayItem::kCountShown;
		}));
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
		EXPECT_EQ(manager.windowHandle()->flags() & Qt::WindowTransparentForInput,
			  Qt::WindowTransparentForInput);

		/* The head picture (red) is drawn at the row's (28, 28); an idle row's place and
		 * the space right of the count show the preview. */
		const QPoint head(28, 28);
		const QPoint idle[] = {QPoint(100, 168), QPoint(340, 100), QPoint(345, 5)};
		QImage part;
		const bool shown = WaitFor(
		    [&] {
			    part = x11test::screen_part(widgettest::xvfb_display(), area);
			    if (part.isNull() || part.pixel(head) == kPreview)
				    return false;
			    for (QPoint p : idle)
				    if (part.pixel(p) != kPreview)
					    return false;
			    return true;
		    },
		    15000);
		QDir().mkpath("artifacts/gift-banners");
		part.save(QString("artifacts/gift-banners/over-preview-%1.png").arg(c.name));
		ASSERT_FALSE(part.isNull());
		EXPECT_TRUE(shown) << "head " << std::hex << part.pixel(head) << " idle "
				   << part.pixel(idle[0]) << " " << part.pixel(idle[1]);
		EXPECT_GT(qRed(part.pixel(head)), 150);

		/* A click on the banner lands on the preview, at that place. */
		const QPoint click = area.topLeft() + head;
		ASSERT_EQ(x11test::run({"xdotool", "mousemove", std::to_string(click.x()),
					std::to_string(click.y()), "click", "1"}),
			  0);
		ASSERT_TRUE(WaitFor([&] { return !preview.presses.empty(); }))
		    << "the click did not reach the preview";
		EXPECT_EQ(preview.presses.front(), click);
		EXPECT_FALSE(manager.isActiveWindow());

		/* The last banner gone, so is the window, whoever asks it to show. */
		ASSERT_TRUE(WaitFor([&] { return !manager.isVisible(); }, 30000));
		manager.show();
		EXPECT_FALSE(manager.isVisible());
	}
}
