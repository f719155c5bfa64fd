/* Editing in the preview with real X events (xdotool) against the studio harness: click
 * and Ctrl-click selection, the item below a selected one, dragging with and without
 * snapping, corner resizing with the aspect kept or freed, cropping with Alt, rubber bands
 * with Alt, Ctrl and Shift, locked items and the locked canvas, panning and wheel zoom in
 * fixed zoom, and the empty panel's buttons.
 *
 * The harness scene (canvas units, 1280 x 720, shown at 0.75): a locked background,
 * "Lower" 100..300 x 100..300 under "Upper" 200..400 x 150..350, "Picture" 800..1120 x
 * 100..280, "Group" of "GroupA" 100..200 and "GroupB" 250..350 x 450..550, "Bounded"
 * 800..1000 x 450..550 (stretched to its bounds) and "Empty" (no size) at 600, 600. */
#include "harness-test.h"

#include <QSignalSpy>
#include <QToolButton>

#include <set>

namespace
{

using namespace harnesstest;

zub_sceneitem_t *Item(const char *name)
{
	zub_sceneitem_t *item = Harness().Item(name);
	EXPECT_NE(item, nullptr) << name;
	return item;
}

bool Selected(const char *name)
{
	return zub_sceneitem_selected(Item(name));
}

/* The names of the selected items of the scene, group members included. */
std::set<std::string> SelectedNames()
{
	std::set<std::string> names;
	auto collect = [](zub_scene_t *, zub_sceneitem_t *item, void *param) -> bool {
		auto *out = static_cast<std::set<std::string> *>(param);
		if (zub_sceneitem_selected(item))
			out->insert(zub_source_get_name(zub_sceneitem_get_source(item)));
		return true;
	};
	zub_scene_enum_items(Harness().Scene(), collect, &names);
	zub_sceneitem_group_enum_items(Item("Group"), collect, &names);
	return names;
}

vec2 Pos(const char *name)
{
	vec2 pos;
	zub_sceneitem_get_pos(Item(name), &pos);
	return pos;
}

vec2 Scale(const char *name)
{
	vec2 scale;
	zub_sceneitem_get_scale(Item(name), &scale);
	return scale;
}

vec2 Bounds(const char *name)
{
	vec2 bounds;
	zub_sceneitem_get_bounds(Item(name), &bounds);
	return bounds;
}

} // namespace

TEST(PreviewEditing, ClickOnEmptySpaceDeselectsAllButNotWithCtrl)
{
	SelectOnly({"Lower", "Picture"});
	Click(600, 360, {"ctrl"});
	EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Lower", "Picture"}));
	Click(600, 360);
	EXPECT_TRUE(SelectedNames().empty());

	/* Ctrl-click flips one item and keeps the others. */
	SelectOnly({"Lower"});
	Click(900, 150, {"ctrl"});
	EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Lower", "Picture"}));
	Click(900, 150, {"ctrl"});
	EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Lower"}));
}

TEST(PreviewEditing, ClickOnASelectedCoveringItemSelectsTheOneBelow)
{
	SelectOnly({});
	Click(260, 200);
	EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Upper"}));
	Click(260, 200);
	EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Lower"}));
	Click(260, 200);
	EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Upper"}));
}

TEST(PreviewEditing, DraggingAnUnselectedItemSelectsAndMovesItSnapped)
{
	SelectOnly({"Lower"});
	/* Its right edge ends at 1276, within the snap distance of the canvas edge. */
	Drag(900, 500, 1176, 500);
	EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Bounded"}));
	EXPECT_FLOAT_EQ(Pos("Bounded").x, 1080);
	EXPECT_FLOAT_EQ(Pos("Bounded").y, 450);

	/* With Ctrl the move is not snapped. */
	SelectOnly({});
	Drag(900, 150, 900 - 796, 150, {"ctrl"});
	EXPECT_TRUE(Selected("Picture"));
	EXPECT_FLOAT_EQ(Pos("Picture").x, 4);

	/* Without Ctrl the same move lands on the canvas's left edge. */
	Drag(104, 150, 100, 150);
	EXPECT_FLOAT_EQ(Pos("Picture").x, 0);
}

