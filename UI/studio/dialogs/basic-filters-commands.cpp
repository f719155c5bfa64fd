/* The filters dialog's commands that change the source's filter chain: the add menus,
 * adding and duplicating under a confirmed name, renaming in place, removing after a
 * question, moving, the lists' context menus and the keyboard actions.  Each only
 * changes the chain in the core; the lists follow through the source's signals. */
#include "basic-filters.h"

#include "basic-filters-form.h"
#include "basic-filters-internal.h"
#include "dialog-helpers.h"
#include "focus-list.h"
#include "name-dialog.h"
#include "ui-locale.h"
#include "visibility-item-widget.h"

#include <util/base.h>

#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Turns what the user does in the filters dialog into calls on the source's filter chain. A chosen
// type travels from the menu as its id in the action's data, through a name prompt that repeats
// until the name is usable, to creation and insertion. The other commands start from a list's
// current row, whose stored filter they borrow. No row is inserted, deleted or moved here: the
// core's signals come back to the slots in the window's code, which do that. Renaming is split in
// two, from the opening of the row's editor to its closing, with renameInProgress set in between.
constexpr uint32_t kDeprecated = 0x100;
constexpr uint32_t kSuperseded = 0x400;
// The limit handed to the name dialog, for adding and duplicating alike.
constexpr int kMaxFilterName = 170;

// type is the id that creates the filter; name is the label shown and the sort key.
struct FilterTypeEntry {
	std::string type;
	std::string name;
};

/* Whether a filter type of typeFlags may be added to the list (async or effect) of a
 * source of sourceFlags. */
bool FilterTypeFits(bool async, uint32_t sourceFlags, uint32_t typeFlags)
{
	// The effect list takes a type with neither flag, so one bit of the two is enough to refuse
	// it.
	if (!async)
		return !(typeFlags & (ZUB_SOURCE_AUDIO | ZUB_SOURCE_ASYNC));
	// An audio-only source has no picture, so a type that handles video is refused even if it
	// handles audio too.
	if (!(sourceFlags & ZUB_SOURCE_VIDEO) && (typeFlags & ZUB_SOURCE_VIDEO))
		return false;
	// A source with neither audio nor async video has nothing for this list to filter.
	if (!(sourceFlags & (ZUB_SOURCE_AUDIO | ZUB_SOURCE_ASYNC)))
		return false;
	// Audio types are decided by the source's audio flag alone; the async flag of the type is
	// looked at only when it has no audio.
	if (typeFlags & ZUB_SOURCE_AUDIO)
		return sourceFlags & ZUB_SOURCE_AUDIO;
	return typeFlags & ZUB_SOURCE_ASYNC;
}

/* base, or "base N" with the first N from 2 for which source has no filter of that name. */
std::string UnusedFilterName(zub_source_t *source, const std::string &base)
{
	std::string candidate = base;
	// With "Blur" and "Blur 2" taken, the first two lookups succeed, the counter reaches 3 and
	// "Blur 3" is returned.
	for (int counter = 2;; counter++) {
		zub_source_t *existing = zub_source_get_filter_by_name(source, candidate.c_str());
		if (!existing)
			return candidate;
		// The lookup hands out a reference, which has to be given back on each round before the
		// next name is tried.
		zub_source_release(existing);
		candidate = QString("%1 %2")
				.arg(QString::fromStdString(base))
				.arg(counter)
				.toUtf8()
				.toStdString();
	}
}

// The pointer is compared with null after its release but not followed, so it does not matter
// whether the filter still exists by then.
bool HasFilterNamed(zub_source_t *source, const std::string &name)
{
	zub_source_t *existing = zub_source_get_filter_by_name(source, name.c_str());
	zub_source_release(existing);
	return existing != nullptr;
}

