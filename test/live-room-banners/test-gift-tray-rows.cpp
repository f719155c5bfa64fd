/* The gift banner rows on the program's own Xvfb: the window's and the row's form and
 * slots, the slide-in's key values, the hold, fade and count animations (on a fast time
 * scale where they run), a combo that only moves the count in again, plain-text elided
 * names, and rows rendered into images (screenshots kept as artifacts): the background,
 * the rounded head, the gift picture and the count. */
#include "gift-banner-test.h"
#include "gift-tray-clock.h"
#include "gift-tray-item.h"
#include "gift-tray-manager.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMetaMethod>
#include <QPropertyAnimation>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace bannertest;

namespace
{

/* A row at its place in a window of the manager's size, with its animations built. */
struct RowFixture {
	explicit RowFixture(int y = 0)
	{
		window.resize(350, 196);
		row = new GiftTrayItem(1, &window);
		row->setGeometry(0, y, 326, 56);
		row->InitAnimation();
		row->hide();
		window.show();
	}
	QLabel *label(const char *name) { return row->findChild<QLabel *>(name); }
	/* Shows tray now and runs events until UpdateTray ran. */
	void Show(std::shared_ptr<GiftTray> tray, bool continuation = false)
	{
		row->SetGiftTray(std::move(tray), continuation);
		QCoreApplication::processEvents();
	}
	QWidget window;
	GiftTrayItem *row;
};

/* Names of the events a row's animations and hold timer go through, in order. */
struct Journal {
	explicit Journal(GiftTrayItem *row)
	{
		auto add = [this](const char *name) { return [this, name]() { events.push_back(name); }; };
		QObject::connect(row->ShowAnimation(), &QAbstractAnimation::finished, add("slid in"));
		QObject::connect(row->TextAnimation(), &QAbstractAnimation::finished, add("count in"));
		QObject::connect(row->HoldTimer(), &QTimer::timeout, add("hold over"));
		QObject::connect(row->HideAnimation(), &QAbstractAnimation::finished, add("faded out"));
	}
	std::vector<std::string> events;
};

class GiftTrayRows : public ::testing::Test
{
      protected:
	void TearDown() override { GiftBanners::SetTimeScale(1); }
};

} // namespace

TEST_F(GiftTrayRows, TheWindowAndTheRowFormHoldTheirObjectsSizesAndSlots)
{
	GiftTrayManager manager(nullptr);
	EXPECT_EQ(manager.geometry(), QRect(0, 0, 350, 196));
	EXPECT_TRUE(manager.windowFlags() & Qt::FramelessWindowHint);
	EXPECT_TRUE(manager.testAttribute(Qt::WA_TranslucentBackground));
	for (int row = 1; row <= 3; ++row) {
		EXPECT_EQ(manager.Row(row)->geometry(), QRect(0, (row - 1) * 70, 326, 56));
		EXPECT_TRUE(manager.Row(row)->isHidden());
		EXPECT_EQ(manager.Row(row)->Row(), row);
		EXPECT_EQ(manager.Row(row)->AnimationStateValue(), GiftTrayItem::kBuilt);
	}
	EXPECT_GE(manager.metaObject()->indexOfSlot("onNewGiftTray(std::shared_ptr<GiftTray>)"), 0);

	GiftTrayItem *row = manager.Row(1);
	EXPECT_EQ(row->objectName(), "GiftTrayItem");
	EXPECT_EQ(row->windowTitle(), "Form");
	struct Object {
		const char *name, *parent;
		QRect rect;
		const char *text;
	} objects[] = {
	    {"widget", "GiftTrayItem", {0, 0, 226, 56}, nullptr},
	    {"label_Head", "widget", {6, 6, 44, 44}, "Head"},
	    {"label_Name", "widget", {58, 6, 105, 25}, "用户名"},
	    {"label_Send", "widget", {58, 30, 105, 20}, ""},
	    {"label_Gift", "widget", {170, 8, 44, 44}, "Gift"},
	    {"label_Count", "GiftTrayItem", {230, 13, 80, 30}, "x"},
	};
	for (const Object &o : objects) {
		QWidget *w = row->findChild<QWidget *>(o.name);
		ASSERT_TRUE(w) << o.name;
		EXPECT_EQ(w->geometry(), o.rect) << o.name;
		EXPECT_EQ(w->parentWidget()->objectName(), o.parent) << o.name;
		if (o.text) {
			EXPECT_EQ(static_cast<QLabel *>(w)->text(), QString::fromUtf8(o.text)) << o.name;
		}
	}
	EXPECT_TRUE(row->findChild<QWidget *>("widget")->autoFillBackground());

	std::vector<std::string> slotNames;
	const QMetaObject *meta = row->metaObject();
	for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
		if (meta->method(i).methodType() == QMetaMethod::Slot)
			slotNames.push_back(meta->method(i).methodSignature().toStdString());
	EXPECT_EQ(slotNames, (std::vector<std::string>{
			     "UpdateTray(bool)", "StartGiftAnimation()", "StopGiftAnimation()",
			     "StartTextAnimation()", "StopTextAnimation()",
			     "onGiftShowAnimationFinished()", "onGiftHideAnimationFinished()",
			     "onTextAnimationFinished()", "onTiemOut()"}));
}

