/* The preview canvas's geometry without an application object: canvas and item snapping,
 * resize snapping, the aspect clamp, crop limits, the rubber band's touch tests, the
 * handle pick order, pointer mapping and the layout-rescaling table. */
#include "preview-geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace preview;

namespace
{

vec2 V(float x, float y)
{
	vec2 v;
	vec2_set(&v, x, y);
	return v;
}

Box B(float x1, float y1, float x2, float y2)
{
	return Box{V(x1, y1), V(x2, y2)};
}

/* The box transform of an axis-aligned w x h item at (x, y). */
matrix4 ItemBox(float x, float y, float w, float h)
{
	matrix4 m;
	matrix4_identity(&m);
	vec4_set(&m.x, w, 0.0f, 0.0f, 0.0f);
	vec4_set(&m.y, 0.0f, h, 0.0f, 0.0f);
	vec4_set(&m.t, x, y, 0.0f, 1.0f);
	return m;
}

SnapSettings WithCenter()
{
	SnapSettings s;
	s.center = true;
	return s;
}

} // namespace

TEST(PreviewSnap, CanvasOffsetTable)
{
	struct Case {
		const char *what;
		Box box;
		SnapSettings settings;
		float scale;
		vec2 expected;
	};
	SnapSettings off;
	off.enabled = false;
	SnapSettings noScreen;
	noScreen.screen = false;
	const Case cases[] = {
	    {"left edge within 10 preview pixels lands on it",
	     B(5, 300, 105, 400),
	     {},
	     1.0f,
	     V(-5, 0)},
	    {"left edge beyond the distance stays", B(15, 300, 115, 400), {}, 1.0f, V(0, 0)},
	    {"right edge snaps to the canvas width", B(1175, 300, 1275, 400), {}, 1.0f, V(5, 0)},
	    {"right edge only when the left did not snap",
	     B(5, 300, 1275, 400),
	     {},
	     1.0f,
	     V(-5, 0)},
	    {"distance is in preview pixels: at scale 0.5 it is 20 units",
	     B(15, 300, 115, 400),
	     {},
	     0.5f,
	     V(-15, 0)},
	    {"top and bottom", B(300, -4, 400, 96), {}, 1.0f, V(0, 4)},
	    {"bottom", B(300, 620, 400, 713), {}, 1.0f, V(0, 7)},
	    {"centre snapping is off by default", B(585, 300, 685, 400), {}, 1.0f, V(0, 0)},
	    {"centre snapping when on", B(585, 300, 685, 400), WithCenter(), 1.0f, V(5, 0)},
	    {"centre wins over an edge", B(8, 300, 1270, 400), WithCenter(), 1.0f, V(1, 0)},
	    {"no centre for a selection within the distance of the width", B(2, 300, 1277, 400),
	     WithCenter(), 1.0f, V(-2, 0)},
	    {"snapping off", B(5, -4, 105, 96), off, 1.0f, V(0, 0)},
	    {"screen snapping off", B(5, -4, 105, 96), noScreen, 1.0f, V(0, 0)},
	};
	for (const Case &c : cases) {
		const vec2 o = CanvasSnapOffset(c.box.tl, c.box.br, 1280, 720, c.settings, c.scale);
		EXPECT_NEAR(o.x, c.expected.x, 1e-4) << c.what;
		EXPECT_NEAR(o.y, c.expected.y, 1e-4) << c.what;
	}
}