/* Prompts for a filter name until it is usable; false when the host cancels. */
bool PromptForFilterName(QWidget *parent, zub_source_t *source, const std::string &base,
			 std::string &name)
{
	for (;;) {
		// Worked out anew on each round, so the proposal takes account of filters added while the
		// last prompt or warning was open.
		const std::string proposal = UnusedFilterName(source, base);
		if (!NameDialog::PromptForName(parent, FiltersUiText("Basic.Filters.AddFilter.Title"),
					       FiltersUiText("Basic.Filters.AddFilter.Text"), name,
					       QString::fromStdString(proposal), kMaxFilterName))
			return false;
		if (name.empty()) {
			ZUBMessageBox::warning(parent, FiltersUiText("NoNameEntered.Title"),
					       FiltersUiText("NoNameEntered.Text"));
			continue;
		}
		if (HasFilterNamed(source, name)) {
			ZUBMessageBox::warning(parent, FiltersUiText("NameExists.Title"),
					       FiltersUiText("NameExists.Text"));
			continue;
		}
		return true;
	}
}

} // namespace

// Builds a menu of the filter types that suit one list, or returns null if there are none, so
// callers must test the result. The menu is a child of the dialog; the add buttons' handlers
// delete it themselves after use, as it would otherwise stay until the dialog goes.
QMenu *ZUBBasicFilters::BuildAddFilterMenu(bool async)
{
	const uint32_t sourceFlags = zub_source_get_output_flags(source);

	std::vector<FilterTypeEntry> types;
	const char *id = nullptr;
	for (size_t i = 0; zub_enum_filter_types(i, &id); i++) {
		const char *name = zub_source_get_display_name(id);
		const uint32_t flags = zub_get_source_output_flags(id);
		// Types marked by either flag are not offered for new filters, and one more type is left
		// out by its id.
		if ((flags & (kDeprecated | kSuperseded)) || strcmp(id, "beauty_effect_filter") == 0)
			continue;
		FilterTypeEntry entry{id, name ? name : ""};
		// Insertion by name keeps the vector sorted as it grows. The comparison is by bytes, so
		// "Zoom" comes before "blur"; a type with the same name as an earlier one is put in front
		// of it.
		auto at = types.begin();
		while (at != types.end() && at->name < entry.name)
			++at;
		types.insert(at, entry);
	}

	auto *menu = new QMenu(FiltersUiText("Add"), this);
	for (const FilterTypeEntry &entry : types) {
		if (!FilterTypeFits(async, sourceFlags, zub_get_source_output_flags(entry.type.c_str())))
			continue;
		QAction *action = menu->addAction(QString::fromStdString(entry.name));
		// The id goes with the action because the label is display text and two types may share
		// it; AddFilterFromAction reads it back.
		action->setData(QString::fromStdString(entry.type));
		connect(action, &QAction::triggered, this, &ZUBBasicFilters::AddFilterFromAction);
	}
	// An empty menu is deleted here, since the caller gets null and could not do it.
	if (menu->actions().isEmpty()) {
		delete menu;
		return nullptr;
	}
	return menu;
}

// One slot serves the actions of all types and finds the chosen one through sender(). That works
// only when a signal calls it; a direct call finds no action and does nothing.
void ZUBBasicFilters::AddFilterFromAction()
{
	auto *action = qobject_cast<QAction *>(sender());
	if (!action)
		return;
	PromptAndAddFilter(action->data().toString().toUtf8().toStdString());
}

// Asks for a name, based on the type's display name, and adds a new filter of type id. Cancelling
// the prompt or a failed creation leaves the chain as it was. The row appears through AddFilter,
// which also selects it.
void ZUBBasicFilters::PromptAndAddFilter(const std::string &id)
{
	if (id.empty())
		return;
	const char *display = zub_source_get_display_name(id.c_str());
	std::string name;
	if (!PromptForFilterName(this, source, display ? display : "", name))
		return;

	zub_source_t *filter = zub_source_create(id.c_str(), name.c_str(), nullptr, nullptr);
	if (!filter)
		return;
	blog(LOG_INFO, "User added filter '%s' (%s) to source '%s'", name.c_str(), id.c_str(),
	     zub_source_get_name(source));
	zub_source_filter_add(source, filter);
	// Gives up the reference from the creation, after the add so that the filter is alive while it
	// is inserted.
	zub_source_release(filter);
}

