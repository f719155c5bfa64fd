/* The source list rows against the studio harness: the settings button by source type,
 * the eye and its tooltips, renames and removals from elsewhere, the expand box, double
 * clicks, the buttons, core signals from a worker thread, the screenshots of the empty
 * list and of a row, and nothing left referenced once the harness is gone. */
#include "sources-test.h"

#include "visibility-item-widget.h"

#include <util/bmem.h>

#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <QPointer>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using harnesstest::Harness;
using harnesstest::WaitFor;

TEST_F(SourceListTest, SettingsButtonOnlyForEditableSources)
{
	// A source that cannot be edited has no settings button at all, rather than a hidden or
	// disabled one, so callers must expect null here.
	EXPECT_EQ(Row("Picture")->EditButton(), nullptr) << "image_source";
	ASSERT_NE(Row("Lower")->EditButton(), nullptr) << "color_source";
	EXPECT_EQ(Row("Lower")->EditButton()->toolTip(), "编辑元素");
	EXPECT_EQ(Row("Lower")->UpButton()->toolTip(), "往上移动一层");
	EXPECT_EQ(Row("Lower")->DownButton()->toolTip(), "往下移动一层");
	EXPECT_EQ(Row("Lower")->RemoveButton()->toolTip(), "删除此元素");

	Row("Lower")->EditButton()->click();
	// The harness records requests to edit a source by name, so the click can be checked without a
	// dialog opening.
	ASSERT_EQ(Harness().editedSources.size(), 1u);
	EXPECT_EQ(Harness().editedSources[0], "Lower");
}

TEST_F(SourceListTest, EyeShowsAndHidesAndFollowsTheCore)
{
	SourceTreeItem *row = Row("Lower");
	QCheckBox *eye = row->VisibleBox();
	EXPECT_TRUE(eye->isChecked());
	// The tooltip names what the next click would do: it offers hiding while the item is visible
	// and showing once it is hidden.
	EXPECT_EQ(eye->toolTip(), "在画面中隐藏");

	eye->click();
	// No Settle comes between click and check, so the eye has to change the core item and its own
	// tooltip within the click.
	EXPECT_FALSE(zub_sceneitem_visible(Item("Lower")));
	EXPECT_EQ(eye->toolTip(), "在画面中显示");
	eye->click();
	EXPECT_TRUE(zub_sceneitem_visible(Item("Lower")));
	EXPECT_EQ(eye->toolTip(), "在画面中隐藏");

	/* From elsewhere: the eye follows, the tooltip does not. */
	zub_sceneitem_set_visible(Item("Lower"), false);
	Settle();
	EXPECT_FALSE(eye->isChecked());
	EXPECT_EQ(eye->toolTip(), "在画面中隐藏");

	/* Another item's change leaves this row alone. */
	zub_sceneitem_set_visible(Item("Upper"), false);
	// Both changes are queued before a single Settle, so each row must pick out the signal meant
	// for its own item: Lower ends up visible and Upper hidden.
	zub_sceneitem_set_visible(Item("Lower"), true);
	Settle();
	EXPECT_TRUE(eye->isChecked());
	EXPECT_FALSE(Row("Upper")->VisibleBox()->isChecked());
}

TEST_F(SourceListTest, RenameAndSourceRemovalFromElsewhere)
{
	// The rename goes straight to the source, so the label can change only through the source's
	// signal.
	zub_source_set_name(zub_sceneitem_get_source(Item("Lower")), "Renamed");
	Settle();
	EXPECT_EQ(Row("Renamed")->NameLabel()->text(), "Renamed");

	SourceTreeItem *upper = Row("Upper");
	zub_source_remove(zub_sceneitem_get_source(Item("Upper")));
	// The initial list has nine rows, and one source less leaves eight.
	ASSERT_TRUE(WaitFor([this] { return Model()->rowCount() == 8; }));
	EXPECT_EQ(Rows(), "Empty Bounded Group GroupB GroupA Picture Renamed Background")
	    << "the list was refreshed without the removed source";
	EXPECT_NE(Row("Picture"), nullptr);
	(void)upper;
}

