/* The source list view: selection mirroring, hover for the canvas, drag and drop, the
 * empty message. */
#include "source-tree.h"

#include "basic-preview.h"
#include "config-paths.h"
#include "main-window-services.h"
#include "source-list-rules.h"
#include "source-tree-item.h"
#include "ui-locale.h"
#include "zub-app.h"

#include <util/base.h>

#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace
{

/* The scene of a member row is the group's inner scene; this finds the group item of
 * the current scene that holds it (null for a top-level item). */
zub_sceneitem_t *ContainingGroup(zub_scene_t *scene, zub_sceneitem_t *item)
{
	return scene ? zub_sceneitem_get_group(scene, item) : nullptr;
}

MainWindowServices *Services()
{
	ZUBApp *app = App();
	return app ? app->MainWindow() : nullptr;
}

} // namespace

void SetCanvasHover(zub_sceneitem_t *item)
{
	ZUBBasicPreview *canvas = ZUBBasicPreview::Current();
	if (!canvas)
		return;
	std::lock_guard<std::mutex> lock(canvas->selectionMutex);
	canvas->hoverItems.clear();
	if (item)
		canvas->hoverItems.push_back(item);
}

SourceTree::SourceTree(QWidget *parent) : QListView(parent)
{
	// Registered by name because slots such as Remove take a ZUBSceneItem and are called by name,
	// and a queued call can only copy an argument whose type Qt knows.
	qRegisterMetaType<ZUBSceneItem>("ZUBSceneItem");
	stm = new SourceTreeModel(this);
	setModel(stm);
	setFixedSize(240, 250);
	setStyleSheet(QStringLiteral(
	    "QListView { padding-left: 0px; padding-right: 0px; border-radius: 0px;"
	    " background: #26232c; }"
	    "QListView::item { width: 229px; height: 35px; background: transparent;"
	    " border-radius: 5px; margin-bottom: 7px; }"
	    "QListView::item:selected { background: transparent; }"
	    "QListView::item::hover { background: transparent; }"
	    "QScrollBar:vertical { width: 4px; background: #ACB2B9; padding-bottom: 8px; }"
	    "QScrollBar::handle:vertical { background: #AAA; }"
	    "QScrollBar::handle:vertical:hover { background: #888; }"
	    "QScrollBar::sub-line:vertical, QScrollBar::add-line:vertical"
	    " { width: 0px; height: 0px; }"));
	setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	setMouseTracking(true);

	// Dark text means a light theme, which uses the built-in icon. Otherwise the icon comes from
	// the dark theme's file; if that is not found the icon stays empty and paintEvent shows the
	// text alone.
	if (palette().color(QPalette::Text).redF() < 0.5) {
		emptyIcon.load(QStringLiteral(":res/images/no_sources.svg"));
	} else {
		std::string path;
		if (LocateDataFile("themes/Dark/no_sources.svg", path))
			emptyIcon.load(QString::fromStdString(path));
	}
	QString text = QString::fromUtf8(LookupUiText("NoSources.Label"));
	// The tag makes QStaticText take the string as rich text, where a plain newline would collapse
	// into a space.
	text.replace(QStringLiteral("\n"), QStringLiteral("<br/>"));
	emptyText.setText(text);
	QTextOption option(Qt::AlignHCenter);
	option.setWrapMode(QTextOption::WordWrap);
	emptyText.setTextOption(option);
	// Preparing waits for the first empty paint, because the layout depends on the font that
	// paintEvent sets on its painter.
	emptyTextPrepared = false;
}

SourceTreeItem *SourceTree::RowWidget(int row) const
{
	return qobject_cast<SourceTreeItem *>(indexWidget(stm->index(row, 0)));
}

void SourceTree::ReorderItems()
{
	stm->ReorderItems();
}

void SourceTree::RefreshItems()
{
	stm->RefreshItems();
}

void SourceTree::Remove(ZUBSceneItem item)
{
	stm->RemoveItem(item);
	MainWindowServices *services = Services();
	if (services)
		services->SaveProject();
	// While saving is disabled the removal is not logged either. With no main window there is
	// nothing to save, but the log line is still written.
	if (services && services->SavingDisabledCount() != 0)
		return;
	zub_source_t *source = zub_sceneitem_get_source(item);
	zub_source_t *sceneSource = zub_scene_get_source(zub_sceneitem_get_scene(item));
	blog(LOG_INFO, "User Removed source '%s' (%s) from scene '%s'", zub_source_get_name(source),
	     zub_source_get_id(source), zub_source_get_name(sceneSource));
}

void SourceTree::SelectItem(zub_sceneitem_t *item, bool select)
{
	const int row = stm->RowOf(item);
	if (row < 0)
		return;
	/* This follows the core: blocked, the view does not write the change back, so
	 * selection signals still queued from before cannot bounce between list and core. */
	QSignalBlocker blocker(this);
	// Only the view's signals are blocked, not the selection model's, so selectionChanged still
	// runs and updates the view; it sees the block and leaves the core alone.
	selectionModel()->select(stm->index(row, 0), select ? QItemSelectionModel::Select
							    : QItemSelectionModel::Deselect);
}