// The row's filter serves as the model: its name is the base of the proposal, so duplicating
// "Blur" proposes "Blur 2".
void ZUBBasicFilters::PromptAndDuplicateFilter(QListWidgetItem *item)
{
	zub_source_t *model = ItemFilter(item);
	if (!model)
		return;
	std::string name;
	if (!PromptForFilterName(this, source, zub_source_get_name(model), name))
		return;

	// The enabled state is carried over by hand, and set before the add so that the copy enters
	// the chain in the same state as the model.
	const bool enabled = zub_source_enabled(model);
	zub_source_t *copy = zub_source_duplicate(model, name.c_str(), false);
	/* A type that cannot be copied hands back the filter itself: nothing was duplicated. */
	if (copy == model)
		zub_source_release(copy);
	if (!copy || copy == model)
		return;
	blog(LOG_INFO, "User duplicated filter '%s' (%s) from '%s' to source '%s'", name.c_str(),
	     zub_source_get_id(copy), zub_source_get_name(model), zub_source_get_name(source));
	zub_source_set_enabled(copy, enabled);
	zub_source_filter_add(source, copy);
	zub_source_release(copy);
}

// Opens the row's text editor in place of its widget. Nothing happens without a row or while
// another rename is open; FinishFilterRename ends what is begun here.
void ZUBBasicFilters::BeginFilterRename(QListWidgetItem *item, bool async)
{
	if (renameInProgress || !item)
		return;
	QListWidget *list = async ? static_cast<QListWidget *>(form->asyncFilters)
				  : form->effectFilters;
	const Qt::ItemFlags flags = item->flags();
	// The row's text is normally empty because its widget shows the name. The editor takes its
	// starting text from the item, so the name is put there first.
	item->setText(QString::fromUtf8(zub_source_get_name(ItemFilter(item))));
	item->setFlags(flags | Qt::ItemIsEditable);
	// The widget has to go before the editor opens, as both occupy the same row.
	list->removeItemWidget(item);
	list->editItem(item);
	item->setFlags(flags);
	renameInProgress = true;
}

// Called when the delegate closes the editor. It takes the current row as the edited one, renames
// the filter if the new name is usable, and puts the row's widget back in either case.
void ZUBBasicFilters::FinishFilterRename(QWidget *editor, QListWidget *list)
{
	QListWidgetItem *item = list->currentItem();
	zub_source_t *filter = ItemFilter(item);
	auto *edit = qobject_cast<QLineEdit *>(editor);
	if (!filter || !edit) {
		renameInProgress = false;
		return;
	}
	// Trimming comes before the checks, so a name of blanks counts as empty and " Blur " as
	// "Blur".
	const std::string newName = edit->text().trimmed().toUtf8().toStdString();
	const std::string oldName = zub_source_get_name(filter);
	const bool same = newName == oldName;
	// An unchanged name is not looked up, because the search would find this very filter and
	// report its name as taken.
	const bool taken = !same && HasFilterNamed(source, newName);

	if (taken || newName.empty() || same) {
		// The widget is still off the row, so the old name is what the row shows while a message
		// is open. An unchanged name needs no message.
		item->setText(QString::fromStdString(oldName));
		if (taken)
			ZUBMessageBox::information(window(), FiltersUiText("NameExists.Title"),
						   FiltersUiText("NameExists.Text"));
		else if (newName.empty())
			ZUBMessageBox::information(window(), FiltersUiText("NoNameEntered.Title"),
						   FiltersUiText("NoNameEntered.Text"));
	} else {
		blog(LOG_INFO, "User renamed filter '%s' on source '%s' to '%s'", oldName.c_str(),
		     zub_source_get_name(source), newName.c_str());
		item->setText(QString::fromStdString(newName));
		zub_source_set_name(filter, newName.c_str());
	}

	// The text is emptied again so that it does not lie under the widget, which now shows the
	// name.
	item->setText(QString());
	AttachVisibilityItemWidget(list, item, filter);
	// Cleared last, so a rename asked for while a message box is open is still ignored.
	renameInProgress = false;
}

