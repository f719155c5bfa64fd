/* The source list's model: rows of scene items and how they follow the scene. */
#include "source-tree-model.h"

#include "main-window-services.h"
#include "source-list-rules.h"
#include "source-tree.h"
#include "zub-app.h"

#include <QItemSelectionModel>

// Keeps a flat list of referenced scene items in step with the current scene and tells the view
// about each change. RefreshItems is the full rebuild that the incremental methods fall back on,
// while RefreshItemsSoon merges requests through refreshPending and queues one. Changes to items
// run between Qt's begin and end calls, and the row order comes from the source list rules.
// containsGroups remembers whether some row is a group, so that row widgets are refreshed when
// that changes.
SourceTreeModel::SourceTreeModel(SourceTree *view_) : QAbstractListModel(view_), view(view_) {}

SourceTreeModel::~SourceTreeModel() = default;

ZUBScene SourceTreeModel::CurrentScene() const
{
	ZUBApp *app = App();
	MainWindowServices *services = app ? app->MainWindow() : nullptr;
	ZUBSource source(services ? services->GetCurrentScene() : nullptr);
	return ZUBScene::Ref(zub_scene_from_source(source));
}

int SourceTreeModel::rowCount(const QModelIndex &parent) const
{
	return parent.isValid() ? 0 : (int)items.size();
}

QVariant SourceTreeModel::data(const QModelIndex &index, int role) const
{
	if (role != Qt::AccessibleTextRole || !index.isValid() || index.row() >= (int)items.size())
		return QVariant();
	zub_source_t *source = zub_sceneitem_get_source(items[(size_t)index.row()]);
	return QString::fromUtf8(zub_source_get_name(source));
}

Qt::DropActions SourceTreeModel::supportedDropActions() const
{
	// The base class offers copying alone, so moving has to be added for rows to be dragged to a
	// new place.
	return QAbstractItemModel::supportedDropActions() | Qt::MoveAction;
}

Qt::ItemFlags SourceTreeModel::flags(const QModelIndex &index) const
{
	// The invalid index stands for the list itself; allowing drops on it permits a drop between
	// rows, while a drop onto a row needs a group.
	if (!index.isValid())
		return QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
	Qt::ItemFlags result =
	    QAbstractListModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
	if (index.row() < (int)items.size() && zub_sceneitem_is_group(items[(size_t)index.row()]))
		result |= Qt::ItemIsDropEnabled;
	return result;
}

std::vector<zub_sceneitem_t *> SourceTreeModel::RowItems() const
{
	std::vector<zub_sceneitem_t *> rows;
	rows.reserve(items.size());
	for (const ZUBSceneItem &item : items)
		rows.push_back(item.get());
	return rows;
}

int SourceTreeModel::RowOf(zub_sceneitem_t *item) const
{
	for (size_t i = 0; i < items.size(); i++)
		if (items[i].get() == item)
			return (int)i;
	return -1;
}

bool SourceTreeModel::AnyGroupRow() const
{
	for (const ZUBSceneItem &item : items)
		if (zub_sceneitem_is_group(item))
			return true;
	return false;
}

void SourceTreeModel::RefreshItems()
{
	// Cleared before the scene is read, so a request arriving during the rebuild queues another
	// one instead of being lost.
	refreshPending.store(false);
	ZUBScene scene = CurrentScene();
	beginResetModel();
	items.clear();
	items = sourcelist::ListSceneItems(scene);
	endResetModel();

	// No refresh is asked for here, as the next call rebuilds the row widgets anyway.
	UpdateGroupFlag(false);
	view->RebuildRowWidgets();

	// The reset has emptied the view's selection, so it is set again from the selected state of
	// the scene items.
	QItemSelectionModel *selection = view->selectionModel();
	for (int i = 0; i < (int)items.size(); i++) {
		const bool selected = zub_sceneitem_selected(items[(size_t)i]);
		selection->select(index(i, 0), selected ? QItemSelectionModel::Select
							: QItemSelectionModel::Deselect);
	}
}

void SourceTreeModel::RefreshItemsSoon()
{
	// The exchange returns the old value, so just the first request of a burst gets past this
	// point.
	if (refreshPending.exchange(true))
		return;
	QMetaObject::invokeMethod(
	    this,
	    [this] {
		    // The flag is false if a RefreshItems ran while this call was waiting; the call then
		    // has nothing left to do.
		    if (refreshPending.load())
			    RefreshItems();
	    },
	    Qt::QueuedConnection);
}