TEST(PreviewSnap, MoveStepSnapsToCanvasAndItemEdges)
{
	/* The selection at x 8..108, y 300..400 moves 3 left: x lands on the canvas edge,
	 * y on the top of an item below it that it overlaps horizontally. */
	const Box selection = B(8, 300, 108, 400);
	const std::vector<Box> others = {B(500, 100, 600, 200), B(0, 405, 300, 500),
					 B(0, 407, 300, 500)};
	struct Case {
		const char *what;
		SnapSettings settings;
		bool itemsToo;
		vec2 expected;
	};
	SnapSettings noSource;
	noSource.source = false;
	SnapSettings off;
	off.enabled = false;
	const Case cases[] = {
	    {"x on the canvas, y on the first item edge found", {}, true, V(-8, 5)},
	    {"item snapping off: the canvas only", noSource, true, V(-8, 0)},
	    {"no items: the canvas only", {}, false, V(-8, 0)},
	    {"snapping off: the step as it was", off, true, V(-3, 0)},
	};
	for (const Case &c : cases) {
		const vec2 step =
		    SnapMoveStep(V(-3, 0), selection, c.itemsToo ? others : std::vector<Box>{},
				 1280, 720, c.settings, 1.0f);
		EXPECT_NEAR(step.x, c.expected.x, 1e-4) << c.what;
		EXPECT_NEAR(step.y, c.expected.y, 1e-4) << c.what;
	}

	/* An axis that the canvas snapped is not snapped to an item: the item's right edge at
	 * x 4 is nearer than the canvas but ignored. */
	const vec2 step =
	    SnapMoveStep(V(-3, 0), selection, {B(-100, 350, 4, 380)}, 1280, 720, {}, 1.0f);
	EXPECT_NEAR(step.x, -8, 1e-4);
	/* Items that do not overlap on the other axis are ignored. */
	const vec2 apart = SnapMoveStep(V(0, 0), B(400, 300, 500, 400), {B(505, 0, 600, 100)}, 1280,
					720, {}, 1.0f);
	EXPECT_NEAR(apart.x, 0, 1e-4);
}

TEST(PreviewSnap, ResizeSnapsTheDraggedEdgeOnly)
{
	matrix4 toCanvas, toItem;
	matrix4_identity(&toCanvas);
	vec4_set(&toCanvas.t, 100.0f, 50.0f, 0.0f, 1.0f);
	matrix4_inv(&toItem, &toCanvas);

	/* The right edge at canvas x 1274 snaps to 1280; the left edge stays. */
	vec2 tl = V(0, 0), br = V(1174, 100);
	SnapResize(tl, br, kHandleRight, toCanvas, toItem, 1280, 720, {}, 1.0f);
	EXPECT_NEAR(br.x, 1180, 1e-3);
	EXPECT_NEAR(tl.x, 0, 1e-3);

	/* A left handle near the canvas edge moves tl only. */
	tl = V(-95, 0);
	br = V(300, 100);
	SnapResize(tl, br, kHandleLeft | kHandleTop, toCanvas, toItem, 1280, 720, {}, 1.0f);
	EXPECT_NEAR(tl.x, -100, 1e-3);
	EXPECT_NEAR(br.x, 300, 1e-3);

	/* The bottom handle does not move x even when x is near an edge. */
	tl = V(-95, 0);
	br = V(300, 665);
	SnapResize(tl, br, kHandleBottom, toCanvas, toItem, 1280, 720, {}, 1.0f);
	EXPECT_NEAR(tl.x, -95, 1e-3);
	EXPECT_NEAR(br.y, 670, 1e-3);
}

