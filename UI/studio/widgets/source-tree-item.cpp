/* One row of the source list: its widgets, its buttons and how it follows the core. */
#include "source-tree-item.h"

#include "basic-preview.h"
#include "source-list-rules.h"
#include "source-tree.h"
#include "visibility-item-widget.h"
#include "zub-app.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

namespace
{

// Shows one scene item as a row and keeps the two in step in both directions. Clicks go straight
// to the core, and core signals come back through static callbacks that get the row as param,
// compare the item with the atomic watched pointer and call a slot by name, which Qt queues when
// the signal comes from another thread. SetupRow builds the widgets once, while UpdateKind swaps
// the leading part and reconnects the signals. After Clear the row is inert, because its handlers
// test sceneItem first.
const char *const kTipStyle =
    "QToolTip { border: 1px solid rgb(118, 118, 118); background: rgba(34,34,34,0.08);"
    " color: rgba(212,212,212,0.8); font: 12px \"微软雅黑\"; border-radius: 2px; }";

// The tips name what a click will do, so the hide text belongs to a visible item.
const char *const kHideTip = "在画面中隐藏";
const char *const kShowTip = "在画面中显示";

// The tip style goes on the button itself because a tooltip takes its style sheet from the widget
// it belongs to.
QToolButton *MakeButton(QWidget *parent, const char *image, const char *tip)
{
	auto *button = new QToolButton(parent);
	button->setFixedSize(20, 20);
	button->setCursor(Qt::PointingHandCursor);
	button->setStyleSheet(
	    QStringLiteral("QToolButton { border: none; background: transparent; image: url(%1); }"
			   "QToolButton:hover { border: none; background: transparent;"
			   " image: url(%1); }")
		.arg(QString::fromUtf8(image)) +
	    QString::fromUtf8(kTipStyle));
	button->setToolTip(QString::fromUtf8(tip));
	return button;
}

// Gives null when the signal carries no item, which OnSceneRemove takes to mean that the whole
// scene is going.
zub_sceneitem_t *CallItem(calldata_t *data)
{
	return static_cast<zub_sceneitem_t *>(calldata_ptr(data, "item"));
}

} // namespace

/* Made on the view's viewport, where setIndexWidget puts it anyway: moving a row there
 * afterwards polishes every style sheet of it a second time under the view's own sheet,
 * half of a refresh's cost. */
SourceTreeItem::SourceTreeItem(SourceTree *tree_, zub_sceneitem_t *item)
    : QWidget(tree_->viewport()), tree(tree_), sceneItem(ZUBSceneItem::Ref(item))
{
	setAttribute(Qt::WA_TranslucentBackground);
	setMouseTracking(true);
	SetupRow();

	auto *shadow = new QGraphicsDropShadowEffect(this);
	shadow->setColor(QColor(0, 0, 0, 48));
	shadow->setOffset(0, 10);
	shadow->setBlurRadius(40);
	setGraphicsEffect(shadow);

	// Comes last because a callback may arrive as soon as it is connected, and its slots use the
	// label and the check box made in SetupRow.
	ConnectItemSignals();
}

SourceTreeItem::~SourceTreeItem()
{
	DisconnectSignals();
}

