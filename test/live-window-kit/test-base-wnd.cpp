/* BaseWnd: defaults, the move area's shifts, the stretch bands and steps, drags and
 * stretches by mouse events, the shadow's outline alphas and the arrows' places. */
#include "base-wnd-geometry.h"
#include "base-wnd.h"
#include "window-kit-fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <functional>
#include <vector>

using namespace BaseWndGeometry;

namespace
{

// Checks the pure geometry functions with plain numbers, and the real widget through synthetic
// mouse and key events. BaseWnd's static calls leave their settings in dynamic properties of the
// widget, where the tests read them back beside its position and size. Mouse events go straight to
// the widget with sendEvent, so they have been handled when the call returns. The pointer is
// tracked in global coordinates, because the window may shift beneath it during a drag or stretch.
// Shadow and arrow tests render the widget over white and compare the picture with expected
// numbers.
void send_mouse(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButton button,
		Qt::MouseButtons held)
{
	QMouseEvent e(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
	QApplication::sendEvent(w, &e);
}

/* A left drag from local to local + delta in one move, then the release. */
void drag(QWidget *w, QPoint from, QPoint delta, Qt::MouseButton button = Qt::LeftButton)
{
	// Taken before the press, since the window's origin may change with the move.
	QPoint global = w->mapToGlobal(from);
	QMouseEvent press(QEvent::MouseButtonPress, from, global, button, button, Qt::NoModifier);
	QApplication::sendEvent(w, &press);
	// A move event has no button of its own; the held one is passed in the buttons argument.
	QMouseEvent move(QEvent::MouseMove, from + delta, global + delta, Qt::NoButton, button,
			 Qt::NoModifier);
	QApplication::sendEvent(w, &move);
	// If the window followed by delta, the pointer is back at its first local point, so from +
	// delta would be wrong for the release.
	QPoint after = w->mapFromGlobal(global + delta);
	QMouseEvent release(QEvent::MouseButtonRelease, after, global + delta, button, Qt::NoButton,
			    Qt::NoModifier);
	QApplication::sendEvent(w, &release);
}

struct Box {
	BaseWnd wnd{nullptr};
	Box(QRect geometry)
	{
		wnd.setGeometry(geometry);
		wnd.show();
		// An ASSERT returns from its function in a way a constructor does not allow, so a failure
		// is recorded and the test goes on.
		EXPECT_TRUE(QTest::qWaitForWindowExposed(&wnd));
	}
};

} // namespace

TEST(BaseWnd, DefaultsAreFramelessSeeThroughWindowModalAndInert)
{
	BaseWnd wnd(nullptr);
	EXPECT_TRUE(wnd.windowFlags() & Qt::FramelessWindowHint);
	EXPECT_TRUE(wnd.testAttribute(Qt::WA_TranslucentBackground));
	EXPECT_EQ(wnd.windowModality(), Qt::WindowModal);
	for (const char *off :
	     {"bw_shadow_on", "bw_move_on", "bw_stretch_on", "bw_top_arrow_show",
	      "bw_bottom_arrow_show", "bw_left_arrow_show", "bw_right_arrow_show"})
		EXPECT_FALSE(wnd.property(off).toBool()) << off;
	EXPECT_EQ(wnd.property("bw_shadow_width").toInt(), 10);
	EXPECT_EQ(wnd.property("bw_arrow_x").toInt(), 100);
	EXPECT_EQ(wnd.property("bw-move-event-recv-area").toRect().height(), 50);

	wnd.setGeometry(100, 100, 200, 150);
	wnd.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
	// y 20 lies within the default area height of 50, so it is the switched-off move that has to
	// stop the drag.
	drag(&wnd, QPoint(50, 20), QPoint(30, 20));
	EXPECT_EQ(wnd.pos(), QPoint(100, 100)) << "not draggable by default";
	EXPECT_EQ(BaseWnd::HitTestStretch(&wnd, QPoint(0, 0)), BaseWnd::NoBand);

	QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
	// The result shows that the widget took the key itself; the window must then stay open after
	// this event and after the key click below.
	EXPECT_TRUE(QApplication::sendEvent(&wnd, &escape));
	QTest::keyClick(&wnd, Qt::Key_Escape);
	EXPECT_TRUE(wnd.isVisible());
}

// The shift is the stretch thickness, 10 by default, and not the shadow width: a shadow of 4 still
// moves the area to (10, 10) and cuts its width from 200 to 190. A later EnableStretch with 6 adds
// to that, giving 16 and 184. The height stays at 50. Turning the shadow on after the move shifts
// nothing.
TEST(BaseWnd, MoveAreaShiftsByTheBandThicknessOncePerUpdateWhileTheShadowIsOn)
{
	struct Case {
		const char *order;
		std::function<void(QWidget *)> steps;
		QRect expected;
	} cases[] = {
	    {"move then shadow",
	     [](QWidget *w) {
		     BaseWnd::EnableMove(w);
		     BaseWnd::SetShadow(w, 10, 6);
	     },
	     QRect(0, 0, 200, 50)},
	    {"shadow then move",
	     [](QWidget *w) {
		     BaseWnd::SetShadow(w, 4, 6);
		     BaseWnd::EnableMove(w);
	     },
	     QRect(10, 10, 190, 50)},
	    {"shadow, move, stretch",
	     [](QWidget *w) {
		     BaseWnd::EnableShadow(w);
		     BaseWnd::EnableMove(w);
		     BaseWnd::EnableStretch(w, 6);
	     },
	     QRect(16, 16, 184, 50)},
	    {"area narrower than the shift",
	     [](QWidget *w) {
		     BaseWnd::EnableShadow(w);
		     // 4 - 10 would be negative, so the width stops at 0. Setting an area also turns
		     // moving on, as the check after the table shows.
		     BaseWnd::SetMoveArea(w, QRect(0, 0, 4, 30));
	     },
	     QRect(10, 10, 0, 30)},
	};
	for (const Case &c : cases) {
		BaseWnd wnd(nullptr);
		wnd.resize(200, 150);
		c.steps(&wnd);
		EXPECT_EQ(wnd.property("bw-move-event-recv-area").toRect(), c.expected) << c.order;
		EXPECT_TRUE(wnd.property("bw_move_on").toBool());
	}
}

TEST(BaseWnd, ValuesBelowOneBecomeTen)
{
	BaseWnd wnd(nullptr);
	BaseWnd::SetShadow(&wnd, 0, -3);
	EXPECT_EQ(wnd.property("bw_shadow_width").toInt(), 10);
	EXPECT_EQ(wnd.property("bw_shadow_radius").toInt(), 10);
	// 1 is the smallest value that is kept.
	BaseWnd::SetShadow(&wnd, 1, 2);
	EXPECT_EQ(wnd.property("bw_shadow_width").toInt(), 1);
	EXPECT_EQ(wnd.property("bw_shadow_radius").toInt(), 2);
	BaseWnd::EnableStretch(&wnd, 0);
	EXPECT_EQ(wnd.property("bw_stretch_w").toInt(), 10);
	// Without mouse tracking Qt sends move events only while a button is held, so hovering over a
	// band would go unnoticed.
	EXPECT_TRUE(wnd.testAttribute(Qt::WA_MouseTracking));
}

TEST(BaseWndGeometry, BandsAndTheirHitOrder)
{
	auto bands = StretchRects(QSize(200, 100), 10, 5);
	// Types run clockwise from the top left corner, 0, to the left side, 7. With margin 10 and
	// thickness 5, the right bands start at 200 - 10 - 5 = 185 and the top one is 200 - 20 - 10 =
	// 170 long.
	const QRect expected[kBandCount] = {QRect(10, 10, 5, 5),  QRect(15, 10, 170, 5),
					    QRect(185, 10, 5, 5), QRect(185, 15, 5, 70),
					    QRect(185, 85, 5, 5), QRect(15, 85, 170, 5),
					    QRect(10, 85, 5, 5),  QRect(10, 15, 5, 70)};
	for (int i = 0; i < kBandCount; i++)
		EXPECT_EQ(bands[i], expected[i]) << "type " << i;

	/* Bands that overlap on a widget narrower than two bands: the lower type wins. */
	auto small = StretchRects(QSize(16, 16), 0, 10);
	struct Hit {
		QPoint point;
		int type;
	} hits[] = {{{0, 0}, 0},  {{7, 5}, 0},   {{12, 5}, 2},  {{7, 12}, 4},
		    {{3, 12}, 6}, {{15, 15}, 4}, {{16, 16}, -1}};
	for (const Hit &h : hits)
		EXPECT_EQ(HitTest(small, h.point), h.type) << h.point.x() << "," << h.point.y();
	EXPECT_EQ(HitTest(bands, QPoint(5, 5)), -1) << "inside the shadow margin";
	EXPECT_EQ(HitTest(bands, QPoint(100, 50)), -1);

	for (int type : {0, 4})
		EXPECT_EQ(StretchCursor(type), Qt::SizeFDiagCursor);
	for (int type : {2, 6})
		EXPECT_EQ(StretchCursor(type), Qt::SizeBDiagCursor);
	EXPECT_EQ(StretchCursor(1), Qt::SizeVerCursor);
	EXPECT_EQ(StretchCursor(7), Qt::SizeHorCursor);
	EXPECT_EQ(StretchCursor(-1), Qt::ArrowCursor);
}

TEST(BaseWndGeometry, StretchStepPerBandWithTheMinimumSizeFreeze)
{
	// The current position differs from the one at the press so that the results show which of the
	// two was used.
	const QPoint pos(100, 100), current(90, 95);
	const QSize size(300, 200), minimum(100, 80);
	struct Case {
		// Bands on the left or top move the origin and shrink the size by the same amount: type 0
		// with (5, 7) gives (105, 107) and 295 x 193. Once an axis reaches its minimum, its
		// coordinate comes from the current position: 300 - 200 = 100 equals the minimum width, so
		// x is 90, while y stays at 100.
		int type, dx, dy;
		QPoint pos;
		QSize size;
	} cases[] = {
	    {0, 5, 7, {105, 107}, {295, 193}},
	    {1, 5, 7, {100, 107}, {300, 193}},
	    {2, 5, 7, {100, 107}, {305, 193}},
	    {3, 5, 7, {100, 100}, {305, 200}},
	    {4, 5, 7, {100, 100}, {305, 207}},
	    {5, 5, 7, {100, 100}, {300, 207}},
	    {6, 5, 7, {105, 100}, {295, 207}},
	    {7, 5, 7, {105, 100}, {295, 200}},
	    {-1, 5, 7, {100, 100}, {300, 200}},
	    /* The left band pulled in to exactly the minimum keeps the window's x. */
	    {7, 200, 0, {90, 100}, {100, 200}},
	    /* Past the minimum on both axes: current position, minimum size. */
	    {0, 250, 150, {90, 95}, {100, 80}},
	    /* The right band pulled in below the minimum: the size is raised. */
	    {3, -250, 0, {90, 100}, {100, 200}},
	};
	for (const Case &c : cases) {
		StretchResult r = StretchStep(c.type, pos, size, c.dx, c.dy, current, minimum);
		EXPECT_EQ(r.pos, c.pos) << "type " << c.type << " dx " << c.dx;
		EXPECT_EQ(r.size, c.size) << "type " << c.type << " dx " << c.dx;
	}
}

TEST(BaseWnd, MovesOnlyByALeftPressInsideTheMoveArea)
{
	struct Case {
		QPoint press;
		Qt::MouseButton button;
		bool moves;
	} cases[] = {
	    {{50, 20}, Qt::LeftButton, true},   {{0, 0}, Qt::LeftButton, true},
	    {{199, 49}, Qt::LeftButton, true},  {{50, 60}, Qt::LeftButton, false},
	    {{50, 20}, Qt::RightButton, false}, {{50, 20}, Qt::MiddleButton, false},
	};
	for (const Case &c : cases) {
		// A new window per row, so that each drag starts from (100, 100).
		Box box(QRect(100, 100, 200, 150));
		BaseWnd::EnableMove(&box.wnd);
		box.wnd.resize(400, 150);
		drag(&box.wnd, c.press, QPoint(30, 20), c.button);
		EXPECT_EQ(box.wnd.pos(), c.moves ? QPoint(130, 120) : QPoint(100, 100))
		    << c.press.x() << "," << c.press.y() << " button " << c.button;
	}

	Box off(QRect(100, 100, 200, 150));
	BaseWnd::EnableMove(&off.wnd);
	BaseWnd::DisableMove(&off.wnd);
	drag(&off.wnd, QPoint(50, 20), QPoint(30, 20));
	EXPECT_EQ(off.wnd.pos(), QPoint(100, 100));
}

/* Moves the pointer by delta per step with the left button held after one press at local;
 * the window's geometry after each step. */
static std::vector<QRect> press_and_move(QWidget *w, QPoint local, QPoint delta, int steps)
{
	std::vector<QRect> geometries;
	// Steps are added to the global position, and the local one is worked out anew each time,
	// because a left band moves the window's origin under the pointer.
	QPoint global = w->mapToGlobal(local);
	send_mouse(w, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
	for (int i = 0; i < steps; i++) {
		global += delta;
		QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(global), global, Qt::NoButton,
				 Qt::LeftButton, Qt::NoModifier);
		QApplication::sendEvent(w, &move);
		geometries.push_back(w->geometry());
	}
	QMouseEvent release(QEvent::MouseButtonRelease, w->mapFromGlobal(global), global,
			    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
	QApplication::sendEvent(w, &release);
	return geometries;
}

TEST(BaseWnd, LeftBandStopsAtTheMinimumWidth)
{
	Box box(QRect(100, 100, 200, 150));
	box.wnd.setMinimumSize(150, 100);
	BaseWnd::EnableStretch(&box.wnd, 10);
	// Makes sure that the press below lands on the band under test and not on a corner.
	ASSERT_EQ(BaseWnd::HitTestStretch(&box.wnd, QPoint(5, 75)), BaseWnd::Left);
	std::vector<QRect> steps = press_and_move(&box.wnd, QPoint(5, 75), QPoint(30, 0), 3);
	// The first step gives x 130 and width 170. The second would give 140, below the minimum of
	// 150, so the width becomes 150 and x stays at 130; the third changes nothing more.
	std::vector<QRect> expected = {QRect(130, 100, 170, 150), QRect(130, 100, 150, 150),
				       QRect(130, 100, 150, 150)};
	EXPECT_EQ(steps, expected);
	EXPECT_FALSE(box.wnd.property("bw-stretch-mouse-left-button-pressed").toBool());
	/* The bands follow the new size. */
	EXPECT_EQ(box.wnd.property("bw-stretch-left-rect").toRect(), QRect(0, 10, 10, 130));
	EXPECT_EQ(box.wnd.property("bw-stretch-right-rect").toRect(), QRect(140, 10, 10, 130));
}

TEST(BaseWnd, APressInTheMoveAreaAndABandEndsWithTheStretchResult)
{
	Box box(QRect(100, 100, 200, 150));
	BaseWnd::EnableStretch(&box.wnd, 10);
	BaseWnd::SetMoveArea(&box.wnd, QRect(0, 0, 200, 150));
	// x 195 is inside the right band, 190 to 199, and inside the move area, which covers the whole
	// window.
	std::vector<QRect> steps = press_and_move(&box.wnd, QPoint(195, 75), QPoint(20, 5), 1);
	/* The drag moved the window by (20, 5) first; the right band's stretch then set the
	 * stored position back and widened the window. */
	EXPECT_EQ(steps, std::vector<QRect>{QRect(100, 100, 220, 150)});
	// The release has to end the drag too, although the stretch decided the geometry; otherwise
	// the next move could still drag the window.
	EXPECT_FALSE(box.wnd.property("bw-move-mouse-left-button-pressed").toBool());
}

TEST(BaseWnd, ShadowOutlinesCarryTheirAlphasFromTheEdgeInwards)
{
	struct Case {
		int width;
		// The alphas depend on the distance from the edge and are not scaled to the width: a width
		// of 1 gets just the 150, and outlines from the tenth on are fully transparent.
		std::vector<int> alphas;
	} cases[] = {
	    {12, {150, 100, 79, 63, 50, 38, 27, 17, 8, 0, 0, 0}},
	    {10, {150, 100, 79, 63, 50, 38, 27, 17, 8, 0}},
	    {1, {150}},
	};
	for (const Case &c : cases) {
		BaseWnd wnd(nullptr);
		wnd.resize(120, 80);
		BaseWnd::SetShadow(&wnd, c.width, 4);
		std::vector<int> read =
		    kittest::outline_alphas(kittest::render_over(&wnd, Qt::white), c.width, 40);
		ASSERT_EQ(read.size(), c.alphas.size());
		for (size_t i = 0; i < read.size(); i++)
			EXPECT_NEAR(read[i], c.alphas[i], 2)
			    << "width " << c.width << " outline " << i;
		for (int i = 0; i < c.width; i++)
			EXPECT_EQ(ShadowAlpha(i), c.alphas[i]);
	}
}

TEST(BaseWnd, ArrowsSitAtTheInnerSideOfTheirLayoutSpace)
{
	// The arrow is 10 high and starts at the inner edge of its space: 30 gives y = 100 - 30 = 70.
	// A space smaller than the arrow counts as 10, so 4 and 10 both give y 90.
	struct Case {
		int bottom_space;
		QRect bottom;
	} cases[] = {
	    {4, QRect(60, 90, 20, 10)}, {10, QRect(60, 90, 20, 10)}, {30, QRect(60, 70, 20, 10)}};
	for (const Case &c : cases) {
		BaseWnd wnd(nullptr);
		wnd.resize(160, 100);
		BaseWnd::ShowBottomArrow(&wnd, 60);
		BaseWnd::SetBottomArrowSpace(&wnd, c.bottom_space);
		QImage image = kittest::render_over(&wnd, Qt::white);
		EXPECT_TRUE(kittest::arrow_at(image, c.bottom)) << "space " << c.bottom_space;
		EXPECT_EQ(BottomArrowRect(60, c.bottom_space, 100), c.bottom);
	}

	BaseWnd wnd(nullptr);
	wnd.resize(160, 100);
	wnd.setProperty("bw_top_arrow_show", true);
	wnd.setProperty("bw_right_arrow_show", true);
	BaseWnd::SetLeftArrowSpace(&wnd, 20);
	BaseWnd::ShowLeftArrow(&wnd, 40);
	QImage image = kittest::render_over(&wnd, Qt::white);
	// No x was set for the top arrow, so it sits at the default of 100.
	EXPECT_TRUE(kittest::arrow_at(image, QRect(100, 0, 20, 10)));
	// The left space of 20 ends at x 20, and the arrow, 10 wide, fills its inner half from x 10.
	EXPECT_TRUE(kittest::arrow_at(image, QRect(10, 40, 10, 20)));
	EXPECT_TRUE(kittest::arrow_at(image, QRect(150, 40, 10, 20)));
	EXPECT_FALSE(kittest::arrow_at(image, QRect(60, 90, 20, 10))) << "no bottom arrow";
}
