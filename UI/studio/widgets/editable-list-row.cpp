/* The editable-list row of the settings form: a list widget with add, remove, edit, up
 * and down buttons and drag-and-drop reordering.  Every edit rewrites the whole array in
 * the settings and then runs the binding's ordinary change handling. */
#include "properties-view.h"
#include "widget-info.h"
#include "editable-item-dialog.h"
#include "dialog-helpers.h"
#include "properties-view-hooks.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

/* The five buttons carry no text; a theme may restyle them by their "themeID", and their
 * own icon is the one of that id. */
struct ListButton {
	const char *themeId;
	const char *icon;
	// A member pointer lets one connect call serve the whole table. The slots take no arguments,
	// so the checked flag of clicked is dropped.
	void (WidgetInfo::*slot)();
};

const ListButton kListButtons[] = {
	{"addIconSmall", ":/UI/images/res/plus.15967232.svg", &WidgetInfo::EditListAdd},
	{"removeIconSmall", ":/UI/images/res/remove.3baf7906.svg", &WidgetInfo::EditListRemove},
	{"configIconSmall", ":/res/images/config_small.svg", &WidgetInfo::EditListEdit},
	{"upArrowIconSmall", ":/UI/images/res/arrow-up.d3a28094.svg", &WidgetInfo::EditListUp},
	{"downArrowIconSmall", ":/UI/images/res/arrow-down.cc7f9796.svg",
	 &WidgetInfo::EditListDown},
};

/* The text of key with %1 the property's description. */
QString TitleFor(const char *key, zub_property_t *prop)
{
	return QString::fromUtf8(PropertiesViewText(key)).arg(QString::fromUtf8(zub_property_description(prop)));
}

/* Runs the entry dialog over list's window; the accepted text, empty when cancelled. */
QString AskForEntry(QListWidget *list, const QString &text, bool browse, const char *filter,
		    const QString &title)
{
	EditableItemDialog dialog(list->window(), text, browse, filter);
	dialog.setWindowTitle(title);
	// Cancelling and accepting an empty field give the same result, so callers treat an empty
	// string as "change nothing" and an empty entry cannot be made this way.
	if (dialog.exec() != QDialog::Accepted)
		return QString();
	return dialog.ItemText();
}

} // namespace

// Builds the row from the stored array: fills the list, binds it to the property, then connects
// the reordering and the buttons to the binding. label is set for the caller through the
// reference.
void ZUBPropertiesView::AddEditableList(zub_property_t *prop, QFormLayout *layout, QLabel *&label)
{
	zub_data_array_t *array = zub_data_get_array(settings, zub_property_name(prop));
	auto *list = new QListWidget();
	list->setEnabled(zub_property_enabled(prop));
	list->setSortingEnabled(false);
	list->setSelectionMode(QAbstractItemView::ExtendedSelection);
	list->setToolTip(QString::fromUtf8(zub_property_long_description(prop)));

	const size_t count = zub_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *entry = zub_data_array_item(array, i);
		list->addItem(QString::fromUtf8(zub_data_get_string(entry, "value")));
		// Row i is the entry just added, because the list started empty and sorting is off. With
		// sorting on, the flags could land on another entry.
		QListWidgetItem *item = list->item(static_cast<int>(i));
		item->setSelected(zub_data_get_bool(entry, "selected"));
		item->setHidden(zub_data_get_bool(entry, "hidden"));
		zub_data_release(entry);
	}
	zub_data_array_release(array);

	WidgetInfo *info = AddBinding(prop, list);
	list->setDragDropMode(QAbstractItemView::InternalMove);
	// Reports drags inside the list. The up and down buttons do not come through here, since
	// taking and inserting an item is a removal and an insertion to the model; they store the list
	// themselves. Both signatures are matched by text at run time.
	connect(list->model(), SIGNAL(rowsMoved(QModelIndex, int, int, QModelIndex, int)), info,
		SLOT(EditListReordered(const QModelIndex &, int, int, const QModelIndex &, int)));

	auto *sideLayout = new QVBoxLayout();
	for (const ListButton &spec : kListButtons) {
		auto *button = new QPushButton();
		button->setFlat(true);
		button->setMaximumSize(22, 22);
		button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
		button->setProperty("themeID", QString::fromUtf8(spec.themeId));
		button->setIcon(QIcon(QString::fromUtf8(spec.icon)));
		// With info as the receiver, Qt drops the connection when the binding is destroyed.
		connect(button, &QPushButton::clicked, info, spec.slot);
		sideLayout->addWidget(button);
	}
	sideLayout->addStretch(0);

	auto *subLayout = new QHBoxLayout();
	subLayout->addWidget(list);
	subLayout->addLayout(sideLayout);

	label = MakeRowLabel(prop);
	layout->addRow(label, subLayout);
}