void SourceTreeModel::AddItem(zub_sceneitem_t *item)
{
	// A group may bring member rows and change containsGroups, which a single row insertion does
	// not handle.
	if (zub_sceneitem_is_group(item)) {
		RefreshItems();
		return;
	}
	beginInsertRows(QModelIndex(), 0, 0);
	items.insert(items.begin(), ZUBSceneItem::Ref(item));
	endInsertRows();
	view->AddRowWidget(index(0, 0), item);
}

void SourceTreeModel::RemoveRows(int first, int last)
{
	beginRemoveRows(QModelIndex(), first, last);
	items.erase(items.begin() + first, items.begin() + last + 1);
	endRemoveRows();
}

void SourceTreeModel::RemoveItem(zub_sceneitem_t *item)
{
	const int first = RowOf(item);
	if (first < 0)
		return;
	int last = first;
	const bool group = zub_sceneitem_is_group(item);
	if (group) {
		zub_scene_t *inner = zub_sceneitem_group_get_scene(item);
		// Member rows directly follow their group and belong to its inner scene, so the run ends
		// at the first row from another scene.
		while (last + 1 < (int)items.size() &&
		       zub_sceneitem_get_scene(items[(size_t)last + 1]) == inner)
			last++;
	}
	RemoveRows(first, last);

	if (group) {
		const bool flag = AnyGroupRow();
		if (flag != containsGroups) {
			containsGroups = flag;
			view->RefreshRowWidgets(true);
		}
	}
}

void SourceTreeModel::MoveRow(int from, int to)
{
	// Both to == from and to == from + 1 leave the row where it is, and Qt refuses such a move in
	// beginMoveRows.
	const int at = to > from ? to - 1 : to;
	if (at == from)
		return;
	beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
	sourcelist::ApplyRowMove(items, sourcelist::RowMove{from, 1, to});
	endMoveRows();
}

void SourceTreeModel::ReorderItems()
{
	ZUBScene scene = CurrentScene();
	// listed must outlive target, which holds bare pointers to the items that listed keeps
	// referenced.
	std::vector<ZUBSceneItem> listed = sourcelist::ListSceneItems(scene);
	std::vector<zub_sceneitem_t *> target;
	for (const ZUBSceneItem &item : listed)
		target.push_back(item.get());

	std::vector<sourcelist::RowMove> moves;
	if (!sourcelist::PlanReorder(RowItems(), target, moves)) {
		RefreshItems();
		return;
	}
	for (const sourcelist::RowMove &move : moves) {
		// Qt wants an inclusive last row and a destination counted before the move, as in RowMove:
		// {0, 2, 3} moves rows 0 to 1 before row 3. The indices of each move refer to the list
		// left by the previous one.
		beginMoveRows(QModelIndex(), move.from, move.from + move.count - 1, QModelIndex(),
			      move.before);
		sourcelist::ApplyRowMove(items, move);
		endMoveRows();
	}
}

ZUBSceneItem SourceTreeModel::ItemAt(int row) const
{
	if (row < 0 || row >= (int)items.size())
		return ZUBSceneItem();
	return items[(size_t)row];
}

void SourceTreeModel::CollapseGroup(zub_sceneitem_t *group)
{
	zub_scene_t *inner = zub_sceneitem_group_get_scene(group);
	int first = -1, last = -1;
	for (int i = 0; i < (int)items.size(); i++) {
		if (zub_sceneitem_get_scene(items[(size_t)i]) != inner)
			continue;
		if (first < 0)
			first = i;
		last = i;
	}
	// Nothing is found when the group is empty or its rows are already gone. Otherwise the whole
	// span goes, including rows of nested groups between first and last.
	if (first >= 0)
		RemoveRows(first, last);
}

void SourceTreeModel::ExpandGroup(zub_sceneitem_t *group)
{
	const int row = RowOf(group);
	if (row < 0)
		return;
	std::vector<ZUBSceneItem> members =
	    sourcelist::ListSceneItems(zub_sceneitem_group_get_scene(group));
	if (members.empty())
		return;
	// The members take the places right below the group: with the group at row 2 and three
	// members, rows 3 to 5.
	beginInsertRows(QModelIndex(), row + 1, row + (int)members.size());
	items.insert(items.begin() + row + 1, members.begin(), members.end());
	endInsertRows();
	view->RefreshRowWidgets(false);
}

void SourceTreeModel::UpdateGroupFlag(bool refreshRows)
{
	const bool flag = AnyGroupRow();
	if (flag == containsGroups)
		return;
	containsGroups = flag;
	if (refreshRows)
		view->RefreshRowWidgets(true);
}
