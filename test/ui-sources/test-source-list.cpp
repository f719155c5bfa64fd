/* The source list model and view against the studio harness: listing and adding, reorders
 * that move rows or rebuild, row lookup, group removal, selection mirroring, removal with
 * saving and logging, hover for the canvas and the drop table checked against the core's
 * order. */
#include "sources-test.h"

#include "log-capture.h"

#include <QMouseEvent>
#include <QToolButton>

using harnesstest::Harness;
using harnesstest::WaitFor;

namespace
{

zub_sceneitem_t *AddColour(const char *name)
{
	zub_source_t *source = zub_source_create("color_source", name, nullptr, nullptr);
	zub_sceneitem_t *item = zub_scene_add(Harness().Scene(), source);
	zub_source_release(source);
	return item;
}

/* The core's order of the harness scene by the listing rule, topmost first. */
std::string CoreRows()
{
	std::string out;
	for (const ZUBSceneItem &item : sourcelist::ListSceneItems(Harness().Scene()))
		out += std::string(out.empty() ? "" : " ") +
		       zub_source_get_name(zub_sceneitem_get_source(item));
	return out;
}

} // namespace

TEST_F(SourceListTest, ListsAddsAndFindsRows)
{
	EXPECT_EQ(Rows(), kInitialRows);
	EXPECT_TRUE(Model()->ContainsGroups());
	EXPECT_EQ(Row("Group")->Kind(), SourceTreeItem::Type::Group);
	EXPECT_EQ(Row("GroupA")->Kind(), SourceTreeItem::Type::SubItem);
	EXPECT_EQ(Row("Lower")->Kind(), SourceTreeItem::Type::Item);

	AddColour("Added");
	ASSERT_TRUE(WaitFor([this] { return Model()->rowCount() == 10; }));
	EXPECT_EQ(Model()->RowOf(Item("Added")), 0);
	ASSERT_NE(tree->RowWidget(0), nullptr);
	EXPECT_EQ(Model()->data(Model()->index(0, 0), Qt::AccessibleTextRole).toString(), "Added");
	EXPECT_FALSE(Model()->data(Model()->index(0, 0), Qt::DisplayRole).isValid());

	EXPECT_EQ(Model()->ItemAt(0).get(), Item("Added"));
	EXPECT_EQ(Model()->ItemAt(-1).get(), nullptr);
	EXPECT_EQ(Model()->ItemAt(Model()->rowCount()).get(), nullptr);

	/* A group added rebuilds every row widget. */
	SourceTreeItem *before = Row("Lower");
	zub_sceneitem_t *members[] = {Item("Upper")};
	zub_sceneitem_t *group = zub_scene_insert_group(Scene(), "Second", members, 1);
	ASSERT_NE(group, nullptr);
	Model()->AddItem(group);
	Settle();
	EXPECT_NE(Row("Lower"), before) << "rows rebuilt";
	EXPECT_EQ(Rows(), CoreRows());
}

TEST_F(SourceListTest, ReorderMovesRowsOrRebuilds)
{
	SourceTreeItem *lower = Row("Lower");
	SourceTreeItem *picture = Row("Picture");
	zub_sceneitem_set_order(Item("Lower"), ZUB_MOVE_TO_TOP);
	ASSERT_TRUE(WaitFor([this] { return Model()->RowOf(Item("Lower")) == 0; }));
	EXPECT_EQ(Rows(), "Lower Empty Bounded Group GroupB GroupA Picture Upper Background");
	EXPECT_EQ(Row("Lower"), lower) << "moved, not rebuilt";
	EXPECT_EQ(Row("Picture"), picture);

	/* The rows lost one (count differs): a reorder rebuilds. */
	Model()->RemoveItem(Item("Upper"));
	Model()->ReorderItems();
	EXPECT_EQ(Rows(), CoreRows());
	EXPECT_NE(Row("Picture"), picture) << "rebuilt";
}

TEST_F(SourceListTest, RemovingTheLastGroupRemovesMembersAndClearsTheFlag)
{
	SourceTreeItem *lower = Row("Lower");
	zub_sceneitem_remove(Item("Group"));
	ASSERT_TRUE(WaitFor([this] { return Model()->rowCount() == 6; }));
	EXPECT_EQ(Rows(), "Empty Bounded Picture Upper Lower Background");
	EXPECT_FALSE(Model()->ContainsGroups());
	EXPECT_EQ(Row("Lower"), lower) << "refreshed in place";
	EXPECT_EQ(lower->Kind(), SourceTreeItem::Type::Item);
}