TEST_F(SourceListTest, ABurstOfSourceRemovalsRebuildsTheListOnce)
{
	/* Each removed source's row asks for a refresh on the interface thread, some from a
	 * worker: however many go, the rows are rebuilt once, to the same list. */
	const int kSources = 40;
	// Holds the creating reference of every source until the end of the test, so the pointers stay
	// valid through the removals and the rebuild.
	std::vector<zub_source_t *> added;
	for (int i = 0; i < kSources; i++) {
		const std::string name = "Burst " + std::to_string(i);
		added.push_back(zub_source_create("color_source", name.c_str(), nullptr, nullptr));
		zub_scene_add(Scene(), added.back());
	}
	Settle();
	ASSERT_EQ(Model()->rowCount(), 9 + kSources);

	int resets = 0;
	QObject::connect(Model(), &QAbstractItemModel::modelReset, [&resets] { resets++; });
	// The worker removes the first 20 sources and is joined at once, so the two halves never run
	// at the same time. No events are handled until Settle, which leaves all the refresh requests
	// waiting together.
	std::thread([&added] {
		for (size_t i = 0; i < added.size() / 2; i++)
			zub_source_remove(added[i]);
	}).join();
	for (size_t i = added.size() / 2; i < added.size(); i++)
		zub_source_remove(added[i]);
	Settle();
	// A reset marks a rebuild of the rows. Forty would mean one for each source, and none would
	// mean the list was never refreshed.
	EXPECT_EQ(resets, 1);
	EXPECT_EQ(Rows(), kInitialRows);
	// Released only after the rows have let go of the sources.
	for (zub_source_t *source : added)
		zub_source_release(source);
}

TEST_F(SourceListTest, ExpandBoxStoresCollapsedAndFoldsRows)
{
	SourceTreeItem *group = Row("Group");
	ASSERT_NE(group->ExpandBox(), nullptr);
	EXPECT_FALSE(group->ExpandBox()->isChecked());

	group->ExpandBox()->setChecked(true);
	// The flag is stored and the rows are folded within setChecked, as there is no Settle before
	// these checks.
	EXPECT_TRUE(sourcelist::GroupCollapsed(Item("Group")));
	EXPECT_EQ(Rows(), "Empty Bounded Group Picture Upper Lower Background");

	/* A double click on the group row flips the box back. */
	QMouseEvent dbl(QEvent::MouseButtonDblClick, QPoint(2, 10), Qt::LeftButton, Qt::LeftButton,
			Qt::NoModifier);
	// The row is looked up again, because folding may have replaced the widget that group points
	// to. sendEvent delivers at once, so the effect can be checked straight away.
	QApplication::sendEvent(Row("Group"), &dbl);
	EXPECT_FALSE(sourcelist::GroupCollapsed(Item("Group")));
	EXPECT_EQ(Rows(), kInitialRows);
	EXPECT_EQ(Row("GroupA")->Kind(), SourceTreeItem::Type::SubItem);
}

TEST_F(SourceListTest, DoubleClickOnAPlainRowOpensNothing)
{
	const std::string before = Rows();
	QMouseEvent dbl(QEvent::MouseButtonDblClick, QPoint(2, 10), Qt::LeftButton, Qt::LeftButton,
			Qt::NoModifier);
	QApplication::sendEvent(Row("Lower"), &dbl);
	Settle();
	// A double click is not a shortcut to the settings: the harness must have recorded no edit.
	EXPECT_TRUE(Harness().editedSources.empty());
	EXPECT_EQ(Rows(), before);
	EXPECT_EQ(Row("Lower")->ExpandBox(), nullptr);
}

TEST_F(SourceListTest, RemoveAndOrderButtonsActAtOnce)
{
	// One step up swaps Lower with Upper, its direct neighbour, and the step down below restores
	// the initial order.
	Row("Lower")->UpButton()->click();
	Settle();
	EXPECT_EQ(Rows(), "Empty Bounded Group GroupB GroupA Picture Lower Upper Background");
	Row("Lower")->DownButton()->click();
	Settle();
	EXPECT_EQ(Rows(), kInitialRows);

	Row("Lower")->RemoveButton()->click();
	// Checked before Settle, so the item has to leave the scene during the click itself; the row
	// may follow later.
	EXPECT_EQ(Item("Lower"), nullptr) << "removed without asking";
	Settle();
	EXPECT_EQ(Model()->RowOf(Item("Lower")), -1);
	EXPECT_EQ(Model()->rowCount(), 8);
}

