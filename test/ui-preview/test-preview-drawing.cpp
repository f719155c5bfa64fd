/* The preview's drawing passes on screen (screenshots of the harness canvas under Xvfb
 * through Mesa): the selected frame and its eight handles, the hover frame, green edges on
 * cropped sides only, the rubber band's fill and border, the overflow pattern outside the
 * canvas only, nothing while locked, and nothing for an item without size.
 *
 * The canvas is drawn at 0.75 device pixels per canvas unit; frames and edges are 2
 * device pixels wide inside the item, handles 8 x 8 centred on the box's points. */
#include "harness-test.h"

#include <set>

namespace
{

using namespace harnesstest;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

zub_sceneitem_t *Item(const char *name)
{
	return Harness().Item(name);
}

/* Device pixel of the canvas window at canvas point (x, y) moved by (dx, dy) device
 * pixels. */
uint32_t At(const x11test::xwd_image &image, float x, float y, int dx = 0, int dy = 0)
{
	const CanvasPlacement pl = Harness().GetCanvasPlacement();
	return DevicePixel(image, (int)std::lround(pl.canvasOriginX + x * pl.canvasScale) + dx,
			   (int)std::lround(pl.canvasOriginY + y * pl.canvasScale) + dy);
}

/* (0, 0.5, 1): the renderer blends in linear light and writes sRGB, so half green shows
 * as 0xBB (or 0x80 where no conversion happens). */
bool IsHoverBlue(uint32_t p)
{
	const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
	return r < 8 && ((g >= 124 && g <= 132) || (g >= 183 && g <= 191)) && b > 247;
}

bool IsGrey(uint32_t p)
{
	const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
	return r == g && g == b;
}

} // namespace

TEST(PreviewDrawing, SelectedFrameAndEightHandles)
{
	SelectOnly({"Picture"});
	const auto image = Screenshot();
	/* The frame on each side, inside the box (Picture: 800..1120 x 100..280). */
	EXPECT_EQ(At(image, 800, 150, 0), kRed);
	EXPECT_EQ(At(image, 800, 150, 1), kRed);
	EXPECT_NE(At(image, 800, 150, 3), kRed) << "two pixels wide";
	EXPECT_EQ(At(image, 900, 100, 0, 1), kRed);
	EXPECT_EQ(At(image, 1120, 150, -1), kRed);
	EXPECT_EQ(At(image, 900, 280, 0, -1), kRed);

	/* Eight handles: red 3 pixels outside the box at each point, not 5 pixels away. */
	const float xs[3] = {800, 960, 1120}, ys[3] = {100, 190, 280};
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (i == 1 && j == 1)
				continue;
			const int dx = i == 0 ? -3 : i == 2 ? 3 : 0;
			const int dy = j == 0 ? -3 : j == 2 ? 3 : 0;
			EXPECT_EQ(At(image, xs[i], ys[j], dx, dy), kRed) << i << "," << j;
			EXPECT_NE(At(image, xs[i], ys[j], dx * 2 + (dx > 0) - (dx < 0),
				     dy * 2 + (dy > 0) - (dy < 0)),
				  kRed)
			    << i << "," << j;
		}
	}
	/* Not selected: no frame. */
	EXPECT_NE(At(image, 100, 200), kRed);
}