// Runs once, from the constructor, and needs a valid scene item.
void SourceTreeItem::SetupRow()
{
	zub_source_t *source = zub_sceneitem_get_source(sceneItem);

	auto *outer = new QHBoxLayout(this);
	outer->setContentsMargins(5, 0, 5, 0);
	auto *frame = new QFrame(this);
	frame->setStyleSheet(QStringLiteral("QFrame { background: rgba(255, 255, 255, 0.05);"
					    " border: 1px solid rgba(255, 255, 255, 0.05);"
					    " border-radius: 6px; }"));
	outer->addWidget(frame);
	rowLayout = new QHBoxLayout(frame);
	rowLayout->setContentsMargins(0, 0, 0, 0);

	visibleBox = new VisibilityCheckBox(frame);
	visibleBox->setFixedSize(20, 24);
	visibleBox->setStyleSheet(
	    QStringLiteral(
		"QCheckBox { background: transparent; border: none; }"
		"QCheckBox::indicator:checked { image: url(:/UI/images/res/eye.99a4cef4.svg); }"
		"QCheckBox::indicator:unchecked {"
		" image: url(:/UI/images/res/closed-eye.00a8eec3.svg); }") +
	    QString::fromUtf8(kTipStyle));
	visibleBox->setChecked(zub_sceneitem_visible(sceneItem));
	visibleBox->setToolTip(QString::fromUtf8(kHideTip));
	visibleBox->setCursor(Qt::PointingHandCursor);

	nameLabel = new QLabel(QString::fromUtf8(zub_source_get_name(source)), frame);
	nameLabel->setStyleSheet(QStringLiteral(
	    "QLabel { padding-left: -5px; background: black; font: 400 12px \"微软雅黑\";"
	    " line-height: 17px; color: rgba(212, 212, 212, 0.9); }"));
	nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
	nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
	nameLabel->setAttribute(Qt::WA_TranslucentBackground);

	upButton = MakeButton(frame, ":/UI/images/res/arrow-up.d3a28094.svg", "往上移动一层");
	upButton->setMouseTracking(true);
	downButton = MakeButton(frame, ":/UI/images/res/arrow-down.cc7f9796.svg", "往下移动一层");
	// Sources that cannot be edited get no button, so later uses of editButton test for null.
	if (sourcelist::SourceEditable(source))
		editButton = MakeButton(
		    frame, ":/main_title_bar/images/main_title_bar/settings.svg", "编辑元素");
	removeButton = MakeButton(frame, ":/UI/images/res/remove.3baf7906.svg", "删除此元素");

	rowLayout->setSpacing(2);
	rowLayout->addSpacing(5);
	rowLayout->addWidget(nameLabel);
	rowLayout->addStretch();
	rowLayout->addWidget(visibleBox);
	if (editButton)
		rowLayout->addWidget(editButton);
	rowLayout->addWidget(upButton);
	rowLayout->addWidget(downButton);
	rowLayout->addWidget(removeButton);
	rowLayout->addSpacing(5);
	setFixedSize(240, 35);

	// clicked fires for the user's clicks but not for setChecked, so an update from
	// VisibilityChanged is not sent back to the core.
	connect(visibleBox, &QCheckBox::clicked, this, [this](bool visible) {
		visibleBox->setToolTip(QString::fromUtf8(visible ? kHideTip : kShowTip));
		QSignalBlocker blocker(this);
		if (sceneItem)
			zub_sceneitem_set_visible(sceneItem, visible);
	});
	connect(upButton, &QToolButton::clicked, this, [this]() {
		QSignalBlocker blocker(this);
		if (sceneItem)
			zub_sceneitem_set_order(sceneItem, ZUB_MOVE_UP);
	});
	connect(downButton, &QToolButton::clicked, this, [this]() {
		QSignalBlocker blocker(this);
		if (sceneItem)
			zub_sceneitem_set_order(sceneItem, ZUB_MOVE_DOWN);
	});
	if (editButton)
		connect(editButton, &QToolButton::clicked, this, [this]() {
			ZUBApp *app = App();
			QObject *window = app ? app->MainWindowObject() : nullptr;
			if (!window || !sceneItem)
				return;
			// A strong reference, so the source stays alive until the window's slot has run, even
			// if the call is queued.
			const ZUBSource source =
			    ZUBSource::Ref(zub_sceneitem_get_source(sceneItem));
			QMetaObject::invokeMethod(window, "on_editSource",
						  Q_ARG(ZUBSource, source));
		});
	// The row does not take itself out of the list. The scene's item_remove signal brings
	// OnSceneRemove, which asks the tree to do that.
	connect(removeButton, &QToolButton::clicked, this, [this]() {
		if (sceneItem)
			zub_sceneitem_remove(sceneItem);
	});
}

// Loads the pointer once, so the null test and the comparison see the same value even if another
// thread clears it in between.
bool SourceTreeItem::Watching(zub_sceneitem_t *item) const
{
	zub_sceneitem_t *mine = watched.load();
	return mine && item == mine;
}

// Clearing watched first turns a callback that still arrives into a no-op while the connections
// are taken down one by one.
void SourceTreeItem::DisconnectSignals()
{
	watched = nullptr;
	sceneRemoveSignal.Disconnect();
	itemRemoveSignal.Disconnect();
	visibleSignal.Disconnect();
	lockedSignal.Disconnect();
	selectSignal.Disconnect();
	deselectSignal.Disconnect();
	groupReorderSignal.Disconnect();
	renameSignal.Disconnect();
	removeSignal.Disconnect();
}