// Shows the menu for the row at pos, or for the empty area, where it offers just the add menu. The
// row found here decides which entries appear; the entries themselves act on the list's current
// row.
void ZUBBasicFilters::ShowFilterListMenu(const QPoint &pos, bool async)
{
	QListWidget *list = async ? static_cast<QListWidget *>(form->asyncFilters)
				  : form->effectFilters;
	QListWidgetItem *item = list->itemAt(pos);

	QMenu popup(window());
	// Null means that no type suits this list, and the submenu is left out.
	if (QMenu *add = BuildAddFilterMenu(async))
		popup.addMenu(add);

	if (item) {
		popup.addSeparator();
		popup.addAction(FiltersUiText("Duplicate"), this,
				async ? &ZUBBasicFilters::DuplicateAsyncFilter
				      : &ZUBBasicFilters::DuplicateEffectFilter);
		popup.addSeparator();
		popup.addAction(FiltersUiText("Rename"), this,
				async ? &ZUBBasicFilters::RenameAsyncFilter
				      : &ZUBBasicFilters::RenameEffectFilter);
		popup.addAction(FiltersUiText("Remove"), this,
				async ? &ZUBBasicFilters::on_removeAsyncFilter_clicked
				      : &ZUBBasicFilters::on_removeEffectFilter_clicked);
		popup.addSeparator();
		QAction *copy = popup.addAction(FiltersUiText("Copy"), this, &ZUBBasicFilters::CopyFilter);
		copy->setShortcut(QKeySequence("Ctrl+C"));
		form->asyncWidget->addAction(copy);
		form->effectWidget->addAction(copy);
	}
	popup.exec(QCursor::pos());
}

// Blocks in a nested event loop until the question is answered. Anything but a click on Yes,
// closing the box included, counts as no.
bool ZUBBasicFilters::ConfirmFilterRemoval(QWidget *parent, zub_source_t *filter)
{
	QMessageBox box(parent);
	box.setText(FiltersUiText("ConfirmRemove.Text").replace("$1", QString::fromUtf8(zub_source_get_name(filter))));
	QPushButton *yes = box.addButton(FiltersUiText("Yes"), QMessageBox::YesRole);
	box.addButton(FiltersUiText("No"), QMessageBox::NoRole);
	box.setIcon(QMessageBox::Question);
	box.setWindowTitle(FiltersUiText("ConfirmRemove.Title"));
	box.exec();
	return box.clickedButton() == yes;
}

// The core's signal then leads to RemoveFilter, which deletes the row, writes the log line and
// saves the project.
void ZUBBasicFilters::RemoveFilterFromSource(zub_source_t *filter)
{
	zub_source_filter_remove(source, filter);
}

// Borrowed from the current row, and null when there is none.
zub_source_t *ZUBBasicFilters::CurrentFilter(QListWidget *list) const
{
	return ItemFilter(list->currentItem());
}

void ZUBBasicFilters::RemoveCurrentFilter(QListWidget *list)
{
	// A reference of its own, because events are handled while the question is open and the row
	// that holds the filter may go in that time. Without a current row there is no question.
	ZUBSource filter = ZUBSource::Ref(CurrentFilter(list));
	if (filter && ConfirmFilterRemoval(this, filter))
		RemoveFilterFromSource(filter);
}

// Asks the core for the move; ReorderFilters then moves the row and keeps it selected.
void ZUBBasicFilters::MoveCurrentFilter(QListWidget *list, enum zub_order_movement movement)
{
	if (zub_source_t *filter = CurrentFilter(list))
		zub_source_filter_set_order(source, filter, movement);
}

// Lets the keyboard actions, which are shared by the whole dialog, find their list. With the focus
// elsewhere the result is null and they do nothing.
QListWidget *ZUBBasicFilters::FocusedList() const
{
	if (form->asyncFilters->hasFocus())
		return form->asyncFilters;
	if (form->effectFilters->hasFocus())
		return form->effectFilters;
	return nullptr;
}