TEST(PreviewDrawing, HoverFrameCropEdgesAndTheZeroSizeItem)
{
	SelectOnly({});
	MoveTo(960, 190);
	auto image = Screenshot();
	for (auto p : {At(image, 800, 150), At(image, 1120, 150, -1), At(image, 900, 100),
		       At(image, 900, 280, 0, -1)})
		EXPECT_TRUE(IsHoverBlue(p)) << std::hex << p;

	/* Cropped on the right and selected: green only on that side, red elsewhere; the
	 * same hovered and not selected: blue all round. */
	zub_sceneitem_crop crop = {0, 0, 100, 0};
	zub_sceneitem_set_crop(Item("Picture"), &crop);
	zub_sceneitem_select(Item("Picture"), true);
	image = Screenshot();
	/* 640 - 100 cropped source pixels at 0.5: the right edge is at 1070. */
	EXPECT_EQ(At(image, 1070, 150, -2), kGreen);
	EXPECT_EQ(At(image, 800, 150), kRed);
	EXPECT_EQ(At(image, 900, 100, 0, 1), kRed);
	EXPECT_EQ(At(image, 900, 280, 0, -1), kRed);

	zub_sceneitem_select(Item("Picture"), false);
	MoveTo(900, 200);
	image = Screenshot();
	EXPECT_TRUE(IsHoverBlue(At(image, 1070, 150, -2))) << std::hex << At(image, 1070, 150, -2);
	EXPECT_TRUE(IsHoverBlue(At(image, 800, 150))) << std::hex << At(image, 800, 150);

	/* A selected item without size: nothing around its point. */
	SelectOnly({"Empty"});
	MoveTo(640, 700);
	image = Screenshot();
	for (int dy = -6; dy <= 6; dy++)
		for (int dx = -6; dx <= 6; dx++)
			EXPECT_NE(At(image, 600, 600, dx, dy), kRed);
}

TEST(PreviewDrawing, RubberBandFillAndBorder)
{
	SelectOnly({});
	MoveTo(500, 400);
	XDo({"mousedown", "1"});
	MoveTo(550, 450);
	MoveTo(600, 500);
	const auto image = Screenshot();
	XDo({"mouseup", "1"});

	const uint32_t border = At(image, 500, 450, 0, 0);
	EXPECT_EQ(border, 0xFFFFFFu) << std::hex << border;
	const uint32_t inside = At(image, 550, 450);
	const uint32_t outside = At(image, 650, 450);
	/* Half of 0.7 grey over the background: every channel between the background's and
	 * the fill's, and nearer to each other than the background's are. */
	for (int shift : {16, 8, 0}) {
		const int in = inside >> shift & 0xFF, bg = outside >> shift & 0xFF;
		EXPECT_GT(in, bg + 20) << std::hex << inside << " over " << outside;
		EXPECT_LT(in, 230) << std::hex << inside;
	}
	const int spreadIn = (int)(inside & 0xFF) - (int)(inside >> 16 & 0xFF);
	const int spreadBg = (int)(outside & 0xFF) - (int)(outside >> 16 & 0xFF);
	EXPECT_LT(std::abs(spreadIn), std::abs(spreadBg));
}

TEST(PreviewDrawing, OverflowOutsideTheCanvasOnlyAndNothingWhileLocked)
{
	/* "Upper" pokes 100 units above the canvas; the harness window shows 30 device pixels
	 * (40 units) of the area above. */
	vec2 pos;
	vec2_set(&pos, 200, -100);
	zub_sceneitem_set_pos(Item("Upper"), &pos);
	SelectOnly({"Upper"});
	MoveTo(640, 700);
	auto image = Screenshot();

	/* Two shades of grey alternate along a row (the stripes). */
	std::set<uint32_t> shades;
	int patterned = 0;
	for (int x = 220; x < 380; x += 4) {
		const uint32_t p = At(image, (float)x, -20);
		if (IsGrey(p) && p != 0x121212) {
			patterned++;
			shades.insert(p);
		}
	}
	EXPECT_GT(patterned, 30) << "the pattern above the canvas";
	EXPECT_GE(shades.size(), 2u);
	EXPECT_EQ(At(image, 700, -20), 0x121212u) << "no pattern beside the item";
	const uint32_t inside = At(image, 300, 50);
	EXPECT_FALSE(IsGrey(inside)) << "the scene covers the pattern inside the canvas";

	/* Locked: neither overflow nor frames. */
	Harness().previewCanvas->locked = true;
	image = Screenshot();
	EXPECT_EQ(At(image, 300, -20), 0x121212u);
	EXPECT_NE(At(image, 200, 50, 0), kRed);
	EXPECT_NE(At(image, 400, 50, -1), kRed);
	Harness().previewCanvas->locked = false;
}
