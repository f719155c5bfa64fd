/* SourceTreeItem: one row of the source list.  Shows the item's source name, a
 * visibility eye, up and down buttons, a settings button for editable source types and a
 * remove button; a group row adds an expand box and a group member is indented.
 *
 * The row follows the core's signals for its scene item and turns each into a slot call
 * by name on itself or on the tree, so widgets change only on the interface thread.  The
 * callbacks run on the signalling thread: they read call data, compare pointers against
 * an atomic copy of the row's item and queue; they never touch the row's fields.  When
 * the item's source goes, the callback marks the row gone (later callbacks are ignored)
 * and queues Clear, which disconnects and drops the reference on the interface thread. */
#pragma once

#include "zub-wrappers.h"

#include <QCheckBox>
#include <QWidget>

#include <atomic>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QToolButton;
class SourceTree;
class VisibilityCheckBox;

/* The expand box of a group row; a check box with a type of its own for style sheets. */
class SourceTreeSubItemCheckBox : public QCheckBox
{
	Q_OBJECT

      public:
	using QCheckBox::QCheckBox;
};

class SourceTreeItem : public QWidget
{
	Q_OBJECT

      public:
	enum class Type { Unclassified, Item, Group, SubItem };

	/* Takes a reference on item; child of tree.  The kind stays Unclassified until
	 * UpdateKind runs. */
	SourceTreeItem(SourceTree *tree, zub_sceneitem_t *item);
	~SourceTreeItem() override;

	/* Reclassifies the row (group, plain item, member) and rebuilds its indent or expand
	 * box when the kind changed or force is set; reconnects the core signals. */
	void UpdateKind(bool force);

	Type Kind() const { return kind; }
	/* The row's item (no reference added); null after Clear. */
	zub_sceneitem_t *SceneItem() const { return sceneItem; }

	/* For tests and the main window's styling: the row's parts. */
	VisibilityCheckBox *VisibleBox() const { return visibleBox; }
	QLabel *NameLabel() const { return nameLabel; }
	QToolButton *UpButton() const { return upButton; }
	QToolButton *DownButton() const { return downButton; }
	QToolButton *EditButton() const { return editButton; }
	QToolButton *RemoveButton() const { return removeButton; }
	QCheckBox *ExpandBox() const { return expandBox; }

      public slots:
	void Clear();
	void VisibilityChanged(bool visible);
	void LockedChanged(bool locked);
	void Renamed(QString name);
	void ExpandClicked(bool checked);
	void Select();
	void Deselect();

      protected:
	void mouseDoubleClickEvent(QMouseEvent *event) override;
	void enterEvent(QEvent *event) override;
	void leaveEvent(QEvent *event) override;
	void paintEvent(QPaintEvent *event) override;

      private:
	void SetupRow();
	void ConnectItemSignals();
	void DisconnectSignals();
	/* True when a callback may still act: the row has an item and its source did not go. */
	bool Watching(zub_sceneitem_t *item) const;

	static void OnSceneRemove(void *param, calldata_t *data);
	static void OnItemVisible(void *param, calldata_t *data);
	static void OnItemLocked(void *param, calldata_t *data);
	static void OnItemSelect(void *param, calldata_t *data);
	static void OnItemDeselect(void *param, calldata_t *data);
	static void OnGroupReorder(void *param, calldata_t *data);
	static void OnRenamed(void *param, calldata_t *data);
	static void OnSourceRemoved(void *param, calldata_t *data);

	Type kind = Type::Unclassified;
	QSpacerItem *spacer = nullptr;
	QCheckBox *expandBox = nullptr;
	QHBoxLayout *rowLayout = nullptr;
	SourceTree *tree;
	ZUBSceneItem sceneItem;
	/* What the callbacks compare against; null once the row stopped watching. */
	std::atomic<zub_sceneitem_t *> watched{nullptr};

	ZUBSignal sceneRemoveSignal;
	ZUBSignal itemRemoveSignal;
	ZUBSignal visibleSignal;
	ZUBSignal lockedSignal;
	ZUBSignal selectSignal;
	ZUBSignal deselectSignal;
	ZUBSignal groupReorderSignal;
	ZUBSignal renameSignal;
	ZUBSignal removeSignal;

	VisibilityCheckBox *visibleBox = nullptr;
	QLabel *nameLabel = nullptr;
	QToolButton *upButton = nullptr;
	QToolButton *downButton = nullptr;
	QToolButton *editButton = nullptr;
	QToolButton *removeButton = nullptr;
};
