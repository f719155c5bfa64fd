/* The preview drawing the program on the program's Xvfb: a scene of a colour, the
 * 640x360 picture and a line of text; the window's screenshot (kept beside the test
 * program as "ui-mainframe-window.png"), the canvas region against the scene read back
 * from the GPU and scaled to the canvas (PSNR), the dark margin around the canvas, a
 * resize that refits at the next frame, and the battle placement with its signal. */
#include "mainframe-test.h"

#include "models/item-transforms.h"
#include "seams/room-panels-seam.h"
#include "source-read-back.h"
#include "x11-test-server.h"
#include "scene-add-source.h"

#include "basic-preview.h"
#include "qt-display.h"

#include <zub.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cmath>
#include <functional>

using namespace mainframetest;

namespace
{

QImage ToImage(const x11test::xwd_image &shot)
{
	QImage image((int)shot.width, (int)shot.height, QImage::Format_RGB32);
	for (uint32_t y = 0; y < shot.height; y++)
		for (uint32_t x = 0; x < shot.width; x++)
			image.setPixel((int)x, (int)y,
				       0xFF000000 | shot.pixels[y * shot.width + x]);
	return image;
}

double Psnr(const QImage &a, const QImage &b)
{
	double sum = 0.0;
	long n = 0;
	for (int y = 0; y < a.height(); y++)
		for (int x = 0; x < a.width(); x++) {
			const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
			for (int d :
			     {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
				sum += (double)d * d;
				n++;
			}
		}
	const double mse = sum / (double)n;
	return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

class MainFramePreview : public MainFrameTest
{
};

TEST_F(MainFramePreview, TheCanvasShowsTheProgramRefitsAndSplitsForABattle)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	window->setGeometry(20, 20, 1200, 860);

	zub_source_t *sceneSource = window->GetCurrentScene();
	ASSERT_NE(sceneSource, nullptr);
	zub_scene_t *scene = zub_scene_from_source(sceneSource);
	zub_video_info ovi;
	ASSERT_TRUE(zub_get_video_info(&ovi));

	zub_data_t *colour = zub_data_create();
	zub_data_set_int(colour, "color", 0xFF5A3A1E);
	zub_data_set_int(colour, "width", (int)ovi.base_width);
	zub_data_set_int(colour, "height", (int)ovi.base_height);
	zub_data_t *picture = zub_data_create();
	zub_data_set_string(picture, "file",
			    (fs::current_path() / "../../data/tavi/live-show-picture.png").c_str());
	zub_data_t *text = zub_data_create();
	zub_data_t *font = zub_data_create();
	zub_data_set_string(font, "face", "DejaVu Sans");
	zub_data_set_int(font, "size", 48);
	zub_data_set_obj(text, "font", font);
	zub_data_release(font);
	zub_data_set_string(text, "text", "Tavicast preview");
	ASSERT_TRUE(AddSourceToSceneAt(scene, "color_source", "Background", colour, 0, 0));
	ASSERT_TRUE(AddSourceToSceneAt(scene, "image_source", "Picture", picture, 320, 120));
	ASSERT_TRUE(AddSourceToSceneAt(scene, "text_ft2_source", "Title", text, 320, 560));

	/* No selection frame over the program: the comparison is of the picture alone. */
	UnselectAllItems(scene);

	/* The drawn canvas follows the last fit once the picture has loaded. */
	const auto fitted = [this, &ovi] {
		const CanvasPlacement pl = window->GetCanvasPlacement();
		return window->DrawnCanvasSize() == QSize((int)(ovi.base_width * pl.canvasScale),
							  (int)(ovi.base_height * pl.canvasScale));
	};
	ASSERT_TRUE(WaitFor(fitted));
	WaitFor([] { return false; }, 1500);

	const std::string display = getenv("DISPLAY");
	x11test::xwd_image windowShot, previewShot;
	ASSERT_TRUE(x11test::screenshot_pixels(display, window->winId(), windowShot));
	const fs::path artifact = fs::current_path() / "ui-mainframe-window.png";
	EXPECT_TRUE(ToImage(windowShot).save(QString::fromStdString(artifact.string())));
	printf("window screenshot: %s\n", artifact.c_str());

	ASSERT_TRUE(x11test::screenshot_pixels(display, window->m_preview->winId(), previewShot));
	const QImage shot = ToImage(previewShot);
	const CanvasPlacement pl = window->GetCanvasPlacement();
	const QSize canvas = window->DrawnCanvasSize();
	ASSERT_GT(canvas.width(), 100);
	ASSERT_LE(pl.canvasOriginX + canvas.width(), shot.width());
	ASSERT_LE(pl.canvasOriginY + canvas.height(), shot.height());

	vec4 black;
	vec4_set(&black, 0, 0, 0, 1);
	const Picture program =
	    read_back_picture(sceneSource, ovi.base_width, ovi.base_height, black);
	ASSERT_EQ(program.cx, ovi.base_width);
	QImage reference(program.rgba.data(), (int)program.cx, (int)program.cy,
			 QImage::Format_RGBA8888);
	reference = reference.convertToFormat(QImage::Format_RGB32)
			.scaled(canvas, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
	const QImage drawn =
	    shot.copy(pl.canvasOriginX, pl.canvasOriginY, canvas.width(), canvas.height());
	drawn.save(
	    QString::fromStdString((fs::current_path() / "ui-mainframe-canvas.png").string()));
	reference.save(
	    QString::fromStdString((fs::current_path() / "ui-mainframe-program.png").string()));
	const double psnr = Psnr(drawn, reference);
	printf("canvas PSNR against the program: %.2f dB\n", psnr);
	EXPECT_GE(psnr, 30.0);

	/* Around the canvas: the dark display background. */
	for (QPoint p : {QPoint(pl.canvasOriginX / 2, shot.height() / 2),
			 QPoint(shot.width() / 2, pl.canvasOriginY / 2),
			 QPoint(shot.width() - 2, shot.height() - 2)}) {
		const QRgb c = shot.pixel(p);
		EXPECT_LE(qMax(qRed(c), qMax(qGreen(c), qBlue(c))), 0x20)
		    << p.x() << "," << p.y() << " " << std::hex << c;
	}

	/* A resize refits, and the next frame draws the new size. */
	const QSize before = canvas;
	window->resize(1000, 760);
	EXPECT_TRUE(WaitFor([&] { return fitted() && window->DrawnCanvasSize() != before; }));
	const QSize pixels = ScaledPixelSize(window->m_preview);
	const PreviewGeometry fit = FitWithMargin((int)ovi.base_width, (int)ovi.base_height,
						  pixels.width(), pixels.height(), 20);
	EXPECT_EQ(window->GetCanvasPlacement().canvasOriginX, fit.x);
	EXPECT_EQ(window->GetCanvasPlacement().canvasOriginY, fit.y);

	/* In battle mode the canvas ends at the middle and the remote rectangle is sent. */
	QRect sent;
	QObject::connect(window, &CMainFrame::signal_PreviewPkResized,
			 [&sent](QRect rect) { sent = rect; });
	window->m_previewMode = 1;
	window->OnPreviewResized();
	const PkResize pk = FitPreviewForPkResize((int)ovi.base_width, (int)ovi.base_height,
						  pixels.width(), pixels.height());
	EXPECT_EQ(sent, QRect(pk.remoteRect.x, pk.remoteRect.y, pk.remoteRect.width,
			      pk.remoteRect.height));
	EXPECT_EQ(window->m_pkRemoteRect, sent);
	EXPECT_EQ(window->GetCanvasPlacement().canvasOriginX, pk.geometry.x);
	EXPECT_EQ(window->m_previewX, pk.geometry.x);
	EXPECT_FLOAT_EQ(window->m_previewScale, pk.geometry.scale);
	window->m_previewMode = 0;

	/* The gift banner goes beside the canvas, centred on the preview's height. */
	struct BannerPanels : RoomPanelsSeam {
		QWidget banner;
		QWidget *GiftBannerWindow(QObject *) override { return &banner; }
	} panels;
	panels.banner.resize(200, 80);
	RoomPanelsSeamSlot::Install(&panels);
	auto bannerPlace = [&]() {
		return QPoint(window->x() + window->m_preview->x() +
				  window->GetCanvasPlacement().canvasOriginX,
			      window->y() + window->m_preview->y() +
				  (window->m_preview->height() - 80) / 2);
	};
	window->OnPreviewResized();
	EXPECT_EQ(panels.banner.pos(), bannerPlace());
	/* ResetGiftTrayPos and a move place it again; a resize also shows it. */
	panels.banner.move(1, 1);
	ASSERT_TRUE(QMetaObject::invokeMethod(window, "ResetGiftTrayPos"));
	EXPECT_EQ(panels.banner.pos(), bannerPlace());
	EXPECT_FALSE(panels.banner.isVisible());
	auto settle = [](const std::function<bool()> &done) {
		QElapsedTimer clock;
		clock.start();
		while (!done() && clock.elapsed() < 5000)
			QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	};
	const QPoint moved = window->pos() + QPoint(7, 5);
	window->move(moved);
	settle([&] { return window->pos() == moved && panels.banner.pos() == bannerPlace(); });
	EXPECT_EQ(panels.banner.pos(), bannerPlace());
	const QSize wider = window->size() + QSize(4, 0);
	window->resize(wider);
	settle([&] { return window->size() == wider && panels.banner.isVisible(); });
	EXPECT_TRUE(panels.banner.isVisible());
	EXPECT_EQ(panels.banner.pos(), bannerPlace());
	panels.banner.hide();
	RoomPanelsSeamSlot::Install(nullptr);

	zub_source_release(sceneSource);
}

/* The overflow pattern of a selected item stays outside the canvas: inside it the program
 * picture covers it even where the program is empty.  The item is hidden (its pattern
 * shows because hidden selections are asked for), so the program is black all over, and
 * it hangs over the canvas's lower edge into the dark margin. */
TEST_F(MainFramePreview, TheOverflowPatternShowsOnlyOutsideTheCanvas)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	window->setGeometry(20, 20, 1200, 860);
	config_set_bool(Global(), "BasicWindow", "OverflowSelectionHidden", true);

	zub_source_t *sceneSource = window->GetCurrentScene();
	ASSERT_NE(sceneSource, nullptr);
	zub_scene_t *scene = zub_scene_from_source(sceneSource);
	zub_video_info ovi;
	ASSERT_TRUE(zub_get_video_info(&ovi));
	const int boxX = (int)ovi.base_width / 4, boxY = (int)ovi.base_height - 120;
	const int boxW = (int)ovi.base_width / 2, boxH = 360;
	zub_data_t *colour = zub_data_create();
	zub_data_set_int(colour, "color", 0xFFFFFFFF);
	zub_data_set_int(colour, "width", boxW);
	zub_data_set_int(colour, "height", boxH);
	ASSERT_TRUE(AddSourceToSceneAt(scene, "color_source", "Box", colour, boxX, boxY));
	zub_sceneitem_t *item = zub_scene_find_source(scene, "Box");
	ASSERT_NE(item, nullptr);
	zub_sceneitem_set_visible(item, false);
	UnselectAllItems(scene);
	zub_sceneitem_select(item, true);

	const CanvasPlacement pl = window->GetCanvasPlacement();
	ASSERT_TRUE(WaitFor([&] {
		return window->DrawnCanvasSize() == QSize((int)(ovi.base_width * pl.canvasScale),
							  (int)(ovi.base_height * pl.canvasScale));
	}));
	WaitFor([] { return false; }, 1000);

	x11test::xwd_image previewShot;
	ASSERT_TRUE(
	    x11test::screenshot_pixels(getenv("DISPLAY"), window->m_preview->winId(), previewShot));
	const QImage shot = ToImage(previewShot);
	const auto px = [&](int x) { return pl.canvasOriginX + (int)(x * pl.canvasScale); };
	const auto py = [&](int y) { return pl.canvasOriginY + (int)(y * pl.canvasScale); };
	/* The greenest pixel of a stretch of rows of the box's columns, in canvas units: the
	 * pattern is grey and white, the selection frame and its handles pure red. */
	const auto brightest = [&](int fromY, int toY) {
		int most = 0;
		for (int y = py(fromY); y < py(toY) && y < shot.height(); y++)
			for (int x = px(boxX) + 2; x < px(boxX + boxW) - 2; x++) {
				most = qMax(most, qGreen(shot.pixel(x, y)));
			}
		return most;
	};
	EXPECT_LE(brightest(boxY + 4, (int)ovi.base_height - 4), 0x10)
	    << "the pattern shows through the program inside the canvas";
	EXPECT_GE(brightest((int)ovi.base_height + 4, boxY + boxH - 4), 0x40)
	    << "no pattern in the margin below the canvas";

	zub_source_release(sceneSource);
}