TEST(PreviewEditing, CornerResizeKeepsTheAspectShiftFreesIt)
{
	SelectOnly({"Lower"});
	Drag(300, 300, 400, 340);
	EXPECT_FLOAT_EQ(Scale("Lower").x, 1.5f);
	EXPECT_FLOAT_EQ(Scale("Lower").y, 1.5f);
	EXPECT_FLOAT_EQ(Pos("Lower").x, 100);

	SelectOnly({"Lower"});
	Drag(400, 400, 500, 360, {"shift"});
	EXPECT_FLOAT_EQ(Scale("Lower").x, 2.0f);
	EXPECT_FLOAT_EQ(Scale("Lower").y, 1.3f);

	/* An item with bounds follows the pointer freely, and keeps its source's aspect with
	 * Shift. */
	SelectOnly({"Bounded"});
	Drag(1000, 552, 1100, 568);
	EXPECT_FLOAT_EQ(Bounds("Bounded").x, 300);
	EXPECT_FLOAT_EQ(Bounds("Bounded").y, 118);
	Drag(1100, 568, 1100, 620, {"shift"});
	EXPECT_FLOAT_EQ(Bounds("Bounded").x, 340);
	EXPECT_FLOAT_EQ(Bounds("Bounded").y, 170);
}

TEST(PreviewEditing, AltCropsAtTheDraggedEdge)
{
	SelectOnly({"Lower"});
	Drag(300, 200, 240, 200, {"alt"});
	zub_sceneitem_crop crop;
	zub_sceneitem_get_crop(Item("Lower"), &crop);
	EXPECT_EQ(crop.right, 60);
	EXPECT_EQ(crop.left, 0);
	EXPECT_FLOAT_EQ(Scale("Lower").x, 1.0f) << "cropping does not resize";

	/* Past the opposite edge the crop stops two source pixels before it. */
	Drag(240, 200, 40, 200, {"alt"});
	zub_sceneitem_get_crop(Item("Lower"), &crop);
	EXPECT_EQ(crop.right, 198);
}

TEST(PreviewEditing, RubberBandWithModifiers)
{
	/* The band from empty space at (150, 380) to (1050, 590) touches "Group" (its corner)
	 * and "Bounded" (inside); "Picture" lies outside it. */
	struct Case {
		const char *what;
		std::initializer_list<const char *> before;
		std::vector<std::string> keys;
		std::set<std::string> after;
	};
	const Case cases[] = {
	    {"plain: only the touched items", {"Picture"}, {}, {"Group", "Bounded"}},
	    {"Shift adds them", {"Picture"}, {"shift"}, {"Picture", "Group", "Bounded"}},
	    {"Ctrl flips them", {"Picture", "Bounded"}, {"ctrl"}, {"Picture", "Group"}},
	    {"Alt deselects them and keeps the rest", {"Picture", "Bounded"}, {"alt"}, {"Picture"}},
	};
	for (const Case &c : cases) {
		SelectOnly(c.before);
		Drag(150, 380, 1050, 590, c.keys);
		EXPECT_EQ(SelectedNames(), c.after) << c.what;
	}
}

TEST(PreviewEditing, LockedItemAndLockedCanvasChangeNothing)
{
	SelectOnly({"Lower"});
	zub_sceneitem_set_locked(Item("Lower"), true);
	Drag(300, 300, 400, 400);
	EXPECT_FLOAT_EQ(Scale("Lower").x, 1.0f);
	EXPECT_FLOAT_EQ(Pos("Lower").x, 100);
	zub_sceneitem_set_locked(Item("Lower"), false);

	ZUBBasicPreview *canvas = Harness().previewCanvas;
	canvas->locked = true;
	SelectOnly({"Lower"});
	const QCursor before = canvas->cursor();
	Click(900, 150);
	Drag(300, 300, 400, 400);
	Drag(900, 150, 700, 150);
	EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Lower"}));
	EXPECT_FLOAT_EQ(Scale("Lower").x, 1.0f);
	EXPECT_FLOAT_EQ(Pos("Picture").x, 800);
	EXPECT_EQ(canvas->cursor().shape(), before.shape());
	canvas->locked = false;
}

