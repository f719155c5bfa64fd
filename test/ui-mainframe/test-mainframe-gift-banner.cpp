/* The gift banner window over the main window's preview on the program's Xvfb, without a
 * compositor and then under xcompmgr: away while no banner plays (a resize of the window
 * does not bring it), and while one plays the preview around the banner shows the scene's
 * own pixels (as on the idle screen, never black) and a click on the banner selects the
 * picture under it.  The window's screens are kept beside the test program as
 * "ui-mainframe-idle.png", "ui-mainframe-banner.png" and
 * "ui-mainframe-banner-composited.png". */
#include "mainframe-test.h"

#include "compositor-watch.h"
#include "gift-tray-item.h"
#include "gift-tray-manager.h"
#include "gift-tray.h"
#include "scene-add-source.h"
#include "seams/room-panels-seam.h"
#include "x11-screen-image.h"

#include <zub.h>

#include <QImage>
#include <QTemporaryDir>

using namespace mainframetest;

namespace
{

/* The real banner window behind the seam; everything else keeps the null behaviour. */
struct BannerPanels : RoomPanelsSeam {
	GiftTrayManager *manager = nullptr;
	QObject *CreateGiftTrayManager(QWidget *parent) override
	{
		manager = new GiftTrayManager(parent);
		return manager;
	}
	void OnNewGiftTray(QObject *m, std::shared_ptr<GiftTray> tray) override
	{
		static_cast<GiftTrayManager *>(m)->onNewGiftTray(std::move(tray));
	}
	QWidget *GiftBannerWindow(QObject *m) override { return static_cast<GiftTrayManager *>(m); }
};

/* The whole screen of the test's display. */
QImage Screen()
{
	const char *display = getenv("DISPLAY");
	return x11test::screen_image(display ? display : "");
}

zub_sceneitem_t *AddColour(zub_scene_t *scene, const char *name, uint32_t abgr, int cx, int cy,
			   float x, float y)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "color", abgr);
	zub_data_set_int(settings, "width", cx);
	zub_data_set_int(settings, "height", cy);
	zub_source_t *source = zub_source_create("color_source", name, settings, nullptr);
	zub_data_release(settings);
	if (!source)
		return nullptr;
	zub_sceneitem_t *item = zub_scene_add(scene, source);
	zub_source_release(source);
	struct vec2 pos;
	vec2_set(&pos, x, y);
	zub_sceneitem_set_pos(item, &pos);
	return item;
}

} // namespace

class MainFrameGiftBanner : public MainFrameTest
{
      protected:
	void TearDown() override
	{
		RoomPanelsSeamSlot::Install(nullptr);
		MainFrameTest::TearDown();
	}
	BannerPanels panels;
};