// Starts from a clean slate, so calling it again does not double the connections. watched is set
// before connecting because callbacks ignore signals while it is null. Item events come from the
// scene's handler, rename and remove from the source's own.
void SourceTreeItem::ConnectItemSignals()
{
	if (!sceneItem)
		return;
	DisconnectSignals();
	watched = sceneItem.get();

	zub_source_t *sceneSource = zub_scene_get_source(zub_sceneitem_get_scene(sceneItem));
	signal_handler_t *sceneHandler = zub_source_get_signal_handler(sceneSource);
	sceneRemoveSignal.Connect(sceneHandler, "remove", OnSceneRemove, this);
	itemRemoveSignal.Connect(sceneHandler, "item_remove", OnSceneRemove, this);
	visibleSignal.Connect(sceneHandler, "item_visible", OnItemVisible, this);
	lockedSignal.Connect(sceneHandler, "item_locked", OnItemLocked, this);
	selectSignal.Connect(sceneHandler, "item_select", OnItemSelect, this);
	deselectSignal.Connect(sceneHandler, "item_deselect", OnItemDeselect, this);

	zub_source_t *source = zub_sceneitem_get_source(sceneItem);
	if (zub_sceneitem_is_group(sceneItem))
		groupReorderSignal.Connect(zub_source_get_signal_handler(source), "reorder",
					   OnGroupReorder, this);
	signal_handler_t *handler = zub_source_get_signal_handler(source);
	renameSignal.Connect(handler, "rename", OnRenamed, this);
	removeSignal.Connect(handler, "remove", OnSourceRemoved, this);
}

// Serves two signals. Without an item the scene itself is being removed and the row just clears.
// With this row's item the tree is asked to drop the row first; the reference in the argument
// keeps the item valid until that call runs. Other items are ignored.
void SourceTreeItem::OnSceneRemove(void *param, calldata_t *data)
{
	auto *self = static_cast<SourceTreeItem *>(param);
	zub_sceneitem_t *item = CallItem(data);
	zub_sceneitem_t *mine = self->watched.load();
	if (!mine)
		return;
	if (!item) {
		QMetaObject::invokeMethod(self, "Clear");
	} else if (item == mine) {
		QMetaObject::invokeMethod(self->tree, "Remove",
					  Q_ARG(ZUBSceneItem, ZUBSceneItem::Ref(item)));
		QMetaObject::invokeMethod(self, "Clear");
	}
}

// The scene signals for all its items, so each row filters for its own; the same holds for the
// lock and selection callbacks.
void SourceTreeItem::OnItemVisible(void *param, calldata_t *data)
{
	auto *self = static_cast<SourceTreeItem *>(param);
	if (self->Watching(CallItem(data)))
		QMetaObject::invokeMethod(self, "VisibilityChanged",
					  Q_ARG(bool, calldata_bool(data, "visible")));
}

void SourceTreeItem::OnItemLocked(void *param, calldata_t *data)
{
	auto *self = static_cast<SourceTreeItem *>(param);
	if (self->Watching(CallItem(data)))
		QMetaObject::invokeMethod(self, "LockedChanged",
					  Q_ARG(bool, calldata_bool(data, "locked")));
}

void SourceTreeItem::OnItemSelect(void *param, calldata_t *data)
{
	auto *self = static_cast<SourceTreeItem *>(param);
	if (self->Watching(CallItem(data)))
		QMetaObject::invokeMethod(self, "Select");
}

void SourceTreeItem::OnItemDeselect(void *param, calldata_t *data)
{
	auto *self = static_cast<SourceTreeItem *>(param);
	if (self->Watching(CallItem(data)))
		QMetaObject::invokeMethod(self, "Deselect");
}

void SourceTreeItem::OnGroupReorder(void *param, calldata_t *)
{
	auto *self = static_cast<SourceTreeItem *>(param);
	if (self->watched.load())
		QMetaObject::invokeMethod(self->tree, "ReorderItems");
}

// The new name is copied into a QString, so a queued call does not depend on the signal's data.
void SourceTreeItem::OnRenamed(void *param, calldata_t *data)
{
	auto *self = static_cast<SourceTreeItem *>(param);
	if (self->watched.load())
		QMetaObject::invokeMethod(
		    self, "Renamed",
		    Q_ARG(QString, QString::fromUtf8(calldata_string(data, "new_name"))));
}

void SourceTreeItem::OnSourceRemoved(void *param, calldata_t *)
{
	/* The row may be read on the interface thread right now (hover, a queued slot):
	 * only stop watching here; Clear drops the connections and the reference there. */
	auto *self = static_cast<SourceTreeItem *>(param);
	// Reads and clears in one step, so a repeated signal, or one that arrives after Clear, stops
	// here.
	if (!self->watched.exchange(nullptr))
		return;
	QMetaObject::invokeMethod(self, "Clear");
	/* Every row of a cleared collection lands here: the list rebuilds once. */
	self->tree->GetStm()->RefreshItemsSoon();
}

