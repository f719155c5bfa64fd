/* The main window's widget-free rules of the frameless edges and the preview menu: the
 * regions and their cursors, the drag geometry with its minimum, the rotation step, the
 * fit and stretch records, centring, the battle placement and the gift banner's place. */
#include "models/frameless-regions.h"
#include "models/item-transforms.h"

#include <gtest/gtest.h>

using namespace frameless;

// Each row pins one point of a 1000 x 700 window to its region, and the region in turn to its name
// and cursor, so HitRegion, RegionName and RegionCursor are checked as one chain. The rows near
// the edges matter most: (1, 10) is still the left border while (998, 20) on the other side is
// nothing, and (3, 300) is already past the left border.
TEST(FramelessRegions, PointsFallInTheirRegionCornersFirstAndTheTopCornersStartBelowTheBar)
{
	const HitRects rects = ComputeHitRects(1000, 700);
	const struct {
		QPoint point;
		int region;
		const char *name;
		Qt::CursorShape cursor;
	} cases[] = {
	    {{1, 1}, kNone, "", Qt::ArrowCursor},
	    {{1, 43}, kLeftTop, "LEFT_TOP_RECT", Qt::SizeFDiagCursor},
	    {{500, 1}, kTopBorder, "TOP_BORDER", Qt::SizeVerCursor},
	    {{998, 43}, kRightTop, "RIGHT_TOP_RECT", Qt::SizeBDiagCursor},
	    {{998, 300}, kRightBorder, "RIGHT_BORDER", Qt::SizeHorCursor},
	    {{998, 20}, kNone, "", Qt::ArrowCursor},
	    {{998, 698}, kRightBottom, "RIGHT_BOTTOM_RECT", Qt::SizeFDiagCursor},
	    {{500, 698}, kBottomBorder, "BOTTOM_BORDER", Qt::SizeVerCursor},
	    {{1, 698}, kLeftBottom, "LEFT_BOTTOM_RECT", Qt::SizeBDiagCursor},
	    {{1, 300}, kLeftBorder, "LEFT_BORDER", Qt::SizeHorCursor},
	    {{1, 10}, kLeftBorder, "LEFT_BORDER", Qt::SizeHorCursor},
	    {{500, 300}, kNone, "", Qt::ArrowCursor},
	    {{3, 300}, kNone, "", Qt::ArrowCursor},
	};
	for (const auto &c : cases) {
		// Packs both coordinates into one number for the failure message: (998, 43) shows as
		// 9980043.
		SCOPED_TRACE(c.point.x() * 10000 + c.point.y());
		const int region = HitRegion(rects, c.point);
		EXPECT_EQ(region, c.region);
		EXPECT_STREQ(RegionName(region), c.name);
		EXPECT_EQ(RegionCursor(region), c.cursor);
	}
	// Numbers outside the table still need an answer: an empty name rather than a null pointer,
	// which EXPECT_STREQ would tell apart from "", and the plain arrow.
	EXPECT_STREQ(RegionName(9), "");
	EXPECT_EQ(RegionCursor(-1), Qt::ArrowCursor);
}