TEST_F(SourceListTest, WorkerThreadSignalsReachRowsOnlyThroughTheQueue)
{
	SourceTreeItem *row = Row("Lower");
	zub_sceneitem_t *lower = Item("Lower");
	// join guarantees that the signal has been sent before the next check. The box still shows the
	// old state because this thread has not yet run its queued calls.
	std::thread([lower] { zub_sceneitem_set_visible(lower, false); }).join();
	EXPECT_TRUE(row->VisibleBox()->isChecked()) << "changed off the interface thread";
	Settle();
	EXPECT_FALSE(row->VisibleBox()->isChecked());

	std::thread([lower] {
		zub_source_set_name(zub_sceneitem_get_source(lower), "Far");
	}).join();
	// The same holds for a rename: the label keeps the old name until the queue is run.
	EXPECT_EQ(row->NameLabel()->text(), "Lower");
	Settle();
	EXPECT_EQ(row->NameLabel()->text(), "Far");

	/* The source goes on a worker: the row keeps its reference until the interface
	 * thread clears it, and a signal arriving meanwhile is ignored. */
	zub_source_t *source = zub_sceneitem_get_source(lower);
	// Removal and visibility change both happen on the worker, so two notices for the same row are
	// waiting when this thread goes on.
	std::thread([source, lower] {
		zub_source_remove(source);
		zub_sceneitem_set_visible(lower, true);
	}).join();
	EXPECT_EQ(row->SceneItem(), lower);
	// The refresh may delete the row widget, and a plain pointer would then dangle; QPointer
	// becomes null instead.
	QPointer<SourceTreeItem> watched(row);
	Settle();
	// Either outcome is accepted: the row widget is gone, or it still exists but no longer holds
	// the item.
	EXPECT_TRUE(watched.isNull() || watched->SceneItem() == nullptr);
	EXPECT_EQ(Model()->rowCount(), 8);
	EXPECT_EQ(Model()->RowOf(lower), -1);
}

TEST_F(SourceListTest, SignalsOfOtherScenesAndRemovedItemsAreIgnored)
{
	// The second scene is never shown in the list, so none of its visibility, selection or removal
	// signals may change a row.
	zub_scene_t *other = zub_scene_create("Other scene");
	zub_source_t *source = zub_source_create("color_source", "Elsewhere", nullptr, nullptr);
	zub_sceneitem_t *item = zub_scene_add(other, source);
	zub_sceneitem_set_visible(item, false);
	zub_sceneitem_select(item, true);
	zub_sceneitem_remove(item);
	Settle();
	EXPECT_EQ(Rows(), kInitialRows);

	/* A removed row's item: its later signals find no row. */
	zub_sceneitem_t *lower = Item("Lower");
	// The extra reference keeps the item alive after its removal, so that it can still send
	// signals below. It has to be balanced by the release at the end.
	zub_sceneitem_addref(lower);
	zub_sceneitem_remove(lower);
	Settle();
	// The row is gone by now, so these calls reach the list for an item it no longer knows and
	// must neither fail nor bring the row back.
	zub_sceneitem_set_visible(lower, false);
	zub_sceneitem_select(lower, true);
	Settle();
	EXPECT_EQ(Model()->RowOf(lower), -1);
	EXPECT_EQ(Model()->rowCount(), 8);
	zub_sceneitem_release(lower);
	zub_source_release(source);
	zub_scene_release(other);
}

namespace
{

// Bounding box of the pixels added, with inclusive edges. left and top start huge and right and
// bottom at -1, so the first pixel sets all four: add(5, 7) on an empty box gives 5, 7, 5, 7. A
// right edge still below 0 marks an empty box, which works because coordinates start at 0.
struct Box {
	int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
	bool empty() const { return right < 0; }
	void add(int x, int y)
	{
		left = std::min(left, x), right = std::max(right, x);
		top = std::min(top, y), bottom = std::max(bottom, y);
	}
};

x11test::xwd_image PanelShot()
{
	/* The panel stands beside the preview, partly off screen: bring it into view. */
	Harness().sourcesPanel->move(0, 0);
	Harness().sourcesPanel->raise();
	// Gives the moved panel time to be painted on the X server before its pixels are read.
	harnesstest::Pump(300);
	x11test::xwd_image image;
	// An ASSERT cannot be used in a function that returns a value, so a failed shot is reported
	// here and the image is still returned.
	EXPECT_TRUE(x11test::screenshot_pixels(harnesstest::Display(),
					       Harness().sourcesPanel->winId(), image));
	return image;
}

} // namespace