void SourceTreeItem::Clear()
{
	DisconnectSignals();
	sceneItem = ZUBSceneItem();
}

void SourceTreeItem::VisibilityChanged(bool visible)
{
	visibleBox->setChecked(visible);
}

// The row shows no lock state; the slot is the target that OnItemLocked calls by name.
void SourceTreeItem::LockedChanged(bool) {}

void SourceTreeItem::Renamed(QString name)
{
	nameLabel->setText(name);
}

// Checked means collapsed. The state is saved with the scene item before the list model hides or
// shows the children.
void SourceTreeItem::ExpandClicked(bool checked)
{
	if (!sceneItem)
		return;
	zub_data_t *settings = zub_sceneitem_get_private_settings(sceneItem);
	zub_data_set_bool(settings, "collapsed", checked);
	zub_data_release(settings);
	if (checked)
		tree->GetStm()->CollapseGroup(sceneItem);
	else
		tree->GetStm()->ExpandGroup(sceneItem);
}

void SourceTreeItem::Select()
{
	tree->SelectItem(sceneItem, true);
}

void SourceTreeItem::Deselect()
{
	tree->SelectItem(sceneItem, false);
}

// A group is a Group wherever it sits. Another item is an Item if its scene is the current one and
// otherwise a SubItem, as for a child inside a group. With an unchanged kind nothing happens
// unless force is set, which also renews the signal connections.
void SourceTreeItem::UpdateKind(bool force)
{
	if (!sceneItem)
		return;
	Type newKind = Type::SubItem;
	if (zub_sceneitem_is_group(sceneItem)) {
		newKind = Type::Group;
	} else {
		ZUBApp *app = App();
		MainWindowServices *services = app ? app->MainWindow() : nullptr;
		ZUBSource current(services ? services->GetCurrentScene() : nullptr);
		if (zub_sceneitem_get_scene(sceneItem) == zub_scene_from_source(current))
			newKind = Type::Item;
	}
	if (!force && newKind == kind)
		return;

	ConnectItemSignals();
	if (spacer) {
		// removeItem hands the spacer back without freeing it, so it has to be deleted here.
		rowLayout->removeItem(spacer);
		delete spacer;
		spacer = nullptr;
	}
	// kind still holds the old value here. deleteLater lets a signal handler of the box that may
	// still be running finish first.
	if (kind == Type::Group && expandBox) {
		rowLayout->removeWidget(expandBox);
		expandBox->deleteLater();
		expandBox = nullptr;
	}

	kind = newKind;
	switch (kind) {
	case Type::SubItem:
		spacer = new QSpacerItem(16, 1);
		rowLayout->insertItem(0, spacer);
		break;
	case Type::Group: {
		expandBox = new SourceTreeSubItemCheckBox(this);
		expandBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
		expandBox->setMaximumSize(10, 16);
		expandBox->setMinimumSize(10, 0);
		rowLayout->insertWidget(0, expandBox);
		{
			// Loading the saved state must not run ExpandClicked, which would write it back and
			// change the list; the connection follows afterwards for the same reason.
			QSignalBlocker blocker(expandBox);
			expandBox->setChecked(sourcelist::GroupCollapsed(sceneItem));
		}
		connect(expandBox, &QCheckBox::toggled, this, &SourceTreeItem::ExpandClicked);
		break;
	}
	case Type::Item:
		spacer = new QSpacerItem(3, 1);
		rowLayout->insertItem(0, spacer);
		break;
	// newKind is never this value; the case completes the switch.
	case Type::Unclassified:
		break;
	}
}

// Toggling the box runs ExpandClicked through its signal, just as a click on it does. Rows without
// a box ignore the double click.
void SourceTreeItem::mouseDoubleClickEvent(QMouseEvent *event)
{
	QWidget::mouseDoubleClickEvent(event);
	if (expandBox)
		expandBox->toggle();
}

// Marks this row's item as hovered on the canvas until leaveEvent resets it with null.
void SourceTreeItem::enterEvent(QEvent *event)
{
	QWidget::enterEvent(event);
	SetCanvasHover(sceneItem);
}

void SourceTreeItem::leaveEvent(QEvent *event)
{
	QWidget::leaveEvent(event);
	SetCanvasHover(nullptr);
}

// A plain QWidget subclass does not draw a style sheet's background by itself; drawing PE_Widget
// through the style does it.
void SourceTreeItem::paintEvent(QPaintEvent *)
{
	QStyleOption option;
	option.initFrom(this);
	QPainter painter(this);
	style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