TEST(FramelessRegions, ADragMovesTheRegionsEdgesAndNeverGoesBelowTheMinimum)
{
	// QRect's right and bottom are inclusive, so this rectangle ends at (899, 699). Rows built
	// from two points use those corners to show that the edges opposite the dragged ones stay put.
	const QRect start(100, 100, 800, 600);
	// The geometry follows the distance from this point, not the pointer itself: a left border
	// pulled to x = 450 is 50 to the left, so the left edge goes from 100 to 50 and the width from
	// 800 to 850. The pointer's y plays no part there.
	const QPoint press(500, 500);
	const struct {
		int region;
		QPoint current;
		// Matters once the minimum is reached. Dragging the left top corner by 900 both ways
		// expects the window to stay at its current (300, 280); working from the start rectangle's
		// right and bottom edges would give (366, 354) instead.
		QRect currentGeometry;
		QRect expected;
	} cases[] = {
	    {kLeftTop, {490, 480}, start, QRect(QPoint(90, 80), QPoint(899, 699))},
	    {kTopBorder, {520, 480}, start, QRect(QPoint(100, 80), QPoint(899, 699))},
	    {kRightTop, {530, 490}, start, QRect(QPoint(100, 90), QPoint(929, 699))},
	    {kRightBorder, {530, 490}, start, QRect(100, 100, 830, 600)},
	    {kRightBottom, {510, 520}, start, QRect(100, 100, 810, 620)},
	    {kBottomBorder, {510, 520}, start, QRect(100, 100, 800, 620)},
	    {kLeftBottom, {490, 520}, start, QRect(90, 100, 810, 620)},
	    {kLeftBorder, {450, 0}, start, QRect(50, 100, 850, 600)},
	    /* The left edge dragged far right: 534 wide at the window's current left. */
	    {kLeftBorder, {900, 500}, QRect(366, 100, 534, 600), QRect(366, 100, 534, 600)},
	    /* A corner dragged far inwards: never below 534 x 346. */
	    {kRightBottom, {-400, -400}, QRect(100, 100, 600, 400), QRect(100, 100, 534, 346)},
	    {kLeftTop, {1400, 1400}, QRect(300, 280, 534, 346), QRect(300, 280, 534, 346)},
	    {kNone, {0, 0}, start, start},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.region);
		EXPECT_EQ(DragGeometry(c.region, start, press, c.current, c.currentGeometry),
			  c.expected);
	}
}

TEST(ItemTransforms, RotationStaysWithinATurnAndFitFollowsTheQuarterTurns)
{
	// A sum that reaches a full turn in either direction wraps, so 270 + 90 gives 0 and 350 + 90 =
	// 440 gives 80. Negative angles within the turn keep their sign: 0 - 90 stays -90 and does not
	// become 270.
	EXPECT_EQ(StepRotation(270.0f, 90.0f), 0.0f);
	EXPECT_EQ(StepRotation(-270.0f, -90.0f), 0.0f);
	EXPECT_EQ(StepRotation(180.0f, 90.0f), 270.0f);
	EXPECT_EQ(StepRotation(0.0f, -90.0f), -90.0f);
	EXPECT_EQ(StepRotation(350.0f, 90.0f), 80.0f);

	const struct {
		float rotation;
		zub_bounds_type type;
		// Follows the angle as given, so -90 and 270 are separate cases although they look the
		// same on screen: the first expects 9, the second 6. An angle that is no quarter turn,
		// such as 45, gets the values of the unrotated item.
		uint32_t alignment;
		// The bounds are in the item's own axes, so a sideways item needs the 1280 x 720 canvas
		// swapped to 720 x 1280 to fill it; a half turn needs no swap.
		float boundsX, boundsY;
	} cases[] = {
	    {0.0f, ZUB_BOUNDS_SCALE_INNER, 5, 1280, 720},
	    {90.0f, ZUB_BOUNDS_SCALE_INNER, 9, 720, 1280},
	    {-90.0f, ZUB_BOUNDS_STRETCH, 9, 720, 1280},
	    {180.0f, ZUB_BOUNDS_STRETCH, 10, 1280, 720},
	    {270.0f, ZUB_BOUNDS_SCALE_INNER, 6, 720, 1280},
	    {45.0f, ZUB_BOUNDS_SCALE_INNER, 5, 1280, 720},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.rotation);
		const zub_transform_info info = FitTransform(c.rotation, c.type, 1280, 720);
		EXPECT_EQ(info.pos.x, 0.0f);
		EXPECT_EQ(info.pos.y, 0.0f);
		EXPECT_EQ(info.rot, c.rotation);
		EXPECT_EQ(info.scale.x, 1.0f);
		EXPECT_EQ(info.scale.y, 1.0f);
		EXPECT_EQ(info.bounds_type, c.type);
		EXPECT_EQ(info.bounds_alignment, 0u);
		EXPECT_EQ(info.alignment, c.alignment);
		EXPECT_EQ(info.bounds.x, c.boundsX);
		EXPECT_EQ(info.bounds.y, c.boundsY);
	}

	// Reset drops the bounds altogether instead of fitting the item again, and returns to the
	// alignment of an unrotated item.
	const zub_transform_info reset = ResetTransform();
	EXPECT_EQ(reset.alignment, 5u);
	EXPECT_EQ(reset.bounds_type, ZUB_BOUNDS_NONE);
	EXPECT_EQ(reset.scale.x, 1.0f);
	EXPECT_EQ(reset.rot, 0.0f);
}

