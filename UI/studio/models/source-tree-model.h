/* SourceTreeModel: the rows of the source list, one per scene item of the main window's
 * current scene, topmost first, with each expanded group's members directly below it.
 * It follows additions, reorders, removals and group folding step by step and rebuilds
 * from the scene when it cannot.  Each row holds a reference on its scene item.
 * Interface thread only, but for RefreshItemsSoon. */
#pragma once

#include "zub-wrappers.h"

#include <QAbstractListModel>

#include <atomic>

#include <vector>

class SourceTree;

class SourceTreeModel : public QAbstractListModel
{
	Q_OBJECT

	friend class SourceTree;

      public:
	/* Made by the view, with the view as parent; lives as long as it. */
	explicit SourceTreeModel(SourceTree *view);
	~SourceTreeModel() override;

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	/* The accessible text is the row's source name; other roles are empty. */
	QVariant data(const QModelIndex &index, int role) const override;
	Qt::DropActions supportedDropActions() const override;
	Qt::ItemFlags flags(const QModelIndex &index) const override;

	/* Rebuilds from the current scene, the row widgets and the selection included. */
	void RefreshItems();
	/* Any thread: one RefreshItems on the interface thread for a whole burst of
	 * requests (clearing a collection removes its sources one by one), dropped when a
	 * RefreshItems runs first. */
	void RefreshItemsSoon();
	/* item was added on top of the current scene: row 0 (a group rebuilds). */
	void AddItem(zub_sceneitem_t *item);
	/* item (and, for a group, its member rows) leaves the list. */
	void RemoveItem(zub_sceneitem_t *item);
	/* Follows the current scene's new order by row moves, or rebuilds. */
	void ReorderItems();
	/* The item of row with a new reference; null for -1 or past the end. */
	ZUBSceneItem ItemAt(int row) const;
	/* A group's "collapsed" changed: its member rows leave or come back. */
	void CollapseGroup(zub_sceneitem_t *group);
	void ExpandGroup(zub_sceneitem_t *group);
	/* Recomputes containsGroups; on a change with refreshRows the row widgets are
	 * refreshed with force. */
	void UpdateGroupFlag(bool refreshRows);

	/* The rows' items (no references added), topmost first. */
	std::vector<zub_sceneitem_t *> RowItems() const;
	/* First row of item, -1 when none. */
	int RowOf(zub_sceneitem_t *item) const;
	bool ContainsGroups() const { return containsGroups; }

      private:
	ZUBScene CurrentScene() const;
	/* Moves row from to stand before row to (model move included); no-op in place. */
	void MoveRow(int from, int to);
	/* Takes rows first .. last out (model remove included). */
	void RemoveRows(int first, int last);
	bool AnyGroupRow() const;

	SourceTree *view;
	std::vector<ZUBSceneItem> items;
	bool containsGroups = false;
	std::atomic<bool> refreshPending{false};
};