void SourceTree::AddRowWidget(const QModelIndex &index, zub_sceneitem_t *item)
{
	auto *row = new SourceTreeItem(this, item);
	setIndexWidget(index, row);
	/* A new row is classified at once: otherwise a rebuilt group row would have no
	 * expand box and members no indent until the next forced refresh. */
	row->UpdateKind(false);
}

void SourceTree::RebuildRowWidgets()
{
	stm->UpdateGroupFlag(false);
	for (int i = 0; i < (int)stm->items.size(); i++)
		AddRowWidget(stm->index(i, 0), stm->items[(size_t)i]);
}

void SourceTree::RefreshRowWidgets(bool force)
{
	for (int i = 0; i < (int)stm->items.size(); i++) {
		if (SourceTreeItem *row = RowWidget(i))
			row->UpdateKind(force);
		else
			AddRowWidget(stm->index(i, 0), stm->items[(size_t)i]);
	}
}

void SourceTree::mouseDoubleClickEvent(QMouseEvent *event)
{
	if (event->button() == Qt::LeftButton)
		QListView::mouseDoubleClickEvent(event);
}

void SourceTree::mouseMoveEvent(QMouseEvent *event)
{
	/* Only the row widget itself counts, not one of its buttons. */
	auto *row = qobject_cast<SourceTreeItem *>(childAt(event->pos()));
	QListView::mouseMoveEvent(event);
	SetCanvasHover(row ? row->SceneItem() : nullptr);
}

void SourceTree::leaveEvent(QEvent *event)
{
	QListView::leaveEvent(event);
	SetCanvasHover(nullptr);
}

void SourceTree::paintEvent(QPaintEvent *event)
{
	if (stm->rowCount() != 0) {
		QListView::paintEvent(event);
		return;
	}
	QPainter painter(viewport());
	painter.setPen(QColor(255, 255, 255, 200));
	QFont font = painter.font();
	font.setFamily(QStringLiteral("Microsoft YaHei"));
	painter.setFont(font);
	if (!emptyTextPrepared) {
		emptyText.prepare(QTransform(), painter.font());
		emptyTextPrepared = true;
	}
	const QSizeF textSize = emptyText.size();
	const QRectF box = emptyIcon.viewBoxF();
	const double w = width(), h = height();
	// Text and icon are centred as one block, the icon directly below the text. With a height of
	// 250, text 40 high and an icon 60 high, the text starts at 125 - 50 = 75 and the icon at 115.
	const QPoint textPos((int)(w / 2 - textSize.width() / 2),
			     (int)(h / 2 - (textSize.height() + box.height()) / 2));
	painter.drawStaticText(textPos, emptyText);
	emptyIcon.render(&painter, QRectF(w / 2 - box.width() / 2, textPos.y() + textSize.height(),
					  box.width(), box.height()));
}

void SourceTree::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
	/* With the view's signals blocked the change came from the core (SelectItem, the
	 * main window following the core): it is not mirrored back. */
	if (!signalsBlocked()) {
		// A selection change that the core calls below bring about directly in this view finds the
		// signals blocked, so it is not mirrored a second time. The two lists hold only the rows
		// that changed, not the whole selection.
		QSignalBlocker blocker(this);
		for (const QModelIndex &index : selected.indexes())
			if (ZUBSceneItem item = stm->ItemAt(index.row()))
				zub_sceneitem_select(item, true);
		for (const QModelIndex &index : deselected.indexes())
			if (ZUBSceneItem item = stm->ItemAt(index.row()))
				zub_sceneitem_select(item, false);
	}
	QListView::selectionChanged(selected, deselected);
}

void SourceTree::dropEvent(QDropEvent *event)
{
	if (event->source() == this &&
	    DropSelection(indexAt(event->pos()).row(), dropIndicatorPosition())) {
		/* The rows and the scene are in their new order already: a copy keeps the
		 * drag's source from removing rows of its own. */
		event->accept();
		event->setDropAction(Qt::CopyAction);
	}
	QListView::dropEvent(event);
}