TEST(ItemTransforms, CentringMovesTheBoxCentreAndKeepsThePositionOnTheOtherAxis)
{
	// The four inputs differ on purpose, so a mix-up shows in the result. The box is 200 x 100;
	// centring by the 400 x 200 bounds would give (440, 260) instead of (540, 310), and an axis
	// that is kept must return pos, 110 or 60, not the box corner's 100 or 50.
	vec2 lo, hi, bounds, pos;
	vec2_set(&lo, 100.0f, 50.0f);
	vec2_set(&hi, 300.0f, 150.0f);
	vec2_set(&bounds, 400.0f, 200.0f);
	vec2_set(&pos, 110.0f, 60.0f);
	const struct {
		int kind;
		float x, y;
	} cases[] = {
	    {0, 540.0f, 310.0f}, /* centre (640, 360) - half the box (100, 50) */
	    {1, 110.0f, 310.0f}, /* x is the position's */
	    {2, 540.0f, 60.0f},  /* y is the position's */
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.kind);
		const vec2 tl = CenteredTopLeft(c.kind, 1280, 720, bounds, lo, hi, pos);
		EXPECT_FLOAT_EQ(tl.x, c.x);
		EXPECT_FLOAT_EQ(tl.y, c.y);
	}
}

TEST(ItemTransforms, TheBattlePreviewPutsTheLocalCanvasLeftOfTheMiddleAndTheRemoteBesideIt)
{
	// At this scale the 704 x 1280 canvas becomes 533.5 x 970, and the width is cut to 533. Its
	// left edge is 960 - 533.5, cut to 426, and the remote rectangle begins where the canvas ends:
	// 426 + 533 = 959.
	const PkResize fit = FitPreviewForPkResize(704, 1280, 1920, 1080);
	EXPECT_FLOAT_EQ(fit.geometry.scale, 0.7578125f);
	EXPECT_EQ(fit.geometry.x, 426);
	EXPECT_EQ(fit.geometry.y, 10);
	EXPECT_EQ(fit.remoteRect.x, 959);
	EXPECT_EQ(fit.remoteRect.y, 10);
	EXPECT_EQ(fit.remoteRect.width, 533);
	EXPECT_EQ(fit.remoteRect.height, 970);

	/* A wide, low preview: the width decides the scale, the canvas starts above the
	 * preview and the remote rectangle is clipped at the top. */
	const PkResize low = FitPreviewForPkResize(704, 1280, 2000, 100);
	EXPECT_LT(low.geometry.y, 0);
	EXPECT_EQ(low.remoteRect.y, 0);
	// The canvas's y is negative here, so adding it takes the part above the preview off the
	// scaled height and leaves the remote rectangle only what remains below the top edge.
	EXPECT_EQ(low.remoteRect.height, (int)(low.geometry.scale * 1280) + low.geometry.y);

	int x = 0, y = 0;
	// The place comes back through the last two arguments. The expected values agree with x = 100
	// + 250 + 426 = 776 and y = 50 + 53 + (600 - 80) / 2 = 363.
	GiftBannerPosition(100, 50, 250, 53, 426, 600, 80, x, y);
	EXPECT_EQ(x, 776);
	EXPECT_EQ(y, 363);
}