TEST(PreviewResize, AspectClampKeepsSigns)
{
	struct Case {
		const char *what;
		uint32_t handle;
		vec2 size;
		vec2 expected;
	};
	const Case cases[] = {
	    {"corner, too narrow: width follows height", kHandleBottom | kHandleRight, V(160, 200),
	     V(356, 200)},
	    {"corner, too wide: height follows width", kHandleBottom | kHandleRight, V(400, 90),
	     V(400, 225)},
	    {"corner, both negative stay negative", kHandleBottom | kHandleRight, V(-160, -200),
	     V(-356, -200)},
	    {"corner, opposite signs stay opposite", kHandleBottom | kHandleRight, V(400, -90),
	     V(160, -90)},
	    {"top centre: width from height", kHandleTop, V(10, 90), V(160, 90)},
	    {"left centre: height from width, signs kept opposite", kHandleLeft, V(-160, 50),
	     V(-160, 90)},
	};
	for (const Case &c : cases) {
		vec2 tl = V(0, 0), br = c.size, size = c.size;
		ClampToAspect(tl, br, size, V(16, 9), c.handle);
		EXPECT_FLOAT_EQ(size.x, c.expected.x) << c.what;
		EXPECT_FLOAT_EQ(size.y, c.expected.y) << c.what;
	}

	/* The dragged edges move to match: a top-left corner keeps br. */
	vec2 tl = V(40, 100), br = V(200, 300), size = V(160, 200);
	ClampToAspect(tl, br, size, V(16, 9), kHandleTop | kHandleLeft);
	EXPECT_FLOAT_EQ(tl.x, 200 - 356);
	EXPECT_FLOAT_EQ(br.x, 200);
	EXPECT_FLOAT_EQ(tl.y, 100);
}

TEST(PreviewResize, ItemsWithoutSizeStayAsTheyAre)
{
	const zub_sceneitem_crop none = {};
	ResizeResult out;
	/* The aspect clamp by default; Shift frees it. */
	ASSERT_TRUE(ResizeItem(V(0, 0), V(300, 100), kHandleBottom | kHandleRight, V(200, 100),
			       none, false, false, out));
	EXPECT_FLOAT_EQ(out.scale.x, 1.5f);
	EXPECT_FLOAT_EQ(out.scale.y, 1.5f);
	ASSERT_TRUE(ResizeItem(V(0, 0), V(300, 100), kHandleBottom | kHandleRight, V(200, 100),
			       none, false, true, out));
	EXPECT_FLOAT_EQ(out.scale.x, 1.5f);
	EXPECT_FLOAT_EQ(out.scale.y, 1.0f);
	/* With bounds it is the other way round, and the bounds are the absolute size. */
	ASSERT_TRUE(ResizeItem(V(0, 0), V(-300, 100), kHandleBottom | kHandleRight, V(200, 100),
			       none, true, false, out));
	EXPECT_FLOAT_EQ(out.bounds.x, 300.0f);
	EXPECT_FLOAT_EQ(out.bounds.y, 100.0f);

	/* No size yet, or a crop that leaves nothing: left alone instead of NaN or infinite
	 * values. */
	EXPECT_FALSE(
	    ResizeItem(V(0, 0), V(300, 100), kHandleRight, V(0, 0), none, false, true, out));
	EXPECT_FALSE(
	    ResizeItem(V(0, 0), V(300, 100), kHandleRight, V(0, 0), none, true, true, out));
	const zub_sceneitem_crop all = {100, 0, 100, 0};
	EXPECT_FALSE(
	    ResizeItem(V(0, 0), V(300, 100), kHandleRight, V(200, 100), all, false, true, out));
}