bool SourceTree::DropSelection(int row, DropIndicatorPosition indicator)
{
	ZUBScene scene = stm->CurrentScene();
	QModelIndexList indexes = selectedIndexes();
	bool outside = false;
	// A drop on the empty viewport counts as below the last row and outside any group, even when
	// that last row is a group member. With 5 rows, row becomes 4 here and 5 after the increment
	// further down.
	if (row == -1) {
		if (stm->items.empty())
			return false;
		row = (int)stm->items.size() - 1;
		indicator = QAbstractItemView::BelowItem;
		outside = true;
	}

	zub_sceneitem_t *dropItem = stm->items[(size_t)row];
	zub_sceneitem_t *dropGroup =
	    zub_sceneitem_is_group(dropItem) ? dropItem : ContainingGroup(scene, dropItem);
	// Above a group's own row means in front of the group, so the items go to the top level and
	// not into it.
	if (outside ||
	    (indicator == QAbstractItemView::AboveItem && zub_sceneitem_is_group(dropItem)))
		dropGroup = nullptr;
	bool dropOnCollapsed = sourcelist::GroupCollapsed(dropGroup);

	// From here row is an insertion point: the moved rows go in front of it. Above row 3 gives 3,
	// on or below it gives 4, and the row count itself means the end of the list.
	if (indicator != QAbstractItemView::AboveItem)
		row++;
	if (row < 0 || row > (int)stm->items.size())
		return false;

	bool hasGroups = false;
	for (const QModelIndex &index : indexes)
		if (zub_sceneitem_is_group(stm->items[(size_t)index.row()]))
			hasGroups = true;
	if (hasGroups) {
		// The row below the insertion point decides whether a dragged group would land inside
		// another. Behind a group's last member, or on a collapsed group, that row belongs
		// elsewhere, so the drop becomes a top-level one. Between two members, or on the header of
		// an expanded group with members, it belongs to dropGroup and the drop is refused.
		zub_sceneitem_t *itemBelow =
		    row == (int)stm->items.size() ? nullptr : stm->items[(size_t)row].get();
		if (!itemBelow || ContainingGroup(scene, itemBelow) != dropGroup) {
			dropGroup = nullptr;
			dropOnCollapsed = false;
		} else if (dropGroup) {
			/* Groups cannot go into groups. */
			return false;
		}

		// Selected members are taken out, since their scene is the group's inner one. Members of a
		// dragged group come back in the next loop; those of other groups stay where they are.
		// Going backwards keeps the positions still to be visited valid.
		for (int i = indexes.size() - 1; i >= 0; i--)
			if (zub_sceneitem_get_scene(stm->items[(size_t)indexes[i].row()]) !=
			    scene.get())
				indexes.removeAt(i);
		// Each dragged group brings along its member rows. Inserting from the highest row down at
		// the same place leaves them ascending: a group at row 2 with members at 3 and 4 inserts
		// 4, then 3, giving 2, 3, 4.
		for (int i = indexes.size() - 1; i >= 0; i--) {
			zub_sceneitem_t *group = stm->items[(size_t)indexes[i].row()];
			if (!zub_sceneitem_is_group(group))
				continue;
			for (int j = (int)stm->items.size() - 1; j >= 0; j--)
				if (ContainingGroup(scene, stm->items[(size_t)j]) == group)
					indexes.insert(i + 1, stm->index(j, 0));
		}
	}

	// Each move shifts other rows, so plain indexes would go stale; persistent ones follow their
	// rows. They are sorted because selectedIndexes promises no row order, and the moved block
	// should keep the list's order.
	QList<QPersistentModelIndex> persistent;
	for (const QModelIndex &index : indexes)
		persistent.append(index);
	auto byRow = [](const QPersistentModelIndex &a, const QPersistentModelIndex &b) {
		return a.row() < b.row();
	};
	std::sort(persistent.begin(), persistent.end(), byRow);

	// Each row goes directly behind the one moved before it. With A B C D E F, moving B and D to 5
	// puts B in front of F at row 4, so r is 5 again; D, by now at row 2, then follows it, giving
	// A C E B D F.
	int r = row;
	for (const QPersistentModelIndex &index : persistent) {
		stm->MoveRow(index.row(), r);
		r = index.row() + 1;
	}

	std::sort(persistent.begin(), persistent.end(), byRow);
	// The moved rows now lie side by side, so first and last describe them all. With nothing
	// moved, 0 and -1 form an empty range and the row removal below is skipped.
	const int first = persistent.isEmpty() ? 0 : persistent.first().row();
	const int last = persistent.isEmpty() ? -1 : persistent.last().row();

	// The order is worked out from the rows in their new places before the update starts, and the
	// callback only applies it. The struct lives on this stack frame, so the callback must run
	// before zub_scene_atomic_update returns.
	struct Update {
		std::vector<zub_sceneitem_order_info> order;
	} update = {
	    sourcelist::BuildDropOrder(scene, stm->RowItems(), dropGroup, hasGroups, first, last)};
	zub_scene_atomic_update(
	    scene,
	    [](void *p, zub_scene_t *s) {
		    auto *u = static_cast<Update *>(p);
		    zub_scene_reorder_items2(s, u->order.data(), u->order.size());
	    },
	    &update);

	// Members of a collapsed group have no rows, so the moved ones leave the list. This has to
	// follow BuildDropOrder, which reads the row items and would otherwise miss them.
	if (dropOnCollapsed && last >= first)
		stm->RemoveRows(first, last);
	RefreshRowWidgets(true);
	return true;
}