TEST_F(SourceListTest, SelectionIsMirroredBothWaysWithoutEcho)
{
	SelectRows({"Lower", "GroupA"});
	EXPECT_TRUE(zub_sceneitem_selected(Item("Lower")));
	EXPECT_TRUE(zub_sceneitem_selected(Item("GroupA")));
	EXPECT_FALSE(zub_sceneitem_selected(Item("Upper")));

	int selectSignals = 0;
	ZUBSignal counter(
	    zub_source_get_signal_handler(zub_scene_get_source(Scene())), "item_select",
	    [](void *p, calldata_t *) { ++*static_cast<int *>(p); }, &selectSignals);
	zub_sceneitem_select(Item("Upper"), true);
	zub_sceneitem_select(Item("Lower"), false);
	Settle();
	const QModelIndexList rows = tree->selectionModel()->selectedIndexes();
	ASSERT_EQ(rows.size(), 2);
	EXPECT_TRUE(
	    tree->selectionModel()->isSelected(Model()->index(Model()->RowOf(Item("Upper")), 0)));
	EXPECT_TRUE(
	    tree->selectionModel()->isSelected(Model()->index(Model()->RowOf(Item("GroupA")), 0)));
	EXPECT_EQ(selectSignals, 1) << "the list's echo reached the core";
}

/* Selections the core reported just before the window closes still wait as queued calls
 * holding their items: closing drops them before the core shuts down, so no source is
 * left for the shutdown to destroy under a reference still held. */
TEST_F(SourceListTest, SelectionsQueuedAtCloseLeaveNoSourceToTheShutdown)
{
	zub_sceneitem_select(Item("Group"), true);
	zub_sceneitem_select(Item("Lower"), true);
	LogCapture log;
	harnesstest::StopHarness();
	for (const LogCapture::Line &l : log.lines())
		EXPECT_EQ(l.second.find("were remaining"), std::string::npos) << l.second;
}

TEST_F(SourceListTest, RemoveSavesAndLogsUnlessSavingIsDisabled)
{
	struct Case {
		const char *name;
		int savingDisabled;
		bool logged;
	} cases[] = {{"Lower", 0, true}, {"Upper", 1, false}};
	for (const Case &c : cases) {
		Harness().savingDisabledCount = c.savingDisabled;
		const int saves = Harness().saveProjectCalls;
		LogCapture log;
		zub_sceneitem_remove(Item(c.name));
		ASSERT_TRUE(WaitFor([&] { return Harness().saveProjectCalls == saves + 1; }));
		const std::string line = std::string("User Removed source '") + c.name +
					 "' (color_source) from scene 'Harness scene'";
		bool found = false;
		for (const LogCapture::Line &l : log.lines())
			found = found || (l.first == LOG_INFO && l.second == line);
		EXPECT_EQ(found, c.logged) << c.name;
		EXPECT_EQ(Model()->RowOf(Item(c.name)), -1);
	}
	EXPECT_EQ(Rows(), "Empty Bounded Group GroupB GroupA Picture Background");
}