TEST(PreviewEditing, SpacePanningAndWheelZoomInFixedZoom)
{
	ZUBBasicPreview *canvas = Harness().previewCanvas;
	canvas->fixedZoom = true;
	canvas->activateWindow();
	canvas->setFocus();
	ASSERT_TRUE(WaitFor([&] { return canvas->hasFocus(); }));
	QSignalSpy resized(canvas, &ZUBQTDisplay::DisplayResized);

	MoveTo(600, 360);
	XDo({"keydown", "space"});
	XDo({"mousedown", "1"});
	const QPoint from = Harness().CanvasToGlobal(600, 360);
	XDo({"mousemove", std::to_string(from.x() + 40), std::to_string(from.y() + 20)});
	XDo({"mouseup", "1"});
	EXPECT_FLOAT_EQ(canvas->panOffset.x, 40);
	EXPECT_FLOAT_EQ(canvas->panOffset.y, 20);
	EXPECT_GE(resized.count(), 1);

	const int before = resized.count();
	XDo({"click", "4"});
	EXPECT_FLOAT_EQ(canvas->zoomFactor, 1.125f);
	EXPECT_FLOAT_EQ(canvas->panOffset.x, 45);
	EXPECT_EQ(resized.count(), before + 1);
	XDo({"click", "5"});
	XDo({"click", "5"});
	EXPECT_FLOAT_EQ(canvas->zoomFactor, 1.0f / 1.125f);
	XDo({"keyup", "space"});

	/* Without space the wheel does not zoom. */
	XDo({"click", "4"});
	EXPECT_FLOAT_EQ(canvas->zoomFactor, 1.0f / 1.125f);
	canvas->fixedZoom = false;
}

TEST(PreviewEditing, EmptyPanelButtonsReachTheWindowSlot)
{
	ZUBBasicPreview *canvas = Harness().previewCanvas;
	auto buttons = canvas->findChildren<QToolButton *>();
	ASSERT_EQ(buttons.size(), 2);
	canvas->ShowEmptyUI(false);
	for (QToolButton *b : buttons)
		EXPECT_FALSE(b->isVisible());
	canvas->ShowEmptyUI(true);
	Pump(300);
	for (QToolButton *b : buttons) {
		ASSERT_TRUE(b->isVisible());
		const QPoint p = b->mapToGlobal(b->rect().center());
		const int before = Harness().addClicks;
		XDo({"mousemove", std::to_string(p.x()), std::to_string(p.y())});
		XDo({"click", "1"});
		EXPECT_EQ(Harness().addClicks, before + 1) << b->text().toStdString();
	}
	EXPECT_EQ(buttons[1]->text(), QString::fromUtf8("添加直播素材"));
	canvas->ShowEmptyUI(false);
}

TEST(PreviewEditing, RubberBandReleaseSkipsItemsRemovedMeanwhile)
{
	/* The band's lists hold no references: an item removed while the band is drawn (by a
	 * hotkey, say) must not be touched at the release; the others still are. */
	SelectOnly({"Picture"});
	MoveTo(150, 380);
	XDo({"keydown", "shift"});
	XDo({"mousedown", "1"});
	MoveTo(600, 480);
	MoveTo(1050, 590);
	zub_sceneitem_t *bounded = Item("Bounded");
	zub_sceneitem_t *picture = Item("Picture");
	zub_sceneitem_remove(bounded);
	zub_sceneitem_remove(picture);
	XDo({"mouseup", "1"});
	XDo({"keyup", "shift"});
	EXPECT_EQ(SelectedNames(), (std::set<std::string>{"Group"}));
	EXPECT_EQ(Harness().Item("Bounded"), nullptr);
}