// The common end of every edit: builds a new array from the rows in their present order, with
// text, selection and hidden flag, and puts it in place of the old one. The widget must already
// show the result when this is called.
void WidgetInfo::StoreEditableList()
{
	auto *list = static_cast<QListWidget *>(widget);
	zub_data_array_t *array = zub_data_array_create();
	for (int i = 0; i < list->count(); i++) {
		QListWidgetItem *item = list->item(i);
		zub_data_t *entry = zub_data_create();
		zub_data_set_string(entry, "value", item->text().toUtf8().constData());
		zub_data_set_bool(entry, "selected", item->isSelected());
		zub_data_set_bool(entry, "hidden", item->isHidden());
		zub_data_array_push_back(array, entry);
		// Gives up the reference from zub_data_create once the entry has been pushed; without it
		// each store would leak one object per row.
		zub_data_release(entry);
	}
	zub_data_set_array(view->settings, zub_property_name(property), array);
	zub_data_array_release(array);
	// Comes after the settings were written, so that the change handling works with the new array.
	ControlChanged();
}

// Plain string lists go straight to the text dialog; the file types get a menu, in which the URL
// entry appears only for lists that accept URLs.
void WidgetInfo::EditListAdd()
{
	const enum zub_editable_list_type type = zub_property_editable_list_type(property);
	if (type == ZUB_EDITABLE_LIST_TYPE_STRINGS) {
		EditListAddText();
		return;
	}

	QMenu popup(view->window());
	popup.addAction(QString::fromUtf8(PropertiesViewText("Basic.PropertiesWindow.AddFiles")), this,
			&WidgetInfo::EditListAddFiles);
	popup.addAction(QString::fromUtf8(PropertiesViewText("Basic.PropertiesWindow.AddDir")), this,
			&WidgetInfo::EditListAddDir);
	if (type == ZUB_EDITABLE_LIST_TYPE_FILES_AND_URLS)
		popup.addAction(QString::fromUtf8(PropertiesViewText("Basic.PropertiesWindow.AddURL")),
				this, &WidgetInfo::EditListAddText);
	// Blocks until the menu closes, so the menu can live on the stack.
	popup.exec(QCursor::pos());
}

void WidgetInfo::EditListAddText()
{
	auto *list = static_cast<QListWidget *>(widget);
	const QString text =
		AskForEntry(list, QString(), false, nullptr,
			    TitleFor("Basic.PropertiesWindow.AddEditableListEntry", property));
	if (text.isEmpty())
		return;
	list->addItem(text);
	StoreEditableList();
}

void WidgetInfo::EditListAddFiles()
{
	auto *list = static_cast<QListWidget *>(widget);
	const QStringList files =
		PickOpenFiles(PropertiesViewPickerParent(),
			      TitleFor("Basic.PropertiesWindow.AddEditableListFiles", property),
			      QString::fromUtf8(zub_property_editable_list_default_path(property)),
			      QString::fromUtf8(zub_property_editable_list_filter(property)));
	// Nothing was picked: returning here avoids a store and a change notice for an unchanged list.
	if (files.isEmpty())
		return;
	list->addItems(files);
	StoreEditableList();
}

void WidgetInfo::EditListAddDir()
{
	auto *list = static_cast<QListWidget *>(widget);
	const QString dir =
		PickDirectory(PropertiesViewPickerParent(),
			      TitleFor("Basic.PropertiesWindow.AddEditableListDir", property),
			      QString::fromUtf8(zub_property_editable_list_default_path(property)));
	if (dir.isEmpty())
		return;
	list->addItem(dir);
	StoreEditableList();
}