TEST_F(GiftTrayRows, TheAnimationsPassTheirKeyValues)
{
	for (int y : {0, 70}) {
		RowFixture f(y);
		QPropertyAnimation *slide = f.row->ShowAnimation();
		EXPECT_EQ(slide->duration(), 1000);
		EXPECT_EQ(slide->keyValueAt(0).toRect(), QRect(-326, y, 326, 56));
		EXPECT_EQ(slide->keyValueAt(0.9).toRect(), QRect(32, y, 326, 56));
		EXPECT_EQ(slide->keyValueAt(1).toRect(), QRect(0, y, 326, 56));
		EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::Linear);
		/* The row itself passes them (a stopped animation writes no value). */
		slide->start();
		slide->pause();
		for (auto [ms, x] : {std::pair{0, -326}, {900, 32}, {950, 16}, {999, 0}}) {
			slide->setCurrentTime(ms);
			EXPECT_EQ(f.row->geometry(), QRect(x, y, 326, 56)) << ms;
		}
		slide->stop();

		QPropertyAnimation *fade = f.row->HideAnimation();
		EXPECT_EQ(fade->duration(), 1000);
		EXPECT_EQ(fade->propertyName(), "opacity");
		EXPECT_EQ(fade->startValue().toDouble(), 1.0);
		EXPECT_EQ(fade->endValue().toDouble(), 0.0);
		EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::InOutQuad);

		QPropertyAnimation *count = f.row->TextAnimation();
		EXPECT_EQ(count->duration(), 300);
		EXPECT_EQ(count->targetObject(), f.label("label_Count"));
		EXPECT_EQ(count->startValue().toRect(), QRect(245, -12, 80, 30));
		EXPECT_EQ(count->endValue().toRect(), QRect(230, 13, 80, 30));
		EXPECT_EQ(count->easingCurve().type(), QEasingCurve::InOutQuad);
	}
}

TEST_F(GiftTrayRows, AFreshBannerHoldsByItsClassFromTheStartOfItsSlideIn)
{
	struct Case {
		int weight;
		const char *product;
		int holdMs;
	} cases[] = {{99, "P", 7000}, {5000, "P", 7000}, {98, "P", 3000}, {-1, "P", 3000}, {500, "", 3000}};
	for (const Case &c : cases) {
		RowFixture f;
		f.Show(Tray(c.weight, "s", c.product));
		EXPECT_TRUE(f.row->isVisible()) << c.weight;
		EXPECT_EQ(f.row->AnimationStateValue(), GiftTrayItem::kSlidingIn) << c.weight;
		/* The hold and the slide-in start together. */
		EXPECT_EQ(f.row->HoldTimer()->interval(), c.holdMs) << c.weight;
		EXPECT_TRUE(f.row->HoldTimer()->isActive()) << c.weight;
		EXPECT_EQ(f.row->ShowAnimation()->state(), QAbstractAnimation::Running) << c.weight;
		EXPECT_EQ(f.row->ShowAnimation()->currentTime(), 0) << c.weight;
	}
}

TEST_F(GiftTrayRows, ABannerRunsItsWholeLifeAndAComboOnlyMovesTheCountAgain)
{
	GiftBanners::SetTimeScale(0.1);
	for (int weight : {150, 20}) {
		RowFixture f;
		Journal journal(f.row);
		const auto first = Tray(weight, "A", "P", 1);
		f.Show(first);
		EXPECT_EQ(f.row->HoldTimer()->interval(), GiftBanners::Scaled(weight >= 99 ? 7000 : 3000));
		ASSERT_TRUE(WaitFor([&] { return f.row->AnimationStateValue() == GiftTrayItem::kCountShown; }));
		EXPECT_EQ(journal.events, (std::vector<std::string>{"slid in", "count in"}));
		EXPECT_EQ(f.row->geometry(), QRect(0, 0, 326, 56));
		EXPECT_EQ(f.label("label_Count")->text(), "x1");

		/* A combo: the count moves in again from above, the row stays, the hold starts
		 * again. */
		f.Show(Tray(weight, "A", "P", 5), true);
		EXPECT_EQ(f.row->AnimationStateValue(), GiftTrayItem::kCountMoving);
		EXPECT_EQ(f.label("label_Count")->text(), "x5");
		EXPECT_EQ(f.row->ShowAnimation()->state(), QAbstractAnimation::Stopped);
		ASSERT_TRUE(WaitFor([&] { return f.row->AnimationStateValue() == GiftTrayItem::kFadedOut; }));
		EXPECT_EQ(journal.events, (std::vector<std::string>{"slid in", "count in", "count in",
								    "hold over", "faded out"}));
		/* Faded out: parked outside the window, idle, the entry let go. */
		EXPECT_EQ(f.row->geometry(), QRect(-326, 0, 652, 56));
		EXPECT_FALSE(f.row->ShownTray());
		const GiftBanners::RowSnapshot idle = f.row->Snapshot();
		EXPECT_TRUE(idle.Idle());
		EXPECT_EQ(f.label("label_Count")->text(), "");
		EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect *>(f.row->graphicsEffect())->opacity(), 1.0);
	}
}

