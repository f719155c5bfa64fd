/* The display over a preview in battle layout on the program's own Xvfb during a running
 * round: a screenshot kept as an artifact, with the count-down, both result strips and
 * the score bar checked at their places by geometry and by the pixels the X server shows.
 * The first test lays the display into the preview as a child, as a compositor would
 * blend it; the second keeps it the window of its own it is in the studio, over a preview
 * window, with no compositor on the X server, then with xcompmgr, then without again: the
 * preview shows between the display's parts each time, never black. */
#include "display-fixture.h"

#include "compositor-watch.h"
#include "peer-process.h"

#include "pk-bottom-wgt.h"
#include "pk-seat-widgets.h"
#include "pk-top-widgets.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWindow>
#include <QtTest/QTest>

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

/* A running round with a score on each side and an MVP line. */
Round RunningRound()
{
	return MakeRound(1, 1, 181, [](Round &r) {
		r.score = 300;
		r.oppScore = 100;
		r.starRet = {1, -1, -1};
		r.oppRet = {2, -1, -1};
		r.mvpInfo.hasMvpInfo = true;
		r.mvpInfo.mvpTitle = "我方夺得MVP";
		r.mvpInfo.percentDesc = "+15%";
		r.mvpInfo.leftRank[2] = {"11", "frame", "120", "", ""};
		r.mvpInfo.rightRank[0] = {"21", "", "80", "", ""};
	});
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
	SendRound(RunningRound());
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

TEST_F(ScreenshotTest, TheDisplaysWindowShowsThePreviewBetweenItsPartsWithOrWithoutACompositor)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	ASSERT_TRUE(QTest::qWaitFor([] { return !CompositorWatch::Composited(); }, 15000));
	delete display;
	preview = std::make_unique<BattlePreview>();
	preview->setWindowFlags(Qt::FramelessWindowHint);
	preview->setGeometry(0, 0, 760, 690);
	display = new PKMainWgt(preview.get());
	ASSERT_TRUE(display->isWindow());
	preview->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
	display->setGeometry(preview->geometry());
	display->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(display));
	Link();
	SendRound(RunningRound());
	auto *bar = ChildOf<PKMainUIBottomWgt>();
	auto *animation = bar->findChild<QPropertyAnimation *>();
	ASSERT_TRUE(WaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; }));
	auto *count = ChildOf<PKTopCountDownWgt>();

	/* Points of the preview between the parts, on both halves and in the band between
	 * the top parts, and points of the parts. */
	const QPoint own_side(190, 300), oppo_side(570, 300), top_gap(120, 10),
	    pill(count->x() + 8, 13), red_bar(400, 590 + 20);
	struct Look {
		QColor own_side, oppo_side, top_gap, pill, red_bar;
	};
	auto look = [&] {
		x11test::xwd_image shot;
		if (!x11test::root_pixels(widgettest::xvfb_display(), shot))
			return Look{};
		return Look{At(shot, own_side), At(shot, oppo_side), At(shot, top_gap),
			    At(shot, pill), At(shot, red_bar)};
	};
	auto wait_for_preview = [&](const char *what) {
		Look l{};
		const bool seen = QTest::qWaitFor(
		    [&] {
			    l = look();
			    return l.own_side == QColor(20, 120, 40) &&
				   l.oppo_side == QColor(120, 40, 140) &&
				   l.top_gap == QColor(20, 120, 40) &&
				   l.pill == QColor(100, 100, 100) && l.red_bar.red() > 200 &&
				   l.red_bar.blue() < 140;
		    },
		    30000);
		EXPECT_TRUE(seen) << what << ": " << l.own_side.name().toStdString() << " "
				  << l.oppo_side.name().toStdString() << " "
				  << l.top_gap.name().toStdString() << " pill "
				  << l.pill.name().toStdString() << " bar "
				  << l.red_bar.name().toStdString();
	};

	wait_for_preview("without a compositor");
	{
		x11test::xwd_image shot;
		ASSERT_TRUE(x11test::root_pixels(widgettest::xvfb_display(), shot));
		QImage picture(760, 690, QImage::Format_RGB32);
		for (int y = 0; y < 690; y++)
			for (int x = 0; x < 760; x++)
				picture.setPixel(x, y,
						 0xff000000u | shot.pixels[y * shot.width + x]);
		QDir().mkpath(TAVI_ARTIFACT_DIR);
		EXPECT_TRUE(picture.save(TAVI_ARTIFACT_DIR "/pk-battle-display-window.png"));
	}
	/* A new text in a shown part is drawn too: the right end of the opponent's tag holds
	 * no letter of a short nick, and letters of a long one. */
	auto *tag = ChildOf<PKOpponentHeadToastWgt>();
	ASSERT_TRUE(tag->isVisible());
	const QRect nick_end(tag->pos() + QPoint(31 + 45, 5), QSize(27, 20));
	EXPECT_FALSE(display->mask().intersects(nick_end));
	tag->SetNick("WWWWWWWWWW");
	EXPECT_TRUE(QTest::qWaitFor([&] { return display->mask().intersects(nick_end); }, 10000));
	/* A part shown later is drawn too: the crit-time toast in the count-down's place. */
	SendRound(MakeRound(1, 1, 170, [](Round &r) { r.strikeRemainTime = 30; }));
	auto *toast = ChildOf<PKBaoJiTimeCountDownToastWgt>();
	ASSERT_TRUE(WaitFor([&] { return toast->isVisible(); }));
	const QPoint toast_face = toast->pos() + QPoint(10, 18);
	QColor face;
	EXPECT_TRUE(QTest::qWaitFor(
	    [&] {
		    x11test::xwd_image shot;
		    if (!x11test::root_pixels(widgettest::xvfb_display(), shot))
			    return false;
		    face = At(shot, toast_face);
		    return face == QColor(250, 25, 68);
	    },
	    10000))
	    << face.name().toStdString();
	SendRound(RunningRound());
	ASSERT_TRUE(WaitFor([&] { return toast->isHidden(); }));

	{
		peer::Process compositor;
		ASSERT_TRUE(compositor.start({"xcompmgr", "-d", widgettest::xvfb_display()}));
		ASSERT_TRUE(QTest::qWaitFor([] { return CompositorWatch::Composited(); }, 15000));
		EXPECT_TRUE(QTest::qWaitFor([&] { return display->mask().isEmpty(); }, 10000));
		wait_for_preview("with a compositor");
	}
	ASSERT_TRUE(QTest::qWaitFor([] { return !CompositorWatch::Composited(); }, 15000));
	wait_for_preview("after the compositor went");
}