void ZUBBasicFilters::on_addAsyncFilter_clicked()
{
	// The click may have taken the focus to the button. Giving it to the list lets the GotFocus
	// slot mark this list as the one Restore Defaults works on.
	form->asyncFilters->setFocus(Qt::OtherFocusReason);
	if (QMenu *menu = BuildAddFilterMenu(true)) {
		menu->exec(QCursor::pos());
		// Deleted once exec has returned, because AddFilterFromAction reads the chosen action,
		// which belongs to the menu.
		delete menu;
	}
}

void ZUBBasicFilters::on_addEffectFilter_clicked()
{
	form->effectFilters->setFocus(Qt::OtherFocusReason);
	if (QMenu *menu = BuildAddFilterMenu(false)) {
		menu->exec(QCursor::pos());
		delete menu;
	}
}

void ZUBBasicFilters::on_removeAsyncFilter_clicked()
{
	RemoveCurrentFilter(form->asyncFilters);
}

void ZUBBasicFilters::on_removeEffectFilter_clicked()
{
	RemoveCurrentFilter(form->effectFilters);
}

void ZUBBasicFilters::on_moveAsyncFilterUp_clicked()
{
	MoveCurrentFilter(form->asyncFilters, ZUB_MOVE_UP);
}

void ZUBBasicFilters::on_moveAsyncFilterDown_clicked()
{
	MoveCurrentFilter(form->asyncFilters, ZUB_MOVE_DOWN);
}

void ZUBBasicFilters::on_moveEffectFilterUp_clicked()
{
	MoveCurrentFilter(form->effectFilters, ZUB_MOVE_UP);
}

void ZUBBasicFilters::on_moveEffectFilterDown_clicked()
{
	MoveCurrentFilter(form->effectFilters, ZUB_MOVE_DOWN);
}

void ZUBBasicFilters::on_actionRemoveFilter_triggered()
{
	if (QListWidget *list = FocusedList())
		RemoveCurrentFilter(list);
}

void ZUBBasicFilters::on_actionMoveUp_triggered()
{
	if (QListWidget *list = FocusedList())
		MoveCurrentFilter(list, ZUB_MOVE_UP);
}

void ZUBBasicFilters::on_actionMoveDown_triggered()
{
	if (QListWidget *list = FocusedList())
		MoveCurrentFilter(list, ZUB_MOVE_DOWN);
}

// pos is in the coordinates of the list's viewport, as itemAt expects.
void ZUBBasicFilters::on_asyncFilters_customContextMenuRequested(const QPoint &pos)
{
	ShowFilterListMenu(pos, true);
}

void ZUBBasicFilters::on_effectFilters_customContextMenuRequested(const QPoint &pos)
{
	ShowFilterListMenu(pos, false);
}

// Reached from the context menu and from F2 within the list's area.
void ZUBBasicFilters::RenameAsyncFilter()
{
	BeginFilterRename(form->asyncFilters->currentItem(), true);
}

void ZUBBasicFilters::RenameEffectFilter()
{
	BeginFilterRename(form->effectFilters->currentItem(), false);
}

// The second argument is the delegate's end-of-edit hint, which is not used.
void ZUBBasicFilters::AsyncFilterNameEdited(QWidget *editor, int)
{
	FinishFilterRename(editor, form->asyncFilters);
}

void ZUBBasicFilters::EffectFilterNameEdited(QWidget *editor, int)
{
	FinishFilterRename(editor, form->effectFilters);
}

void ZUBBasicFilters::DuplicateAsyncFilter()
{
	PromptAndDuplicateFilter(form->asyncFilters->currentItem());
}

void ZUBBasicFilters::DuplicateEffectFilter()
{
	PromptAndDuplicateFilter(form->effectFilters->currentItem());
}

void ZUBBasicFilters::CopyFilter() {}

void ZUBBasicFilters::PasteFilter() {}