TEST_F(SourceListTest, HoverFillsAndEmptiesTheCanvasList)
{
	ZUBBasicPreview *canvas = Harness().previewCanvas;
	auto hovered = [canvas]() {
		std::lock_guard<std::mutex> lock(canvas->selectionMutex);
		return canvas->hoverItems;
	};
	SourceTreeItem *row = Row("Bounded");
	/* The row's own margin, left of its frame (rows live on the viewport, which sits at
	 * the view's origin without a frame). */
	const QPoint inRow = row->geometry().topLeft() + QPoint(2, 10);
	QMouseEvent move(QEvent::MouseMove, inRow, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
	QApplication::sendEvent(tree->viewport(), &move);
	EXPECT_EQ(hovered(), std::vector<zub_sceneitem_t *>{Item("Bounded")});

	const QPoint onButton = row->RemoveButton()->mapTo(tree, QPoint(5, 5));
	QMouseEvent overChild(QEvent::MouseMove, onButton, Qt::NoButton, Qt::NoButton,
			      Qt::NoModifier);
	QApplication::sendEvent(tree->viewport(), &overChild);
	EXPECT_TRUE(hovered().empty()) << "a row's button is not the row";

	QApplication::sendEvent(tree->viewport(), &move);
	QEvent leave(QEvent::Leave);
	QApplication::sendEvent(tree, &leave);
	EXPECT_TRUE(hovered().empty());

	QEvent enter(QEvent::Enter);
	QApplication::sendEvent(row, &enter);
	EXPECT_EQ(hovered(), std::vector<zub_sceneitem_t *>{Item("Bounded")});
	QApplication::sendEvent(row, &leave);
	EXPECT_TRUE(hovered().empty());
}

TEST_F(SourceListTest, DropTableFollowsTheCoreOrder)
{
	/* The view's drop indicator positions, by their values. */
	using Indicator = SourceTree::DropIndicatorPosition;
	const Indicator OnItem = Indicator(0), AboveItem = Indicator(1), BelowItem = Indicator(2),
			OnViewport = Indicator(3);
	struct Case {
		const char *what;
		std::vector<const char *> selected;
		const char *target; /* row under the pointer; null: outside every row */
		Indicator indicator;
		bool collapse; /* the group is collapsed before the drop */
		bool accepted;
		const char *rows;     /* the list afterwards */
		const char *inGroup;  /* an item expected in "Group" afterwards, or null */
		const char *outGroup; /* an item expected at top level afterwards, or null */
	} cases[] = {
	    {"plain row onto the group row",
	     {"Lower"},
	     "Group",
	     OnItem,
	     false,
	     true,
	     "Empty Bounded Group Lower GroupB GroupA Picture Upper Background",
	     "Lower",
	     nullptr},
	    {"just above the group row",
	     {"Lower"},
	     "Group",
	     AboveItem,
	     false,
	     true,
	     "Empty Bounded Lower Group GroupB GroupA Picture Upper Background",
	     nullptr,
	     "Lower"},
	    {"member out below everything",
	     {"GroupA"},
	     nullptr,
	     OnViewport,
	     false,
	     true,
	     "Empty Bounded Group GroupB Picture Upper Lower Background GroupA",
	     nullptr,
	     "GroupA"},
	    {"into a collapsed group",
	     {"Lower"},
	     "Group",
	     OnItem,
	     true,
	     true,
	     "Empty Bounded Group Picture Upper Background",
	     "Lower",
	     nullptr},
	    {"group onto a member row",
	     {"Group"},
	     "GroupA",
	     AboveItem,
	     false,
	     false,
	     kInitialRows,
	     nullptr,
	     nullptr},
	    {"non-adjacent rows keep their order",
	     {"Empty", "Picture", "Background"},
	     "Upper",
	     BelowItem,
	     false,
	     true,
	     "Bounded Group GroupB GroupA Upper Empty Picture Background Lower",
	     nullptr,
	     "Empty"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		if (c.collapse) {
			Row("Group")->ExpandBox()->setChecked(true);
			Settle();
		}
		tree->clearSelection();
		for (const char *name : c.selected)
			tree->selectionModel()->select(
			    Model()->index(Model()->RowOf(Item(name)), 0),
			    QItemSelectionModel::Select);
		const std::string coreBefore = CoreRows();
		const int row = c.target ? Model()->RowOf(Item(c.target)) : -1;
		EXPECT_EQ(tree->DropSelection(row, c.indicator), c.accepted);
		Settle();
		EXPECT_EQ(Rows(), c.rows);
		if (!c.accepted) {
			EXPECT_EQ(CoreRows(), coreBefore) << "the order stays";
		}
		zub_sceneitem_t *group = Item("Group");
		if (c.inGroup) {
			EXPECT_EQ(zub_sceneitem_get_group(Scene(), Item(c.inGroup)), group);
		}
		if (c.outGroup) {
			EXPECT_EQ(zub_sceneitem_get_group(Scene(), Item(c.outGroup)), nullptr);
		}
		if (!c.collapse) {
			EXPECT_EQ(Rows(), CoreRows()) << "list and scene agree";
		}

		/* Back to the harness scene for the next case. */
		harnesstest::StopHarness();
		ASSERT_TRUE(harnesstest::StartHarness());
		tree = Harness().sources;
		Settle();
	}
}