TEST(PreviewCrop, LimitsTable)
{
	struct Case {
		const char *what;
		uint32_t handle;
		vec2 p;
		zub_sceneitem_crop start;
		vec2 scale;
		zub_sceneitem_crop expected;
	};
	const Case cases[] = {
	    {"right edge stops two source pixels before the left",
	     kHandleRight,
	     V(1, 50),
	     {0, 0, 0, 0},
	     V(1, 1),
	     {0, 0, 198, 0}},
	    {"left edge stops two pixels before the right",
	     kHandleLeft,
	     V(250, 50),
	     {0, 0, 0, 0},
	     V(1, 1),
	     {198, 0, 0, 0}},
	    {"left edge cannot go past the uncropped source",
	     kHandleLeft,
	     V(-50, 50),
	     {0, 0, 0, 0},
	     V(1, 1),
	     {0, 0, 0, 0}},
	    {"a cropped left edge opens up to the source edge",
	     kHandleLeft,
	     V(-50, 50),
	     {20, 0, 0, 0},
	     V(1, 1),
	     {0, 0, 0, 0}},
	    {"crop counts source pixels at scale 2",
	     kHandleLeft,
	     V(199, 50),
	     {0, 0, 0, 0},
	     V(2, 2),
	     {98, 0, 0, 0}},
	    {"bottom handle crops the bottom",
	     kHandleBottom,
	     V(10, 60),
	     {0, 0, 0, 0},
	     V(1, 1),
	     {0, 0, 0, 40}},
	    {"top left corner crops two sides",
	     kHandleTop | kHandleLeft,
	     V(30, 10),
	     {0, 0, 0, 0},
	     V(1, 1),
	     {30, 10, 0, 0}},
	};
	for (const Case &c : cases) {
		CropResult out;
		ASSERT_TRUE(CropItem(c.p, V(200, 100), c.start, c.scale, c.handle,
				     ZUB_ALIGN_LEFT | ZUB_ALIGN_TOP, out))
		    << c.what;
		EXPECT_EQ(out.crop.left, c.expected.left) << c.what;
		EXPECT_EQ(out.crop.top, c.expected.top) << c.what;
		EXPECT_EQ(out.crop.right, c.expected.right) << c.what;
		EXPECT_EQ(out.crop.bottom, c.expected.bottom) << c.what;
	}

	/* A top-left aligned item cropped on the left moves its anchor to the new edge; a
	 * right crop leaves it. */
	CropResult out;
	ASSERT_TRUE(CropItem(V(30, 50), V(200, 100), {}, V(1, 1), kHandleLeft,
			     ZUB_ALIGN_LEFT | ZUB_ALIGN_TOP, out));
	EXPECT_FLOAT_EQ(out.pos.x, 30);
	EXPECT_FLOAT_EQ(out.pos.y, 0);
	ASSERT_TRUE(
	    CropItem(V(150, 50), V(200, 100), {}, V(1, 1), kHandleRight, ZUB_ALIGN_CENTER, out));
	EXPECT_FLOAT_EQ(out.pos.x, 100);
	EXPECT_FLOAT_EQ(out.pos.y, 50);

	/* A flat scale would divide by zero: the item is left as it is. */
	EXPECT_FALSE(CropItem(V(30, 50), V(0, 100), {}, V(0, 1), kHandleLeft, 0, out));
	EXPECT_FALSE(CropItem(V(30, 50), V(200, 0), {}, V(1, 0), kHandleTop, 0, out));
}