TEST_F(GiftTrayRows, NamesAndTextsArePlainTextElidedTo105Pixels)
{
	RowFixture f;
	auto tray = Tray(20, "<b>Bold</b>");
	tray->text = "<img src=x>";
	f.Show(tray);
	EXPECT_EQ(f.label("label_Name")->textFormat(), Qt::PlainText);
	EXPECT_EQ(f.label("label_Send")->textFormat(), Qt::PlainText);
	EXPECT_EQ(f.label("label_Send")->text(), "<img src=x>");

	auto longer = Tray(20, "一二三四五六七八九十一二三四五六七八九十");
	longer->text = std::string(80, 'w');
	RowFixture g;
	g.Show(longer);
	for (const char *name : {"label_Name", "label_Send"}) {
		QLabel *label = g.label(name);
		EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << name;
		EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), 105) << name;
	}
}

TEST_F(GiftTrayRows, RenderedRowsShowTheBackgroundTheRoundHeadTheGiftAndTheCount)
{
	const QImage picture(":/res/images/gift_tray/3.png");
	ASSERT_EQ(picture.size(), QSize(226, 56));
	GiftTrayManager manager(nullptr);
	manager.show();
	struct Case {
		int effect;
		bool background;
	} cases[] = {{3, true}, {99, false}};
	for (const Case &c : cases) {
		RowFixture f;
		auto tray = Tray(20, "Ann", "P", 3);
		tray->trayEffect = c.effect;
		f.Show(tray);
		/* The slide-in and the count to their ends. */
		f.row->ShowAnimation()->setCurrentTime(1000);
		f.row->TextAnimation()->setCurrentTime(300);
		ASSERT_EQ(f.row->AnimationStateValue(), GiftTrayItem::kCountShown);
		ASSERT_EQ(f.label("label_Count")->text(), "x3");
		const QImage shot =
		    Shot(f.row, QString("row-effect-%1").arg(c.effect)).convertToFormat(QImage::Format_ARGB32);
		ASSERT_EQ(shot.size(), QSize(326, 56));

		/* Background: above the name, and in the head's corner outside its circle. */
		for (QPoint p : {QPoint(120, 3), QPoint(8, 8)}) {
			const QColor got = shot.pixelColor(p);
			if (!c.background) {
				EXPECT_EQ(got.alpha(), 0) << p.x() << "," << p.y();
				continue;
			}
			const QColor want = picture.pixelColor(p);
			EXPECT_NEAR(got.red(), want.red(), 12) << p.x() << "," << p.y();
			EXPECT_NEAR(got.green(), want.green(), 12) << p.x() << "," << p.y();
			EXPECT_NEAR(got.alpha(), want.alpha(), 12) << p.x() << "," << p.y();
		}
		/* The 44 px head, round: red at its centre and on its rim's middle. */
		for (QPoint p : {QPoint(28, 28), QPoint(7, 28), QPoint(28, 48)})
			EXPECT_EQ(shot.pixelColor(p), QColor(255, 0, 0)) << p.x() << "," << p.y();
		/* The gift picture fills its 44 px square. */
		for (QPoint p : {QPoint(171, 9), QPoint(192, 30), QPoint(213, 51)})
			EXPECT_EQ(shot.pixelColor(p), QColor(0, 0, 255)) << p.x() << "," << p.y();
		/* "x3" in white in the count's place. */
		int white = 0;
		for (int y = 13; y < 43; ++y)
			for (int x = 230; x < 310; ++x)
				white += shot.pixelColor(x, y) == QColor(255, 255, 255);
		EXPECT_GT(white, 10);
	}

	/* The window with two banners, for the record. */
	auto large = Tray(300, "Big", "P", 2);
	large->trayEffect = 1;
	manager.Row(1)->SetGiftTray(large, false);
	manager.Row(2)->SetGiftTray(Tray(20, "Small", "Q", 7), false);
	QCoreApplication::processEvents();
	for (int row : {1, 2}) {
		manager.Row(row)->ShowAnimation()->setCurrentTime(1000);
		manager.Row(row)->TextAnimation()->setCurrentTime(300);
	}
	WindowShot(&manager, "window");
}
