/* SourceTree: the list of the current scene's items in the main window's sources panel.
 * A list view over SourceTreeModel whose rows are SourceTreeItem widgets.  It mirrors the
 * list selection into the core's item selection, reorders items by drag and drop (into
 * and out of groups), tells the preview canvas which item is under the pointer, removes
 * rows the core removed and paints a message with an icon while the scene is empty.
 *
 * The main window (or the studio harness) makes one, named "sources", and calls AddItem,
 * ReorderItems and SelectItem; the rows reach the slots below by name, queued when the
 * core signals on another thread.  Interface thread only. */
#pragma once

#include "source-tree-model.h"
#include "zub-wrappers.h"

#include <QListView>
#include <QStaticText>
#include <QSvgRenderer>

class SourceTreeItem;

/* Makes the preview canvas's hover list exactly item (empty for null), under its mutex;
 * nothing without a canvas.  The list and its rows share it. */
void SetCanvasHover(zub_sceneitem_t *item);

class SourceTree : public QListView
{
	Q_OBJECT

	friend class SourceTreeModel;

      public:
	explicit SourceTree(QWidget *parent = nullptr);

	/* Where a drop lands relative to the row under the pointer (on, above, below the
	 * row, or on the empty viewport). */
	using QAbstractItemView::DropIndicatorPosition;

	SourceTreeModel *GetStm() const { return stm; }

	/* Selects (or deselects) the first row of item in the selection model, following
	 * the core: the change is not mirrored back into the core. */
	void SelectItem(zub_sceneitem_t *item, bool select);
	/* New row widgets for every row (the group flag recomputed first). */
	void RebuildRowWidgets();
	/* UpdateKind(force) on every row widget; rows without one get one. */
	void RefreshRowWidgets(bool force);
	/* Installs a new SourceTreeItem for item as the widget of index. */
	void AddRowWidget(const QModelIndex &index, zub_sceneitem_t *item);
	/* Moves the selected rows to the drop point (row under the pointer, -1 for none, and
	 * the indicator), into or out of groups, and gives the scene the new order.  False,
	 * with nothing changed, when the drop is refused (a group onto a group's member, no
	 * rows).  dropEvent runs it for drags from this view. */
	bool DropSelection(int row, DropIndicatorPosition indicator);
	/* The row widget of row, null when it has none. */
	SourceTreeItem *RowWidget(int row) const;

      public slots:
	void ReorderItems();
	void RefreshItems();
	/* The core removed item: its rows go, the project is saved and the removal logged. */
	void Remove(ZUBSceneItem item);

      protected:
	void mouseDoubleClickEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void leaveEvent(QEvent *event) override;
	void paintEvent(QPaintEvent *event) override;
	void dropEvent(QDropEvent *event) override;
	void selectionChanged(const QItemSelection &selected,
			      const QItemSelection &deselected) override;

      private:
	bool emptyTextPrepared = false;
	QStaticText emptyText;
	QSvgRenderer emptyIcon;
	SourceTreeModel *stm;
};