void WidgetInfo::EditListRemove()
{
	auto *list = static_cast<QListWidget *>(widget);
	// Deleting an item also takes it out of its list widget. selectedItems returned a separate
	// list of pointers, so the loop is not disturbed by the rows that vanish.
	for (QListWidgetItem *item : list->selectedItems())
		delete item;
	StoreEditableList();
}

// Edits one entry, the first that selectedItems returns, even when several are selected. File
// lists go directly to a picker; the other types use the text dialog, with a "Browse" button if
// URLs are allowed.
void WidgetInfo::EditListEdit()
{
	auto *list = static_cast<QListWidget *>(widget);
	const QList<QListWidgetItem *> selected = list->selectedItems();
	if (selected.isEmpty())
		return;
	QListWidgetItem *item = selected.first();
	const enum zub_editable_list_type type = zub_property_editable_list_type(property);
	const QString filter = QString::fromUtf8(zub_property_editable_list_filter(property));

	if (type == ZUB_EDITABLE_LIST_TYPE_FILES) {
		const QString browse = QString::fromUtf8(PropertiesViewText("Browse"));
		// An entry that is an existing directory is replaced by picking a directory. Anything
		// else, including a path that no longer exists, opens the file picker.
		const QString path = QFileInfo(item->text()).isDir()
					     ? PickDirectory(PropertiesViewPickerParent(), browse, item->text())
					     : PickOpenFile(PropertiesViewPickerParent(), browse, item->text(), filter);
		if (path.isEmpty())
			return;
		item->setText(path);
		StoreEditableList();
		return;
	}

	const QString text =
		AskForEntry(list, item->text(), type == ZUB_EDITABLE_LIST_TYPE_FILES_AND_URLS,
			    zub_property_editable_list_filter(property),
			    TitleFor("Basic.PropertiesWindow.EditEditableListEntry", property));
	if (text.isEmpty())
		return;
	item->setText(text);
	StoreEditableList();
}

// Moves each selected row up by one, from the top down, so that a selected block keeps its order.
// With B and C selected in A B C D, B goes to row 0 and C to row 1, giving B C A D.
void WidgetInfo::EditListUp()
{
	auto *list = static_cast<QListWidget *>(widget);
	int lastPlaced = -1;
	for (int row = 0; row < list->count(); row++) {
		QListWidgetItem *item = list->item(row);
		if (!item->isSelected())
			continue;
		// The row is already at the top or directly below a selected row that could not move. With
		// A and B selected, row 0 matches the initial -1 and row 1 matches 0, so both stay and do
		// not swap.
		if (row - 1 == lastPlaced) {
			lastPlaced = row;
			continue;
		}
		list->takeItem(row);
		list->insertItem(row - 1, item);
		// Taking an item out of the list loses its selection; setting it again lets repeated
		// clicks move the same entries and keeps the stored flag right.
		item->setSelected(true);
		lastPlaced = row - 1;
	}
	StoreEditableList();
}

void WidgetInfo::EditListDown()
{
	auto *list = static_cast<QListWidget *>(widget);
	int lastPlaced = list->count();
	// The mirror of EditListUp, run from the bottom so that a moved row does not land among rows
	// still to be visited. With B and C selected in A B C D, C goes to row 3 and B to row 2,
	// giving A D B C.
	for (int row = list->count() - 1; row >= 0; row--) {
		QListWidgetItem *item = list->item(row);
		if (!item->isSelected())
			continue;
		// lastPlaced starts at the row count, so a selected last row matches at once and stays,
		// and so do the selected rows directly above it.
		if (row + 1 == lastPlaced) {
			lastPlaced = row;
			continue;
		}
		list->takeItem(row);
		list->insertItem(row + 1, item);
		item->setSelected(true);
		lastPlaced = row + 1;
	}
	StoreEditableList();
}

// The positions are ignored, because the whole array is rewritten from the list as it stands after
// the move.
void WidgetInfo::EditListReordered(const QModelIndex &, int, int, const QModelIndex &, int)
{
	StoreEditableList();
}