TEST(PreviewRubberBand, TouchTests)
{
	const matrix4 item = ItemBox(100, 100, 100, 100);
	struct Case {
		const char *what;
		vec2 press, pos;
		bool touched;
	};
	const Case cases[] = {
	    {"pointer inside the item", V(0, 0), V(150, 150), true},
	    {"an item corner strictly inside the band", V(110, 110), V(90, 90), true},
	    {"the centre inside the band", V(140, 140), V(160, 160), true},
	    {"an edge crossing the band's edges", V(50, 120), V(250, 130), true},
	    {"a band beside the item", V(210, 100), V(300, 200), false},
	    {"a band edge collinear with the item's top edge", V(120, 100), V(180, 90), false},
	    {"corners meeting count as crossing (a zero product is the negative side)", V(200, 200),
	     V(260, 260), true},
	    {"a band just off the corner", V(201, 201), V(260, 260), false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(RubberBandTouches(item, c.press, c.pos), c.touched) << c.what;

	EXPECT_TRUE(SegmentsCross(V(0, 0), V(10, 10), V(0, 10), V(10, 0)));
	EXPECT_FALSE(SegmentsCross(V(0, 0), V(10, 0), V(5, 0), V(15, 0))) << "collinear";
	EXPECT_FALSE(SegmentsCross(V(0, 0), V(10, 0), V(0, 5), V(10, 5))) << "parallel";
}

TEST(PreviewHandles, PickOrderAndRadius)
{
	const matrix4 box = ItemBox(0, 0, 100, 100);
	vec2 points[8];
	for (int i = 0; i < 8; i++) {
		vec3 p, out;
		vec3_set(&p, kHandles[i].x, kHandles[i].y, 0.0f);
		vec3_transform(&out, &p, &box);
		points[i] = V(out.x, out.y);
	}
	const uint32_t codes[8] = {5, 4, 6, 1, 2, 9, 8, 10};
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(kHandles[i].code, codes[i]);

	struct Case {
		vec2 point;
		float radius;
		int index;
	};
	const Case cases[] = {
	    {V(3, 3), 6, 0},    {V(50, 2), 6, 1}, {V(97, 99), 6, 7}, {V(0, 53), 6, 3},
	    {V(50, 50), 6, -1}, {V(6, 0), 6, -1}, /* at the radius: not below it */
	    {V(25, 0), 60, 0}, /* equally near top left and top centre: the first */
	    {V(30, 0), 60, 1}, /* the nearest within the radius wins */
	};
	for (const Case &c : cases)
		EXPECT_EQ(NearestHandle(points, c.point, c.radius), c.index)
		    << c.point.x << "," << c.point.y;
}

TEST(PreviewMapping, PointerAndBoxTests)
{
	CanvasPlacement pl;
	pl.canvasOriginX = 30;
	pl.canvasOriginY = 60;
	pl.canvasScale = 0.75f;
	pl.pixelRatio = 1.5;
	const vec2 p = WidgetToCanvas(100, 140, pl);
	EXPECT_FLOAT_EQ(p.x, 160);
	EXPECT_FLOAT_EQ(p.y, 200);

	EXPECT_TRUE(PointInBox(ItemBox(10, 10, 20, 20), V(20, 30)));
	EXPECT_FALSE(PointInBox(ItemBox(10, 10, 20, 20), V(31, 20)));
	EXPECT_FALSE(PointInBox(ItemBox(10, 10, 0, 0), V(10, 10))) << "a 0 x 0 item is never hit";
	EXPECT_TRUE(BoxInvertible(ItemBox(10, 10, 20, 20)));
	EXPECT_FALSE(BoxInvertible(ItemBox(10, 10, 0, 0)));
	EXPECT_FALSE(BoxInvertible(ItemBox(10, 10, 200, 0)));
}

TEST(PreviewLayout, ScaleTableInSinglePrecision)
{
	LayoutScaleRecord r;
	r.targetScale = 0.75f;
	r.sourceScale = 1.5f;
	r.heightFactor = 1.2f;
	r.offsetX = 100;

	struct Case {
		float v;
		float into;
	};
	/* v / 1.5 * 0.75 / 1.2, each step in float. */
	const Case scales[] = {{300.0f, 125.0f}, {1.0f, 0.41666666f}, {0.5f, 0.20833333f}};
	for (const Case &c : scales) {
		EXPECT_FLOAT_EQ(ScaleIntoLayout(c.v, r), c.into);
		EXPECT_FLOAT_EQ(ScaleOutOfLayout(ScaleIntoLayout(c.v, r), r), c.v);
	}
	/* Positions: the offset comes off before scaling on the way in and back on after it
	 * on the way out, each rounded. */
	EXPECT_FLOAT_EQ(PosXIntoLayout(400.0f, r), 125.0f);
	EXPECT_FLOAT_EQ(PosXIntoLayout(101.0f, r), 0.0f);
	EXPECT_FLOAT_EQ(PosYIntoLayout(300.0f, r), 125.0f);
	EXPECT_FLOAT_EQ(PosXOutOfLayout(125.0f, r), 400.0f);
	EXPECT_FLOAT_EQ(PosYOutOfLayout(125.0f, r), 300.0f);
	/* Single precision decides the rounding: 0.1f steps land below the half. */
	r.targetScale = 1.0f;
	r.sourceScale = 0.1f;
	r.heightFactor = 1.0f;
	r.offsetX = 0;
	EXPECT_FLOAT_EQ(PosYIntoLayout(0.25f, r), std::round(0.25f / 0.1f));
}