TEST_F(SourceListTest, ScreenshotEmptyListShowsTextAboveIcon)
{
	zub_scene_t *scene = Scene();
	// The items are collected first and removed afterwards, so the scene's list does not change
	// while it is being enumerated.
	std::vector<zub_sceneitem_t *> all;
	zub_scene_enum_items(
	    scene,
	    [](zub_scene_t *, zub_sceneitem_t *item, void *p) {
		    static_cast<std::vector<zub_sceneitem_t *> *>(p)->push_back(item);
		    // Returning true keeps the enumeration going to the next item.
		    return true;
	    },
	    &all);
	for (zub_sceneitem_t *item : all)
		zub_sceneitem_remove(item);
	ASSERT_TRUE(WaitFor([this] { return Model()->rowCount() == 0; }));

	const x11test::xwd_image image = PanelShot();
	// The scan below indexes columns up to 239, so a narrower image has to stop the test here.
	ASSERT_GE(image.width, 240u);
	/* The text is near white (255, 255, 255, 200 over #26232c), the icon blue. */
	Box text, icon;
	for (uint32_t y = 0; y < 250 && y < image.height; y++)
		for (uint32_t x = 0; x < 240; x++) {
			// Pixels are stored row by row, with red, green and blue in the low 24 bits from high
			// to low.
			const uint32_t p = image.pixels[(size_t)y * image.width + x];
			const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
			// White at alpha 200 over the background gives about 208 in each channel, well above
			// 170. The background itself has blue only 6 above red (0x2c against 0x26), so it
			// passes neither this test nor the icon's.
			if (r > 170 && g > 170 && b > 170)
				text.add((int)x, (int)y);
			else if (b - r > 60)
				icon.add((int)x, (int)y);
		}
	ASSERT_FALSE(text.empty()) << "no text drawn";
	ASSERT_FALSE(icon.empty()) << "no icon drawn";
	// The lowest text row must lie above the highest icon row, so the two may not overlap at all.
	EXPECT_LT(text.bottom, icon.top) << "text above the icon";
	// 120 is the middle of the 240 columns scanned. The text is allowed to be further off centre
	// than the icon, 12 pixels against 3.
	EXPECT_NEAR((text.left + text.right) / 2.0, 120.0, 12.0) << "text centred";
	EXPECT_NEAR((icon.left + icon.right) / 2.0, 120.0, 3.0) << "icon centred";
}

TEST_F(SourceListTest, ScreenshotRowShowsFrameAndButtons)
{
	SourceTreeItem *row = Row("Bounded");
	const x11test::xwd_image image = PanelShot();
	// Takes a point in panel coordinates, which are also image coordinates because the shot is of
	// the panel's own window.
	auto pixel = [&image](QPoint p) {
		return image.pixels[(size_t)p.y() * image.width + (size_t)p.x()];
	};
	auto bright = [&](QWidget *w) {
		/* Some light stroke of the button's image lies inside it. */
		const QPoint origin = w->mapTo(Harness().sourcesPanel.get(), QPoint(0, 0));
		// One light pixel is enough, so the check does not depend on the exact shape of the icon.
		// Both red and green must exceed 150, which the dark background does not reach.
		for (int y = 0; y < w->height(); y++)
			for (int x = 0; x < w->width(); x++) {
				const uint32_t p = pixel(origin + QPoint(x, y));
				if (((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150)
					return true;
			}
		return false;
	};
	EXPECT_TRUE(bright(row->VisibleBox())) << "eye";
	EXPECT_TRUE(bright(row->EditButton())) << "settings";
	EXPECT_TRUE(bright(row->UpButton())) << "up";
	EXPECT_TRUE(bright(row->DownButton())) << "down";
	EXPECT_TRUE(bright(row->RemoveButton())) << "remove";

	/* The frame lifts the row off the list's background. */
	const QPoint inFrame = row->mapTo(Harness().sourcesPanel.get(), QPoint(20, 3));
	// Same column as the point in the frame but 35 pixels lower, so only the height decides which
	// colour is found.
	const QPoint between = row->mapTo(Harness().sourcesPanel.get(), QPoint(20, 38));
	EXPECT_NE(pixel(inFrame), pixel(between));
}

// A plain TEST without the fixture, since the harness must not be running yet when the first count
// is taken.
TEST(SourceListLeaks, NothingReferencedAfterTheHarnessCloses)
{
	// bnum_allocs counts the blocks the core's allocator has handed out and not yet got back.
	const long before = bnum_allocs();
	ASSERT_TRUE(harnesstest::StartHarness());
	// Refreshing rebuilds the rows once more, so references held by replaced rows are covered too;
	// the pump lets queued calls run.
	harnesstest::Harness().sources->RefreshItems();
	harnesstest::Pump(100);
	harnesstest::StopHarness();
	// Must be equal after a full start and stop: a higher count means that something still holds
	// memory.
	EXPECT_EQ(bnum_allocs(), before);
}