TEST_F(MainFrameGiftBanner, OverThePreviewTheBannerShowsTheSceneAroundItAndLetsAClickSelect)
{
	RoomPanelsSeamSlot::Install(&panels);
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	ASSERT_NE(panels.manager, nullptr);
	ASSERT_TRUE(WaitFor([] { return !CompositorWatch::Composited(); }));
	window->setGeometry(20, 20, 1200, 860);

	zub_source_t *sceneSource = window->GetCurrentScene();
	zub_scene_t *scene = zub_scene_from_source(sceneSource);
	zub_video_info ovi;
	ASSERT_TRUE(zub_get_video_info(&ovi));
	ASSERT_NE(AddColour(scene, "Background", 0xFF5A3A1E, (int)ovi.base_width,
			    (int)ovi.base_height, 0, 0),
		  nullptr);
	/* The picture covers the canvas's left part, where the banners come. */
	zub_sceneitem_t *picture = AddColour(scene, "Picture", 0xFF30B040, (int)ovi.base_width / 2,
					     (int)ovi.base_height, 0, 0);
	ASSERT_NE(picture, nullptr);
	UnselectAllItems(scene);

	/* Settled: the canvas drawn at its fit, the window's resizes and moves done, and
	 * nothing asked the banner in. */
	ASSERT_TRUE(WaitFor([this, &ovi] {
		const CanvasPlacement pl = window->GetCanvasPlacement();
		return window->DrawnCanvasSize() == QSize((int)(ovi.base_width * pl.canvasScale),
							  (int)(ovi.base_height * pl.canvasScale));
	}));
	WaitFor([] { return false; }, 1500);
	EXPECT_FALSE(panels.manager->isVisible()) << "the banner window shows with no banner";
	const QImage idle = Screen();
	ASSERT_FALSE(idle.isNull());
	idle.save(QString::fromStdString((fs::current_path() / "ui-mainframe-idle.png").string()));

	QTemporaryDir pictures;
	QImage head(60, 60, QImage::Format_ARGB32);
	head.fill(QColor(255, 0, 0));
	head.save(pictures.filePath("head.png"));
	QImage gift(60, 60, QImage::Format_ARGB32);
	gift.fill(QColor(0, 0, 255));
	gift.save(pictures.filePath("gift.png"));
	/* Once on the plain X server, once under a compositor (xcompmgr) that blends the
	 * see-through window. */
	for (const bool composited : {false, true}) {
		SCOPED_TRACE(composited ? "composited" : "plain X11");
		peer::Process compositor;
		if (composited) {
			ASSERT_TRUE(compositor.start({"xcompmgr", "-d", getenv("DISPLAY")}));
			ASSERT_TRUE(WaitFor([] { return CompositorWatch::Composited(); }));
		}
		UnselectAllItems(scene);
		const QString name =
		    composited ? "ui-mainframe-banner-composited.png" : "ui-mainframe-banner.png";
		auto tray = std::make_shared<GiftTray>();
		tray->weight = 120; /* large: it holds seven seconds */
		tray->taviid = "alice";
		tray->nick = "alice";
		tray->productId = "P";
		tray->buyTime = 1;
		tray->text = "sent a gift";
		tray->trayEffect = 3;
		tray->avatar = pictures.filePath("head.png").toStdString();
		tray->giftUrl = pictures.filePath("gift.png").toStdString();
		window->onNewGiftTray(tray);
		ASSERT_TRUE(WaitFor([&] {
			return panels.manager->isVisible() &&
			       panels.manager->Row(1)->AnimationStateValue() ==
				   GiftTrayItem::kCountShown;
		}));

		/* Inside the banner window: the head (drawn), an idle row's place and the space
		 * right of the count (the scene's pixels, as on the idle screen). */
		const QRect area = panels.manager->geometry();
		const QPoint headAt = area.topLeft() + QPoint(28, 28);
		const QPoint clear[] = {area.topLeft() + QPoint(100, 168),
					area.topLeft() + QPoint(340, 100),
					area.topLeft() + QPoint(200, 100)};
		QImage live;
		const bool shown = WaitFor(
		    [&] {
			    live = Screen();
			    if (live.isNull() || live.pixel(headAt) == idle.pixel(headAt))
				    return false;
			    for (QPoint p : clear)
				    if (live.pixel(p) != idle.pixel(p))
					    return false;
			    return true;
		    },
		    15000);
		live.save(
		    QString::fromStdString((fs::current_path() / name.toStdString()).string()));
		EXPECT_TRUE(shown) << "the preview under the banner window is not the scene's";
		/* The picture (0x40b030) or the background (0x1e3a5a) there, near enough for the
		 * canvas's scaling. */
		auto near = [](QRgb c, QRgb want) {
			return std::abs(qRed(c) - qRed(want)) <= 8 &&
			       std::abs(qGreen(c) - qGreen(want)) <= 8 &&
			       std::abs(qBlue(c) - qBlue(want)) <= 8;
		};
		for (QPoint p : clear)
			EXPECT_TRUE(near(live.pixel(p), 0x40b030) || near(live.pixel(p), 0x1e3a5a))
			    << p.x() << "," << p.y() << " " << std::hex << live.pixel(p);

		/* A click on the banner reaches the preview, which selects the picture. */
		ASSERT_EQ(x11test::run({"xdotool", "mousemove", std::to_string(headAt.x()),
					std::to_string(headAt.y()), "click", "1"}),
			  0);
		EXPECT_TRUE(WaitFor([&] { return zub_sceneitem_selected(picture); }, 5000));

		ASSERT_TRUE(WaitFor([&] { return !panels.manager->isVisible(); }, 30000));
	}
	zub_source_release(sceneSource);
}
