/* The display over a preview in battle layout on the program's own Xvfb during a running
 * round: a screenshot kept as an artifact, with the count-down, both result strips and
 * the score bar checked at their places by geometry and by the pixels the X server shows.
 * Xvfb runs no compositor, so the display is laid into the preview as a child here: its
 * transparent parts then show the preview as they do over the real one. */
#include "display-fixture.h"

#include "pk-bottom-wgt.h"
#include "pk-top-widgets.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWindow>

using namespace battletest;

namespace
{

/* The preview of a battle: our picture on the left half, the opponent's on the right. */
class BattlePreview : public QWidget
{
      protected:
	void paintEvent(QPaintEvent *) override
	{
		QPainter p(this);
		p.fillRect(rect(), QColor(20, 120, 40));
		p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()),
			   QColor(120, 40, 140));
	}
};

QColor At(const x11test::xwd_image &shot, QPoint p)
{
	return QColor(QRgb(shot.pixels[p.y() * shot.width + p.x()]));
}

using ScreenshotTest = DisplayTest;

} // namespace

TEST_F(ScreenshotTest, DisplayOverABattlePreviewDuringARunningRound)
{
	ASSERT_FALSE(widgettest::xvfb_display().empty());
	delete display;
	preview = std::make_unique<BattlePreview>();
	preview->resize(760, 690);
	display = new PKMainWgt(preview.get());
	display->setWindowFlags(Qt::Widget);
	display->setGeometry(preview->rect());
	preview->show();
	display->show();
	ASSERT_TRUE(WaitFor([&] {
		return preview->isVisible() && preview->windowHandle() &&
		       preview->windowHandle()->isExposed();
	}));

	Link();
	SendRound(MakeRound(1, 1, 181, [](Round &r) {
		r.score = 300;
		r.oppScore = 100;
		r.starRet = {1, -1, -1};
		r.oppRet = {2, -1, -1};
		r.mvpInfo.hasMvpInfo = true;
		r.mvpInfo.mvpTitle = "我方夺得MVP";
		r.mvpInfo.percentDesc = "+15%";
		r.mvpInfo.leftRank[2] = {"11", "frame", "120", "", ""};
		r.mvpInfo.rightRank[0] = {"21", "", "80", "", ""};
	}));
	auto *bar = ChildOf<PKMainUIBottomWgt>();
	auto *animation = bar->findChild<QPropertyAnimation *>();
	ASSERT_TRUE(WaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; }));
	Spin(100);

	auto *count = ChildOf<PKTopCountDownWgt>();
	auto *own = ChildOf<PKTopLeftScoreWgt>();
	auto *oppo = ChildOf<PKTopRightScoreWgt>();
	EXPECT_EQ(count->geometry(), QRect((760 - 130) / 2, 0, 130, 26));
	EXPECT_EQ(own->geometry(), QRect(0, 0, 94, 30));
	EXPECT_EQ(oppo->geometry(), QRect(760 - 94, 0, 94, 30));
	EXPECT_EQ(bar->geometry(), QRect(0, 590, 760, 95));
	EXPECT_EQ(bar->StarWidth(), 570);

	x11test::xwd_image shot;
	ASSERT_TRUE(x11test::screenshot_pixels(widgettest::xvfb_display(), preview->winId(), shot));
	ASSERT_EQ(QSize(shot.width, shot.height), QSize(760, 690));
	QImage picture(shot.width, shot.height, QImage::Format_RGB32);
	for (uint32_t y = 0; y < shot.height; y++)
		for (uint32_t x = 0; x < shot.width; x++)
			picture.setPixel(x, y, 0xff000000u | shot.pixels[y * shot.width + x]);
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(picture.save(TAVI_ARTIFACT_DIR "/pk-battle-display.png"));

	/* The preview shows through; the count-down's grey pill, the red and blue parts of the
	 * score bar at the split. */
	EXPECT_EQ(At(shot, {190, 300}), QColor(20, 120, 40));
	EXPECT_EQ(At(shot, {570, 300}), QColor(120, 40, 140));
	const QColor pill = At(shot, {count->x() + 8, 13});
	EXPECT_EQ(pill, QColor(100, 100, 100));
	const QColor red = At(shot, {400, 590 + 20});
	const QColor blue = At(shot, {600, 590 + 20});
	EXPECT_GT(red.red(), 200);
	EXPECT_LT(red.blue(), 140);
	EXPECT_GT(blue.blue(), 200);
	EXPECT_LT(blue.red(), 60);
	/* The strips are drawn at the corners, not the preview. */
	EXPECT_NE(At(shot, {40, 15}), QColor(20, 120, 40));
	EXPECT_NE(At(shot, {720, 15}), QColor(120, 40, 140));
}
